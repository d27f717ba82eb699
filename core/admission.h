// Admission to the mailbox lock: the line of callers waiting for it, and the
// strict mode in which the lock is handed to the first in line with its command
// already posted. Entered by every thread that posts a command, by the worker
// when it gives the lock up for a caller that gave up, and by the open path.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <mutex>

// The line of callers waiting for the lock, first come, first served: only the
// one at the head waits for the lock itself, and each one hands the head on to
// the next once it holds the lock.
class WaitingLine {
public:
    void enter();
    void leave();
    // True at the head when nobody is behind it.
    bool aloneInLine() const { return mCallers.load(std::memory_order_acquire) == 1; }
    // The head and those behind it.
    int32_t callers() const { return mCallers.load(std::memory_order_acquire); }

private:
    struct Waiter;
    std::atomic<int32_t> mCallers{0};  // atomic: the one at the head and those behind it
    std::mutex mLock;
    int32_t mHandedOn = 0;    // guarded by mLock: turns passed on before their taker got in line
    Waiter* mHead = nullptr;  // guarded by mLock
    Waiter* mTail = nullptr;  // guarded by mLock
};

// What the head of the line leaves for the giver of the lock while it waits in
// strict mode. The giver sets `posted` and posts `handed`, after which it
// touches it no more.
struct HandOff {
    void* command;  // the head's command, given to the admission's post function
    bool posted;    // the post function took the command; otherwise it refused it
    sem_t* handed;  // on the head's stack while it waits
};

// Admission in two modes. Normally a caller that finds the lock free takes it at
// once, even past the line: a running caller takes it without a wake-up, which
// keeps the worker busy. The head of the line waits on the lock with the others
// coming past; once it has waited longer than `strictAfterNs` the admission
// turns strict: nobody takes the lock past the line, and whoever gives the lock
// up hands it straight to the head, its command posted on its behalf, so the lock
// passes on without ever being free and the worker need not wait for the head to
// wake up. Strict mode ends when a head gets the lock within `strictAfterNs` of
// arriving or with nobody behind it. So no caller waits much longer than that
// beyond those ahead of it in line.
class MailboxAdmission {
public:
    // Posts a head's command on its behalf as the lock is handed to it; false
    // when the mailbox refuses the command (the head then gives the lock up).
    using PostForHead = bool (*)(void* command);

    constexpr MailboxAdmission(sem_t* lock, PostForHead postForHead, int64_t strictAfterNs)
        : mLock(lock), mPostForHead(postForHead), mStrictAfterNs(strictAfterNs) {}

    // Takes the lock; true when it came handed over, with `handOff->command`
    // given to the post function and `handOff->posted` its answer. The lock is
    // given up by each holder in turn, so this wait ends unless a holder never
    // returns.
    bool take(HandOff* handOff);
    // Gives the lock up: to the head of the line when it waits for a hand-off,
    // else back to the semaphore. Called by the lock's holder or on its behalf.
    void giveUp();

    // The callers in line (the one at its head included).
    int32_t callersInLine() const { return mLine.callers(); }

private:
    bool waitAtHead(HandOff* handOff, int64_t arrivedNs);
    bool waitForHandOff(HandOff* handOff);
    void handTo(HandOff* next);

    sem_t* const mLock;  // one token: the lock
    const PostForHead mPostForHead;
    const int64_t mStrictAfterNs;
    WaitingLine mLine;
    std::atomic<bool> mStrict{false};  // atomic: heads turn it on and off, every caller reads it
    // The head's hand-off while it waits in strict mode; null otherwise. Atomic:
    // the head publishes and withdraws it, a giver of the lock takes it.
    std::atomic<HandOff*> mReady{nullptr};
};
