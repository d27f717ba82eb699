// Filling a client's video target: dequeue a free buffer, write the frame's id
// into it, queue it with the frame's timestamp. The camera's frame threads fill;
// its worker-side calls start and stop; the lock guards only the target's own
// counts and state, never a producer call.
#include "sim/video_target.h"

#include <cstring>
#include <iterator>
#include <map>

#include <system/graphics.h>
#include <ui/GraphicBuffer.h>

#include <standin/buffer_queue_counts.h>

namespace sim {
namespace {

// The camera's producer api, as a camera stream connects.
constexpr int kCameraApi = 4;  // NATIVE_WINDOW_API_CAMERA

// The buffers filled so far, by their handle, so that a handle the client hands
// on leads back to its buffer while the buffer lives. Never destroyed: a frame
// thread may still fill while the process exits.
Mutex& gFilledLock = *new Mutex();
std::map<const native_handle_t*, android::wp<android::GraphicBuffer>>& gFilled =
    *new std::map<const native_handle_t*,
                  android::wp<android::GraphicBuffer>>();  // guarded by gFilledLock

void forgetGoneBuffersLocked() SIM_REQUIRES(gFilledLock) {
    for (auto it = gFilled.begin(); it != gFilled.end();) {
        it = it->second.promote() == nullptr ? gFilled.erase(it) : std::next(it);
    }
}

// Buffers that are gone leave the table as the next one is noted, so it holds
// no more than the buffers alive.
void noteFilled(const android::sp<android::GraphicBuffer>& buffer) {
    MutexLock lock(gFilledLock);
    forgetGoneBuffersLocked();
    gFilled[buffer->handle] = buffer;
}

void writeFrameId(const android::sp<android::GraphicBuffer>& buffer, uint64_t frameId) {
    void* pixels = nullptr;
    if (buffer->lock(android::GraphicBuffer::USAGE_SW_WRITE_OFTEN, &pixels) != android::OK ||
        pixels == nullptr) {
        return;
    }
    std::memcpy(pixels, &frameId, sizeof(frameId));
    buffer->unlock();
}

}  // namespace

VideoTarget::VideoTarget(const android::sp<android::IGraphicBufferProducer>& producer)
    : mProducer(producer) {}

VideoTarget::~VideoTarget() { stop(); }

android::status_t VideoTarget::readWindowFormat() {
    if (mProducer == nullptr) return android::OK;
    int format = 0;
    int dataSpace = 0;
    android::status_t result = mProducer->query(NATIVE_WINDOW_FORMAT, &format);
    if (result == android::OK)
        result = mProducer->query(NATIVE_WINDOW_DEFAULT_DATASPACE, &dataSpace);
    if (result != android::OK) return result;
    MutexLock lock(mLock);
    mFormat = format;
    mDataSpace = dataSpace;
    return android::OK;
}

android::status_t VideoTarget::start(int width, int height, nsecs_t bufferWait) {
    if (mProducer == nullptr) return android::BAD_VALUE;
    {
        MutexLock lock(mLock);
        if (mConnected) return android::OK;
        if (mFormat != HAL_PIXEL_FORMAT_IMPLEMENTATION_DEFINED &&
            mFormat != HAL_PIXEL_FORMAT_YCbCr_420_888) {
            return android::BAD_VALUE;
        }
    }
    android::IGraphicBufferProducer::QueueBufferOutput output;
    android::status_t result = mProducer->connect(nullptr, kCameraApi, true, &output);
    if (result != android::OK) return result;
    mProducer->setMaxDequeuedBufferCount(kCameraBuffers);
    mProducer->setDequeueTimeout(bufferWait);
    MutexLock lock(mLock);
    mConnected = true;
    mWidth = width;
    mHeight = height;
    return android::OK;
}

bool VideoTarget::fill(uint64_t frameId, nsecs_t timestamp) {
    int width = 0;
    int height = 0;
    int format = 0;
    int dataSpace = 0;
    {
        MutexLock lock(mLock);
        if (!mConnected) return false;
        width = mWidth;
        height = mHeight;
        format = mFormat;
        dataSpace = mDataSpace;
    }
    int slot = -1;
    android::sp<android::Fence> fence;
    android::status_t result = mProducer->dequeueBuffer(
        &slot, &fence, static_cast<uint32_t>(width), static_cast<uint32_t>(height), format,
        android::GraphicBuffer::USAGE_HW_VIDEO_ENCODER);
    android::sp<android::GraphicBuffer> buffer;
    if (result >= 0) result = mProducer->requestBuffer(slot, &buffer);
    if (result == android::OK && buffer != nullptr) {
        writeFrameId(buffer, frameId);
        noteFilled(buffer);
        const android::IGraphicBufferProducer::QueueBufferInput input(
            timestamp, false, static_cast<android_dataspace>(dataSpace),
            android::Rect(width, height), 0, 0, android::Fence::NO_FENCE);
        android::IGraphicBufferProducer::QueueBufferOutput output;
        result = mProducer->queueBuffer(slot, input, &output);
    }
    MutexLock lock(mLock);
    if (result == android::OK) {
        ++mQueued;
        return true;
    }
    if (mConnected) ++mSkipped;
    return false;
}

void VideoTarget::stop() {
    {
        MutexLock lock(mLock);
        if (!mConnected) return;
        mConnected = false;
    }
    if (mProducer != nullptr) mProducer->disconnect(kCameraApi);
}

VideoTargetCounts VideoTarget::counts() const {
    const android::standin::BufferQueueCounts queue = android::standin::countsOf(mProducer);
    VideoTargetCounts counts;
    counts.acquired = queue.acquired;
    counts.released = queue.released;
    counts.freed = queue.freed;
    counts.held = queue.held;
    counts.badReleases = queue.badReleases;
    counts.abandoned = queue.abandoned;
    MutexLock lock(mLock);
    counts.queued = mQueued;
    counts.skipped = mSkipped;
    return counts;
}

int VideoTarget::dataSpace() const {
    MutexLock lock(mLock);
    return mDataSpace;
}

uint64_t frameIdOfVideoBuffer(const ANativeWindowBuffer* buffer) {
    if (buffer == nullptr) return 0;
    // Every buffer of the stand-in's queues is a GraphicBuffer.
    auto* graphic = static_cast<android::GraphicBuffer*>(const_cast<ANativeWindowBuffer*>(buffer));
    void* pixels = nullptr;
    if (graphic->lock(android::GraphicBuffer::USAGE_SW_READ_OFTEN, &pixels) != android::OK ||
        pixels == nullptr) {
        return 0;
    }
    uint64_t id = 0;
    std::memcpy(&id, pixels, sizeof(id));
    graphic->unlock();
    return id;
}

void forgetGoneVideoBuffers() {
    MutexLock lock(gFilledLock);
    forgetGoneBuffersLocked();
}

uint64_t frameIdOfVideoHandle(const native_handle_t* handle) {
    android::sp<android::GraphicBuffer> buffer;
    {
        MutexLock lock(gFilledLock);
        auto it = gFilled.find(handle);
        if (it == gFilled.end()) return 0;
        buffer = it->second.promote();
    }
    return buffer != nullptr ? frameIdOfVideoBuffer(buffer->getNativeBuffer()) : 0;
}

}  // namespace sim
