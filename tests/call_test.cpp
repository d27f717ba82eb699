// A whole video call against the simulated camera, as an engine makes it:
// register, open, surface, orientation, size and rate, preview, recording with
// frames on several threads, zoom, stop, release. The journal must show the
// camera calls and engine events in the order the library promises.
#include <atomic>

#include "call_helpers.h"
#include "sim/subsequence.h"

namespace {

using pellex_test::CallTest;

class WholeCallTest : public CallTest {};

TEST_F(WholeCallTest, ACallRunsEndToEndInTheOrderPromised) {
    int threadsBefore = pellex_test::baselineThreadCount();
    // The engine answers the configuration event as a real one would.
    sim::engine().setEventHook([](CameraEvent* event) {
        if (event->type == CAMERA_EVENT_CONFIGURE_PREVIEW) *event->rotationOffset = 90;
    });
    ASSERT_EQ(0, registerEngine());
    ASSERT_EQ(0, cameraOpen(1));
    android::sp<sim::SimCamera> cam = camera();
    ASSERT_EQ(0, surface_.bind());
    ASSERT_EQ(0, setPreviewDisplayOrientation(180));
    ASSERT_EQ(0, setCameraParameter(PARAMETER_SIZE, 640, 480));
    ASSERT_EQ(0, setCameraParameter(PARAMETER_FPS, 30, 0));
    ASSERT_EQ(0, startCameraPreview());
    ASSERT_EQ(0, startCameraRecording());

    sim::journal().setRecordFrames(false);
    cam->startFrames({3, 240, sim::FrameKind::Both, 150});
    ASSERT_TRUE(sim::engine().waitForFrames(150, pellex_test::kWait));
    sim::journal().setRecordFrames(true);

    ASSERT_EQ(1, isZoomSupported());
    ASSERT_EQ(99, getMaxZoom());
    ASSERT_EQ(0, setZoom(10));
    ASSERT_EQ(0, stopCameraRecording());
    ASSERT_EQ(0, stopCameraPreview());
    ASSERT_EQ(0, cameraRelease());
    cam->stopFrames();

    // The parameter texts themselves are checked below; here only their place counts.
    std::vector<std::string> calls;
    for (std::string text : sim::journal().texts()) {
        if (text.rfind("camera.setParameters(", 0) == 0) text = "camera.setParameters";
        calls.push_back(text);
    }
    EXPECT_TRUE(pellex_test::inOrder(
        sim::checkSubsequence(calls, {"service.connectLegacy(1,256,com.android.dialer,-1)",
                                      "camera.setPreviewTarget(P1)",
                                      "camera.sendCommand(3,180,0)",
                                      "camera.getParameters",
                                      "camera.setPreviewTarget(P1)",
                                      "engine.event(1)",
                                      "camera.setParameters",
                                      "camera.sendCommand(3,270,0)",
                                      "camera.startPreview",
                                      "camera.setVideoBufferMode(1)",
                                      "camera.startRecording",
                                      "camera.recordingEnabled",
                                      "camera.getParameters",
                                      "camera.getParameters",
                                      "camera.getParameters",
                                      "camera.setParameters",
                                      "engine.event(3)",
                                      "camera.stopRecording",
                                      "engine.event(2)",
                                      "camera.stopPreview",
                                      "camera.setPreviewCallbackFlag(0)",
                                      "camera.disconnect"})));

    // The engine saw the size, the rate the camera's fixed 30 range gave, and
    // the camera's own facing and mounting.
    auto configure = sim::engine().lastEvent(CAMERA_EVENT_CONFIGURE_PREVIEW);
    ASSERT_TRUE(configure.has_value());
    EXPECT_EQ(640, configure->event.width);
    EXPECT_EQ(480, configure->event.height);
    EXPECT_EQ(30, configure->event.fps);
    EXPECT_EQ(1, configure->event.facing);
    EXPECT_EQ(270, configure->event.orientation);

    android::CameraParameters applied = cam->currentParameters();
    EXPECT_STREQ("true", applied.get("recording-hint"));
    EXPECT_STREQ("continuous-video", applied.get("focus-mode"));
    EXPECT_STREQ("30000,30000", applied.get("preview-fps-range"));
    EXPECT_EQ(10, applied.getInt("zoom"));

    sim::FrameCounts counts = cam->frames();
    EXPECT_EQ(static_cast<uint64_t>(sim::engine().frames()), counts.handedBack);
    EXPECT_EQ(0u, counts.handedBackTwice);
    EXPECT_EQ(0u, counts.releasedAfterDisconnect);
    EXPECT_EQ(1, sim::engine().maxConcurrentFrames());
    EXPECT_FALSE(logs().contains("Failure in [int sem_timedwait(sem_t *):154] result = -1"));
    EXPECT_TRUE(pellex_test::threadCountSettlesAt(threadsBefore));
}

}  // namespace
