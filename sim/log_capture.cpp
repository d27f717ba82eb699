// Log capture. The installed logger runs on whatever thread logs; it reaches the
// active capture under a process-wide lock, which the capture's destructor also
// takes, so no line lands in a capture that is going away.
#include "sim/log_capture.h"

#include <cstdlib>
#include <cstring>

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

bool echoRequested() {
    const char* value = std::getenv("PELLEX_TEST_LOG");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

// The platform's logger is swapped outside the active lock: the platform may hold
// a lock of its own while it calls dispatch(), which takes the active lock.
LogCapture::LogCapture() : mEcho(echoRequested()) {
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
    if (mPrevious == nullptr) __android_log_set_logger(nullptr);
}

void LogCapture::dispatch(const __android_log_message* message) {
    Active& a = active();
    MutexLock lock(a.lock);
    if (a.capture == nullptr) {
        __android_log_stderr_logger(message);  // a line that raced with the last capture's end
        return;
    }
    a.capture->append(message);
}

void LogCapture::append(const __android_log_message* message) {
    if (mEcho) __android_log_stderr_logger(message);
    LogLine line{message->priority, message->tag != nullptr ? message->tag : "",
                 message->message != nullptr ? message->message : "", threadNumber(), threadName()};
    if (mJournalLogs.load()) journal().record("log:" + line.text);
    mLines.append(std::move(line));
}

}  // namespace sim
