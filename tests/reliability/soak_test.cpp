// Soak: a thousand whole calls in one process; threads, open descriptors and heap in use after
// the last call must be those after the first. Test thread, with the camera's frame threads and
// the library's worker.
#include <cinttypes>
#include <string>

#include "call_helpers.h"
#include "reliability/reliability.h"
#include "sim/fake_engine.h"

#ifndef PELLEX_SOAK_CYCLES
#define PELLEX_SOAK_CYCLES 1000
#endif

namespace {

using namespace std::chrono_literals;

constexpr int kFramesPerCycle = 24;
// glibc's own bookkeeping moves its in-use figure by a few dozen bytes from one
// call to the next; one block leaked per call would move it by 16 kB or more
// over a thousand calls. A sanitizer's allocator counts exactly.
#if defined(PELLEX_SANITIZER_HEAP)
constexpr size_t kAllocatorNoise = 0;
#else
constexpr size_t kAllocatorNoise = 512;
#endif
constexpr int kMaxZoom = 99;
constexpr int kZoom = 10;

struct Resources {
    int threads;
    int descriptors;
    size_t heap;
};

Resources resourcesNow(int settledThreads) {
    return Resources{reliability::threadsSettledAt(settledThreads), reliability::openDescriptors(),
                     reliability::heapInUse()};
}

// One whole call; every frame that reached the engine must be back with the camera.
// The frames of one call have all been handed back: to the camera, or on a
// new-style camera to its queue (a frame the camera found no free buffer for
// never reached the library).
bool callFramesBack(const android::sp<sim::SimCamera>& camera, sim::Profile profile) {
    if (profile != sim::Profile::Hal3)
        return camera->ledger().waitUntilHandedBack(kFramesPerCycle, 10s);
    const auto deadline = reliability::Clock::now() + 10s;
    for (;;) {
        const sim::VideoTargetCounts counts = camera->videoTargetCounts();
        if (counts.released + counts.skipped >= static_cast<uint64_t>(kFramesPerCycle)) return true;
        if (reliability::Clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
}

void runCall(int index, sim::Profile profile) {
    android::sp<sim::SimCameraService> service = sim::install(sim::defaultDevice());
    service->script().setProfile(profile);
    ASSERT_EQ(0, registerCallbacks(nullptr, nullptr, &sim::FakeEngine::onFrame,
                                   &sim::FakeEngine::onFrameHandle, &sim::FakeEngine::onEvent));
    ASSERT_EQ(0, cameraOpen(index % 2));
    android::sp<sim::SimCamera> camera = service->lastCamera();
    ASSERT_NE(nullptr, camera);
    const android::sp<android::hardware::ICameraClient> client = camera->client();
    {
        // The library keeps the platform surface until the next one replaces it.
        pellex_test::NearSurface surface;
        ASSERT_EQ(0, surface.bind());
    }
    ASSERT_EQ(0, setPreviewDisplayOrientation(90 * (index % 4)));
    ASSERT_EQ(0, setCameraParameter(PARAMETER_SIZE, 640, 480));
    ASSERT_EQ(0, setCameraParameter(PARAMETER_FPS, 30, 0));
    ASSERT_EQ(0, startCameraPreview());
    ASSERT_EQ(0, startCameraRecording());
    // One frame thread: the camera's frame accounting then ends each call in the same shape.
    camera->startFrames({1, 0, sim::FrameKind::Both, kFramesPerCycle});
    ASSERT_TRUE(callFramesBack(camera, profile));
    ASSERT_EQ(1, isZoomSupported());
    ASSERT_EQ(kMaxZoom, getMaxZoom());
    // The same zoom every time: the camera keeps its parameter text, whose length would vary.
    ASSERT_EQ(0, setZoom(kZoom));
    ASSERT_EQ(0, stopCameraRecording());
    // Frames still on their way after the stop go back without reaching the engine.
    // (A new-style camera sends none to the client: its frames fill the queue.)
    if (profile != sim::Profile::Hal3) {
        ASSERT_NE(0u, camera->deliverHandleFrame());
        ASSERT_NE(0u, camera->deliverMemoryFrame());
    }
    ASSERT_EQ(0, stopCameraPreview());
    ASSERT_EQ(0, cameraRelease());
    camera->stopFrames();
    // A late handle frame after the release is the library's to close and delete.
    client->recordingFrameHandleCallbackTimestamp(systemTime(),
                                                  sim::makeHandleFrame(sim::nextFrameId()));

    const reliability::FrameTotals totals =
        reliability::frameTotals({service}, static_cast<uint64_t>(sim::engine().frames()));
    ASSERT_TRUE(reliability::everyFrameBackOrFreed(totals)) << "call " << index;
    ASSERT_EQ(static_cast<uint64_t>(kFramesPerCycle) - totals.skipped, totals.delivered)
        << "call " << index;
    ASSERT_TRUE(channelIsDown());

    service->shutdown();
    sim::uninstall();
    sim::journal().clear();
    sim::engine().reset();
    sim::clearNames();
    sim::forgetGoneVideoBuffers();
}

TEST(SoakTest, AThousandCallsLeaveThreadsDescriptorsAndHeapAsTheFirstDid) {
    const int cycles = reliability::envInt("PELLEX_SOAK_CYCLES", PELLEX_SOAK_CYCLES);
    reliability::Watchdog watchdog(std::chrono::seconds(600), "soak");
    reliability::CountingLog log;
    sim::setThreadName("test");
    sim::journal().setRecordFrames(false);
    pellex_test::baselineThreadCount();
    const int baseline = reliability::steadyThreadCount();

    const sim::Profile profile = reliability::runProfile();
    ASSERT_NO_FATAL_FAILURE(runCall(0, profile));
    const Resources first = resourcesNow(baseline);
    for (int i = 1; i < cycles; ++i) {
        ASSERT_NO_FATAL_FAILURE(runCall(i, profile));
    }
    const Resources last = resourcesNow(first.threads);

    char line[256];
    const bool hal1 = profile == sim::Profile::Hal1;
    const std::string name = hal1 ? "soak" : std::string("soak ") + sim::profileName(profile);
    std::snprintf(line, sizeof(line),
                  "%s: %d cycles, threads %d -> %d, open descriptors %d -> %d, heap in use %zu "
                  "-> %zu bytes",
                  name.c_str(), cycles, first.threads, last.threads, first.descriptors,
                  last.descriptors, first.heap, last.heap);
    reliability::publishSummary(
        hal1 ? "soak" : (std::string("soak_") + sim::profileName(profile)).c_str(), line);

    EXPECT_EQ(baseline, first.threads);
    EXPECT_EQ(first.threads, last.threads);
    EXPECT_EQ(first.descriptors, last.descriptors);
    EXPECT_LE(last.heap, first.heap + kAllocatorNoise) << "heap in use grew";
    EXPECT_GE(last.heap + kAllocatorNoise, first.heap) << "heap in use shrank";
}

}  // namespace
