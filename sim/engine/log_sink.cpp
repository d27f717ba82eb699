// The demo's logger. Called on whichever thread logs, once per line; it never
// calls back into the library.
#include "log_sink.h"

#include <android/log.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "clock.h"
#include "console.h"
#include "threads.h"
#include "timeline.h"

namespace demo {
namespace {

// Written once before the logger is installed, read by the logging threads after.
LogSinkSettings gSettings{true, false, 0};

std::atomic<int64_t> gLines{0};
std::atomic<int64_t> gHiddenFrameLines{0};
std::atomic<int64_t> gTimedOutWaits{0};

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool isFrameLine(const char* text) {
    return std::strcmp(text, "executeCommand 13") == 0 ||
           std::strcmp(text, "executeCommand 15") == 0;
}

std::string shownLine(int64_t atNs, const std::string& thread, const char* text) {
    char stamp[32];
    std::snprintf(stamp, sizeof(stamp), "%9.3f", secondsIntoCall(atNs));
    char label[16];
    std::snprintf(label, sizeof(label), "%-9s", thread.c_str());
    return std::string(stamp) + "  " + label + " " + text;
}

void onLogLine(const __android_logger_data* /*data*/, const char* text) {
    if (text == nullptr) return;
    const int64_t at = nowNs();
    const int tid = currentTid();
    gLines.fetch_add(1, std::memory_order_relaxed);
    // The worker is the thread that writes the worker loop's lines; the reporting
    // thread writes a line before each status report.
    threadBook().noteSelf(startsWith(text, "cameraHandleLoop")       ? Role::Worker
                          : startsWith(text, "pellex::cameraStatus") ? Role::Reporter
                                                                     : Role::Other);
    if (startsWith(text, "Failure in [")) gTimedOutWaits.fetch_add(1, std::memory_order_relaxed);

    timeline().add(TimelineEvent{false, text, "log", at, 0, tid, {}});

    if (!gSettings.print) return;
    const std::string thread = threadBook().labelOf(tid);
    if (isFrameLine(text) && !gSettings.frameLines) {
        gHiddenFrameLines.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    console().line(shownLine(at, thread, text));
}

// Lines after the call (a destructor of the library's at exit) carry on as the
// call's did: on standard error, or nowhere when the demo is quiet.
void dropLine(const __android_logger_data* /*data*/, const char* /*text*/) {}

}  // namespace

std::string stampedLine(int64_t atNs, int tid, const std::string& text) {
    return shownLine(atNs, threadBook().labelOf(tid), text.c_str());
}

double secondsIntoCall(int64_t atNs) { return static_cast<double>(atNs - gSettings.startNs) / 1e9; }

void installLogSink(const LogSinkSettings& settings) {
    gSettings = settings;
    __android_log_set_logger(&onLogLine);
}

void removeLogSink() {
    __android_log_set_logger(gSettings.print ? &__android_log_stderr_logger : &dropLine);
}

int64_t logLines() { return gLines.load(); }
int64_t hiddenFrameLines() { return gHiddenFrameLines.load(); }
int64_t timedOutWaits() { return gTimedOutWaits.load(); }

}  // namespace demo
