// The contention driver: several engine threads post commands at once, with or
// without a thread delivering frames in a loop beside them, and every call's
// latency is kept. Called on the benchmark's main thread, which starts and
// joins the others.
#pragma once

#include <functional>

#include "bench/latency.h"

namespace bench {

struct ContentionPlan {
    int callers = 8;
    int callsPerCaller = 20000;
    bool frameStream = false;
};

// How often one call was overtaken: the calls and deliveries of the other
// threads that completed while it waited. With first-come-first-served
// admission no call is overtaken more than about once by each other thread;
// an unbounded count is starvation, whatever the machine's own delays.
struct Overtaking {
    uint64_t max = 0;
    double p999 = 0;
};

struct ContentionFigures {
    LatencyFigures calls;   // every engine thread's calls together
    LatencyFigures frames;  // the frame stream's deliveries, when there is one
    Overtaking callsOvertaken;
    Overtaking framesOvertaken;
    double wallSeconds = 0;
};

// Runs `call` callsPerCaller times on each of `callers` threads started together;
// with a frame stream, one more thread runs `deliverFrame` until the callers are done.
ContentionFigures runContention(const ContentionPlan& plan, const std::function<void()>& call,
                                const std::function<void()>& deliverFrame);

}  // namespace bench
