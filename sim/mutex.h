// The simulator's lock primitives: a mutex the thread-safety analysis knows as a
// capability, its scoped guard, and a condition variable that waits on it.
// Any thread.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "sim/thread_annotations.h"

namespace sim {

class SIM_CAPABILITY("mutex") Mutex {
public:
    void lock() SIM_ACQUIRE() { mMutex.lock(); }
    void unlock() SIM_RELEASE() { mMutex.unlock(); }
    std::mutex& native() { return mMutex; }

private:
    std::mutex mMutex;
};

class SIM_SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) SIM_ACQUIRE(mutex) : mMutex(mutex) { mMutex.lock(); }
    ~MutexLock() SIM_RELEASE() { mMutex.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& mMutex;
};

// Waits always sit in a loop over the guarded condition, so a spurious wake-up
// only costs one more check.
class CondVar {
public:
    using Clock = std::chrono::steady_clock;

    void wait(Mutex& mutex) SIM_REQUIRES(mutex) {
        std::unique_lock<std::mutex> lock(mutex.native(), std::adopt_lock);
        mCondition.wait(lock);
        lock.release();  // the caller's guard still owns the mutex
    }

    // False once `deadline` has passed.
    bool waitUntil(Mutex& mutex, Clock::time_point deadline) SIM_REQUIRES(mutex) {
        std::unique_lock<std::mutex> lock(mutex.native(), std::adopt_lock);
        const bool woken = mCondition.wait_until(lock, deadline) == std::cv_status::no_timeout;
        lock.release();
        return woken;
    }

    void notifyAll() { mCondition.notify_all(); }

private:
    std::condition_variable mCondition;
};

}  // namespace sim
