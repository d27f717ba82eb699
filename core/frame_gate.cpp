// The frame gate and the threads inside it: the one that took its semaphore,
// and any that went on after their five-second wait ran out. Entered by the
// camera service's delivery threads, by engine threads that stop or release,
// and by the worker, which passes straight through.
#include "core/frame_gate.h"

#include <atomic>
#include <mutex>

#include "core/state.h"
#include "core/waits.h"
#include "core/worker.h"

namespace {

// The thread holding the frame gate's semaphore and its gate object; none while
// the semaphore is free. Written by the holder alone, after it took the
// semaphore and before it gives it back; read by any thread, which can find
// itself there only while it holds the gate.
std::atomic<pthread_t> gGateHolder{pthread_t()};
std::atomic<FrameGate*> gHolderGate{nullptr};  // atomic: as gGateHolder

// Gates a thread went into without the semaphore, its five-second wait having
// run out: the gate objects, each on its own thread's stack.
std::mutex gUngatedLock;
FrameGate* gUngated = nullptr;          // guarded by gUngatedLock
std::atomic<int32_t> gUngatedCount{0};  // atomic: lets a look for this thread's gate skip the lock

// Stops (recording stops and releases) waiting for the frame gate. A delivery
// looks at it before the gate and again once it holds the gate, so one that
// wins the gate while a stop waits gives it straight back.
std::atomic<int32_t> gStopsWaiting{0};

}  // namespace

FrameGate::FrameGate(Taker taker)
    : mTaken(false),
      mNested(false),
      mOuter(ofThisThread()),
      mThread(pthread_self()),
      mNext(nullptr),
      mNote(nullptr) {
    mNested = mOuter != nullptr || onWorkerThread();
    if (mNested) return;
    if (taker == kStop) gStopsWaiting.fetch_add(1, std::memory_order_seq_cst);
    mTaken = waitFiveSeconds(&cameraEventReleaseSem);
    if (taker == kStop) gStopsWaiting.fetch_sub(1, std::memory_order_seq_cst);
    if (mTaken) {
        gHolderGate.store(this, std::memory_order_relaxed);
        gGateHolder.store(mThread, std::memory_order_relaxed);
    } else {
        enterUngated();
    }
}

FrameGate::~FrameGate() {
    if (mNested) return;
    if (!mTaken) {
        leaveUngated();
        return;
    }
    gGateHolder.store(pthread_t(), std::memory_order_relaxed);
    gHolderGate.store(nullptr, std::memory_order_relaxed);
    sem_post(&cameraEventReleaseSem);
}

void FrameGate::enterUngated() {
    std::lock_guard<std::mutex> lock(gUngatedLock);
    mNext = gUngated;
    gUngated = this;
    gUngatedCount.fetch_add(1, std::memory_order_relaxed);
}

void FrameGate::leaveUngated() {
    std::lock_guard<std::mutex> lock(gUngatedLock);
    FrameGate** link = &gUngated;
    while (*link != this) link = &(*link)->mNext;
    *link = mNext;
    gUngatedCount.fetch_sub(1, std::memory_order_relaxed);
}

FrameGate* FrameGate::ofThisThread() {
    const pthread_t self = pthread_self();
    if (pthread_equal(gGateHolder.load(std::memory_order_relaxed), self) != 0) {
        return gHolderGate.load(std::memory_order_relaxed);
    }
    // Only this thread adds itself to the list, so a count of 0 that this thread
    // reads means that it is not on it.
    if (gUngatedCount.load(std::memory_order_relaxed) == 0) return nullptr;
    std::lock_guard<std::mutex> lock(gUngatedLock);
    for (FrameGate* gate = gUngated; gate != nullptr; gate = gate->mNext) {
        if (pthread_equal(gate->mThread, self) != 0) return gate;
    }
    return nullptr;
}

bool FrameGate::heldByThisThread() { return ofThisThread() != nullptr; }

bool FrameGate::stopWaiting() { return gStopsWaiting.load(std::memory_order_seq_cst) > 0; }
