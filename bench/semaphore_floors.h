// The floors the library's hand-offs are held against, written with nothing but
// POSIX semaphores and sharing no code with the library. The benchmark thread
// drives each floor; every floor owns one partner thread of its own.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace bench {

// Waits on `sem` with a deadline five seconds ahead on the wall clock, going on
// after signals; true when the semaphore was taken.
bool waitAtMostFiveSeconds(sem_t* sem);
// Waits on `sem` without limit, going on after signals.
void waitWithoutLimit(sem_t* sem);

// Baseline 1: one token handed to a partner thread and back, over two
// semaphores. The cost of one pair of hand-offs and nothing else.
class PingPong {
public:
    PingPong();
    ~PingPong();
    void roundTrip();

private:
    PingPong(const PingPong&) = delete;
    PingPong& operator=(const PingPong&) = delete;
    void partnerLoop();

    sem_t mThere;
    sem_t mBack;
    std::atomic<bool> mStop{false};  // atomic: set by the driver, read by the partner
    std::thread mPartner;
};

// Admits threads one at a time in the order they arrived: a waiter sleeps on a
// semaphore of its own and the leaving thread hands admission straight to the
// first one in line, so nobody can overtake a thread that is already waiting.
class FifoAdmission {
public:
    void enter();
    void leave();

private:
    std::mutex mLock;             // guards mBusy and mWaiters
    bool mBusy = false;           // guarded by mLock
    std::deque<sem_t*> mWaiters;  // guarded by mLock
};

// Baselines 2 and 2b: the three-semaphore mailbox (lock, command, completion)
// with a worker thread that takes each command and answers it, and the frame
// gate around it. The lock is waited on without limit and the completion with
// the five-second deadline, as the protocol prescribes; the gate with the
// five-second deadline as well.
class BareMailbox {
public:
    BareMailbox();
    ~BareMailbox();

    // Baseline 2: one command through the mailbox.
    int roundTrip(int cmd, void* arg);
    // Baseline 2b: one frame hand-back: the gate, then one command.
    int gatedRoundTrip(int cmd, void* arg);
    // The remedy for starvation, in floor form: first-come-first-served
    // admission in front of the mailbox lock; the semaphores keep their roles.
    int fifoRoundTrip(int cmd, void* arg);
    int fifoGatedRoundTrip(int cmd, void* arg);
    // Diagnostic floors: the command, or the frame hand-back, plus the one log
    // line the library writes per command ("executeCommand %d", through the
    // platform log), to tell the log's share of the library's cost.
    int loggedRoundTrip(int cmd, void* arg);
    int loggedGatedRoundTrip(int cmd, void* arg);
    // The same line written from a ready text, as a library could keep one per
    // command code, instead of being formatted for every command.
    int writtenLogRoundTrip(int cmd, void* arg);
    // The floors of what the library must do: floor 2 with the one ready-made
    // line per command (2W), and the frame hand-back with it (2bW).
    int writtenLogGatedRoundTrip(int cmd, void* arg);

private:
    BareMailbox(const BareMailbox&) = delete;
    BareMailbox& operator=(const BareMailbox&) = delete;
    void workerLoop();

    sem_t mLock;     // one caller at a time, from filling the mailbox to reading the answer
    sem_t mCommand;  // a command is waiting
    sem_t mDone;     // the command is done
    sem_t mGate;     // one frame delivery at a time
    FifoAdmission mAdmission;

    // The mailbox: written by the lock holder before it posts mCommand, read by
    // the worker after its wait; mAnswer the other way round around mDone.
    std::atomic<int> mCmd{0};
    std::atomic<void*> mArg{nullptr};
    std::atomic<int> mAnswer{0};
    std::thread mWorker;
};

}  // namespace bench
