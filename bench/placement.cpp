// Thread placement by affinity masks. Configured once on the main thread before
// the cases run; then read by every thread that places itself.
#include "bench/placement.h"

#include <sched.h>

#include <atomic>
#include <cstdio>

namespace bench {
namespace {

// Written once before any case starts a thread, read afterwards.
cpu_set_t gAllowed;
std::atomic<int> gCallerCpu{-1};
std::atomic<int> gAnswererCpu{-1};
std::atomic<bool> gFree{false};        // atomic: set by the main thread, read by starting threads
std::atomic<bool> gConfigured{false};  // until configured, no thread is placed at all

void setAffinity(pthread_t thread, int cpu) {
    if (!gConfigured.load(std::memory_order_acquire)) return;
    bool free = cpu < 0 || gFree.load(std::memory_order_acquire);
    cpu_set_t set;
    if (free) {
        set = gAllowed;
    } else {
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
    }
    int error = pthread_setaffinity_np(thread, sizeof(set), &set);
    if (error != 0) std::fprintf(stderr, "pthread_setaffinity_np failed: %d\n", error);
}

}  // namespace

bool configurePlacement(const std::vector<int>& cpus) {
    sched_getaffinity(0, sizeof(gAllowed), &gAllowed);
    gCallerCpu.store(-1);
    gAnswererCpu.store(-1);
    gConfigured.store(true, std::memory_order_release);
    if (cpus.empty()) return true;
    for (int cpu : cpus) {
        if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &gAllowed)) {
            std::fprintf(stderr, "CPU %d is not allowed to this process; no placement\n", cpu);
            return false;
        }
    }
    gCallerCpu.store(cpus[0]);
    gAnswererCpu.store(cpus.size() > 1 ? cpus[1] : cpus[0]);
    return true;
}

std::string placementText() {
    int caller = gCallerCpu.load();
    int answerer = gAnswererCpu.load();
    if (caller < 0) return "none (the scheduler places every thread)";
    if (caller == answerer) return "callers and answering threads on CPU " + std::to_string(caller);
    return "callers on CPU " + std::to_string(caller) + ", answering threads on CPU " +
           std::to_string(answerer);
}

void placeCaller() { setAffinity(pthread_self(), gCallerCpu.load()); }

void placeAnswerer() { setAffinity(pthread_self(), gAnswererCpu.load()); }

void placeAnswerer(pthread_t thread) { setAffinity(thread, gAnswererCpu.load()); }

FreePlacement::FreePlacement() { gFree.store(true, std::memory_order_release); }

FreePlacement::~FreePlacement() { gFree.store(false, std::memory_order_release); }

void placeFree() { setAffinity(pthread_self(), -1); }

void placeFree(pthread_t thread) { setAffinity(thread, -1); }

}  // namespace bench
