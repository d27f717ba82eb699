// The thread book. Any thread notes itself under the lock.
#include "threads.h"

#include <sys/stat.h>
#include <unistd.h>

#include "clock.h"
#include "sim/thread_names.h"

namespace demo {
namespace {

ThreadInfo describe(int tid, Role role, const std::string& name, int deliveryIndex) {
    switch (role) {
        case Role::Engine:
            return ThreadInfo{tid, role, "engine", "engine", 0};
        case Role::Worker:
            return ThreadInfo{tid, role, "worker", "worker " + name, 1};
        case Role::Reporter:
            return ThreadInfo{tid, role, "status", "status " + name, 2};
        case Role::Delivery: {
            const std::string shown =
                name.empty() ? "frames-" + std::to_string(deliveryIndex) : name;
            return ThreadInfo{tid, role, shown, "delivery " + shown, 10 + deliveryIndex};
        }
        case Role::Other:
            break;
    }
    const std::string shown = name.empty() ? "thread " + std::to_string(tid) : name;
    return ThreadInfo{tid, role, shown, shown, 100};
}

}  // namespace

void ThreadBook::noteSelf(Role role, const std::string& name) {
    const int tid = currentTid();
    const int simNumber = sim::threadNumber();
    sim::MutexLock lock(mLock);
    mSimToTid[simNumber] = tid;
    auto found = mThreads.find(tid);
    if (found != mThreads.end() && (found->second.role != Role::Other || role == Role::Other)) {
        return;
    }
    const int index = role == Role::Delivery ? ++mDeliveryCount : 0;
    // The library's threads' tracks carry the names the library gave them.
    const std::string shown =
        role == Role::Worker || role == Role::Reporter ? sim::threadName() : name;
    mThreads[tid] = describe(tid, role, shown, index);
}

std::string ThreadBook::labelOf(int tid) const {
    sim::MutexLock lock(mLock);
    auto found = mThreads.find(tid);
    return found != mThreads.end() ? found->second.label : "thread " + std::to_string(tid);
}

int ThreadBook::tidOfSimThread(int simNumber) const {
    sim::MutexLock lock(mLock);
    auto found = mSimToTid.find(simNumber);
    return found != mSimToTid.end() ? found->second : 0;
}

// Returns a copy in order of kernel id, usable after the lock is released.
std::vector<ThreadInfo> ThreadBook::threads() const {
    sim::MutexLock lock(mLock);
    std::vector<ThreadInfo> out;
    for (const auto& entry : mThreads) out.push_back(entry.second);
    return out;
}

ThreadBook& threadBook() {
    static ThreadBook* const book = new ThreadBook();
    return *book;
}

// An ended thread leaves /proc/self/task at once, joined or not.
bool waitForThreadExit(int tid, int timeoutMs) {
    const std::string path = "/proc/self/task/" + std::to_string(tid);
    // Looks before testing the limit, so a timeout of 0 still checks once. waited adds up the
    // sleeps and reads no clock.
    for (int waited = 0;; waited += 10) {
        struct stat info {};
        if (stat(path.c_str(), &info) != 0) return true;
        if (waited >= timeoutMs) return false;
        usleep(10 * 1000);
    }
}

}  // namespace demo
