// The camera status reports and the reporting thread that delivers them. The
// worker notes recording starts, refusals and stops and a new connection; the
// camera service's threads note camera errors and frames; the death watch notes
// a dead service; engine threads register the callback, set the stall limit and
// end a connection. The engine's callback runs only on the reporting thread
// ("pellexStatus"), which holds no lock of the library while it runs.
#include "recording/status_reports.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>

#include "core/state.h"

std::atomic<PellexStatusCallback> gStatusCallback{nullptr};

namespace {

// The name ps -T, debuggers and crash dumps show for the reporting thread.
constexpr char kReporterThreadName[] = "pellexStatus";
static_assert(sizeof(kReporterThreadName) <= 16, "a thread name holds 15 characters");

// Reports waiting for the engine. Only a callback that does not return lets
// them pile up; beyond this many, later occurrences are dropped.
constexpr size_t kMaxPending = 16;

using Clock = std::chrono::steady_clock;

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

struct Report {
    int32_t status;
    int32_t detail;
    uint32_t connection;  // the connection it is about
};

// Everything the reporting thread decides on. Never destroyed: the thread may
// still wait on it while the process exits.
struct Reporter {
    std::mutex lock;
    std::condition_variable changed;  // a report, the watch, the limit or the callback changed
    Report pending[kMaxPending];      // guarded by lock: a ring, oldest at `first`
    size_t first = 0;                 // guarded by lock
    size_t count = 0;                 // guarded by lock
    bool threadStarted = false;       // guarded by lock
    bool open = false;                // guarded by lock: connected, and no release has begun
    uint32_t connection = 0;          // guarded by lock: number of the latest connection
    bool lostReported = false;        // guarded by lock: this connection's camera is gone
    bool watching = false;            // guarded by lock: the camera records
    bool stallReported = false;       // guarded by lock: a stall was reported, no frame since
};

Reporter& reporter() {
    static Reporter* const instance = new Reporter();
    return *instance;
}

std::atomic<int32_t> gStallLimitMs{
    PELLEX_DEFAULT_STALL_LIMIT_MS};  // atomic: engine sets, reporter reads
// When the last frame came (steady clock). Written by the delivery threads and
// by a recording start, read by the reporting thread.
std::atomic<int64_t> gLastFrameNs{0};
// True while the reporting thread looks for a stall and after it reported one.
// Sequentially consistent with gLastFrameNs: a frame stores its time and then
// looks here, the reporter sets this and then reads the time, so either the
// reporter sees the frame or the frame sees the stall and reports the resume.
std::atomic<bool> gStallSuspected{false};

void queueLocked(Reporter& r, int32_t status, int32_t detail) {
    if (!r.open || gStatusCallback.load(std::memory_order_acquire) == nullptr) return;
    if (r.count == kMaxPending) return;
    r.pending[(r.first + r.count) % kMaxPending] = Report{status, detail, r.connection};
    ++r.count;
    r.changed.notify_all();
}

// The oldest report still about the open connection.
bool takeReportLocked(Reporter& r, Report* report) {
    while (r.count > 0) {
        *report = r.pending[r.first];
        r.first = (r.first + 1) % kMaxPending;
        --r.count;
        if (r.open && report->connection == r.connection) return true;
    }
    return false;
}

void stopWatchLocked(Reporter& r) {
    r.watching = false;
    r.stallReported = false;
    gStallSuspected.store(false, std::memory_order_seq_cst);
}

int32_t clampToInt32(int64_t value) {
    const int64_t most = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value < most ? value : most);
}

// Reports a stall that is due. True, with the time to look again, while one
// may still come; false when there is nothing to time.
bool watchForStallLocked(Reporter& r, Clock::time_point* lookAgain) {
    const int64_t limitNs = static_cast<int64_t>(gStallLimitMs.load()) * 1000000;
    if (!r.watching || r.stallReported || limitNs == 0 ||
        gStatusCallback.load(std::memory_order_acquire) == nullptr) {
        return false;
    }
    gStallSuspected.store(true, std::memory_order_seq_cst);
    const int64_t now = nowNs();
    const int64_t since = now - gLastFrameNs.load(std::memory_order_seq_cst);
    if (since < limitNs) {
        gStallSuspected.store(false, std::memory_order_seq_cst);
        *lookAgain = Clock::now() + std::chrono::nanoseconds(limitNs - since);
        return true;
    }
    r.stallReported = true;
    queueLocked(r, PELLEX_STATUS_FRAMES_STALLED, clampToInt32(since / 1000000));
    return false;
}

