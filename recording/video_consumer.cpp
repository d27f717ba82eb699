// The buffer-queue consumer of a recording on a new-style camera. The worker
// creates it and asks it to stop; its listener thread ("pellex-video") acquires
// each buffer the camera queues, delivers it under the frame gate and releases
// it; the camera's thread only signals a new frame; engine threads join it.
//
// The worker never waits for the listener thread: a delivery may be inside an
// engine callback that waits for the worker. Engine threads join it instead,
// each within the bound of the call that stopped it.
#include "recording/video_consumer.h"

#include <binder/MemoryBase.h>
#include <binder/MemoryHeapBase.h>
#include <gui/BufferItemConsumer.h>
#include <gui/BufferQueue.h>
#include <media/hardware/HardwareAPI.h>
#include <pthread.h>
#include <system/camera.h>
#include <system/graphics.h>

#include <condition_variable>
#include <vector>

#include "recording/buffer_client.h"
#include "recording/status_reports.h"

namespace {

using android::sp;

// One buffer at a time is passed on and given back before the next is taken.
constexpr int kHeldBuffers = 1;
constexpr char kConsumerName[] = "pellex-video";
constexpr char kThreadName[] = "pellex-video";
static_assert(sizeof(kThreadName) <= 16, "a thread name holds 15 characters");

class VideoConsumer : public android::BufferItemConsumer::FrameAvailableListener {
public:
    VideoConsumer(const sp<android::BufferItemConsumer>& consumer,
                  const sp<android::IMemory>& frameMemory)
        : mConsumer(consumer), mFrameMemory(frameMemory) {}

    // The producer's thread: only notes the frame and wakes the listener.
    void onFrameAvailable(const android::BufferItem& /*item*/) override {
        std::lock_guard<std::mutex> lock(mLock);
        mFrameAvailable = true;
        mChanged.notify_all();
    }

    int startThread();
    void requestStop();
    bool stopRequested() const {
        std::lock_guard<std::mutex> lock(mLock);
        return mStopRequested;
    }
    // Waits until the thread has ended or `deadline` has passed, then joins an
    // ended thread. True when joined (or never started).
    bool joinBy(std::chrono::steady_clock::time_point deadline);
    bool runsOnThisThread() const;

    const sp<android::BufferItemConsumer>& consumer() const { return mConsumer; }
    const sp<android::IMemory>& frameMemory() const { return mFrameMemory; }

private:
    static void* threadEntry(void* self);
    void run();
    // Waits for a frame or the stop; false on the stop.
    bool waitForFrame();
    // Acquires and delivers every queued buffer; false when the consumer is to end.
    bool drainQueue();
    void markEnded();

    const sp<android::BufferItemConsumer> mConsumer;
    const sp<android::IMemory> mFrameMemory;  // one VideoNativeMetadata, the listener's
    mutable std::mutex mLock;
    std::condition_variable mChanged;  // a frame, the stop, or the thread's end
    bool mFrameAvailable = false;      // guarded by mLock
    bool mStopRequested = false;       // guarded by mLock
    bool mStarted = false;             // guarded by mLock
    bool mEnded = false;               // guarded by mLock
    bool mJoined = false;              // guarded by mLock
    pthread_t mThread{};               // written before the thread runs, read by the joiner
};

// The consumer taking the current recording's frames, and those asked to stop
// and not yet joined. Never destroyed, so a thread still running at exit finds
// them in place.
std::mutex& gConsumersLock = *new std::mutex();
sp<VideoConsumer>& gCurrent = *new sp<VideoConsumer>();  // guarded by gConsumersLock
std::vector<sp<VideoConsumer>>& gRetired =
    *new std::vector<sp<VideoConsumer>>();  // guarded by gConsumersLock

bool isCurrent(const VideoConsumer* consumer) {
    std::lock_guard<std::mutex> lock(gConsumersLock);
    return gCurrent.get() == consumer;
}

// One acquired buffer on its way to the engine: a memory frame holding its
// VideoNativeMetadata for frameCallback, else its native handle for
// frameHandleCallback. Given back to the queue exactly once.
class VideoFrame final : public DeliveredFrame {
public:
    VideoFrame(VideoConsumer* owner, const android::BufferItem& item)
        : mOwner(owner), mItem(item) {}

    bool fromCurrentSource() const override {
        return !mOwner->stopRequested() && isCurrent(mOwner);
    }

