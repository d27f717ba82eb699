// Latency summaries: nearest-rank percentiles over sorted samples. Called on
// one thread once the sampling threads are done.
#include "bench/latency.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace bench {
namespace {

// Nearest rank: the smallest sample that at least `fraction` of all samples do not exceed.
double percentile(const std::vector<int64_t>& sorted, double fraction) {
    size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    rank = std::clamp<size_t>(rank, 1, sorted.size());
    return static_cast<double>(sorted[rank - 1]);
}

}  // namespace

LatencyFigures summarise(std::vector<int64_t>* samples) {
    LatencyFigures figures;
    if (samples->empty()) return figures;
    std::sort(samples->begin(), samples->end());
    figures.count = samples->size();
    figures.medianNs = percentile(*samples, 0.5);
    figures.p99Ns = percentile(*samples, 0.99);
    figures.p999Ns = percentile(*samples, 0.999);
    figures.maxNs = static_cast<double>(samples->back());
    int64_t limit = static_cast<int64_t>(20 * figures.medianNs);
    figures.over20xMedian = static_cast<uint64_t>(
        samples->end() - std::upper_bound(samples->begin(), samples->end(), limit));
    return figures;
}

int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace bench
