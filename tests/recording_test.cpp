// Recording start and stop and preview stop against the simulated camera: the
// camera calls and engine events in order, starts that wait for a surface,
// the flags, the event records, and frames shut out after a stop.
#include <cutils/properties.h>

#include <cstring>

#include "call_helpers.h"

namespace {

using pellex_test::CallTest;

// Drives recording start, recording stop and preview stop through the sequences a caller may use
// and compares the camera calls, engine events, log lines and flags. A start is remembered in
// startRecordingCalled even when no surface exists, and binding the surface later issues the
// waiting calls. A stop acts on that flag: it sends event 3, stops the camera, sends event 2 and
// clears the flag. Frames delivered after a stop do not reach the engine until the next start.
// Most tests clear the journal after their setup so that just the calls under test are compared.
class RecordingTest : public CallTest {};

TEST_F(RecordingTest, AStartBeforeTheSurfaceWaitsAndTheSurfaceStartsIt) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    ASSERT_EQ(0, startCameraPreview());  // waits for the surface too
    sim::journal().clear();
    logs().clear();

    EXPECT_EQ(0, startCameraRecording());
    // The complete log of a waiting start: it enters and leaves startRecordingInternal without a
    // line for any of the three camera calls.
    EXPECT_EQ((std::vector<std::string>{"pellex::startCameraRecording>", "executeCommand 7",
                                        "cameraHandleLoop::startRecordingInternal >",
                                        "cameraHandleLoop::startRecordingInternal <",
                                        "pellex::startCameraRecording<"}),
              logs().texts());
    EXPECT_TRUE(sim::journal().texts("camera.").empty());
    EXPECT_EQ(1, startRecordingCalled.load());

    // The bind carries out both waiting starts, the preview first, because the camera refuses to
    // record without one.
    EXPECT_EQ(0, surface_.bind());
    EXPECT_JOURNAL_ORDER("camera.setPreviewTarget(P1)", "camera.startPreview",
                         "camera.setVideoBufferMode(1)", "camera.startRecording",
                         "camera.recordingEnabled");
    EXPECT_TRUE(camera()->isRecording());
}

TEST_F(RecordingTest, AStartWithTheSurfaceMakesTheThreeCallsEachFollowedByItsLine) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    ASSERT_EQ(0, surface_.bind());
    ASSERT_EQ(0, startCameraPreview());
    sim::journal().clear();
    // Copies log lines into the journal, so that calls and lines share one sequence and their
    // relative order can be checked.
    logs().setJournalLogs(true);

    EXPECT_EQ(0, startCameraRecording());
    // The "camera." prefix leaves out the copied log lines, so this is the exact list of calls;
    // the check after it adds the line that follows each one.
    EXPECT_EQ((std::vector<std::string>{"camera.setVideoBufferMode(1)", "camera.startRecording",
                                        "camera.recordingEnabled"}),
              sim::journal().texts("camera."));
    EXPECT_JOURNAL_ORDER("camera.setVideoBufferMode(1)",
                         "log:cameraHandleLoop::startCameraRecording\tStoremetadatainbuffers : 0",
                         "camera.startRecording",
                         "log:cameraHandleLoop::startCameraRecording startRecording : 0",
                         "camera.recordingEnabled",
                         "log:cameraHandleLoop::startCameraRecording recordingEnabled : 1");
}

TEST_F(RecordingTest, ACameraThatRefusesToRecordStillLeavesTheStartRecorded) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    ASSERT_EQ(0, surface_.bind());
    script().failWith(sim::Op::StartRecording, android::INVALID_OPERATION);
    EXPECT_EQ(0, startCameraRecording());
    EXPECT_TRUE(logs().contains("cameraHandleLoop::startCameraRecording startRecording : " +
                                std::to_string(android::INVALID_OPERATION)));
    // The flag records that a start was asked for, not that the camera agreed. A later stop
    // therefore still goes through its full sequence.
    EXPECT_EQ(1, startRecordingCalled.load());
}

