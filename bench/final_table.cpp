// The final table, built from the figures the reporter collected. Ratios are
// taken between medians of the same run; the goals are reported, not asserted.
// Main thread only.
#include "bench/final_table.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bench/case_names.h"
#include "bench/figures.h"
#include "bench/placement.h"

namespace bench {
namespace {

// A goal on the ratio to one floor: within `limit` (inclusive) or below it (strict).
struct RatioGoal {
    const char* floorLabel;
    double limit;
    bool strict;
};

struct TimedRow {
    const char* name;
    const char* label;
    std::vector<RatioGoal> goals;
};

const std::vector<TimedRow>& timedRows() {
    static const std::vector<TimedRow> rows = {
        {names::kPingPong, "1  semaphore ping-pong", {}},
        {names::kMailbox, "2  bare mailbox", {}},
        {names::kMailboxGate, "2b bare mailbox + gate", {}},
        {names::kMailboxFifo, "2f mailbox + fifo admission", {}},
        {names::kCvQueue, "3  cv frame queue", {}},
        {names::kBufferQueueFloor, "4  buffer-queue consumer", {}},
        {names::kCommand, "no-op command round trip", {{"2W", 1.15, false}, {"3", 1.0, true}}},
        {names::kMemoryFrame, "memory-frame delivery", {{"2bW", 1.2, false}, {"3", 1.0, true}}},
        {names::kHandleFrame, "handle-frame delivery", {{"2bW", 1.2, false}, {"3", 1.0, true}}},
        {names::kBufferQueueFrame, "buffer-queue frame", {{"4", 1.2, false}}},
    };
    return rows;
}

struct ContendedRow {
    const char* name;
    const char* label;
};

const std::vector<ContendedRow>& contendedRows() {
    static const std::vector<ContendedRow> rows = {
        {names::kLibraryContended, "library, 8 threads"},
        {names::kLibraryContendedFrames, "library, 8 threads + frames"},
        {names::kMailboxContendedFrames, "floor 2/2b, 8 threads + frames"},
        {names::kFifoContendedFrames, "floor 2f (fifo), 8 threads + frames"},
        {names::kMachineWakeUps, "machine: 9 threads sleeping 50 us"},
    };
    return rows;
}

constexpr double kTailPerMedianGoal = 20.0;
const char* const kFloorColumns[] = {"2", "2b", "3", "4", "2W", "2bW"};

// The floor's own case; the floors with the log line have none.
const char* floorCase(const char* label) {
    std::string floor(label);
    if (floor == "2") return names::kMailbox;
    if (floor == "2b") return names::kMailboxGate;
    if (floor == "3") return names::kCvQueue;
    if (floor == "4") return names::kBufferQueueFloor;
    return "";
}

double medianTime(const char* name) { return medianCounter(name, counters::kOpMedian); }

// Half the spread of the repetitions, relative to their median.
double spreadOf(const std::vector<double>& values) {
    if (values.size() < 2) return 0;
    auto [low, high] = std::minmax_element(values.begin(), values.end());
    double median = medianOf(values);
    return median > 0 ? (*high - *low) / 2 / median : 0;
}

std::string timeText(double ns) {
    char text[32];
    if (ns >= 1e6) {
        std::snprintf(text, sizeof(text), "%.2f ms", ns / 1e6);
    } else if (ns >= 1e3) {
        std::snprintf(text, sizeof(text), "%.2f us", ns / 1e3);
    } else {
        std::snprintf(text, sizeof(text), "%.0f ns", ns);
    }
    return text;
}

// The case's ratio to a floor: measured beside it when the case was paired with
// that floor, else (in parentheses) against the floor's own case.
struct Ratio {
    double value = 0;
    bool paired = false;
};

Ratio ratioOf(const char* name, const char* floor) {
    Ratio ratio;
    std::vector<double> paired = counterValues(name, counters::ratioTo(floor));
    if (!paired.empty()) {
        ratio.value = medianOf(paired);
        ratio.paired = true;
        return ratio;
    }
    double ns = medianTime(name);
    double floorNs = medianTime(floorCase(floor));
    if (ns > 0 && floorNs > 0) ratio.value = ns / floorNs;
    return ratio;
}

std::string ratioText(const Ratio& ratio) {
    if (ratio.value <= 0) return "-";
    char text[16];
    std::snprintf(text, sizeof(text), ratio.paired ? "%.3f" : "(%.3f)", ratio.value);
    return text;
}

std::string goalText(const char* name, const std::vector<RatioGoal>& goals) {
    std::string text;
    for (const RatioGoal& goal : goals) {
        Ratio ratio = ratioOf(name, goal.floorLabel);
        if (ratio.value <= 0) continue;
        bool met = goal.strict ? ratio.value < goal.limit : ratio.value <= goal.limit;
        char part[96];
        std::snprintf(part, sizeof(part), "%s%s %.2fx of %s: %s", text.empty() ? "" : "; ",
                      goal.strict ? "<" : "<=", goal.limit, goal.floorLabel,
                      met ? "met" : "MISSED");
        text += part;
    }
    return text;
}

// The medians of the floors that ran beside a paired case.
void printPairedFloors(std::FILE* out, const char* name) {
    std::string text;
    for (const char* floor : kFloorColumns) {
        double ns = medianCounter(name, counters::floorMedian(floor));
        if (ns <= 0) continue;
        text += text.empty() ? "" : ", ";
        text += std::string("floor ") + floor + " " + timeText(ns);
    }
    if (!text.empty()) std::fprintf(out, "%-30s   beside it: %s\n", "", text.c_str());
}

void printTimedRows(std::FILE* out) {
    std::fprintf(out, "%-30s %10s %7s %9s %9s %9s %9s  %s\n", "case", "median/op", "+-", "vs 2",
                 "vs 2b", "vs 3", "vs +log", "goal");
    for (const TimedRow& row : timedRows()) {
        const CaseFigures* figures = figuresOf(row.name);
        if (figures == nullptr) continue;
        std::vector<double> times = counterValues(row.name, counters::kOpMedian);
        if (times.empty()) {
            std::fprintf(out, "%-30s skipped: %s\n", row.label, figures->error.c_str());
            continue;
        }
        // The floor with the library's log line, where the case was paired with one.
        Ratio logged = ratioOf(row.name, "2W");
        if (logged.value <= 0) logged = ratioOf(row.name, "2bW");
        std::fprintf(
            out, "%-30s %10s %6.1f%% %9s %9s %9s %9s  %s\n", row.label,
            timeText(medianOf(times)).c_str(), spreadOf(times) * 100,
            ratioText(ratioOf(row.name, "2")).c_str(), ratioText(ratioOf(row.name, "2b")).c_str(),
            ratioText(ratioOf(row.name, "3")).c_str(),
            logged.paired ? ratioText(logged).c_str() : "-", goalText(row.name, row.goals).c_str());
        printPairedFloors(out, row.name);
    }
}

// Over the repetitions: medians of the medians and of the 99th percentiles, the worst of all.
// The counters of one kind of call: the engine threads' or the frame stream's.
struct LatencyCounters {
    const char* median;
    const char* p99;
    const char* p999;
    const char* max;
    const char* over20x;
    const char* count;
    const char* overtaken;
    const char* perSecond;
};
constexpr LatencyCounters kCallCounters = {
    counters::kMedian,  counters::kP99,   counters::kP999,         counters::kMax,
    counters::kOver20x, counters::kCalls, counters::kOvertakenMax, counters::kCallsPerSecond};
constexpr LatencyCounters kFrameCounters = {
    counters::kFrameMedian,       counters::kFrameP99,       counters::kFrameP999,
    counters::kFrameMax,          counters::kFrameOver20x,   counters::kFrames,
    counters::kFrameOvertakenMax, counters::kFramesPerSecond};

// The figures of one kind of call over all repetitions.
struct CombinedLatency {
    LatencyFigures latency;
    double overtakenMax = 0;
    double perSecond = 0;  // median over the repetitions
};

double sumOf(const std::vector<double>& values) {
    double sum = 0;
    for (double value : values) sum += value;
    return sum;
}

// Over the repetitions: medians of the medians and percentiles, the worst of all,
// and the calls over twenty times their repetition's median, all together.
CombinedLatency combined(const std::string& name, const LatencyCounters& which) {
    CombinedLatency all;
    LatencyFigures& figures = all.latency;
    figures.medianNs = medianCounter(name, which.median);
    figures.p99Ns = medianCounter(name, which.p99);
    figures.p999Ns = medianCounter(name, which.p999);
    for (double value : counterValues(name, which.max)) {
        figures.maxNs = std::max(figures.maxNs, value);
    }
    figures.over20xMedian = static_cast<uint64_t>(sumOf(counterValues(name, which.over20x)));
    figures.count = static_cast<uint64_t>(sumOf(counterValues(name, which.count)));
    for (double value : counterValues(name, which.overtaken)) {
        all.overtakenMax = std::max(all.overtakenMax, value);
    }
    all.perSecond = medianCounter(name, which.perSecond);
    return all;
}

std::string rateText(double perSecond) {
    if (perSecond <= 0) return "-";
    char text[32];
    if (perSecond >= 1e6) {
        std::snprintf(text, sizeof(text), "%.2fM", perSecond / 1e6);
    } else if (perSecond >= 1e3) {
        std::snprintf(text, sizeof(text), "%.1fk", perSecond / 1e3);
    } else {
        std::snprintf(text, sizeof(text), "%.0f", perSecond);
    }
    return text;
}

// `withOvertaking`: false for the machine row, where nothing is waited for in turn.
void printLatencyRow(std::FILE* out, const char* label, const CombinedLatency& all,
                     bool withOvertaking) {
    const LatencyFigures& figures = all.latency;
    double worstPerMedian = figures.medianNs > 0 ? figures.maxNs / figures.medianNs : 0;
    char over[32];
    std::snprintf(over, sizeof(over), "%llu/%llu",
                  static_cast<unsigned long long>(figures.over20xMedian),
                  static_cast<unsigned long long>(figures.count));
    std::string overtaken =
        withOvertaking ? std::to_string(static_cast<long>(all.overtakenMax)) : "-";
    std::fprintf(out, "%-36s %10s %10s %10s %10s %9.1fx %14s %10s %10s\n", label,
                 timeText(figures.medianNs).c_str(), timeText(figures.p99Ns).c_str(),
                 timeText(figures.p999Ns).c_str(), timeText(figures.maxNs).c_str(), worstPerMedian,
                 over, overtaken.c_str(), rateText(all.perSecond).c_str());
}

std::string verdict(bool met) { return met ? "met" : "MISSED"; }

constexpr double kThroughputGoal = 0.9;  // of the unfair floor 2/2b's calls and frames per second
constexpr double kTailGoal = 1.25;       // of the fifo floor 2f's p99.9 and worst

// "name a vs b (<= 1.25x: met)" for a figure that must stay at most `limit`
// times the floor's, or (`atLeast`) reach at least `limit` times it.
std::string comparedText(const char* what, double ours, double floor, double limit, bool atLeast,
                         bool asTime) {
    if (ours <= 0 || floor <= 0) return std::string(what) + " -";
    const double ratio = ours / floor;
    const bool met = atLeast ? ratio >= limit : ratio <= limit;
    char text[160];
    std::snprintf(text, sizeof(text), "%s %s vs %s, %.2fx (%s %.2fx: %s)", what,
                  asTime ? timeText(ours).c_str() : rateText(ours).c_str(),
                  asTime ? timeText(floor).c_str() : rateText(floor).c_str(), ratio,
                  atLeast ? ">=" : "<=", limit, verdict(met).c_str());
    return text;
}

// The goals of a library row under contention: no caller starved (the 99.9th
// percentile within twenty times the median); and, with a frame stream, calls
// and frames per second at least 0.9 of the unfair floor's, and the 99.9th
// percentile and the worst call and frame at most 1.25 times those of
// first-come-first-served admission, all from the same interleaved repetitions.
void printContendedGoals(std::FILE* out, const char* name, bool frameStream) {
    const CombinedLatency calls = combined(name, kCallCounters);
    const LatencyFigures& figures = calls.latency;
    const double tail = figures.medianNs > 0 ? figures.p999Ns / figures.medianNs : 0;
    char text[160];
    std::snprintf(text, sizeof(text), "p99.9 %.1fx median (<= %.0fx: %s)", tail, kTailPerMedianGoal,
                  verdict(tail > 0 && tail <= kTailPerMedianGoal).c_str());
    std::fprintf(out, "%-36s goals: %s\n", "", text);
    if (!frameStream) return;
    for (const LatencyCounters* which : {&kCallCounters, &kFrameCounters}) {
        const bool ofCalls = which == &kCallCounters;
        const CombinedLatency ours = combined(name, *which);
        const CombinedLatency unfair = combined(names::kMailboxContendedFrames, *which);
        const CombinedLatency fifo = combined(names::kFifoContendedFrames, *which);
        std::fprintf(
            out, "%-36s %s: %s; %s; %s\n", "", ofCalls ? "calls" : "frames",
            comparedText("per s", ours.perSecond, unfair.perSecond, kThroughputGoal, true, false)
                .c_str(),
            comparedText("p99.9", ours.latency.p999Ns, fifo.latency.p999Ns, kTailGoal, false, true)
                .c_str(),
            comparedText("worst", ours.latency.maxNs, fifo.latency.maxNs, kTailGoal, false, true)
                .c_str());
    }
}

void printContendedRows(std::FILE* out) {
    std::fprintf(out, "\n%-36s %10s %10s %10s %10s %10s %14s %10s %10s\n", "per call, contended",
                 "median", "p99", "p99.9", "max", "max/median", ">20x median", "overtaken",
                 "per s");
    for (const ContendedRow& row : contendedRows()) {
        const CaseFigures* figures = figuresOf(row.name);
        if (figures == nullptr) continue;
        if (counterValues(row.name, counters::kMedian).empty()) {
            std::fprintf(out, "%-36s skipped: %s\n", row.label, figures->error.c_str());
            continue;
        }
        bool library = std::string(row.name).rfind("library", 0) == 0;
        bool machine = std::string(row.name) == names::kMachineWakeUps;
        const bool frameStream = !counterValues(row.name, counters::kFrames).empty();
        printLatencyRow(out, row.label, combined(row.name, kCallCounters), !machine);
        if (frameStream) {
            printLatencyRow(out, "  its frame deliveries", combined(row.name, kFrameCounters),
                            true);
        }
        if (library) printContendedGoals(out, row.name, frameStream);
    }
}

// True when one of the one-operation cases ran (a filter may have left them out).
bool anyTimedRow() {
    for (const TimedRow& row : timedRows()) {
        if (figuresOf(row.name) != nullptr) return true;
    }
    return false;
}

}  // namespace

void printFinalTable(std::FILE* out) {
    if (anyTimedRow()) {
        std::fprintf(
            out,
            "\n== lib-pellex: median time of one operation, median over the repetitions\n"
            "== (+- half their spread); ratios to the floors measured beside the case in\n"
            "== the same loop, or in parentheses to the floor's own case of the same run\n");
        std::fprintf(out, "== placement: %s\n", placementText().c_str());
        printTimedRows(out);
    }
    printContendedRows(out);
    std::fflush(out);
}

}  // namespace bench
