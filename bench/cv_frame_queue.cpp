// The condition-variable frame queue: producers on the benchmark's threads, one
// consumer thread of its own that hands every frame back under the lock.
#include "bench/cv_frame_queue.h"

#include "bench/placement.h"

namespace bench {

CvFrameQueue::CvFrameQueue(void (*consume)(void* frame)) : mConsume(consume) {
    mConsumer = std::thread([this] { consumerLoop(); });
}

CvFrameQueue::~CvFrameQueue() {
    {
        std::lock_guard<std::mutex> hold(mLock);
        mStop = true;
    }
    mFrameQueued.notify_all();
    mConsumer.join();
}

void CvFrameQueue::deliver(void* frame) {
    Slot slot{frame, false};
    std::unique_lock<std::mutex> hold(mLock);
    mQueue.push_back(&slot);
    mFrameQueued.notify_one();
    mFrameReleased.wait(hold, [&slot] { return slot.released; });
}

void CvFrameQueue::consumerLoop() {
    placeAnswerer();
    std::unique_lock<std::mutex> hold(mLock);
    for (;;) {
        mFrameQueued.wait(hold, [this] { return mStop || !mQueue.empty(); });
        if (mQueue.empty()) return;  // stopping, and nothing is left to hand back
        Slot* slot = mQueue.front();
        mQueue.pop_front();
        hold.unlock();
        mConsume(slot->frame);
        hold.lock();
        slot->released = true;
        // Several producers may wait on the one condition; each checks its own slot.
        mFrameReleased.notify_all();
    }
}

}  // namespace bench
