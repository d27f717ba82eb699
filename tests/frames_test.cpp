// Recording frames through BufferClient against the simulated camera: what the
// engine receives and what goes back to the camera, the frame gate, frames
// that must be dropped, and frames around a release — in flight, from inside
// a frame callback, and after the channel is down.
#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <binder/SimpleMemory.h>

#include "call_helpers.h"

namespace {

using namespace std::chrono_literals;
using pellex_test::CallTest;

// Gives journal texts such as "engine.frame(#7)". The id returned by a delivery goes into both
// expected entries, which ties the hand-back to the very frame the engine received.
std::string frameText(const char* what, uint64_t id) {
    return std::string(what) + "(#" + std::to_string(id) + ")";
}

// Starts at -1 so that a failed read cannot pass for the value 1 the tests expect.
int gateValue() {
    int value = -1;
    sem_getvalue(&cameraEventReleaseSem, &value);
    return value;
}

class FramesTest : public CallTest {};

TEST_F(FramesTest, AMemoryFrameReachesTheEngineThenGoesBackToTheCamera) {
    // A fatal assertion inside a helper leaves only the helper. This wrapper ends the test as
    // well, before it uses a camera that may not be there.
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    // Drops the lines written by opening and recording, so that the exact comparison below sees
    // the delivery alone.
    logs().clear();
    // The callback runs on the calling thread, so the delivery is over when this returns and
    // nothing has to be waited for.
    uint64_t id = camera()->deliverMemoryFrame();

    EXPECT_JOURNAL_ORDER(frameText("engine.frame", id),
                         frameText("camera.releaseRecordingFrame", id));
    auto frames = sim::engine().frameRecords();
    // Must be fatal, since the checks below index the first record.
    ASSERT_EQ(1u, frames.size());
    EXPECT_FALSE(frames[0].handle);
    EXPECT_EQ(CAMERA_MSG_VIDEO_FRAME, frames[0].msgType);
    EXPECT_TRUE(frames[0].reservedNull);
    EXPECT_EQ("test", frames[0].threadName);  // called on the delivering thread
    EXPECT_EQ((std::vector<std::string>{"executeCommand 13"}), logs().texts());
    EXPECT_EQ(1u, camera()->frames().handedBack);
    // The gate is back at its resting value: a delivery that took it without giving it back would
    // leave 0.
    EXPECT_EQ(1, gateValue());
}

// The handle path has its own command number, 15 instead of 13, and its own release call. A
// hand-back through the memory call would fail the order check.
TEST_F(FramesTest, AHandleFrameReachesTheEngineThenGoesBackToTheCamera) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    logs().clear();
    uint64_t id = camera()->deliverHandleFrame();
    EXPECT_JOURNAL_ORDER(frameText("engine.frameHandle", id),
                         frameText("camera.releaseRecordingFrameHandle", id));
    EXPECT_EQ((std::vector<std::string>{"executeCommand 15"}), logs().texts());
    EXPECT_EQ(1u, camera()->frames().handedBack);
}

struct RegistrationCase {
    bool memoryCallback;
    bool handleCallback;
};

class RegistrationTest : public CallTest, public ::testing::WithParamInterface<RegistrationCase> {};

// A frame of a kind the engine has no callback for goes straight back, without
// a line; more of them than the camera has recording buffers keep it sending.
TEST_P(RegistrationTest, OnlyFramesWithACallbackReachTheEngineAndEveryFrameGoesBack) {
    const RegistrationCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    registerCallbacks(nullptr, nullptr, c.memoryCallback ? &sim::FakeEngine::onFrame : nullptr,
                      c.handleCallback ? &sim::FakeEngine::onFrameHandle : nullptr,
                      &sim::FakeEngine::onEvent);
    logs().clear();
    const int frames = 2 * sim::kDefaultRecordingBuffers;
    for (int i = 0; i < frames; ++i) {
        EXPECT_NE(0u, camera()->deliverMemoryFrame());
        EXPECT_NE(0u, camera()->deliverHandleFrame());
    }
    EXPECT_EQ(c.memoryCallback ? frames : 0, sim::engine().memoryFrames());
    EXPECT_EQ(c.handleCallback ? frames : 0, sim::engine().handleFrames());
    sim::FrameCounts counts = camera()->frames();
    EXPECT_EQ(static_cast<uint64_t>(2 * frames), counts.handedBack);
    EXPECT_EQ(0u, counts.skipped);
    EXPECT_EQ(0u, counts.buffersOut);
    EXPECT_EQ(0, camera()->ledger().openDescriptors());
    std::vector<std::string> lines;
    for (int i = 0; i < frames; ++i) {
        if (c.memoryCallback) lines.push_back("executeCommand 13");
        if (c.handleCallback) lines.push_back("executeCommand 15");
    }
    EXPECT_EQ(lines, logs().texts());
}

