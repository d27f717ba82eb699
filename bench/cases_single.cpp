// The one-operation-per-iteration cases: the floors alone, and the library's
// command round trip and frame deliveries, each paired with its floors in the
// same loop. They run on the benchmark's main thread; the floors' partner
// threads and the library's worker answer them.
#include <benchmark/benchmark.h>
#include <binder/SimpleMemory.h>
#include <system/camera.h>

#include <functional>
#include <vector>

#include "bench/case_names.h"
#include "bench/cases.h"
#include "bench/cv_frame_queue.h"
#include "bench/figures.h"
#include "bench/library_session.h"
#include "bench/loaded_library.h"
#include "bench/noop_camera.h"
#include "bench/placement.h"
#include "bench/semaphore_floors.h"

namespace bench {
namespace {

constexpr int kNoOpCommand = 10;
constexpr int kReleaseFrameCommand = 13;

using Operation = std::function<void()>;

int64_t timeOne(const Operation& operation) {
    int64_t begin = steadyNanoseconds();
    operation();
    return steadyNanoseconds() - begin;
}

// Times every operation on its own, so that the case reports the median of one
// operation and a preempted one does not move it.
void measureAlone(benchmark::State& state, const Operation& operation) {
    placeCaller();
    std::vector<int64_t> samples;
    for (auto _ : state) {
        int64_t ns = timeOne(operation);
        state.SetIterationTime(static_cast<double>(ns) * 1e-9);
        samples.push_back(ns);
    }
    state.counters[counters::kOpMedian] = summarise(&samples).medianNs;
}

// A floor measured beside a library case: one of its operations runs next to
// every operation of the case, so both see the same machine at the same time.
struct PairedFloor {
    const char* label;
    Operation operation;
    std::vector<int64_t> samples;
};

void measurePaired(benchmark::State& state, const Operation& operation,
                   std::vector<PairedFloor>* floors) {
    placeCaller();
    std::vector<int64_t> samples;
    const size_t turns = floors->size() + 1;
    size_t first = 0;
    for (auto _ : state) {
        int64_t own = 0;
        // The order rotates, so that no operation always runs first.
        for (size_t k = 0; k < turns; ++k) {
            size_t which = (first + k) % turns;
            if (which == floors->size()) {
                own = timeOne(operation);
            } else {
                PairedFloor& floor = (*floors)[which];
                floor.samples.push_back(timeOne(floor.operation));
            }
        }
        first = (first + 1) % turns;
        state.SetIterationTime(static_cast<double>(own) * 1e-9);
        samples.push_back(own);
    }
    double median = summarise(&samples).medianNs;
    state.counters[counters::kOpMedian] = median;
    for (PairedFloor& floor : *floors) {
        double floorMedian = summarise(&floor.samples).medianNs;
        state.counters[counters::floorMedian(floor.label)] = floorMedian;
        state.counters[counters::ratioTo(floor.label)] = floorMedian > 0 ? median / floorMedian : 0;
    }
}

void pingPong(benchmark::State& state) {
    PingPong floor;
    measureAlone(state, [&] { floor.roundTrip(); });
}

void mailbox(benchmark::State& state) {
    BareMailbox floor;
    measureAlone(state, [&] { floor.roundTrip(kNoOpCommand, nullptr); });
}

void mailboxGate(benchmark::State& state) {
    BareMailbox floor;
    int frame = 0;
    measureAlone(state, [&] { floor.gatedRoundTrip(kReleaseFrameCommand, &frame); });
}

void mailboxFifo(benchmark::State& state) {
    BareMailbox floor;
    measureAlone(state, [&] { floor.fifoRoundTrip(kNoOpCommand, nullptr); });
}

void cvQueue(benchmark::State& state) {
    CvFrameQueue floor(&consumeNothing);
    int frame = 0;
    measureAlone(state, [&] { floor.deliver(&frame); });
}

void libraryCommand(benchmark::State& state) {
    if (!libraryCameraIsOpen()) {
        state.SkipWithError("cameraOpen(0) failed");
        return;
    }
    BareMailbox mailboxFloor;
    CvFrameQueue queueFloor(&consumeNothing);
    int frame = 0;
    std::vector<PairedFloor> floors = {
        {"2", [&] { mailboxFloor.roundTrip(kNoOpCommand, nullptr); }, {}},
        {"3", [&] { queueFloor.deliver(&frame); }, {}},
        {"2W", [&] { mailboxFloor.writtenLogRoundTrip(kNoOpCommand, nullptr); }, {}},
    };
    int64_t unexpected = 0;
    measurePaired(
        state,
        [&] {
            unexpected += library().executeCommand(kNoOpCommand, nullptr, nullptr, nullptr) != 0;
        },
        &floors);
    // An open camera answers the no-op command with the open's result, 0.
    if (unexpected != 0) state.SkipWithError("executeCommand(10) did not return 0");
}

// Delivers one frame per operation next to the frame floors, and checks that
// every frame came back to the camera.
void deliverFrames(benchmark::State& state, const std::function<void(nsecs_t)>& deliver) {
    if (!libraryCameraIsOpen()) {
        state.SkipWithError("cameraOpen(0) failed");
        return;
    }
    BareMailbox mailboxFloor;
    CvFrameQueue queueFloor(&consumeNothing);
    int frame = 0;
    std::vector<PairedFloor> floors = {
        {"2b", [&] { mailboxFloor.gatedRoundTrip(kReleaseFrameCommand, &frame); }, {}},
        {"3", [&] { queueFloor.deliver(&frame); }, {}},
        {"2bW", [&] { mailboxFloor.writtenLogGatedRoundTrip(kReleaseFrameCommand, &frame); }, {}},
    };
    uint64_t before = framesHandedBack();
    nsecs_t timestamp = 0;
    measurePaired(
        state, [&] { deliver(++timestamp); }, &floors);
    if (framesHandedBack() - before != static_cast<uint64_t>(state.iterations())) {
        state.SkipWithError("not every frame was handed back to the camera");
    }
}

void libraryMemoryFrame(benchmark::State& state) {
    android::sp<android::hardware::ICameraClient> deliverer =
        *library().client;  // the open connection's client
    android::sp<android::IMemory> frame = new android::SimpleMemory(kFrameBytes);
    deliverFrames(state, [&](nsecs_t timestamp) {
        deliverer->dataCallbackTimestamp(timestamp, CAMERA_MSG_VIDEO_FRAME, frame);
    });
}

void libraryHandleFrame(benchmark::State& state) {
    android::sp<android::hardware::ICameraClient> deliverer =
        *library().client;  // the open connection's client
    native_handle_t* handle = native_handle_create(0, 1);
    handle->data[0] = 0;  // native_handle_create leaves it undefined
    deliverFrames(state, [&](nsecs_t timestamp) {
        deliverer->recordingFrameHandleCallbackTimestamp(timestamp, handle);
    });
    native_handle_delete(handle);
}

}  // namespace

void consumeNothing(void* frame) { benchmark::DoNotOptimize(frame); }

void registerSingleCases() {
    for (auto [name, body] :
         {std::pair{names::kPingPong, &pingPong}, std::pair{names::kMailbox, &mailbox},
          std::pair{names::kMailboxGate, &mailboxGate},
          std::pair{names::kMailboxFifo, &mailboxFifo}, std::pair{names::kCvQueue, &cvQueue}}) {
        benchmark::RegisterBenchmark(name, body)->UseManualTime();
    }
    for (auto [name, body] : {std::pair{names::kCommand, &libraryCommand},
                              std::pair{names::kMemoryFrame, &libraryMemoryFrame},
                              std::pair{names::kHandleFrame, &libraryHandleFrame}}) {
        benchmark::RegisterBenchmark(name, body)
            ->Setup(openForBenchmark)
            ->Teardown(releaseForBenchmark)
            ->UseManualTime();
    }
}

}  // namespace bench