// The callback is read once per report, so a new registration takes effect
// for the next one.
void deliver(const Report& report) {
    PellexStatusCallback callback = gStatusCallback.load(std::memory_order_acquire);
    if (callback == nullptr) return;
    PELLEX_LOG("pellex::cameraStatus %d %d", report.status, report.detail);
    callback(report.status, report.detail);
}

void* reportLoop(void* /*arg*/) {
    (void)pthread_setname_np(pthread_self(), kReporterThreadName);
    Reporter& r = reporter();
    std::unique_lock<std::mutex> lock(r.lock);
    for (;;) {
        Report report{};
        if (takeReportLocked(r, &report)) {
            lock.unlock();
            deliver(report);
            lock.lock();
            continue;
        }
        Clock::time_point lookAgain;
        if (watchForStallLocked(r, &lookAgain)) {
            r.changed.wait_until(lock, lookAgain);
        } else if (r.count == 0) {
            r.changed.wait(lock);
        }
    }
    return nullptr;
}

int startReporterLocked(Reporter& r) {
    if (r.threadStarted) return 0;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, reportLoop, nullptr);
    pthread_attr_destroy(&attributes);
    if (error == 0) r.threadStarted = true;
    return error;
}

}  // namespace

int32_t registerCameraStatusCallback(PellexStatusCallback callback) {
    Reporter& r = reporter();
    std::lock_guard<std::mutex> lock(r.lock);
    if (callback != nullptr) {
        const int error = startReporterLocked(r);
        if (error != 0) return error;
        // Frames were not timed while reports were off: the watch starts over.
        if (gStatusCallback.load(std::memory_order_acquire) == nullptr) {
            gLastFrameNs.store(nowNs(), std::memory_order_seq_cst);
        }
    }
    gStatusCallback.store(callback, std::memory_order_release);
    r.changed.notify_all();
    return 0;
}

int32_t setCameraStallLimit(int32_t ms) {
    if (ms < 0) return -1;
    Reporter& r = reporter();
    std::lock_guard<std::mutex> lock(r.lock);
    gStallLimitMs.store(ms);
    r.changed.notify_all();
    return 0;
}

uint32_t statusConnectionOpened() {
    Reporter& r = reporter();
    std::lock_guard<std::mutex> lock(r.lock);
    r.open = true;
    if (++r.connection == 0) ++r.connection;  // 0 stands for the current connection
    r.lostReported = false;
    r.count = 0;
    stopWatchLocked(r);
    return r.connection;
}

void statusConnectionEnded() {
    Reporter& r = reporter();
    std::lock_guard<std::mutex> lock(r.lock);
    r.open = false;
    r.count = 0;
    stopWatchLocked(r);
    r.changed.notify_all();
}

void statusRecordingStarted() {
    Reporter& r = reporter();
    std::lock_guard<std::mutex> lock(r.lock);
    if (!r.open || r.lostReported) return;
    stopWatchLocked(r);
    gLastFrameNs.store(nowNs(), std::memory_order_seq_cst);
    r.watching = true;
    r.changed.notify_all();
}

// A camera already reported lost refuses everything: that is no news.
void statusRecordingRefused(int32_t result) {
    Reporter& r = reporter();
    std::lock_guard<std::mutex> lock(r.lock);
    stopWatchLocked(r);
    if (!r.lostReported) queueLocked(r, PELLEX_STATUS_RECORDING_REFUSED, result);
}

void statusRecordingStopped() {
    Reporter& r = reporter();
    std::lock_guard<std::mutex> lock(r.lock);
    stopWatchLocked(r);
}

void statusCameraLost(int32_t code, uint32_t connection) {
    Reporter& r = reporter();
    std::lock_guard<std::mutex> lock(r.lock);
    if (!r.open || r.lostReported || (connection != 0 && connection != r.connection)) return;
    r.lostReported = true;
    stopWatchLocked(r);
    queueLocked(r, PELLEX_STATUS_CAMERA_LOST, code);
}

void statusFrameArrivedWhileReporting() {
    gLastFrameNs.store(nowNs(), std::memory_order_seq_cst);
    if (!gStallSuspected.load(std::memory_order_seq_cst)) return;
    Reporter& r = reporter();
    std::lock_guard<std::mutex> lock(r.lock);
    if (!r.watching || !r.stallReported) return;
    r.stallReported = false;
    gStallSuspected.store(false, std::memory_order_seq_cst);
    queueLocked(r, PELLEX_STATUS_FRAMES_RESUMED, 0);
}
