// Where the library's log goes during the call: the logger installed with
// __android_log_set_logger. Each line is stamped with its time and thread, put
// on the timeline, and printed unless the demo is quiet; the worker is known by
// its "cameraHandleLoop" lines. The per-frame line ("executeCommand 13" or 15 on
// a delivery thread) is counted and shown only on request. A completion wait
// that ran out is counted, so the call can fail on it. Lines come on any thread.
#pragma once
#include <cstdint>
#include <string>

namespace demo {

struct LogSinkSettings {
    bool print;       // print lines at all
    bool frameLines;  // print the per-frame lines too
    int64_t startNs;  // times are shown relative to this
};

// Installs the logger (replacing the platform's standard-error logger).
void installLogSink(const LogSinkSettings& settings);
// Gives the log back to the platform's standard-error logger, or, when the demo
// is quiet, to one that drops every line.
void removeLogSink();

// Lines seen, per-frame lines not printed, and failure lines of a five-second
// wait ("Failure in [int sem_timedwait(sem_t *):154] result = -1").
// A line as the log's lines are shown: the time since the call began and the
// thread's label before `text`.
std::string stampedLine(int64_t atNs, int tid, const std::string& text);
// Seconds from the start of the call to `atNs`.
double secondsIntoCall(int64_t atNs);

int64_t logLines();
int64_t hiddenFrameLines();
int64_t timedOutWaits();

}  // namespace demo