    void passToEngine() override {
        if (mFrameCallback != nullptr) {
            fillMetadata();
            mFrameCallback(mItem.mTimestamp, CAMERA_MSG_VIDEO_FRAME, mOwner->frameMemory(),
                           nullptr);
        } else {
            mHandleCallback(mItem.mTimestamp,
                            const_cast<native_handle_t*>(mItem.mGraphicBuffer->handle));
        }
    }

    void handBack(bool /*logged*/) override {
        if (mReleased) return;
        mReleased = true;
        android::status_t result = mOwner->consumer()->releaseBuffer(mItem);
        if (result != android::OK) PELLEX_LOG("pellex::videoFrames releaseBuffer : %d", result);
    }

    // The queue is the library's own: a buffer goes back to it even after a release.
    void freeAfterRelease() override { handBack(false); }

    // Each callback is read once; false when neither is registered.
    bool readCallbacks() {
        mFrameCallback = global_pellex_cb.frameCallback.load(std::memory_order_acquire);
        if (mFrameCallback == nullptr) {
            mHandleCallback = global_pellex_cb.frameHandleCallback.load(std::memory_order_acquire);
        }
        return mFrameCallback != nullptr || mHandleCallback != nullptr;
    }

private:
    void fillMetadata() {
        auto* payload =
            static_cast<android::VideoNativeMetadata*>(mOwner->frameMemory()->pointer());
        payload->eType = android::kMetadataBufferTypeANWBuffer;
        payload->pBuffer = mItem.mGraphicBuffer->getNativeBuffer();
        payload->nFenceFd = -1;
    }

    VideoConsumer* const mOwner;
    const android::BufferItem mItem;
    PellexFrameCallback mFrameCallback = nullptr;
    PellexFrameHandleCallback mHandleCallback = nullptr;
    bool mReleased = false;
};

int VideoConsumer::startThread() {
    incStrong(this);  // the thread's own reference, dropped as it ends
    std::lock_guard<std::mutex> lock(mLock);
    int error = pthread_create(&mThread, nullptr, &VideoConsumer::threadEntry, this);
    if (error != 0) {
        decStrong(this);
        return error;
    }
    mStarted = true;
    return 0;
}

void* VideoConsumer::threadEntry(void* self) {
    (void)pthread_setname_np(pthread_self(), kThreadName);
    auto* consumer = static_cast<VideoConsumer*>(self);
    consumer->run();
    consumer->decStrong(consumer);
    return nullptr;
}

void VideoConsumer::run() {
    while (waitForFrame() && drainQueue()) {
    }
    // Buffers still queued were never acquired; the abandon frees them.
    mConsumer->abandon();
    markEnded();
}

bool VideoConsumer::waitForFrame() {
    std::unique_lock<std::mutex> lock(mLock);
    mChanged.wait(lock, [this] { return mFrameAvailable || mStopRequested; });
    mFrameAvailable = false;
    return !mStopRequested;
}

bool VideoConsumer::drainQueue() {
    for (;;) {
        android::BufferItem item;
        android::status_t result = mConsumer->acquireBuffer(&item, 0, false);
        if (result == android::BufferItemConsumer::NO_BUFFER_AVAILABLE) return true;
        if (result != android::OK) {
            PELLEX_LOG("pellex::videoFrames acquireBuffer : %d", result);
            return false;
        }
        statusFrameArrived();
        VideoFrame frame(this, item);
        if (frame.readCallbacks()) deliverUnderFrameGate(&frame);
        frame.handBack(false);  // without callbacks it goes back here; otherwise it already has
        if (stopRequested()) return false;
    }
}

void VideoConsumer::markEnded() {
    std::lock_guard<std::mutex> lock(mLock);
    mEnded = true;
    mChanged.notify_all();
}

void VideoConsumer::requestStop() {
    std::lock_guard<std::mutex> lock(mLock);
    mStopRequested = true;
    mChanged.notify_all();
}

bool VideoConsumer::runsOnThisThread() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mStarted && !mJoined && pthread_equal(mThread, pthread_self()) != 0;
}

bool VideoConsumer::joinBy(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mLock);
    if (!mStarted || mJoined) return true;
    if (!mChanged.wait_until(lock, deadline, [this] { return mEnded; })) return false;
    mJoined = true;
    pthread_t thread = mThread;
    lock.unlock();
    // Ended: the thread only returns from here on.
    pthread_join(thread, nullptr);
    return true;
}

