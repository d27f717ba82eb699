// Admission to the mailbox lock: the waiting line, strict mode and the hand-off
// to the head of the line. Entered by every thread that posts a command, by the
// worker giving the lock up for a caller that gave up, and by the open path.
#include "core/admission.h"

#include <cerrno>

#include "core/waits.h"

struct WaitingLine::Waiter {
    Waiter() { sem_init(&turn, 0, 0); }
    ~Waiter() { sem_destroy(&turn); }
    sem_t turn;
    Waiter* next = nullptr;  // guarded by the line's mLock
};

void WaitingLine::enter() {
    // Alone: the turn is ours at once, with no lock taken.
    if (mCallers.fetch_add(1, std::memory_order_acq_rel) == 0) return;
    std::unique_lock<std::mutex> lock(mLock);
    if (mHandedOn > 0) {  // the one ahead left before this caller got in line
        --mHandedOn;
        return;
    }
    Waiter self;  // lives until its turn came: nobody touches it after the post
    (mTail != nullptr ? mTail->next : mHead) = &self;
    mTail = &self;
    lock.unlock();
    waitWithoutLimit(&self.turn);
}

void WaitingLine::leave() {
    if (mCallers.fetch_sub(1, std::memory_order_acq_rel) == 1) return;  // nobody behind
    std::lock_guard<std::mutex> lock(mLock);
    Waiter* next = mHead;
    if (next == nullptr) {
        ++mHandedOn;  // the one behind has not got in line yet: it takes the turn then
        return;
    }
    mHead = next->next;
    if (mHead == nullptr) mTail = nullptr;
    sem_post(&next->turn);
}

namespace {

// The semaphore on which the head of the line waits for the lock, on the head's
// own stack for as long as it waits.
struct HandOffSemaphore {
    HandOffSemaphore() { sem_init(&sem, 0, 0); }
    ~HandOffSemaphore() { sem_destroy(&sem); }
    sem_t sem;
};

}  // namespace

bool MailboxAdmission::take(HandOff* handOff) {
    if (!mStrict.load(std::memory_order_acquire) && sem_trywait(mLock) == 0) return false;
    const int64_t arrivedNs = monotonicNanoseconds();
    mLine.enter();
    const bool handed = waitAtHead(handOff, arrivedNs);
    mLine.leave();  // the next in line gets ready while the worker runs this command
    return handed;
}

bool MailboxAdmission::waitAtHead(HandOff* handOff, int64_t arrivedNs) {
    if (!mStrict.load(std::memory_order_acquire)) {
        if (waitUntil(mLock, arrivedNs + mStrictAfterNs)) return false;
        mStrict.store(true, std::memory_order_release);
    }
    const bool handed = waitForHandOff(handOff);
    if (mLine.aloneInLine() || monotonicNanoseconds() - arrivedNs < mStrictAfterNs) {
        mStrict.store(false, std::memory_order_release);
    }
    return handed;
}

// No hand-off is lost, and no lock is taken, by these two steps on each side:
// the head publishes its hand-off and then tries the semaphore; the giver takes
// the hand-off, or else posts the semaphore and then looks for a hand-off again.
// A seq_cst fence lies between each side's two steps, so of a head and a giver
// that race, one sees the other's first step: the head's try finds the post, or
// the giver's second look finds the hand-off. A giver that finds one after its
// post takes the lock back with a try and starts over; when that try fails,
// another caller took the lock, and as it gives the lock up it posts and looks
// in the same way, with the same guarantee. The lock is one token: while a
// giver holds it the head's try cannot succeed, and while the head holds it
// nobody takes its hand-off, so a head whose try succeeds withdraws its own.
bool MailboxAdmission::waitForHandOff(HandOff* handOff) {
    HandOffSemaphore handed;  // the giver's post is the last it touches of it
    handOff->handed = &handed.sem;
    mReady.store(handOff, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (sem_trywait(mLock) == 0) {
        mReady.store(nullptr, std::memory_order_relaxed);
        return false;
    }
    waitWithoutLimit(&handed.sem);
    return true;
}

void MailboxAdmission::giveUp() {
    for (;;) {
        HandOff* next = mReady.exchange(nullptr, std::memory_order_acq_rel);
        if (next != nullptr) {
            handTo(next);
            return;
        }
        sem_post(mLock);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (mReady.load(std::memory_order_relaxed) == nullptr) return;
        if (sem_trywait(mLock) != 0) return;  // the one that took the lock gives it up in turn
    }
}

void MailboxAdmission::handTo(HandOff* next) {
    sem_t* handed = next->handed;
    next->posted = mPostForHead(next->command);
    sem_post(handed);
}