INSTANTIATE_TEST_SUITE_P(Callbacks, RegistrationTest,
                         ::testing::Values(RegistrationCase{true, true},
                                           RegistrationCase{true, false},
                                           RegistrationCase{false, true},
                                           RegistrationCase{false, false}));

// Dropped, but handed back all the same, without a line and without the gate.
TEST_F(FramesTest, FramesWhileStoppingGoBackWithoutReachingTheEngineOrTouchingTheGate) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    stopping = 1;
    logs().clear();
    const uint64_t memory = camera()->deliverMemoryFrame();
    const uint64_t handle = camera()->deliverHandleFrame();
    EXPECT_EQ(0, sim::engine().frames());
    EXPECT_JOURNAL_ORDER(frameText("camera.releaseRecordingFrame", memory),
                         frameText("camera.releaseRecordingFrameHandle", handle));
    EXPECT_EQ(2u, camera()->frames().handedBack);
    EXPECT_TRUE(logs().texts().empty());
    EXPECT_EQ(1, gateValue());
}

// After the stop the camera's recording stops; frames still on their way
// arrive and go back to the camera, which is still connected.
TEST_F(FramesTest, FramesAfterARecordingStopGoBackToTheCamera) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    ASSERT_EQ(0, stopCameraRecording());
    for (int i = 0; i < sim::kDefaultRecordingBuffers + 1; ++i) {
        EXPECT_NE(0u, camera()->deliverMemoryFrame());
        EXPECT_NE(0u, camera()->deliverHandleFrame());
    }
    EXPECT_EQ(0, sim::engine().frames());
    EXPECT_TRUE(pellex_test::everyFrameBackOrFreed(camera()->frames()));
    EXPECT_EQ(0u, camera()->frames().freed);
}

TEST_F(FramesTest, NotificationsAndPreviewDataAreOnlyLogged) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    // Fetches the client object the camera was connected with, so the test can call it the way the
    // service would.
    android::sp<android::hardware::ICameraClient> bufferClient = camera()->client();
    ASSERT_NE(nullptr, bufferClient);
    logs().clear();
    bufferClient->notifyCallback(1, 2, 3);
    bufferClient->dataCallback(CAMERA_MSG_PREVIEW_FRAME, new android::SimpleMemory(8), nullptr);
    EXPECT_EQ((std::vector<std::string>{"our notifyCallback", "our dataCallback"}), logs().texts());
    EXPECT_EQ(0, sim::engine().frames());
}

TEST_F(FramesTest, TheCountShowsADeliveryInsideItsCallback) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    // The -1 tells a hook that never ran from one that read a count of 0.
    std::atomic<int> seen{-1};
    // Reads the counter while the engine's callback is still running, the only time a single
    // delivery can be seen in it.
    sim::engine().setFrameHook([&] { seen = processingCameraFrameCount.load(); });
    camera()->deliverMemoryFrame();
    EXPECT_EQ(1, seen.load());
    EXPECT_EQ(0, processingCameraFrameCount.load());
}

TEST_F(FramesTest, FramesOnManyThreadsAreDeliveredOneAtATimeAndAllHandedBack) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    sim::journal().setRecordFrames(false);
    camera()->startFrames({4, 0, sim::FrameKind::Both, 400});
    ASSERT_TRUE(sim::engine().waitForFrames(400, pellex_test::kWait));
    // Both stops come before the counts are compared. While a delivery is under way, the engine
    // may already have counted a frame that has not yet gone back.
    EXPECT_EQ(0, stopCameraRecording());
    camera()->stopFrames();

    EXPECT_EQ(1, sim::engine().maxConcurrentFrames());
    // Gives the check above its meaning: with frames from a single thread, a maximum of one at a
    // time would hold without any gate.
    EXPECT_GE(sim::engine().frameThreads().size(), 2u);
    sim::FrameCounts counts = camera()->frames();
    EXPECT_EQ(static_cast<uint64_t>(sim::engine().frames()), counts.handedBack);
    EXPECT_EQ(0u, counts.handedBackTwice);
    EXPECT_EQ(0u, counts.unknownReleases);
}

TEST_F(FramesTest, AReleaseWithFramesInFlightHandsBackEveryDeliveredFrame) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    sim::journal().setRecordFrames(false);
    android::sp<sim::SimCamera> cam = camera();
    cam->startFrames({4, 0, sim::FrameKind::Both, 0});
    ASSERT_TRUE(sim::engine().waitForFrames(200, pellex_test::kWait));

    EXPECT_EQ(0, cameraRelease());
    int deliveredAtRelease = sim::engine().frames();
    cam->stopFrames();

    sim::FrameCounts counts = cam->frames();
    EXPECT_GE(counts.handedBack, static_cast<uint64_t>(deliveredAtRelease));
    EXPECT_EQ(deliveredAtRelease, sim::engine().frames());  // nothing reached the engine after
    EXPECT_TRUE(pellex_test::everyFrameBackOrFreed(counts));
    EXPECT_EQ(0, cam->ledger().openDescriptors());
    EXPECT_TRUE(channelIsDown());
}