// The memory frame the engine receives: one VideoNativeMetadata, rewritten for
// each buffer.
sp<android::IMemory> makeFrameMemory() {
    sp<android::MemoryHeapBase> heap =
        new android::MemoryHeapBase(sizeof(android::VideoNativeMetadata), 0, kConsumerName);
    if (heap->getBase() == nullptr) return nullptr;
    return new android::MemoryBase(heap, 0, sizeof(android::VideoNativeMetadata));
}

// The queue and its consumer, sized for the video; null with *result set when
// either cannot be made.
sp<VideoConsumer> makeConsumer(int32_t width, int32_t height,
                               sp<android::IGraphicBufferProducer>* producer,
                               android::status_t* result) {
    sp<android::IGraphicBufferConsumer> queueConsumer;
    android::BufferQueue::createBufferQueue(producer, &queueConsumer);
    sp<android::IMemory> frameMemory = makeFrameMemory();
    if (*producer == nullptr || queueConsumer == nullptr || frameMemory == nullptr) {
        *result = android::NO_MEMORY;
        return nullptr;
    }
    sp<android::BufferItemConsumer> consumer = new android::BufferItemConsumer(
        queueConsumer, android::GraphicBuffer::USAGE_HW_VIDEO_ENCODER, kHeldBuffers);
    consumer->setName(android::String8(kConsumerName));
    *result =
        consumer->setDefaultBufferSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    // The camera takes its recording stream's format and dataspace from the
    // queue: the encoder's opaque format, as the platform's recorder asks for.
    // Left at the queue's defaults the camera would be asked for an RGBA stream.
    if (*result == android::OK) {
        *result = consumer->setDefaultBufferFormat(HAL_PIXEL_FORMAT_IMPLEMENTATION_DEFINED);
    }
    if (*result == android::OK) {
        *result = consumer->setDefaultBufferDataSpace(HAL_DATASPACE_V0_BT709);
    }
    if (*result != android::OK) {
        consumer->abandon();
        return nullptr;
    }
    sp<VideoConsumer> video = new VideoConsumer(consumer, frameMemory);
    consumer->setFrameAvailableListener(video);
    return video;
}

}  // namespace

android::status_t startVideoConsumer(const sp<android::hardware::ICamera>& camera, int32_t width,
                                     int32_t height) {
    retireVideoConsumer();  // a consumer still running belongs to an earlier start
    joinRetiredVideoConsumers(std::chrono::steady_clock::now());
    sp<android::IGraphicBufferProducer> producer;
    android::status_t result = android::OK;
    sp<VideoConsumer> video = makeConsumer(width, height, &producer, &result);
    PELLEX_LOG("cameraHandleLoop::startCameraRecording createBufferQueue %dx%d : %d", width, height,
               result);
    if (video == nullptr) return result;

    result = camera->setVideoTarget(producer);
    PELLEX_LOG("cameraHandleLoop::startCameraRecording setVideoTarget : %d", result);
    if (result == android::OK) {
        result = video->startThread();
        PELLEX_LOG("cameraHandleLoop::startCameraRecording bufferQueueListener : %d", result);
    }
    if (result != android::OK) {
        video->consumer()->abandon();
        return result;
    }
    std::lock_guard<std::mutex> lock(gConsumersLock);
    gCurrent = video;
    return android::OK;
}

void retireVideoConsumer() {
    sp<VideoConsumer> video;
    {
        std::lock_guard<std::mutex> lock(gConsumersLock);
        if (gCurrent == nullptr) return;
        video = gCurrent;
        gCurrent.clear();
        gRetired.push_back(video);
    }
    video->requestStop();
}

void joinRetiredVideoConsumers(std::chrono::steady_clock::time_point deadline) {
    std::vector<sp<VideoConsumer>> retired;
    {
        std::lock_guard<std::mutex> lock(gConsumersLock);
        retired.swap(gRetired);
    }
    std::vector<sp<VideoConsumer>> left;
    for (const sp<VideoConsumer>& video : retired) {
        // A consumer's own thread (a stop from inside its callback) ends by
        // itself once the callback returns.
        if (video->runsOnThisThread() || !video->joinBy(deadline)) left.push_back(video);
    }
    if (left.empty()) return;
    std::lock_guard<std::mutex> lock(gConsumersLock);
    gRetired.insert(gRetired.end(), left.begin(), left.end());
}
