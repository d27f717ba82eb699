// Calls that cross one another: exported calls from inside the engine's
// callbacks, recording stops and releases that meet frame deliveries, and a
// release from a frame callback while another release runs. Each fixture holds
// a delivery or an event at a latch, so the crossing happens every run.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "call_helpers.h"
#include "latch.h"

namespace {

using namespace std::chrono_literals;
using pellex_test::CallTest;
using pellex_test::Latch;
using Clock = std::chrono::steady_clock;

const char kFailureLine[] = "Failure in [int sem_timedwait(sem_t *):154] result = -1";

// Polls `condition` for at most `pellex_test::kWait`.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = Clock::now() + pellex_test::kWait;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class CrossingTest : public CallTest {};

// --- Calls racing an open or a release ----------------------------------------------

// Gated calls in a tight loop on four threads while the camera is opened and
// released over and over: none reads the client object a release deleted, and
// each returns its result while open or its result while not open.
TEST_F(CrossingTest, CallsRacingOpensAndReleasesReturnAnOpenOrANotOpenResult) {
    ASSERT_EQ(0, registerEngine());
    constexpr int kCycles = 200;
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::atomic<int> calls{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&, i] {
            while (!done.load()) {
                int32_t zoom = setZoom(i);
                int16_t max = getMaxZoom();
                int16_t supported = isZoomSupported();
                if (zoom != 0 && zoom != STATE_OPENING && zoom != STATE_RELEASING) ++wrong;
                if (max != 99 && max != -1) ++wrong;
                if (supported != 1 && supported != 0) ++wrong;
                calls.fetch_add(3);
            }
        });
    }
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        // A caller still leaving the channel just released keeps it up a moment.
        int16_t opened = PELLEX_OPEN_BUSY;
        ASSERT_TRUE(
            eventually([&] { return (opened = cameraOpen(cycle % 2)) != PELLEX_OPEN_BUSY; }));
        ASSERT_EQ(0, opened) << "cycle " << cycle;
        ASSERT_EQ(0, cameraRelease()) << "cycle " << cycle;
    }
    done = true;
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(0, wrong.load()) << "of " << calls.load() << " calls";
    EXPECT_TRUE(channelIsDown());
}

// --- Calls from inside the event callback --------------------------------------

// A stop from inside the buffer-consumption event of an outer stop, which holds
// the frame gate meanwhile: the inner stop is answered at once, the outer one
// completes, and no five-second wait runs out.
TEST_F(CrossingTest, AStopInsideTheEventOfAnOuterStopNeitherWaitsNorStalls) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    std::atomic<int> inner{1};
    sim::engine().setEventHook([&](CameraEvent* event) {
        if (event->type == CAMERA_EVENT_WAIT_BUFFER_CONSUMPTION) inner = stopCameraRecording();
    });
    EXPECT_EQ(0, stopCameraRecording());
    EXPECT_EQ(0, inner.load());
    EXPECT_FALSE(logs().contains(kFailureLine));
    EXPECT_FALSE(camera()->isRecording());
    EXPECT_EQ(1, sim::engine().eventCount(CAMERA_EVENT_CLEANUP_ENCODER));
    EXPECT_LOG_ORDER("pellex::stopCameraRecording>", "pellex::stopCameraRecording>",
                     "pellex::stopCameraRecording <", "Stop recording returned 0 0",
                     "pellex::stopCameraRecording <");
    EXPECT_EQ(0, cameraRelease());
}

// A stop from inside the configuration event while a delivery holds the gate
// and then waits for the mailbox, which the preview start's caller holds.
TEST_F(CrossingTest, AStopInsideTheConfigurationEventPassesADeliveryHoldingTheGate) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    Latch inCallback;
    Latch innerDone;
    sim::engine().setFrameHook([&] {
        inCallback.open();
        innerDone.wait();
    });
    android::sp<sim::SimCamera> cam = camera();
    std::thread delivery([&] { cam->deliverMemoryFrame(); });
    ASSERT_TRUE(inCallback.wait());

    std::atomic<int> inner{1};
    sim::engine().setEventHook([&](CameraEvent* event) {
        if (event->type != CAMERA_EVENT_CONFIGURE_PREVIEW) return;
        inner = stopCameraRecording();
        innerDone.open();
    });
    const auto start = Clock::now();
    EXPECT_EQ(0, startCameraPreview());
    const double took = msSince(start);
    delivery.join();

    EXPECT_EQ(0, inner.load());
    EXPECT_FALSE(logs().contains(kFailureLine)) << "the preview start took " << took << " ms";
    EXPECT_TRUE(cam->isPreviewing());
    EXPECT_EQ(1u, cam->frames().handedBack);  // the delivery's frame went back after the start
    EXPECT_EQ(0, cameraRelease());
}

// --- Releases and stops meeting deliveries ----------------------------------------

