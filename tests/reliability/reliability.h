// What the reliability runs share: call bounds, a counting log sink, frame totals over every
// simulated camera, the process's threads, descriptors and heap, a watchdog and the summary
// line. Any thread, unless a function says otherwise.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <android/log.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PELLEX_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PELLEX_SANITIZER_HEAP 1
#endif
#if defined(PELLEX_SANITIZER_HEAP)
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

#include "sim/sim_camera_service.h"

namespace reliability {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// One command: the five-second completion wait. The frame gate is one more
// five-second wait, for the calls that take it.
constexpr milliseconds kCommandBound{5000};
constexpr milliseconds kGateBound{5000};

// What a sanitizer or an emulator adds on top of a bound; set by the build.
#ifndef PELLEX_RELIABILITY_SLACK_MS
#define PELLEX_RELIABILITY_SLACK_MS 1500
#endif
constexpr milliseconds kSlack{PELLEX_RELIABILITY_SLACK_MS};

inline double toMs(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

inline int envInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

// The platform log, while installed: every line is counted and dropped, and
// the lines that say a five-second wait ran out are counted apart. Long runs
// would otherwise keep or print hundreds of thousands of lines.
class CountingLog {
public:
    CountingLog() {
        sLines.store(0);
        sWaitFailures.store(0);
        __android_log_set_logger(&CountingLog::count);
    }
    ~CountingLog() { __android_log_set_logger(&__android_log_stderr_logger); }
    CountingLog(const CountingLog&) = delete;
    CountingLog& operator=(const CountingLog&) = delete;

    static uint64_t lines() { return sLines.load(); }
    static uint64_t waitFailures() { return sWaitFailures.load(); }

private:
    static void count(const __android_logger_data* /*data*/, const char* message) {
        sLines.fetch_add(1, std::memory_order_relaxed);
        if (message != nullptr && std::strncmp(message, "Failure in [", 12) == 0) {
            sWaitFailures.fetch_add(1, std::memory_order_relaxed);
        }
    }
    static inline std::atomic<uint64_t> sLines{0};
    static inline std::atomic<uint64_t> sWaitFailures{0};
};

// Frame figures summed over every camera the services handed out, with what
// the engine itself saw.
struct FrameTotals {
    uint64_t offered = 0;
    uint64_t delivered = 0;  // reached an engine frame callback
    uint64_t handedBack = 0;
    uint64_t freed = 0;                // let go of by the library once their camera was gone
    uint64_t freedWhileConnected = 0;  // let go of without a hand-back while it was connected
    uint64_t leaked = 0;               // offered and still held by the library
    uint64_t twice = 0;
    uint64_t unknown = 0;
    uint64_t afterDisconnect = 0;
    uint64_t skipped = 0;  // not sent: every recording buffer was out, or no video buffer was free
    uint64_t buffersOut = 0;
    int openDescriptors = 0;  // duplicates of the cameras' buffer descriptors still open
    // The buffers of new-style cameras' video targets, as their queues count them.
    uint64_t queued = 0;
    uint64_t acquired = 0;
    uint64_t released = 0;
    uint64_t buffersFreed = 0;  // freed by the camera's disconnect while the library held them
    uint64_t held = 0;
    uint64_t badReleases = 0;
    uint64_t lost() const { return leaked + freedWhileConnected + held; }
};

inline FrameTotals frameTotals(const std::vector<android::sp<sim::SimCameraService>>& services,
                               uint64_t delivered) {
    FrameTotals totals;
    totals.delivered = delivered;
    for (const android::sp<sim::SimCameraService>& service : services) {
        for (const android::sp<sim::SimCamera>& camera : service->cameras()) {
            const sim::FrameCounts counts = camera->frames();
            totals.offered += counts.offered;
            totals.handedBack += counts.handedBack;
            totals.freed += counts.freed;
            totals.freedWhileConnected += counts.freedWhileConnected;
            totals.leaked += counts.outstanding;
            totals.twice += counts.handedBackTwice;
            totals.unknown += counts.unknownReleases;
            totals.afterDisconnect += counts.releasedAfterDisconnect;
            totals.skipped += counts.skipped;
            totals.buffersOut += counts.buffersOut;
            totals.openDescriptors += camera->ledger().openDescriptors();
            const sim::VideoTargetCounts video = camera->videoTargetCounts();
            totals.queued += video.queued;
            totals.skipped += video.skipped;
            totals.acquired += video.acquired;
            totals.released += video.released;
            totals.buffersFreed += video.freed;
            totals.held += video.held;
            totals.badReleases += video.badReleases;
        }
    }
    return totals;
}

// Every frame offered went back to its camera exactly once while it was
// connected or, once its camera was gone, was freed: offered = handed back +
// freed. None came back twice, none to a camera after its disconnect, nothing
// else came back, and no descriptor of a camera's is left open. On a new-style
// camera every buffer the library acquired went back to its queue once (or was
// freed by the camera's disconnect while held), none wrongly, and the engine saw
// only those.
inline ::testing::AssertionResult everyFrameBackOrFreed(const FrameTotals& t) {
    const bool clientFrames = t.offered == t.handedBack + t.freed && t.leaked == 0 &&
                              t.freedWhileConnected == 0 && t.twice == 0 && t.unknown == 0 &&
                              t.afterDisconnect == 0 && t.openDescriptors == 0;
    const bool buffers =
        t.acquired == t.released + t.buffersFreed && t.held == 0 && t.badReleases == 0;
    const bool engine = t.delivered <= t.offered + t.acquired;
    if (clientFrames && buffers && engine) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << t.offered << " offered, " << t.delivered << " delivered, " << t.handedBack
           << " handed back, " << t.freed << " freed, " << t.leaked << " leaked, "
           << t.freedWhileConnected << " freed while connected, " << t.twice << " twice, "
           << t.unknown << " unknown, " << t.afterDisconnect << " after disconnect, "
           << t.openDescriptors << " descriptors open; buffers " << t.queued << " queued, "
           << t.acquired << " acquired, " << t.released << " released, " << t.buffersFreed
           << " freed, " << t.held << " held, " << t.badReleases << " released wrongly";
}

// The device profile a run simulates: PELLEX_SIM_PROFILE ("hal1", "hal1-yuv",
// "hal3"), hal1 when unset. A name that is no profile fails the run.
inline sim::Profile runProfile() {
    const char* name = std::getenv("PELLEX_SIM_PROFILE");
    sim::Profile profile = sim::Profile::Hal1;
    if (name != nullptr && *name != '\0' && !sim::profileNamed(name, &profile)) {
        ADD_FAILURE() << "PELLEX_SIM_PROFILE=" << name << " is none of " << sim::profileNames();
    }
    return profile;
}

// The buffers of a run on new-style cameras, for its summary line; empty otherwise.
inline std::string bufferFigures(const FrameTotals& t) {
    if (t.queued == 0 && t.acquired == 0) return std::string();
    return ", buffers " + std::to_string(t.queued) + " queued, " + std::to_string(t.acquired) +
           " acquired, " + std::to_string(t.released) + " back, " + std::to_string(t.buffersFreed) +
           " freed, " + std::to_string(t.held) + " held";
}

// --- The process's resources -------------------------------------------------

inline int entriesIn(const char* directory) {
    int count = 0;
    if (DIR* dir = opendir(directory)) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') ++count;
        }
        closedir(dir);
    }
    return count;
}

