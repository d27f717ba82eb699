// The contention cases: eight engine threads posting no-op commands at once,
// with and without a frame stream beside them, through the library and through
// the floors. The main thread runs each case; the driver starts the callers.
#include <benchmark/benchmark.h>
#include <binder/SimpleMemory.h>
#include <system/camera.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "bench/case_names.h"
#include "bench/cases.h"
#include "bench/contention.h"
#include "bench/figures.h"
#include "bench/library_session.h"
#include "bench/loaded_library.h"
#include "bench/placement.h"
#include "bench/semaphore_floors.h"

namespace bench {
namespace {

constexpr int kNoOpCommand = 10;
constexpr int kReleaseFrameCommand = 13;
constexpr int kCallers = 8;
// Each repetition holds hundreds of thousands of calls; three are enough to see
// whether the worst case repeats.
constexpr int kRepetitions = 3;

int gCallsPerCaller = 20000;  // set once before the cases run

// One repetition: runs the plan and publishes its figures.
void runAndPublish(benchmark::State& state, bool frameStream, const std::function<void()>& call,
                   const std::function<void()>& deliverFrame) {
    placeFree();  // the callers inherit this thread's CPUs
    ContentionPlan plan{kCallers, gCallsPerCaller, frameStream};
    for (auto _ : state) {
        ContentionFigures figures = runContention(plan, call, deliverFrame);
        state.SetIterationTime(figures.wallSeconds);
        publishContention(state, figures);
    }
}

void libraryContended(benchmark::State& state, bool frameStream) {
    if (!libraryCameraIsOpen()) {
        state.SkipWithError("cameraOpen(0) failed");
        return;
    }
    FreePlacement free;
    placeFree(*library().cameraLoopThread);
    android::sp<android::hardware::ICameraClient> deliverer =
        *library().client;  // the open connection's client
    android::sp<android::IMemory> frame = new android::SimpleMemory(kFrameBytes);
    nsecs_t timestamp = 0;  // the frame stream's thread alone advances it
    runAndPublish(
        state, frameStream,
        [] { library().executeCommand(kNoOpCommand, nullptr, nullptr, nullptr); },
        [&] { deliverer->dataCallbackTimestamp(++timestamp, CAMERA_MSG_VIDEO_FRAME, frame); });
}

void mailboxContendedFrames(benchmark::State& state) {
    FreePlacement free;
    BareMailbox floor;
    int frame = 0;
    runAndPublish(
        state, true, [&] { floor.roundTrip(kNoOpCommand, nullptr); },
        [&] { floor.gatedRoundTrip(kReleaseFrameCommand, &frame); });
}

void fifoContendedFrames(benchmark::State& state) {
    FreePlacement free;
    BareMailbox floor;
    int frame = 0;
    runAndPublish(
        state, true, [&] { floor.fifoRoundTrip(kNoOpCommand, nullptr); },
        [&] { floor.fifoGatedRoundTrip(kReleaseFrameCommand, &frame); });
}

// Nine threads, as many as the busiest case runs besides the worker, each
// sleeping 50 us at a time: the worst oversleep is the machine's own worst
// wake-up delay, a bound under which no hand-off's worst case can go.
void machineWakeUps(benchmark::State& state) {
    FreePlacement free;
    ContentionPlan plan{kCallers + 1, std::max(1, gCallsPerCaller / 4), false};
    placeFree();
    for (auto _ : state) {
        ContentionFigures figures = runContention(
            plan, [] { std::this_thread::sleep_for(std::chrono::microseconds(50)); }, [] {});
        state.SetIterationTime(figures.wallSeconds);
        publishContention(state, figures);
    }
}

}  // namespace

void registerContentionCases(int callsPerCaller) {
    gCallsPerCaller = callsPerCaller;
    benchmark::RegisterBenchmark(names::kLibraryContended, libraryContended, false)
        ->Setup(openForBenchmark)
        ->Teardown(releaseForBenchmark)
        ->Iterations(1)
        ->Repetitions(kRepetitions)
        ->UseManualTime();
    benchmark::RegisterBenchmark(names::kLibraryContendedFrames, libraryContended, true)
        ->Setup(openForBenchmark)
        ->Teardown(releaseForBenchmark)
        ->Iterations(1)
        ->Repetitions(kRepetitions)
        ->UseManualTime();
    benchmark::RegisterBenchmark(names::kMailboxContendedFrames, mailboxContendedFrames)
        ->Iterations(1)
        ->Repetitions(kRepetitions)
        ->UseManualTime();
    benchmark::RegisterBenchmark(names::kFifoContendedFrames, fifoContendedFrames)
        ->Iterations(1)
        ->Repetitions(kRepetitions)
        ->UseManualTime();
    benchmark::RegisterBenchmark(names::kMachineWakeUps, machineWakeUps)
        ->Iterations(1)
        ->Repetitions(kRepetitions)
        ->UseManualTime();
}

}  // namespace bench
