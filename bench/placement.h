// Where the threads of a case run. Without placement a hand-off costs a wake-up
// on another CPU or a switch on the same one, as the scheduler happens to
// decide, and the figures swing between the two; so the one-operation cases put
// their callers on one CPU and the threads that answer them (floor partners, the
// library's worker) on another, or all on one CPU. The contention cases run
// free. Every thread places itself, or the main thread places the worker.
#pragma once

#include <pthread.h>

#include <string>
#include <vector>

namespace bench {

// CPUs for the callers and for the answering threads: two CPUs, one CPU (both
// roles on it) or none (no placement). Until it is called, placing does nothing. False when a CPU
// is not in the process's allowed set; placement is then off.
bool configurePlacement(const std::vector<int>& cpus);
// "caller CPU 2, answering threads CPU 3", or "none".
std::string placementText();

// The calling thread takes the callers' CPU.
void placeCaller();
// The calling thread takes the answering threads' CPU.
void placeAnswerer();
// `thread` takes the answering threads' CPU.
void placeAnswerer(pthread_t thread);

// While one exists, every placement gives the process's whole allowed set:
// the contention cases' threads are left to the scheduler.
class FreePlacement {
public:
    FreePlacement();
    ~FreePlacement();

private:
    FreePlacement(const FreePlacement&) = delete;
    FreePlacement& operator=(const FreePlacement&) = delete;
};

// The calling thread, or `thread`, may run on every CPU of the allowed set.
void placeFree();
void placeFree(pthread_t thread);

}  // namespace bench