inline int threadCount() { return entriesIn("/proc/self/task"); }
// Less the one the directory listing itself holds open.
inline int openDescriptors() { return entriesIn("/proc/self/fd") - 1; }

// Bytes the program has allocated and not freed.
inline size_t heapInUse() {
#if defined(PELLEX_SANITIZER_HEAP)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    return mallinfo2().uordblks;
#else
    return static_cast<size_t>(mallinfo().uordblks);
#endif
}

// Ended threads may take a moment to leave /proc after their join returned.
inline int threadsSettledAt(int expected, milliseconds patience = milliseconds(10000)) {
    const auto deadline = Clock::now() + patience;
    int now = threadCount();
    while (now != expected && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(5));
        now = threadCount();
    }
    return now;
}

// The thread count once it holds still for a moment: a thread that was just
// joined may still be listed (for longer under an emulator).
inline int steadyThreadCount() {
    int last = threadCount();
    for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_for(milliseconds(20));
        const int now = threadCount();
        if (now == last) return now;
        last = now;
    }
    return last;
}

// --- Watchdog and summary ----------------------------------------------------

// Ends the process when a run outlives its budget, naming where it stood: a
// call that never returns would otherwise hold the run until ctest kills it.
class Watchdog {
public:
    Watchdog(std::chrono::seconds budget, const char* run)
        : mRun(run), mThread([this, budget] { watch(budget); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mDone = true;
        }
        mChanged.notify_all();
        mThread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Where the run stands; a string literal.
    void at(const char* where) { mWhere.store(where); }

private:
    void watch(std::chrono::seconds budget) {
        std::unique_lock<std::mutex> lock(mLock);
        if (mChanged.wait_for(lock, budget, [this] { return mDone; })) return;
        std::fprintf(stderr, "%s: still running after %lld s, at: %s\n", mRun,
                     static_cast<long long>(budget.count()), mWhere.load());
        std::fflush(stderr);
        _exit(3);
    }

    const char* const mRun;
    std::atomic<const char*> mWhere{"start"};
    std::mutex mLock;  // guards mDone
    std::condition_variable mChanged;
    bool mDone = false;
    std::thread mThread;
};

// Prints the run's summary line and, when the build asks for it, leaves it in
// the summary directory, from which the test command prints it after ctest.
inline void publishSummary(const char* part, const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    const char* directory = std::getenv("PELLEX_RELIABILITY_SUMMARY_DIR");
    if (directory == nullptr || *directory == '\0') return;
    const std::string path = std::string(directory) + "/" + part + ".txt";
    if (FILE* file = std::fopen(path.c_str(), "w")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

}  // namespace reliability
