// Per-thread numbering and naming. The number counter is shared by all threads;
// each thread's own number and name live in thread-local storage.
#include "sim/thread_names.h"

#include <pthread.h>

#include <atomic>
#include <utility>

namespace sim {
namespace {

std::atomic<int> gNextThreadNumber{1};  // atomic: every new thread takes one

struct ThreadIdentity {
    int number = gNextThreadNumber.fetch_add(1, std::memory_order_relaxed);
    std::string name;
};

ThreadIdentity& self() {
    thread_local ThreadIdentity identity;
    return identity;
}

std::string systemThreadName() {
    char name[32] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof(name)) != 0) return std::string();
    return name;
}

}  // namespace

void setThreadName(std::string name) { self().name = std::move(name); }

int threadNumber() { return self().number; }

std::string threadName() {
    const ThreadIdentity& identity = self();
    return identity.name.empty() ? systemThreadName() : identity.name;
}

}  // namespace sim
