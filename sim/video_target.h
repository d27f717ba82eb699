// The video target of a simulated new-style camera: the buffer-queue producer the
// client gave with setVideoTarget, which the camera connects to while it records
// and fills with one buffer per frame. The camera's frame threads fill it; the
// camera's worker-side calls start and stop it; tests read its counts. Any thread.
#pragma once
#include <cstdint>

#include <gui/IGraphicBufferProducer.h>
#include <utils/Timers.h>

#include "sim/mutex.h"

namespace sim {

struct VideoTargetCounts {
    uint64_t queued = 0;       // buffers filled and queued, one per frame
    uint64_t skipped = 0;      // frames with no free buffer: the client held them all
    uint64_t acquired = 0;     // of those queued, what the client's consumer acquired
    uint64_t released = 0;     // and released
    uint64_t freed = 0;        // acquired and freed when the camera disconnected from the queue
    uint64_t held = 0;         // acquired and neither released nor freed
    uint64_t badReleases = 0;  // releases of a buffer the consumer did not hold
    bool abandoned = false;    // the client abandoned the queue
};

class VideoTarget {
public:
    // Buffers the camera keeps dequeued at most, as a camera stream does.
    static constexpr int kCameraBuffers = 4;

    explicit VideoTarget(const android::sp<android::IGraphicBufferProducer>& producer);
    ~VideoTarget();
    VideoTarget(const VideoTarget&) = delete;
    VideoTarget& operator=(const VideoTarget&) = delete;

    const android::sp<android::IGraphicBufferProducer>& producer() const { return mProducer; }

    // Reads the format and dataspace the recording stream is to have from the
    // window, as the camera does when it is given its video target. The
    // producer's result.
    android::status_t readWindowFormat() SIM_EXCLUDES(mLock);

    // Connects as the camera for `width` x `height` frames; a free buffer is
    // waited for at most `bufferWait` per frame. The producer's result, or
    // BAD_VALUE for a window whose format no camera stream records in (the camera
    // lists only its own opaque format and flexible YUV for a video stream).
    android::status_t start(int width, int height, nsecs_t bufferWait) SIM_EXCLUDES(mLock);
    // One frame: a buffer carrying `frameId` in its first 8 bytes, queued with
    // `timestamp`. False when it could not be queued (no free buffer, or the
    // queue gone), which counts the frame as skipped unless the target stopped.
    bool fill(uint64_t frameId, nsecs_t timestamp) SIM_EXCLUDES(mLock);
    // Disconnects from the queue, as the camera does when its stream goes.
    void stop() SIM_EXCLUDES(mLock);

    VideoTargetCounts counts() const SIM_EXCLUDES(mLock);
    int dataSpace() const SIM_EXCLUDES(mLock);

private:
    const android::sp<android::IGraphicBufferProducer> mProducer;
    mutable Mutex mLock;  // guards the state below; never held across a producer call
    bool mConnected SIM_GUARDED_BY(mLock) = false;
    int mWidth SIM_GUARDED_BY(mLock) = 0;
    int mHeight SIM_GUARDED_BY(mLock) = 0;
    int mFormat SIM_GUARDED_BY(mLock) = 0;     // the window's, as read at setVideoTarget
    int mDataSpace SIM_GUARDED_BY(mLock) = 0;  // likewise
    uint64_t mQueued SIM_GUARDED_BY(mLock) = 0;
    uint64_t mSkipped SIM_GUARDED_BY(mLock) = 0;
};

// The frame id a simulated video buffer carries; 0 for a buffer the simulator did
// not fill. `buffer` comes from a VideoNativeMetadata or a buffer item.
uint64_t frameIdOfVideoBuffer(const ANativeWindowBuffer* buffer);
// The same for the native handle of such a buffer, as a client hands it on; 0
// for a handle of no buffer the simulator filled and that still lives.
uint64_t frameIdOfVideoHandle(const native_handle_t* handle);
// Drops what the table above keeps of buffers that are gone, so that a call
// leaves it as it found it (the soak counts the heap).
void forgetGoneVideoBuffers();

}  // namespace sim
