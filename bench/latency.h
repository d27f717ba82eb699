// Per-call latency samples and their summary: median, 99th percentile and
// worst call. Each thread fills its own samples; the summary runs after they joined.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

struct LatencyFigures {
    double medianNs = 0;
    double p99Ns = 0;
    double p999Ns = 0;
    double maxNs = 0;
    uint64_t over20xMedian = 0;  // calls that took more than twenty times the median
    uint64_t count = 0;
};

// Sorts `samples` (nanoseconds) in place and summarises them.
LatencyFigures summarise(std::vector<int64_t>* samples);

// Nanoseconds on the steady clock.
int64_t steadyNanoseconds();

}  // namespace bench
