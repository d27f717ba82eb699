// The semaphore floors: ping-pong, the bare mailbox and its worker, the gate
// and the first-come-first-served admission. The benchmark's threads drive them;
// each floor's partner or worker thread runs the other half of every hand-off.
#include "bench/semaphore_floors.h"

#include <android/log.h>

#include <cerrno>
#include <ctime>

#include "bench/placement.h"

namespace bench {
namespace {

// Travels through the mailbox like an ordinary command, so a caller that passes -1 ends the
// worker.
constexpr int kStopCommand = -1;

// One semaphore per thread, on which it waits for its turn in a FifoAdmission.
struct TurnSemaphore {
    TurnSemaphore() { sem_init(&sem, 0, 0); }
    ~TurnSemaphore() { sem_destroy(&sem); }
    sem_t sem;
};
// One per thread is enough, since a thread blocks in enter() and so stands in only one line at a
// time.
thread_local TurnSemaphore tTurn;

}  // namespace

// sem_timedwait takes an absolute CLOCK_REALTIME time, so a retry after a signal keeps the same
// deadline instead of starting five new seconds.
bool waitAtMostFiveSeconds(sem_t* sem) {
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 5;
    int result = 0;
    while ((result = sem_timedwait(sem, &deadline)) != 0 && errno == EINTR) {
    }
    return result == 0;
}

void waitWithoutLimit(sem_t* sem) {
    while (sem_wait(sem) != 0 && errno == EINTR) {
    }
}

PingPong::PingPong() {
    sem_init(&mThere, 0, 0);
    sem_init(&mBack, 0, 0);
    // Started last, because the partner waits on mThere at once.
    mPartner = std::thread([this] { partnerLoop(); });
}

PingPong::~PingPong() {
    // Set before the post, so the partner woken by it sees the flag and returns without posting
    // mBack; the join then keeps the semaphores alive until it is out.
    mStop.store(true, std::memory_order_release);
    sem_post(&mThere);
    mPartner.join();
    sem_destroy(&mThere);
    sem_destroy(&mBack);
}

void PingPong::roundTrip() {
    sem_post(&mThere);
    waitWithoutLimit(&mBack);
}

void PingPong::partnerLoop() {
    placeAnswerer();
    for (;;) {
        waitWithoutLimit(&mThere);
        if (mStop.load(std::memory_order_acquire)) return;
        sem_post(&mBack);
    }
}

void FifoAdmission::enter() {
    {
        std::lock_guard<std::mutex> hold(mLock);
        if (!mBusy) {
            mBusy = true;
            return;
        }
        // Queued under mLock, so the next leave() finds this thread. If its post comes before the
        // wait below, the semaphore keeps the count and the wait returns at once.
        mWaiters.push_back(&tTurn.sem);
    }
    waitWithoutLimit(&tTurn.sem);  // the leaving thread has handed admission to us
}

// With A inside and B, C queued, A's leave() pops B and posts it while mBusy stays true, so a
// newly arriving D queues behind C.
void FifoAdmission::leave() {
    sem_t* next = nullptr;
    {
        std::lock_guard<std::mutex> hold(mLock);
        if (mWaiters.empty()) {
            mBusy = false;
            return;
        }
        next = mWaiters.front();
        mWaiters.pop_front();
    }
    sem_post(next);  // admission passes on without ever being free
}

BareMailbox::BareMailbox() {
    // The lock and the gate start at 1, free to take; mCommand and mDone start at 0, so their
    // waits block until a post.
    sem_init(&mLock, 0, 1);
    sem_init(&mCommand, 0, 0);
    sem_init(&mDone, 0, 0);
    sem_init(&mGate, 0, 1);
    mWorker = std::thread([this] { workerLoop(); });
}

BareMailbox::~BareMailbox() {
    roundTrip(kStopCommand, nullptr);
    mWorker.join();
    sem_destroy(&mLock);
    sem_destroy(&mCommand);
    sem_destroy(&mDone);
    sem_destroy(&mGate);
}

int BareMailbox::roundTrip(int cmd, void* arg) {
    waitWithoutLimit(&mLock);
    // Relaxed order suffices here: the post and wait on mCommand, and on mDone for the answer,
    // order these accesses between the threads.
    mCmd.store(cmd, std::memory_order_relaxed);
    mArg.store(arg, std::memory_order_relaxed);
    sem_post(&mCommand);
    waitAtMostFiveSeconds(&mDone);
    int answer = mAnswer.load(std::memory_order_relaxed);
    sem_post(&mLock);
    return answer;
}

int BareMailbox::gatedRoundTrip(int cmd, void* arg) {
    bool taken = waitAtMostFiveSeconds(&mGate);
    int answer = roundTrip(cmd, arg);
    // Posted only if taken: after a timeout the call goes on without the gate, and an extra post
    // would raise its count to 2 and let two callers in.
    if (taken) sem_post(&mGate);
    return answer;
}

int BareMailbox::fifoRoundTrip(int cmd, void* arg) {
    // Callers of this path queue here, so they don't compete with each other for mLock; a plain
    // roundTrip() still can.
    mAdmission.enter();
    int answer = roundTrip(cmd, arg);
    mAdmission.leave();
    return answer;
}

int BareMailbox::fifoGatedRoundTrip(int cmd, void* arg) {
    bool taken = waitAtMostFiveSeconds(&mGate);
    int answer = fifoRoundTrip(cmd, arg);
    if (taken) sem_post(&mGate);
    return answer;
}

int BareMailbox::loggedRoundTrip(int cmd, void* arg) {
    __android_log_print(ANDROID_LOG_ERROR, nullptr, "executeCommand %d", cmd);
    return roundTrip(cmd, arg);
}

int BareMailbox::writtenLogRoundTrip(int cmd, void* arg) {
    static const char* const kLines[] = {
        "executeCommand 0",  "executeCommand 1",  "executeCommand 2",  "executeCommand 3",
        "executeCommand 4",  "executeCommand 5",  "executeCommand 6",  "executeCommand 7",
        "executeCommand 8",  "executeCommand 9",  "executeCommand 10", "executeCommand 11",
        "executeCommand 12", "executeCommand 13", "executeCommand 14", "executeCommand 15"};
    // 15 picks the last ready line; 16 or -1 falls outside the table and is formatted.
    if (cmd >= 0 && cmd < 16) {
        __android_log_write(ANDROID_LOG_ERROR, nullptr, kLines[cmd]);
    } else {
        __android_log_print(ANDROID_LOG_ERROR, nullptr, "executeCommand %d", cmd);
    }
    return roundTrip(cmd, arg);
}

int BareMailbox::writtenLogGatedRoundTrip(int cmd, void* arg) {
    bool taken = waitAtMostFiveSeconds(&mGate);
    int answer = writtenLogRoundTrip(cmd, arg);
    if (taken) sem_post(&mGate);
    return answer;
}

int BareMailbox::loggedGatedRoundTrip(int cmd, void* arg) {
    bool taken = waitAtMostFiveSeconds(&mGate);
    int answer = loggedRoundTrip(cmd, arg);
    if (taken) sem_post(&mGate);
    return answer;
}

void BareMailbox::workerLoop() {
    placeAnswerer();
    for (;;) {
        waitWithoutLimit(&mCommand);
        int cmd = mCmd.load(std::memory_order_relaxed);
        // A command leaves its argument with the worker; the floor only reads it.
        void* arg = mArg.load(std::memory_order_relaxed);
        mAnswer.store(arg == nullptr ? 0 : 1, std::memory_order_relaxed);
        // Posted before the stop check, so the destructor's roundTrip() also gets its answer
        // rather than waiting out the deadline.
        sem_post(&mDone);
        if (cmd == kStopCommand) return;
    }
}

}  // namespace bench
