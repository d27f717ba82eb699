// The figures of one run of the benchmark program: every counter of every
// repetition of every case, collected from the benchmark library's reports.
// Main thread only: the reporter and the final table both run there.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "bench/contention.h"
#include "bench/latency.h"

namespace bench {

// Counters the cases publish and the final table reads.
namespace counters {
constexpr const char* kOpMedian = "op_median_ns";  // one operation of the case itself
// A paired floor's median per operation and the case's ratio to it, by floor:
// "floor_2_ns" and "vs_2" for floor 2, and so on.
std::string floorMedian(const char* floor);
std::string ratioTo(const char* floor);
// Contention cases: the engine threads' calls and the frame stream's deliveries.
constexpr const char* kMedian = "median_ns";
constexpr const char* kP99 = "p99_ns";
constexpr const char* kP999 = "p999_ns";
constexpr const char* kMax = "max_ns";
constexpr const char* kOver20x = "over_20x";
constexpr const char* kCalls = "calls";
constexpr const char* kOvertakenMax = "overtaken_max";
constexpr const char* kFrameOvertakenMax = "frame_overtaken_max";
constexpr const char* kFrames = "frames";
constexpr const char* kFrameMedian = "frame_median_ns";
constexpr const char* kFrameP99 = "frame_p99_ns";
constexpr const char* kFrameP999 = "frame_p999_ns";
constexpr const char* kFrameMax = "frame_max_ns";
constexpr const char* kFrameOver20x = "frame_over_20x";
// Throughput of one repetition: every engine thread's calls together, and the
// frame stream's deliveries, per second of the repetition's wall time.
constexpr const char* kCallsPerSecond = "calls_per_s";
constexpr const char* kFramesPerSecond = "frames_per_s";
}  // namespace counters

struct CaseFigures {
    std::map<std::string, std::vector<double>> counters;  // one value per repetition
    std::string error;                                    // why the case was skipped, if it was
};

// The figures of `name`, or null when the case did not run.
const CaseFigures* figuresOf(const std::string& name);

// Median over the repetitions of counter `counter` of case `name`; 0 when absent.
double medianCounter(const std::string& name, const std::string& counter);
// All repetitions' values of counter `counter` of case `name`.
std::vector<double> counterValues(const std::string& name, const std::string& counter);

// Median of the values; 0 for none.
double medianOf(std::vector<double> values);

// Publishes the contention figures of one repetition as counters.
void publishContention(benchmark::State& state, const ContentionFigures& figures);

// The console reporter, also keeping every repetition's counters for the final table.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal.
    FigureReporter();
    void ReportRuns(const std::vector<Run>& runs) override;
};

}  // namespace bench