TEST_F(FramesTest, AFrameCallbackThatReleasesTheCameraNeitherHangsNorCrashes) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    // Holds 1 until the hook runs, 2 while the release is under way, then its result. The final
    // check for 0 therefore covers both that the hook ran and that the release succeeded.
    std::atomic<int> released{1};
    sim::engine().setFrameHook([&] {
        int expected = 1;
        // The exchange succeeds only from 1, so a second frame entering the hook would not release
        // again.
        if (released.compare_exchange_strong(expected, 2)) released = cameraRelease();
    });
    android::sp<sim::SimCamera> cam = camera();
    std::thread delivery([&] { cam->deliverMemoryFrame(); });
    // The channel is taken down after the callback returns, so the checks must wait until the
    // whole delivery has ended.
    delivery.join();

    EXPECT_EQ(0, released.load());
    EXPECT_TRUE(logs().contains("pellex::cameraRelease <"));
    EXPECT_FALSE(cam->isConnected());
    EXPECT_TRUE(channelIsDown());  // the delivery, last out, took the channel down
    EXPECT_EQ(0u, cam->frames().releasedAfterDisconnect);
    EXPECT_EQ(1u, cam->frames().handedBack);  // its own frame went back before the disconnect
    // Opening and releasing once more shows that the release from inside a callback left no state
    // behind that blocks the next call.
    EXPECT_EQ(0, cameraOpen(1));
    EXPECT_EQ(0, cameraRelease());
}

// A late handle frame whose camera is gone is the library's to close and
// delete; the sanitizer builds' leak check sees a handle left behind.
bool descriptorOpen(int descriptor) { return fcntl(descriptor, F_GETFD) != -1; }

TEST_F(FramesTest, AFrameAfterTheChannelIsDownNeverReachesTheEngineAndIsFreed) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    android::sp<android::hardware::ICameraClient> bufferClient = camera()->client();
    ASSERT_EQ(0, cameraRelease());
    logs().clear();
    android::sp<android::IMemory> frame = new android::SimpleMemory(16);
    bufferClient->dataCallbackTimestamp(1, CAMERA_MSG_VIDEO_FRAME, frame);
    bufferClient->recordingFrameHandleCallbackTimestamp(2, nullptr);
    native_handle_t* handle = sim::makeHandleFrame(sim::nextFrameId());
    const int descriptor = handle->data[0];
    bufferClient->recordingFrameHandleCallbackTimestamp(3, handle);
    EXPECT_FALSE(descriptorOpen(descriptor));
    EXPECT_EQ(1, frame->getStrongCount());  // the library kept no reference
    EXPECT_EQ(0, sim::engine().frames());
    EXPECT_TRUE(logs().texts().empty());
}

// A frame that reaches the client of an earlier connection never goes to the
// camera open now: the worker frees it.
TEST_F(FramesTest, AFrameForAnEarlierConnectionIsFreedNotGivenToTheNewCamera) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    android::sp<android::hardware::ICameraClient> earlier = camera()->client();
    ASSERT_EQ(0, cameraRelease());
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    sim::journal().clear();
    logs().clear();
    native_handle_t* handle = sim::makeHandleFrame(sim::nextFrameId());
    const int descriptor = handle->data[0];
    earlier->recordingFrameHandleCallbackTimestamp(1, handle);
    earlier->dataCallbackTimestamp(2, CAMERA_MSG_VIDEO_FRAME, sim::makeMemoryFrame(7));
    EXPECT_FALSE(descriptorOpen(descriptor));
    EXPECT_EQ(0, sim::engine().frames());
    EXPECT_EQ(0u, sim::journal().count("camera.releaseRecordingFrame(#7)"));
    EXPECT_TRUE(sim::journal().texts("camera.releaseRecordingFrameHandle").empty());
    EXPECT_EQ(0u, camera()->frames().unknownReleases);
    EXPECT_TRUE(logs().texts().empty());
}

TEST_F(FramesTest, CallbacksChangingWhileFramesArriveAreNeverCalledNull) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    sim::journal().setRecordFrames(false);
    android::sp<sim::SimCamera> cam = camera();
    cam->startFrames({3, 0, sim::FrameKind::Both, 0});
    for (int i = 0; i < 2000; ++i) {
        if (i % 2 == 0) {
            registerCallbacks(nullptr, nullptr, nullptr, nullptr, &sim::FakeEngine::onEvent);
        } else {
            registerEngine();
        }
    }
    registerEngine();
    ASSERT_TRUE(sim::engine().waitForFrames(sim::engine().frames() + 10, pellex_test::kWait));
    EXPECT_EQ(0, stopCameraRecording());
    cam->stopFrames();
    EXPECT_TRUE(pellex_test::everyFrameBackOrFreed(cam->frames()));
}

}  // namespace
