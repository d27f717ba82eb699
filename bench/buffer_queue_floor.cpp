// Floor 4 and the camera's side of a buffer queue. The floor's listener runs on
// the producing thread, its consumer loop on a thread of its own.
#include "bench/buffer_queue_floor.h"

#include <semaphore.h>
#include <system/graphics.h>

#include <cerrno>
#include <ctime>

namespace bench {
namespace {

constexpr int kCameraApi = 4;  // NATIVE_WINDOW_API_CAMERA
constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;

}  // namespace

// Posted by the queue, on the consumer's thread, for each released buffer.
class CameraSideProducer::ReleaseSignal : public android::BnProducerListener {
public:
    ReleaseSignal() { sem_init(&mReleased, 0, 0); }
    void onBufferReleased() override { sem_post(&mReleased); }
    bool waitFiveSeconds() {
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += 5;
        int result = 0;
        while ((result = sem_timedwait(&mReleased, &deadline)) != 0 && errno == EINTR) {
        }
        return result == 0;
    }

protected:
    ~ReleaseSignal() override { sem_destroy(&mReleased); }

private:
    sem_t mReleased;
};

CameraSideProducer::CameraSideProducer(const android::sp<android::IGraphicBufferProducer>& producer)
    : mProducer(producer), mReleased(new ReleaseSignal()) {
    android::IGraphicBufferProducer::QueueBufferOutput output;
    mProducer->connect(mReleased, kCameraApi, true, &output);
    mProducer->setMaxDequeuedBufferCount(1);
}

CameraSideProducer::~CameraSideProducer() { mProducer->disconnect(kCameraApi); }

bool CameraSideProducer::deliver(int64_t timestamp) {
    int slot = -1;
    android::sp<android::Fence> fence;
    android::status_t result = mProducer->dequeueBuffer(
        &slot, &fence, kWidth, kHeight, HAL_PIXEL_FORMAT_IMPLEMENTATION_DEFINED,
        android::GraphicBuffer::USAGE_HW_VIDEO_ENCODER);
    if (result < 0) return false;
    if ((result & android::IGraphicBufferProducer::BUFFER_NEEDS_REALLOCATION) != 0) {
        android::sp<android::GraphicBuffer> buffer;
        mProducer->requestBuffer(slot, &buffer);
    }
    const android::IGraphicBufferProducer::QueueBufferInput input(
        timestamp, false, HAL_DATASPACE_UNKNOWN, android::Rect(kWidth, kHeight), 0, 0,
        android::Fence::NO_FENCE);
    android::IGraphicBufferProducer::QueueBufferOutput output;
    if (mProducer->queueBuffer(slot, input, &output) != android::OK) return false;
    return mReleased->waitFiveSeconds();
}

BufferQueueFloor::BufferQueueFloor(void (*consume)(void* frame)) : mConsume(consume) {
    android::sp<android::IGraphicBufferConsumer> consumer;
    android::BufferQueue::createBufferQueue(&mProducer, &consumer);
    mConsumer = new android::BufferItemConsumer(consumer,
                                                android::GraphicBuffer::USAGE_HW_VIDEO_ENCODER, 1);
    mConsumer->setDefaultBufferSize(kWidth, kHeight);
}

void BufferQueueFloor::start() {
    mConsumer->setFrameAvailableListener(this);
    mThread = std::thread([this] { consumerLoop(); });
}

BufferQueueFloor::~BufferQueueFloor() { stop(); }

void BufferQueueFloor::onFrameAvailable(const android::BufferItem& /*item*/) {
    std::lock_guard<std::mutex> lock(mLock);
    mAvailable = true;
    mChanged.notify_one();
}

void BufferQueueFloor::stop() {
    {
        std::lock_guard<std::mutex> lock(mLock);
        mStop = true;
    }
    mChanged.notify_one();
    if (mThread.joinable()) mThread.join();
    mConsumer->abandon();
}

void BufferQueueFloor::consumerLoop() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mLock);
            mChanged.wait(lock, [this] { return mAvailable || mStop; });
            if (mStop) return;
            mAvailable = false;
        }
        android::BufferItem item;
        while (mConsumer->acquireBuffer(&item, 0, false) == android::OK) {
            mConsume(item.mGraphicBuffer->getNativeBuffer());
            mConsumer->releaseBuffer(item);
        }
    }
}

}  // namespace bench
