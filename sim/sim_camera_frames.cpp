// Recording-frame delivery of the simulated camera. Its frame threads (named
// "frames-N") and the test thread call the client, holding their own reference to
// it and no lock of the camera; the test thread starts and stops the threads.
// Each frame takes one of the camera's recording buffers; with none free the
// frame is skipped, as a real camera does.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <system/camera.h>
#include <utils/Timers.h>

#include "sim/sim_camera.h"
#include "sim/thread_names.h"

namespace sim {

using android::sp;
using android::hardware::ICameraClient;

// A camera whose last reference goes on one of its own frame threads would be
// freed under that thread's feet; that is a fault of the test, said out loud.
SimCamera::~SimCamera() {
    stopFrames();
    MutexLock threadsLock(mThreadsLock);
    if (!mThreads.empty()) {
        std::fprintf(stderr, "sim: camera %d destroyed on its own frame thread\n", mCameraId);
        std::abort();
    }
}

void SimCamera::startFrames(const FrameConfig& config) {
    stopFrames();
    MutexLock threadsLock(mThreadsLock);
    {
        MutexLock lock(mLock);
        mFramesStopped = false;
        mFramesIssued = 0;
        mNextFrameAt = CondVar::Clock::now();
    }
    for (int i = 0; i < config.threads; ++i) {
        mThreads.emplace_back([this, i, config] { runFrames(i, config); });
    }
}

// The threads are joined outside the threads lock, so a frame thread may call
// stopFrames() (from inside a client callback) while another thread joins it. A
// frame thread never joins itself: it ends on the stop flag and is joined by the
// next stopFrames() from another thread, or by the destructor.
void SimCamera::stopFrames() {
    std::vector<std::thread> threads;
    {
        MutexLock threadsLock(mThreadsLock);
        threads.swap(mThreads);
        MutexLock lock(mLock);
        mFramesStopped = true;
    }
    mStateChanged.notifyAll();
    std::vector<std::thread> self;
    for (std::thread& thread : threads) {
        if (thread.get_id() == std::this_thread::get_id()) {
            self.push_back(std::move(thread));
        } else {
            thread.join();
        }
    }
    if (self.empty()) return;
    MutexLock threadsLock(mThreadsLock);
    for (std::thread& thread : self) mThreads.push_back(std::move(thread));
}

bool SimCamera::waitForFlowLocked() {
    while (!mFramesStopped && mConnected && !mRecording) {
        ++mParkedThreads;
        mStateChanged.notifyAll();
        mStateChanged.wait(mLock);
        --mParkedThreads;
    }
    return !mFramesStopped && mConnected;
}

// The threads keep one schedule between them, so the camera delivers the rate
// asked for whatever the number of threads. A frame that comes late does not
// move the deadlines of the next ones; one later by a whole period or more
// (after a pause, or behind a slow client) starts the schedule afresh, so the
// camera never bursts to catch up.
bool SimCamera::claimDueFrameLocked(std::chrono::nanoseconds period) {
    if (period.count() == 0) return true;
    const auto now = CondVar::Clock::now();
    if (now < mNextFrameAt) {
        mStateChanged.waitUntil(mLock, mNextFrameAt);
        return false;  // the state may have changed meanwhile
    }
    mNextFrameAt += period;
    if (mNextFrameAt <= now) mNextFrameAt = now + period;
    return true;
}

void SimCamera::runFrames(int index, FrameConfig config) {
    setThreadName("frames-" + std::to_string(index + 1));
    const auto period = config.framesPerSecond > 0
                            ? std::chrono::nanoseconds(1000000000LL / config.framesPerSecond)
                            : std::chrono::nanoseconds(0);
    for (;;) {
        sp<ICameraClient> client;
        std::shared_ptr<VideoTarget> target;
        FrameKind kind = config.kind;
        {
            MutexLock lock(mLock);
            if (!waitForFlowLocked()) return;
            if (config.maxFrames > 0 && mFramesIssued >= config.maxFrames) return;
            if (!claimDueFrameLocked(period)) continue;
            // Both kinds: memory and handle frames in turn, over all threads.
            if (kind == FrameKind::Both) {
                kind = mFramesIssued % 2 == 0 ? FrameKind::Memory : FrameKind::Handle;
            }
            kind = videoFrameKindLocked(kind);
            ++mFramesIssued;
            client = mClient;
            // A new-style camera records into its recording window only.
            if (mStyle == CameraStyle::New) target = mVideoTarget;
        }
        if (mStyle == CameraStyle::New) {
            if (target != nullptr) target->fill(nextFrameId(), systemTime());
            continue;
        }
        // A camera whose buffers are all out skips the frame; one with no rate
        // of its own waits a moment for a buffer to come back.
        if (offerFrame(client, kind) == 0 && period.count() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

uint64_t SimCamera::offerFrame(const sp<ICameraClient>& client, FrameKind kind) {
    if (client == nullptr) return 0;
    const uint64_t id = nextFrameId();
    // The handle is the client's from here on, until it hands it back.
    if (kind == FrameKind::Handle) {
        native_handle_t* handle = mLedger.offerHandle(id);
        if (handle == nullptr) return 0;
        client->recordingFrameHandleCallbackTimestamp(systemTime(), handle);
    } else {
        sp<android::IMemory> memory = makeVideoMemory(id);
        if (!mLedger.offerMemory(id, memory)) return 0;
        client->dataCallbackTimestamp(systemTime(), CAMERA_MSG_VIDEO_FRAME, memory);
    }
    return id;
}

uint64_t SimCamera::deliverMemoryFrame() { return offerFrame(client(), FrameKind::Memory); }

uint64_t SimCamera::deliverHandleFrame() { return offerFrame(client(), FrameKind::Handle); }

int SimCamera::parkedFrameThreads() const {
    MutexLock lock(mLock);
    return mParkedThreads;
}

bool SimCamera::waitUntilParked(int threads, std::chrono::milliseconds timeout) const {
    const auto deadline = CondVar::Clock::now() + timeout;
    MutexLock lock(mLock);
    while (mParkedThreads != threads) {
        if (!mStateChanged.waitUntil(mLock, deadline)) return mParkedThreads == threads;
    }
    return true;
}

}  // namespace sim