// A release from inside a frame callback waits for the other delivery in
// flight, one whose gate wait ran out, and wakes as soon as it has left.
TEST_F(CrossingTest, AReleaseInsideAFrameCallbackWakesWhenTheOtherDeliveryLeaves) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    constexpr auto kSecondCallback = 300ms;
    Latch secondIn;
    std::atomic<int> callbacks{0};
    std::atomic<int> released{1};
    std::atomic<int64_t> secondLeftNs{0};
    std::atomic<int64_t> releaseReturnedNs{0};
    auto now = [] { return Clock::now().time_since_epoch().count(); };
    sim::engine().setFrameHook([&] {
        if (callbacks.fetch_add(1) == 0) {  // the first delivery, holding the gate
            ASSERT_TRUE(secondIn.wait());
            released = cameraRelease();
            releaseReturnedNs = now();
        } else {  // the second, in without the gate after its wait ran out
            secondIn.open();
            std::this_thread::sleep_for(kSecondCallback);
            secondLeftNs = now();
        }
    });
    android::sp<sim::SimCamera> cam = camera();
    std::thread first([&] { cam->deliverMemoryFrame(); });
    ASSERT_TRUE(eventually([&] { return callbacks.load() == 1; }));
    std::thread second([&] { cam->deliverHandleFrame(); });
    first.join();
    second.join();

    EXPECT_EQ(0, released.load());
    EXPECT_EQ(2u, cam->frames().handedBack);
    EXPECT_EQ(0u, cam->frames().releasedAfterDisconnect);
    // The second delivery leaves right after its callback; the lost wake-up
    // kept the release asleep for the rest of its five seconds.
    const double afterLeaving = (releaseReturnedNs.load() - secondLeftNs.load()) / 1e6;
    EXPECT_LT(afterLeaving, 2500.0)
        << "the release slept " << afterLeaving << " ms after the other delivery left";
    EXPECT_TRUE(channelIsDown());
}

// A frame callback releases while the engine's own release waits for that
// delivery: one of them releases, neither waits out a bound, and the frame goes
// back once, before the disconnect.
TEST_F(CrossingTest, ReleasesFromTheEngineAndAFrameCallbackAtOnceNeitherStalls) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    Latch inCallback;
    std::atomic<int> inner{1};
    std::atomic<bool> sawRelease{false};
    sim::engine().setFrameHook([&] {
        inCallback.open();
        sawRelease = eventually([] { return clientState() == STATE_RELEASING; });
        inner = cameraRelease();
    });
    android::sp<sim::SimCamera> cam = camera();
    std::thread delivery([&] { cam->deliverMemoryFrame(); });
    ASSERT_TRUE(inCallback.wait());
    const auto start = Clock::now();
    const int16_t outer = cameraRelease();
    const double took = msSince(start);
    delivery.join();

    EXPECT_TRUE(sawRelease.load());
    EXPECT_EQ(0, outer);
    EXPECT_EQ(-1, inner.load());  // a release was already under way
    EXPECT_FALSE(logs().contains(kFailureLine)) << "the engine's release took " << took << " ms";
    const sim::FrameCounts counts = cam->frames();
    EXPECT_EQ(1u, counts.handedBack);
    EXPECT_EQ(0u, counts.handedBackTwice);
    EXPECT_EQ(0u, counts.releasedAfterDisconnect);
    EXPECT_FALSE(cam->isConnected());
    EXPECT_TRUE(channelIsDown());
}

// Deliveries that arrive, or wait for the gate, while a stop waits for the
// delivery in progress are dropped: the stop never waits for a later frame.
struct StopKind {
    const char* name;
    int16_t (*stop)();
};

class StopOvertakenTest : public CallTest, public ::testing::WithParamInterface<StopKind> {};

TEST_P(StopOvertakenTest, DeliveriesArrivingOnceAStopWaitsAreDropped) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    sim::journal().setRecordFrames(false);
    Latch inCallback;
    Latch finish;
    std::atomic<int> callbacks{0};
    sim::engine().setFrameHook([&] {
        if (callbacks.fetch_add(1) != 0) return;
        inCallback.open();
        finish.wait();
    });
    android::sp<sim::SimCamera> cam = camera();
    std::thread first([&] { cam->deliverMemoryFrame(); });
    ASSERT_TRUE(inCallback.wait());
    cam->startFrames({3, 0, sim::FrameKind::Both, 0});
    ASSERT_TRUE(cam->ledger().waitUntilOffered(4, pellex_test::kWait));  // three queue for the gate

    std::atomic<int> stopped{1};
    std::thread stop([&] { stopped = GetParam().stop(); });
    ASSERT_TRUE(eventually([] { return FrameGate::stopWaiting(); }));
    finish.open();
    first.join();
    stop.join();
    cam->stopFrames();

    EXPECT_EQ(0, stopped.load());
    EXPECT_EQ(1, sim::engine().frames())
        << sim::engine().frames() - 1 << " deliveries overtook the " << GetParam().name;
    EXPECT_TRUE(pellex_test::everyFrameBackOrFreed(cam->frames()));  // the dropped ones too
    EXPECT_FALSE(logs().contains(kFailureLine));
}

INSTANTIATE_TEST_SUITE_P(Stops, StopOvertakenTest,
                         ::testing::Values(StopKind{"recording stop", &stopCameraRecording},
                                           StopKind{"release", &cameraRelease}));

}  // namespace
