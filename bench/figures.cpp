// Collection of the figures: the cases publish theirs as counters, the
// reporter files every repetition's counters under its case's name. Main
// thread only.
#include "bench/figures.h"

#include <unistd.h>

#include <algorithm>

namespace bench {
namespace {

// Filled by file() and read through figuresOf(). Entries are not erased, so a pointer handed out
// by figuresOf() stays valid while later cases are added.
std::map<std::string, CaseFigures> gFigures;  // main thread only

// Files under the function name alone, so runs that differ only in their arguments share one
// entry. The entry is created before the error check: a skipped case is then found with an error
// and no counters, which the final table tells apart from a case that did not run.
void file(const benchmark::BenchmarkReporter::Run& run) {
    CaseFigures& figures = gFigures[run.run_name.function_name];
    if (run.error_occurred) {
        figures.error = run.error_message;
        return;
    }
    for (const auto& [name, counter] : run.counters) {
        figures.counters[name].push_back(counter.value);
    }
}

}  // namespace

namespace counters {
std::string floorMedian(const char* floor) { return std::string("floor_") + floor + "_ns"; }
std::string ratioTo(const char* floor) { return std::string("vs_") + floor; }
}  // namespace counters

const CaseFigures* figuresOf(const std::string& name) {
    auto it = gFigures.find(name);
    return it == gFigures.end() ? nullptr : &it->second;
}

// An empty result means either that the case did not run or that it did not publish this counter;
// callers that need the difference ask figuresOf().
std::vector<double> counterValues(const std::string& name, const std::string& counter) {
    const CaseFigures* figures = figuresOf(name);
    if (figures == nullptr) return {};
    auto it = figures->counters.find(counter);
    return it == figures->counters.end() ? std::vector<double>() : it->second;
}

double medianCounter(const std::string& name, const std::string& counter) {
    return medianOf(counterValues(name, counter));
}

// Takes a copy because it sorts, which leaves the caller's values in repetition order.
double medianOf(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    // For 4, 1, 3, 2 the sorted middle is index 2, giving (2 + 3) / 2 = 2.5; for 5, 1, 3 it is
    // index 1, giving 3.
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void publishContention(benchmark::State& state, const ContentionFigures& figures) {
    const LatencyFigures& calls = figures.calls;
    const LatencyFigures& frames = figures.frames;
    state.counters[counters::kOvertakenMax] = static_cast<double>(figures.callsOvertaken.max);
    state.counters[counters::kMedian] = calls.medianNs;
    state.counters[counters::kP99] = calls.p99Ns;
    state.counters[counters::kP999] = calls.p999Ns;
    state.counters[counters::kMax] = calls.maxNs;
    state.counters[counters::kCalls] = static_cast<double>(calls.count);
    state.counters[counters::kOver20x] = static_cast<double>(calls.over20xMedian);
    // A zero median gives 0 here instead of a division by zero.
    state.counters["max_per_median"] = calls.medianNs > 0 ? calls.maxNs / calls.medianNs : 0;
    const double seconds = figures.wallSeconds;
    state.counters[counters::kCallsPerSecond] =
        seconds > 0 ? static_cast<double>(calls.count) / seconds : 0;
    // Without deliveries the frame counters stay absent rather than zero: the final table prints a
    // frame row as soon as the frames counter has a value.
    if (frames.count == 0) return;
    state.counters[counters::kFramesPerSecond] =
        seconds > 0 ? static_cast<double>(frames.count) / seconds : 0;
    state.counters[counters::kFrames] = static_cast<double>(frames.count);
    state.counters[counters::kFrameMedian] = frames.medianNs;
    state.counters[counters::kFrameP99] = frames.p99Ns;
    state.counters[counters::kFrameP999] = frames.p999Ns;
    state.counters[counters::kFrameMax] = frames.maxNs;
    state.counters[counters::kFrameOver20x] = static_cast<double>(frames.over20xMedian);
    state.counters[counters::kFrameOvertakenMax] = static_cast<double>(figures.framesOvertaken.max);
}

FigureReporter::FigureReporter()
    : benchmark::ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_Defaults : OO_Tabular) {}

void FigureReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // With several repetitions the library also reports aggregates such as mean and standard
        // deviation under the same function name; filing those would mix them into the
        // per-repetition values.
        if (run.run_type == Run::RT_Iteration) file(run);
    }
}

}  // namespace bench
