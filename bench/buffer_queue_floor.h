// Floor 4: a buffer-queue consumer with nothing around it, the shape of the
// platform's recording client: the queue's listener only signals, a consumer
// thread acquires each buffer, hands it to a callback and releases it. Also the
// camera's side that both floor 4 and the library's buffer-queue case share: one
// buffer queued per operation, which ends when the consumer has released it.
// The benchmark thread produces; the floor owns its consumer thread.
#pragma once

#include <gui/BufferItemConsumer.h>
#include <gui/BufferQueue.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace bench {

// The camera's side of a queue: connected as the camera with a listener that
// hears of each release, one buffer on its way at a time.
class CameraSideProducer {
public:
    explicit CameraSideProducer(const android::sp<android::IGraphicBufferProducer>& producer);
    ~CameraSideProducer();
    // Dequeues, queues with `timestamp` and waits (five seconds at most) until the
    // consumer has released the buffer; false when the queue refused it or the
    // release did not come.
    bool deliver(int64_t timestamp);

private:
    class ReleaseSignal;
    android::sp<android::IGraphicBufferProducer> mProducer;
    android::sp<ReleaseSignal> mReleased;
};

class BufferQueueFloor : public android::BufferItemConsumer::FrameAvailableListener {
public:
    // `consume` is called on the consumer thread for every buffer, outside any lock.
    explicit BufferQueueFloor(void (*consume)(void* frame));
    ~BufferQueueFloor() override;

    void onFrameAvailable(const android::BufferItem& item) override;
    const android::sp<android::IGraphicBufferProducer>& producer() const { return mProducer; }
    // Listens to the queue and starts the consumer thread; once a strong
    // reference holds the floor, since the queue keeps a weak one.
    void start();
    // Stops and joins the consumer thread.
    void stop();

private:
    void consumerLoop();

    void (*const mConsume)(void* frame);
    android::sp<android::IGraphicBufferProducer> mProducer;
    android::sp<android::BufferItemConsumer> mConsumer;
    std::mutex mLock;  // guards mAvailable and mStop
    std::condition_variable mChanged;
    bool mAvailable = false;  // guarded by mLock
    bool mStop = false;       // guarded by mLock
    std::thread mThread;
};

}  // namespace bench