// With a preview target the camera starts a preview that does not run yet itself.
TEST_F(RecordingTest, ARecordingStartWithoutAPreviewStartsItOnTheCamera) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    ASSERT_EQ(0, surface_.bind());
    ASSERT_FALSE(camera()->isPreviewing());
    EXPECT_EQ(0, startCameraRecording());
    EXPECT_LOG_ORDER("cameraHandleLoop::startCameraRecording startRecording : 0",
                     "cameraHandleLoop::startCameraRecording recordingEnabled : 1",
                     "cameraHandleLoop::startRecordingInternal <");
    EXPECT_TRUE(camera()->isPreviewing());
    EXPECT_TRUE(camera()->isRecording());
    EXPECT_TRUE(camera()->refusals().empty());
}

// A Java surface without a native surface gives the camera a null preview
// target, which keeps no window: the camera then refuses to record.
TEST_F(RecordingTest, ANullPreviewTargetLeavesTheCameraUnableToRecord) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    surface_.jni.setNativeObject(nullptr);
    ASSERT_EQ(0, surface_.bind());
    ASSERT_EQ(nullptr, camera()->previewTarget());
    EXPECT_EQ(0, startCameraRecording());
    EXPECT_LOG_ORDER("cameraHandleLoop::startCameraRecording startRecording : " +
                         std::to_string(android::INVALID_OPERATION),
                     "cameraHandleLoop::startCameraRecording recordingEnabled : 0");
    EXPECT_FALSE(camera()->isRecording());
    EXPECT_EQ(std::vector<std::string>{"startRecording: no preview target"}, camera()->refusals());
    EXPECT_EQ(1, startRecordingCalled.load());
}

TEST_F(RecordingTest, AStopWithoutAStartSendsNothingAndLeavesStoppingSet) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    sim::journal().clear();
    EXPECT_EQ(0, stopCameraRecording());
    // With startRecordingCalled at 0 there is nothing to stop, so neither engine events nor camera
    // calls are made, yet the call returns 0.
    EXPECT_TRUE(sim::journal().texts("engine.").empty());
    EXPECT_TRUE(sim::journal().texts("camera.").empty());
    EXPECT_LOG_ORDER("pellex::stopCameraRecording>", "executeCommand 8",
                     "Stop recording returned 0 0", "pellex::stopCameraRecording <");
    // stopping remains 1 here, unlike after the preview stop tested further down, which ends with
    // it at 0.
    EXPECT_EQ(1, stopping.load());
}

TEST_F(RecordingTest, AStopAfterAWaitingStartSendsBothEventsAndStopsTheCamera) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    // No surface is bound, so this start only sets the flag and the camera never records.
    ASSERT_EQ(0, startCameraRecording());
    sim::journal().clear();
    EXPECT_EQ(0, stopCameraRecording());
    // The stop goes by the flag rather than by what the camera is doing. One event must precede
    // stopRecording and the other must follow it; the whole journal is compared, so nothing may
    // come between.
    EXPECT_EQ(
        (std::vector<std::string>{"engine.event(3)", "camera.stopRecording", "engine.event(2)"}),
        sim::journal().texts());
    EXPECT_EQ(0, startRecordingCalled.load());
}

TEST_F(RecordingTest, TheEventRecordsCarryOnlyTheirTypeAndZeros) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    ASSERT_EQ(0, stopCameraRecording());
    for (int32_t type : {CAMERA_EVENT_CLEANUP_ENCODER, CAMERA_EVENT_WAIT_BUFFER_CONSUMPTION}) {
        auto event = sim::engine().lastEvent(type);
        // lastEvent gives an empty optional when no such event arrived, so this must hold before
        // the event is read.
        ASSERT_TRUE(event.has_value());
        // Compared byte by byte with a zeroed record, so every field except the type has to be
        // zero, pointers and padding included.
        CameraEvent zero{};
        zero.type = type;
        EXPECT_EQ(0, std::memcmp(&zero, &event->event, sizeof(CameraEvent))) << "type " << type;
        EXPECT_NE("test", event->threadName) << "events come on the worker thread";
    }
}

TEST_F(RecordingTest, APreviewStopDuringRecordingStopsRecordingFirst) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    // Makes sure a preview start is on record, since a preview stop without one makes no camera
    // call.
    ASSERT_EQ(0, startCameraPreview());
    sim::journal().clear();
    EXPECT_EQ(0, stopCameraPreview());
    // Recording ends completely, both events included, before stopPreview, so the preview is still
    // running while recording is stopped.
    EXPECT_EQ((std::vector<std::string>{"engine.event(3)", "camera.stopRecording",
                                        "engine.event(2)", "camera.stopPreview"}),
              sim::journal().texts());
    EXPECT_EQ(0, stopping.load());
    EXPECT_EQ(0, startPreviewCalled.load());
    EXPECT_EQ(0, startRecordingCalled.load());
    // The surface stays recorded as received, while both start flags are cleared.
    EXPECT_EQ(1, gotPreviewSurface.load());
}

