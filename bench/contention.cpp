// The contention driver's threads: the callers and the frame stream each keep
// their own samples and are released together by one start flag; the main
// thread merges the samples after joining them.
#include "bench/contention.h"

#include <atomic>
#include <thread>
#include <vector>

namespace bench {
namespace {

// Spins with a yield instead of blocking; the acquire load pairs with the release store of the
// flag in runContention.
void waitForStart(const std::atomic<bool>& go) {
    while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
}

// What one thread keeps about its calls.
struct Samples {
    // Nanoseconds per call; the same index in both vectors belongs to the same call.
    std::vector<int64_t> latencies;
    std::vector<int64_t> overtaken;
};

// Runs `operation` once and keeps its latency and how many calls of the other
// threads completed meanwhile; `completed` counts every thread's calls.
void timeOnce(const std::function<void()>& operation, std::atomic<uint64_t>* completed,
              Samples* samples) {
    uint64_t before = completed->load(std::memory_order_relaxed);
    int64_t begin = steadyNanoseconds();
    operation();
    int64_t end = steadyNanoseconds();
    // fetch_add returns the count before this call's own increment, so a call never counts itself:
    // with 10 read before and three others finishing meanwhile, it returns 13 and 3 is kept.
    // Relaxed order is enough, because the counter publishes no other data.
    uint64_t after = completed->fetch_add(1, std::memory_order_relaxed);
    samples->latencies.push_back(end - begin);
    samples->overtaken.push_back(static_cast<int64_t>(after - before));
}

// Borrows the latency summary for plain counts, so the fields named Ns hold numbers of calls here.
Overtaking overtakingOf(std::vector<int64_t>* overtaken) {
    LatencyFigures figures = summarise(overtaken);
    Overtaking overtaking;
    overtaking.max = static_cast<uint64_t>(figures.maxNs);
    overtaking.p999 = figures.p999Ns;
    return overtaking;
}

void reserve(Samples* samples, size_t count) {
    samples->latencies.reserve(count);
    samples->overtaken.reserve(count);
}

}  // namespace

ContentionFigures runContention(const ContentionPlan& plan, const std::function<void()>& call,
                                const std::function<void()>& deliverFrame) {
    const size_t callsPerCaller = static_cast<size_t>(plan.callsPerCaller);
    std::atomic<bool> go{false};
    std::atomic<int> callersLeft{plan.callers};
    std::atomic<uint64_t> completed{0};
    std::vector<Samples> callerSamples(static_cast<size_t>(plan.callers));
    Samples frameSamples;
    // Caps the frame stream at the callers' total, 8 * 20000 = 160000 by default, so its vectors
    // never outgrow their reservation and reallocate mid-run.
    const size_t maxFrames = callsPerCaller * callerSamples.size();
    for (Samples& samples : callerSamples) reserve(&samples, callsPerCaller);
    if (plan.frameStream) reserve(&frameSamples, maxFrames);

    std::vector<std::thread> threads;
    for (auto& samples : callerSamples) {
        // The init-capture gives each thread a pointer to its own element, which stays valid
        // because callerSamples is never resized. The rest is captured by reference, so every
        // thread must be joined before this function returns.
        threads.emplace_back([&, samples = &samples] {
            waitForStart(go);
            for (size_t i = 0; i < callsPerCaller; ++i) timeOnce(call, &completed, samples);
            callersLeft.fetch_sub(1, std::memory_order_acq_rel);
        });
    }
    if (plan.frameStream) {
        threads.emplace_back([&] {
            waitForStart(go);
            // Checked only between deliveries: one under way when the last caller finishes still
            // completes and is counted.
            while (callersLeft.load(std::memory_order_acquire) > 0 &&
                   frameSamples.latencies.size() < maxFrames) {
                timeOnce(deliverFrame, &completed, &frameSamples);
            }
        });
    }

    int64_t begin = steadyNanoseconds();
    go.store(true, std::memory_order_release);
    // After the joins the samples can be read without a lock. The wall time covers the frame
    // stream's last delivery too, but not thread creation.
    for (std::thread& thread : threads) thread.join();
    ContentionFigures figures;
    figures.wallSeconds = static_cast<double>(steadyNanoseconds() - begin) * 1e-9;

    // Pooled so that the percentiles are taken over all callers' calls, not averaged per caller.
    Samples all;
    reserve(&all, maxFrames);
    for (const Samples& samples : callerSamples) {
        all.latencies.insert(all.latencies.end(), samples.latencies.begin(),
                             samples.latencies.end());
        all.overtaken.insert(all.overtaken.end(), samples.overtaken.begin(),
                             samples.overtaken.end());
    }
    figures.calls = summarise(&all.latencies);
    figures.frames = summarise(&frameSamples.latencies);
    figures.callsOvertaken = overtakingOf(&all.overtaken);
    figures.framesOvertaken = overtakingOf(&frameSamples.overtaken);
    return figures;
}

}  // namespace bench
