// The buffer-queue frame path: floor 4 alone, and the library's buffer-queue
// consumer paired with it. Each operation is the camera's: one buffer queued,
// ending when the consumer has released it. They run on the benchmark's main
// thread; the consumers' threads answer.
#include <android/hardware/ICamera.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/buffer_queue_floor.h"
#include "bench/case_names.h"
#include "bench/cases.h"
#include "bench/figures.h"
#include "bench/latency.h"
#include "bench/library_session.h"
#include "bench/loaded_library.h"
#include "bench/placement.h"

namespace bench {
namespace {

using android::sp;

// A camera that only keeps the video target it is given.
class VideoTargetCamera : public android::hardware::BnCamera {
public:
    android::binder::Status disconnect() override { return android::binder::Status::ok(); }
    android::status_t setPreviewTarget(const sp<android::IGraphicBufferProducer>&) override {
        return android::OK;
    }
    void setPreviewCallbackFlag(int) override {}
    android::status_t startPreview() override { return android::OK; }
    void stopPreview() override {}
    android::status_t startRecording() override { return android::OK; }
    void stopRecording() override {}
    bool recordingEnabled() override { return true; }
    android::status_t setVideoBufferMode(int32_t) override { return android::OK; }
    void releaseRecordingFrame(const sp<android::IMemory>&) override {}
    void releaseRecordingFrameHandle(native_handle_t*) override {}
    android::String8 getParameters() const override { return android::String8(); }
    android::status_t setParameters(const android::String8&) override { return android::OK; }
    android::status_t sendCommand(int32_t, int32_t, int32_t) override { return android::OK; }
    android::status_t setVideoTarget(const sp<android::IGraphicBufferProducer>& producer) override {
        target = producer;
        return android::OK;
    }
    sp<android::IGraphicBufferProducer> target;
};

int64_t timeProduce(CameraSideProducer* producer, int64_t timestamp, bool* refused) {
    const int64_t begin = steadyNanoseconds();
    if (!producer->deliver(timestamp)) *refused = true;
    return steadyNanoseconds() - begin;
}

void bufferQueueFloor(benchmark::State& state) {
    placeCaller();
    sp<BufferQueueFloor> floor = new BufferQueueFloor(&consumeNothing);
    floor->start();
    CameraSideProducer producer(floor->producer());
    std::vector<int64_t> samples;
    bool refused = false;
    int64_t timestamp = 0;
    for (auto _ : state) {
        const int64_t ns = timeProduce(&producer, ++timestamp, &refused);
        state.SetIterationTime(static_cast<double>(ns) * 1e-9);
        samples.push_back(ns);
    }
    floor->stop();
    state.counters[counters::kOpMedian] = summarise(&samples).medianNs;
    if (refused) state.SkipWithError("a buffer was refused or not released");
}

// The library's consumer takes each buffer, delivers it under the frame gate to
// the engine's no-op callback and releases it; floor 4 runs beside it.
void libraryBufferQueueFrame(benchmark::State& state) {
    if (!libraryCameraIsOpen()) {
        state.SkipWithError("cameraOpen(0) failed");
        return;
    }
    placeCaller();
    sp<VideoTargetCamera> camera = new VideoTargetCamera();
    if (library().startVideoConsumer(camera, 64, 48) != android::OK || camera->target == nullptr) {
        state.SkipWithError("the buffer-queue consumer did not start");
        return;
    }
    sp<BufferQueueFloor> floor = new BufferQueueFloor(&consumeNothing);
    floor->start();
    {
        CameraSideProducer own(camera->target);
        CameraSideProducer floorProducer(floor->producer());
        std::vector<int64_t> samples;
        std::vector<int64_t> floorSamples;
        bool refused = false;
        int64_t timestamp = 0;
        bool ownFirst = true;
        for (auto _ : state) {
            ++timestamp;
            int64_t ns = 0;
            if (ownFirst) ns = timeProduce(&own, timestamp, &refused);
            floorSamples.push_back(timeProduce(&floorProducer, timestamp, &refused));
            if (!ownFirst) ns = timeProduce(&own, timestamp, &refused);
            ownFirst = !ownFirst;  // neither always runs first
            state.SetIterationTime(static_cast<double>(ns) * 1e-9);
            samples.push_back(ns);
        }
        const double median = summarise(&samples).medianNs;
        const double floorMedian = summarise(&floorSamples).medianNs;
        state.counters[counters::kOpMedian] = median;
        state.counters[counters::floorMedian("4")] = floorMedian;
        state.counters[counters::ratioTo("4")] = floorMedian > 0 ? median / floorMedian : 0;
        if (refused) state.SkipWithError("a buffer was refused or not released");
    }
    library().retireVideoConsumer();
    library().joinRetiredVideoConsumers(std::chrono::steady_clock::now() + std::chrono::seconds(5));
    floor->stop();
}

}  // namespace

void registerBufferQueueCases() {
    benchmark::RegisterBenchmark(names::kBufferQueueFloor, &bufferQueueFloor)->UseManualTime();
    benchmark::RegisterBenchmark(names::kBufferQueueFrame, &libraryBufferQueueFrame)
        ->Setup(openForBenchmark)
        ->Teardown(releaseForBenchmark)
        ->UseManualTime();
}

}  // namespace bench
