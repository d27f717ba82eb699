// Log capture. The installed logger runs on whatever thread logs; it reaches the
// active capture under a process-wide lock, which the capture's destructor also
// takes, so no line lands in a capture that is going away.
#include "sim/log_capture.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "sim/journal.h"
#include "sim/thread_names.h"

namespace sim {
namespace {

struct Active {
    Mutex lock;
    LogCapture* capture SIM_GUARDED_BY(lock) = nullptr;
};

Active& active() {
    static Active* const instance = new Active();
    return *instance;
}

// liblog gives a line written without a tag the program's name; on a device it
// stays empty, which is what the library's lines (all untagged) must show here too.
// Set once, before the first capture installs its logger.
void leaveUntaggedLinesUntagged() {
    static std::once_flag once;
    std::call_once(once, [] { __android_log_set_default_tag(""); });
}

bool echoRequested() {
    const char* value = std::getenv("PELLEX_TEST_LOG");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

// The platform's logger is swapped outside the active lock: liblog holds a lock of
// its own while it calls dispatch(), which takes the active lock. When the last
// capture goes, liblog's standard-error logger comes back: a null logger would
// crash the next line.
LogCapture::LogCapture() : mEcho(echoRequested()) {
    leaveUntaggedLinesUntagged();
    Active& a = active();
    {
        MutexLock lock(a.lock);
        mPrevious = a.capture;
        a.capture = this;
    }
    __android_log_set_logger(&LogCapture::dispatch);
}

LogCapture::~LogCapture() {
    Active& a = active();
    {
        MutexLock lock(a.lock);
        a.capture = mPrevious;
    }
    if (mPrevious == nullptr) __android_log_set_logger(&__android_log_stderr_logger);
}

void LogCapture::dispatch(const __android_logger_data* data, const char* message) {
    Active& a = active();
    MutexLock lock(a.lock);
    if (a.capture == nullptr) {
        // A line that raced with the last capture's end.
        __android_log_stderr_logger(data, message);
        return;
    }
    a.capture->append(data, message);
}

void LogCapture::append(const __android_logger_data* data, const char* message) {
    if (mEcho) __android_log_stderr_logger(data, message);
    LogLine line{data->priority, data->tag != nullptr ? data->tag : "",
                 message != nullptr ? message : "", threadNumber(), threadName()};
    if (mJournalLogs.load()) journal().record("log:" + line.text);
    mLines.append(std::move(line));
}

}  // namespace sim