TEST_F(RecordingTest, APreviewStopWithoutAPreviewMakesNoCameraCall) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    sim::journal().clear();
    EXPECT_EQ(0, stopCameraPreview());
    EXPECT_TRUE(sim::journal().texts("camera.").empty());
    std::vector<std::string> texts = logs().texts();
    // Guards the end() - 3 below: with fewer than three lines the iterator would point before the
    // start. Only the last three are compared because opening the camera logs lines of its own.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ((std::vector<std::string>{"pellex::stopCameraPreview>", "executeCommand 6",
                                        "pellex::stopCameraPreview<"}),
              std::vector<std::string>(texts.end() - 3, texts.end()));
}

TEST_F(RecordingTest, FramesAreDroppedAfterAStopUntilTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    camera()->deliverMemoryFrame();
    ASSERT_EQ(0, stopCameraRecording());
    camera()->deliverMemoryFrame();
    // Three frames are delivered in all: the first is counted, the one after the stop is dropped,
    // and the one after the new start brings the total to 2.
    EXPECT_EQ(1, sim::engine().frames());
    ASSERT_EQ(0, startCameraRecording());
    camera()->deliverMemoryFrame();
    EXPECT_EQ(2, sim::engine().frames());
}

TEST_F(RecordingTest, AStopWithoutAnEventCallbackStillStopsTheCamera) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    // Swaps the table while recording is active: frames keep their callback, events lose theirs.
    registerCallbacks(nullptr, nullptr, &sim::FakeEngine::onFrame, nullptr, nullptr);
    EXPECT_EQ(0, stopCameraRecording());
    // A stop sends two events, so the missing callback is logged twice, and neither failure keeps
    // the camera from being stopped.
    EXPECT_EQ(2u, logs().count("cameraHandleLoop::custom callback is null"));
    EXPECT_FALSE(camera()->isRecording());
}

TEST_F(RecordingTest, NothingWorksOrWaitsWhileTheCameraIsNotOpen) {
    EXPECT_EQ(-1, startCameraRecording());
    EXPECT_EQ(-1, stopCameraRecording());
    EXPECT_EQ(-1, stopCameraPreview());
    for (const std::string& text : logs().texts()) {
        // rfind from position 0 returns 0 only when the text begins with the prefix. Every line
        // must therefore come from PellexClient, which means no command was logged as executed.
        EXPECT_EQ(0u, text.rfind("pellex::PellexClient ", 0)) << text;
    }
}

TEST_F(RecordingTest, RegistrationStoresTheTableAndReadsTheBackCameraProperty) {
    logs().clear();
    // The two addresses serve as distinct marker values for the first two entries; they are only
    // compared here, never read through.
    int tag = 0;
    EXPECT_EQ(0, registerCallbacks(&tag, &tag + 1, &sim::FakeEngine::onFrame, nullptr,
                                   &sim::FakeEngine::onEvent));
    EXPECT_EQ((std::vector<std::string>{"pellex::registercallbacks "}), logs().texts());
    EXPECT_EQ(&tag, global_pellex_cb.first.load());
    EXPECT_EQ(&tag + 1, global_pellex_cb.second.load());
    EXPECT_EQ(&sim::FakeEngine::onFrame, global_pellex_cb.frameCallback.load());
    EXPECT_EQ(nullptr, global_pellex_cb.frameHandleCallback.load());
    EXPECT_EQ(&sim::FakeEngine::onEvent, global_pellex_cb.eventCallback.load());
    EXPECT_EQ(nullptr, global_pellex_cb.unused.load());
    // Checked before the property is set, so the later change to "1" can be told apart from this
    // value.
    EXPECT_STREQ("0", CameraID);

    property_set("persist.radio.ims.backcamera", "1");
    // Registering again rereads the property and overwrites the old entries with null instead of
    // keeping them.
    EXPECT_EQ(0, registerCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ("1", CameraID);
    EXPECT_EQ(nullptr, global_pellex_cb.first.load());
    EXPECT_EQ(nullptr, global_pellex_cb.frameCallback.load());
}

}  // namespace
