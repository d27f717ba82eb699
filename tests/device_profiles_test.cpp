// What the library does, and what the engine sees, on each kind of device the
// simulated camera plays (the hal1, hal1-yuv and hal3 profiles), when another
// client takes the camera, and when the camera service dies.
#include <array>
#include <string>
#include <vector>

#include <system/camera.h>

#include "call_helpers.h"

namespace {

using pellex_test::CallTest;
using pellex_test::kWait;

class DeviceProfilesTest : public CallTest {
protected:
    // Frames the camera offers while it records: handle frames, which only a
    // camera storing metadata sends as handles.
    void offerFrames(int count) {
        camera()->startFrames(sim::FrameConfig{1, 0, sim::FrameKind::Handle, count});
    }
};

struct ProfileCase {
    const char* name;
    sim::Profile profile;
    bool fellBackToConnect;
    android::status_t metadataMode;
    android::status_t startRecording;
    int recordingEnabled;
    bool handleFrames;  // the frames that reach the engine come as handles
    bool bufferQueue;   // the camera records into the library's buffer queue
};

class ProfileTest : public DeviceProfilesTest, public ::testing::WithParamInterface<ProfileCase> {};

// The library's calls and lines are the same on each (a camera that refuses the
// metadata mode is asked for the buffer queue besides); the camera's answers
// differ, the recording start returns 0 whatever they were, and every camera
// records: the new-style one into the library's buffer queue.
TEST_P(ProfileTest, TheRecordingStartLogsTheCamerasAnswersAndReturnsZero) {
    const ProfileCase& c = GetParam();
    script().setProfile(c.profile);
    ASSERT_NO_FATAL_FAILURE(openCamera());
    EXPECT_EQ(c.fellBackToConnect,
              logs().contains("cameraHandleLoop::connectLegacy failed. falling back to connect"));
    EXPECT_EQ(sim::styleOf(c.profile), camera()->style());
    ASSERT_EQ(0, surface_.bind());
    ASSERT_EQ(0, startCameraPreview());
    EXPECT_TRUE(camera()->isPreviewing());

    EXPECT_EQ(0, startCameraRecording());
    EXPECT_LOG_ORDER("cameraHandleLoop::startCameraRecording\tStoremetadatainbuffers : " +
                         std::to_string(c.metadataMode),
                     "cameraHandleLoop::startCameraRecording startRecording : " +
                         std::to_string(c.startRecording),
                     "cameraHandleLoop::startCameraRecording recordingEnabled : " +
                         std::to_string(c.recordingEnabled),
                     "cameraHandleLoop::startRecordingInternal <");
    EXPECT_EQ(1, startRecordingCalled.load());

    offerFrames(6);
    if (c.bufferQueue) {
        // A frame the camera found no free buffer for never reaches the library.
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (camera()->videoTargetCounts().released + camera()->videoTargetCounts().skipped < 6) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(0, sim::engine().handleFrames());
        EXPECT_EQ(static_cast<int>(camera()->videoTargetCounts().released),
                  sim::engine().memoryFrames());
        EXPECT_GT(sim::engine().memoryFrames(), 0);
    } else if (c.recordingEnabled == 1) {
        ASSERT_TRUE(camera()->ledger().waitUntilHandedBack(6, kWait));
        EXPECT_EQ(c.handleFrames ? 6 : 0, sim::engine().handleFrames());
        EXPECT_EQ(c.handleFrames ? 0 : 6, sim::engine().memoryFrames());
    } else {
        ASSERT_TRUE(camera()->waitUntilParked(1, kWait));  // waiting for a recording
        EXPECT_EQ(0u, camera()->frames().offered);
        EXPECT_EQ(0, sim::engine().frames());
    }
    EXPECT_EQ(0, stopCameraRecording());
    EXPECT_EQ(0, stopCameraPreview());
    EXPECT_EQ(0, cameraRelease());
    EXPECT_EQ(sim::SimCamera::Ending::Disconnect, camera()->ending());
}

INSTANTIATE_TEST_SUITE_P(
    Each, ProfileTest,
    ::testing::Values(ProfileCase{"hal1", sim::Profile::Hal1, false, android::OK, android::OK, 1,
                                  true, false},
                      ProfileCase{"hal1_yuv", sim::Profile::Hal1Yuv, false,
                                  android::INVALID_OPERATION, android::OK, 1, false, false},
                      ProfileCase{"hal3", sim::Profile::Hal3, true, android::BAD_VALUE, android::OK,
                                  1, false, true}),
    [](const ::testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.name); });

// Evicted mid-recording: the library logs the notice and goes on as if nothing
// happened; the camera refuses what needs its hardware, and the stop, preview stop
// and release still return 0 and take everything down.
TEST_F(DeviceProfilesTest, AnEvictionMidRecordingIsOnlyLoggedAndTheReleaseTakesAllDown) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    offerFrames(0);
    ASSERT_TRUE(sim::engine().waitForFrames(5, kWait));
    logs().clear();

    ASSERT_TRUE(service_->evict(camera()->cameraId()));
    EXPECT_TRUE(logs().contains("our notifyCallback"));
    EXPECT_EQ(-1, getMaxZoom());  // the empty parameter text holds no zoom
    EXPECT_EQ(0, setZoom(1));
    EXPECT_EQ(0, stopCameraRecording());
    EXPECT_EQ(0, stopCameraPreview());
    EXPECT_EQ(0, cameraRelease());
    EXPECT_EQ(sim::SimCamera::Ending::Evicted, camera()->ending());
    EXPECT_EQ(0, camera()->callsAfterDisconnect());
    camera()->stopFrames();
    // A frame that came back after the eviction was closed all the same: freed.
    EXPECT_TRUE(pellex_test::everyFrameBackOrFreed(camera()->frames()));
}

// The service dies mid-recording: every later camera call answers at once with
// what the dead proxy reads, the calls return 0 without a five-second wait, and a
// new open finds the restarted service.
TEST_F(DeviceProfilesTest, AServiceDeathMidRecordingAnswersAtOnceAndANewOpenFindsTheRestart) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    offerFrames(0);
    ASSERT_TRUE(sim::engine().waitForFrames(5, kWait));

    service_->die();
    EXPECT_EQ(0, stopCameraRecording());
    EXPECT_EQ(0, stopCameraPreview());
    EXPECT_EQ(0, cameraRelease());
    for (const std::string& line : logs().texts()) {
        EXPECT_EQ(std::string::npos, line.find("Failure in [")) << line;  // no wait ran out
    }
    EXPECT_EQ(sim::SimCamera::Ending::ServiceDied, camera()->ending());
    // A frame still on its way back keeps the old channel in use, and an open
    // meanwhile is refused as busy; the camera's threads end first.
    camera()->stopFrames();

    const android::sp<sim::SimCameraService> dead = service_;
    service_ = dead->restart();
    EXPECT_EQ(0, cameraOpen(1));
    ASSERT_NE(nullptr, camera());
    EXPECT_TRUE(camera()->isConnected());
    EXPECT_EQ(0, cameraRelease());
    service_->shutdown();
}

}  // namespace
