// Who is who among the threads of a call: the engine's thread, the library's
// worker (the thread that sends events and writes "cameraHandleLoop::" lines), its
// reporting thread (the one the status callback runs on) and
// the camera's delivery threads, by kernel thread id; and the simulator's own
// thread numbers, so journal entries can be put on the same tracks. Any thread
// notes itself; the summary and the trace read the book afterwards.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "sim/mutex.h"

namespace demo {

enum class Role { Engine, Worker, Reporter, Delivery, Other };

struct ThreadInfo {
    int tid;
    Role role;
    std::string label;  // short: "engine", "worker", "status", "frames-1", "thread 1234"
    std::string track;  // trace track: "engine", "worker cameraHandleLoo", "delivery frames-1"
    int order;          // track order: engine, worker, reporting, delivery threads, others
};

class ThreadBook {
public:
    // Notes the calling thread in `role`. A thread first seen as Other may be
    // named later; a named thread keeps its first role. `name` is the delivery
    // thread's own name.
    void noteSelf(Role role, const std::string& name = std::string()) SIM_EXCLUDES(mLock);

    std::string labelOf(int tid) const SIM_EXCLUDES(mLock);
    // The kernel id of the thread the simulator numbers `simNumber`, or 0.
    int tidOfSimThread(int simNumber) const SIM_EXCLUDES(mLock);
    std::vector<ThreadInfo> threads() const SIM_EXCLUDES(mLock);

private:
    mutable sim::Mutex mLock;  // guards the maps
    std::map<int, ThreadInfo> mThreads SIM_GUARDED_BY(mLock);
    std::map<int, int> mSimToTid SIM_GUARDED_BY(mLock);
    int mDeliveryCount SIM_GUARDED_BY(mLock) = 0;
};

// The process-wide book. Never destroyed: the library's last log lines may come
// while the process exits.
ThreadBook& threadBook();

// Waits until the thread `tid` of this process has ended, at most `timeoutMs`;
// false when it still runs.
bool waitForThreadExit(int tid, int timeoutMs);

}  // namespace demo
