// The frame gate: one frame delivery or one recording stop at a time, and the
// stops that keep deliveries out while they wait. Entered by the camera
// service's delivery threads, by engine threads that stop or release, and
// passed straight through by the worker.
#pragma once

#include <pthread.h>

// The frame gate, held for one frame delivery or one recording stop. Taken
// with the five-second wait; given back only when it was taken. A thread that
// already holds it (an engine callback inside a delivery) passes straight in,
// and so does the worker (an event callback's call), which must never wait for
// a thread that may itself wait for the worker. While a stop (a recording stop
// or a release) waits for the gate, deliveries keep out, so the stop waits for
// the delivery in progress only.
class FrameGate {
public:
    enum Taker { kDelivery, kStop };
    explicit FrameGate(Taker taker = kDelivery);
    ~FrameGate();
    // The outermost gate this thread is inside, whether it took the gate or went
    // on after its wait ran out; null when it is inside none. The worker passes
    // every gate and is inside none.
    static FrameGate* ofThisThread();
    static bool heldByThisThread();
    // True while a stop waits for the gate.
    static bool stopWaiting();
    // The gate this one passed straight into, or this gate itself.
    FrameGate* outermost() { return mOuter != nullptr ? mOuter : this; }
    // What the thread keeps with its gate for a call nested in it to find (a
    // delivery's hand-back still owed). Only the thread inside the gate touches it.
    void keep(void* note) { mNote = note; }
    void* kept() const { return mNote; }

private:
    FrameGate(const FrameGate&) = delete;
    FrameGate& operator=(const FrameGate&) = delete;
    void enterUngated();
    void leaveUngated();
    bool mTaken;
    bool mNested;
    FrameGate* mOuter;
    const pthread_t mThread;
    FrameGate* mNext;  // guarded by the lock of the gates entered without the semaphore
    void* mNote;
};
