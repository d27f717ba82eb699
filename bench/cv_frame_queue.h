// Baseline 3: the frame queue a typical platform recording client uses: a
// mutex and condition variables, a consumer thread that takes each frame,
// passes it on and hands it back. The benchmark thread produces; the queue
// owns its consumer thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace bench {

class CvFrameQueue {
public:
    // `consume` is called on the consumer thread for every frame, outside the lock.
    explicit CvFrameQueue(void (*consume)(void* frame));
    ~CvFrameQueue();

    // Queues `frame` and waits until the consumer has handed it back.
    void deliver(void* frame);

private:
    CvFrameQueue(const CvFrameQueue&) = delete;
    CvFrameQueue& operator=(const CvFrameQueue&) = delete;

    // One frame on its way: lives in the producer's frame while it waits.
    struct Slot {
        void* frame;
        bool released;  // guarded by mLock
    };

    void consumerLoop();

    void (*const mConsume)(void* frame);
    std::mutex mLock;  // guards mQueue, mStop and every Slot::released
    std::condition_variable mFrameQueued;
    std::condition_variable mFrameReleased;
    std::deque<Slot*> mQueue;  // guarded by mLock
    bool mStop = false;        // guarded by mLock
    std::thread mConsumer;
};

}  // namespace bench
