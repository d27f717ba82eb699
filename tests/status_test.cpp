// The engine's camera status reports against the simulated camera: a refused
// recording, a lost camera (an eviction, the service's death mid-recording and
// during a command), a stall and its resume, each once per occurrence, on the
// reporting thread with no lock of the library held; the calls on a lost camera,
// its release and the next open; none once a release has begun; and nothing of
// it while reports are off.
#include <system/camera.h>

#include <atomic>
#include <thread>

#include "call_helpers.h"
#include "status_recorder.h"

namespace {

using pellex_test::CallTest;
using pellex_test::kWait;
using pellex_test::StatusRecorder;
using pellex_test::StatusReport;
using Pairs = std::vector<std::pair<int32_t, int32_t>>;

constexpr char kFailureLine[] = "Failure in [int sem_timedwait(sem_t *):154] result = -1";

class StatusReportTest : public CallTest {
protected:
    void SetUp() override {
        CallTest::SetUp();
        recorder().setHook(nullptr);
    }
    void TearDown() override {
        registerCameraStatusCallback(nullptr);
        CallTest::TearDown();
    }

    static StatusRecorder& recorder() { return StatusRecorder::instance(); }
    static void reportsOn() {
        ASSERT_EQ(0, registerCameraStatusCallback(&StatusRecorder::onStatus));
    }

    // What the camera service sends the current client when another client takes the camera.
    void notifyClient(int32_t msgType, int32_t ext1) {
        android::sp<android::hardware::ICameraClient> cameraClient = camera()->client();
        ASSERT_NE(nullptr, cameraClient);
        cameraClient->notifyCallback(msgType, ext1, 0);
    }

    // Opens, starts the preview and asks for a recording that the camera refuses.
    void openAndBeRefused() {
        ASSERT_NO_FATAL_FAILURE(openCamera());
        ASSERT_EQ(0, surface_.bind());
        ASSERT_EQ(0, startCameraPreview());
        script().failWith(sim::Op::StartRecording, android::INVALID_OPERATION);
        ASSERT_EQ(0, startCameraRecording());
    }

    // False when `timeout` ran out first.
    template <typename Predicate>
    static bool waitUntil(Predicate done) {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Waits long enough for a report that is due to have come.
    static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }
};

TEST_F(StatusReportTest, ReportsOffLeaveNoThreadNoLineAndNoCall) {
    const int baseline = pellex_test::baselineThreadCount();
    ASSERT_EQ(0, setCameraStallLimit(50));
    reportsOn();
    ASSERT_EQ(0, registerCameraStatusCallback(nullptr));  // on, then off again
    ASSERT_NO_FATAL_FAILURE(openAndBeRefused());
    ASSERT_NO_FATAL_FAILURE(notifyClient(CAMERA_MSG_ERROR, CAMERA_ERROR_RELEASED));
    settle();
    EXPECT_TRUE(recorder().reports().empty());
    EXPECT_EQ(1u, logs().count("our notifyCallback"));
    for (const std::string& line : logs().texts()) {
        EXPECT_EQ(std::string::npos, line.find("pellex::cameraStatus"));
    }
    EXPECT_EQ(0, cameraRelease());
    // The reporting thread came with the first registration and stays.
    EXPECT_TRUE(pellex_test::threadCountSettlesAt(baseline + 1));
}

TEST_F(StatusReportTest, NeverRegisteredMeansNoReportingThread) {
    const int baseline = pellex_test::baselineThreadCount();
    ASSERT_NO_FATAL_FAILURE(openAndBeRefused());
    ASSERT_NO_FATAL_FAILURE(notifyClient(CAMERA_MSG_ERROR, CAMERA_ERROR_RELEASED));
    EXPECT_EQ(0, cameraRelease());
    EXPECT_TRUE(pellex_test::threadCountSettlesAt(baseline));
}

struct Refusal {
    const char* name;
    sim::Op op;
    android::status_t forced;
    int32_t detail;
};

class RefusedRecordingTest : public StatusReportTest,
                             public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedRecordingTest, IsReportedOnceWithWhatTheCameraAnswered) {
    reportsOn();
    ASSERT_NO_FATAL_FAILURE(openCamera());
    ASSERT_EQ(0, surface_.bind());
    ASSERT_EQ(0, startCameraPreview());
    script().failWith(GetParam().op, GetParam().forced);
    EXPECT_EQ(0, startCameraRecording());  // the exported result stays 0
    ASSERT_TRUE(recorder().waitFor(PELLEX_STATUS_RECORDING_REFUSED, 1, kWait));
    settle();
    EXPECT_EQ((Pairs{{PELLEX_STATUS_RECORDING_REFUSED, GetParam().detail}}), recorder().pairs());
    EXPECT_TRUE(logs().contains("pellex::cameraStatus 1 " + std::to_string(GetParam().detail)));
    EXPECT_EQ(1, startRecordingCalled.load());
    EXPECT_EQ(0, cameraRelease());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedRecordingTest,
    ::testing::Values(Refusal{"StartRecordingRefused", sim::Op::StartRecording,
                              android::INVALID_OPERATION, android::INVALID_OPERATION},
                      Refusal{"NotRecordingAfterwards", sim::Op::RecordingEnabled,
                              android::UNKNOWN_ERROR, 0}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(StatusReportTest, ACameraErrorIsOneLostCameraAndOtherMessagesAreOnlyLogged) {
    reportsOn();
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    ASSERT_NO_FATAL_FAILURE(notifyClient(CAMERA_MSG_SHUTTER, CAMERA_ERROR_RELEASED));
    ASSERT_NO_FATAL_FAILURE(notifyClient(0x4000, 7));  // a type the platform does not know
    ASSERT_NO_FATAL_FAILURE(notifyClient(CAMERA_MSG_ERROR, CAMERA_ERROR_UNKNOWN));
    ASSERT_NO_FATAL_FAILURE(notifyClient(CAMERA_MSG_ERROR, CAMERA_ERROR_RELEASED));
    ASSERT_TRUE(recorder().waitFor(PELLEX_STATUS_CAMERA_LOST, 1, kWait));
    settle();
    EXPECT_EQ(4u, logs().count("our notifyCallback"));
    EXPECT_EQ((Pairs{{PELLEX_STATUS_CAMERA_LOST, CAMERA_ERROR_UNKNOWN}}), recorder().pairs());
    // The client stays open until the engine releases.
    EXPECT_EQ(STATE_OPEN, PellexClient::getInstance()->mState.load());
    EXPECT_EQ(99, getMaxZoom());
    EXPECT_EQ(0, cameraRelease());
}

TEST_F(StatusReportTest, AnEvictionMidRecordingIsOneLostCameraAndTheCallsAnswerAtOnce) {
    ASSERT_EQ(0, setCameraStallLimit(100));
    reportsOn();
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    camera()->startFrames({1, 200, sim::FrameKind::Handle, 0});
    ASSERT_TRUE(sim::engine().waitForFrames(3, kWait));
    ASSERT_TRUE(service_->evict(1));
    ASSERT_TRUE(recorder().waitFor(PELLEX_STATUS_CAMERA_LOST, 1, kWait));
    settle();  // no stall once the camera is gone
    EXPECT_EQ((Pairs{{PELLEX_STATUS_CAMERA_LOST, CAMERA_ERROR_RELEASED}}), recorder().pairs());

    // The client stays open; each call reaches the camera and returns what it answers.
    EXPECT_EQ(STATE_OPEN, PellexClient::getInstance()->mState.load());
    EXPECT_EQ(-1, getMaxZoom());  // an empty parameter text
    EXPECT_EQ(0, isZoomSupported());
    EXPECT_EQ(0, setZoom(3));
    EXPECT_EQ(0, startCameraRecording());
    EXPECT_EQ(0, stopCameraRecording());
    EXPECT_EQ(0, stopCameraPreview());
    EXPECT_EQ(0, cameraRelease());
    EXPECT_TRUE(channelIsDown());
    EXPECT_FALSE(logs().contains(kFailureLine));
    settle();
    EXPECT_EQ(1u, recorder().reports().size());  // the refused restart is not reported again
}

TEST_F(StatusReportTest, AServiceDeathMidRecordingIsOneLostCameraAndTheNextOpenFindsTheNewService) {
    ASSERT_EQ(0, setCameraStallLimit(100));
    reportsOn();
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    camera()->startFrames({1, 200, sim::FrameKind::Handle, 0});
    ASSERT_TRUE(sim::engine().waitForFrames(3, kWait));
    service_->die();
    ASSERT_TRUE(recorder().waitFor(PELLEX_STATUS_CAMERA_LOST, 1, kWait));
    settle();
    EXPECT_EQ((Pairs{{PELLEX_STATUS_CAMERA_LOST, CAMERA_ERROR_SERVER_DIED}}), recorder().pairs());
    EXPECT_EQ(-1, getMaxZoom());
    EXPECT_EQ(0, startCameraPreview());
    EXPECT_EQ(0, cameraRelease());
    EXPECT_FALSE(logs().contains(kFailureLine));

    // No service now: the open looks it up anew and finds none.
    noService();
    EXPECT_EQ(-2, cameraOpen(1));
    // A service registered again: the next open finds it and works.
    restartService();
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    EXPECT_EQ(0, cameraRelease());
    EXPECT_EQ(1u, recorder().reports().size());
}

TEST_F(StatusReportTest, AServiceDeathDuringACommandEndsTheCommandAtOnce) {
    reportsOn();
    ASSERT_NO_FATAL_FAILURE(openCamera());
    ASSERT_EQ(0, surface_.bind());
    script().setDelay(sim::Op::GetParameters, 60000);  // the preview start reads them first
    std::atomic<int> previewResult{-2};
    std::thread preview([&] { previewResult = startCameraPreview(); });
    ASSERT_TRUE(waitUntil([&] { return script().calls(sim::Op::GetParameters) > 0; }));
    service_->die();
    preview.join();
    EXPECT_EQ(0, previewResult.load());
    ASSERT_TRUE(recorder().waitFor(PELLEX_STATUS_CAMERA_LOST, 1, kWait));
    EXPECT_EQ((Pairs{{PELLEX_STATUS_CAMERA_LOST, CAMERA_ERROR_SERVER_DIED}}), recorder().pairs());
    EXPECT_EQ(0, cameraRelease());
    EXPECT_FALSE(logs().contains(kFailureLine));
}

TEST_F(StatusReportTest, AStallIsReportedOnceAndItsResumeWhenFramesComeAgain) {
    ASSERT_EQ(0, setCameraStallLimit(100));
    reportsOn();
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(recorder().waitFor(PELLEX_STATUS_FRAMES_STALLED, 1, kWait));
    const StatusReport stalled = recorder().reports().front();
    EXPECT_GE(stalled.detail, 100);
    EXPECT_LE(
        stalled.detail,
        std::chrono::duration_cast<std::chrono::milliseconds>(stalled.at - started).count() + 50);
    settle();  // three limits more without a frame: still one report
    EXPECT_EQ(1u, recorder().reports().size());

    ASSERT_NE(0u, camera()->deliverHandleFrame());
    ASSERT_NE(0u, camera()->deliverHandleFrame());
    ASSERT_TRUE(recorder().waitFor(PELLEX_STATUS_FRAMES_RESUMED, 1, kWait));
    // A second stall is a new occurrence.
    ASSERT_TRUE(recorder().waitFor(PELLEX_STATUS_FRAMES_STALLED, 2, kWait));
    const std::vector<StatusReport> reports = recorder().reports();
    ASSERT_EQ(3u, reports.size());
    EXPECT_EQ(PELLEX_STATUS_FRAMES_STALLED, reports[0].status);
    EXPECT_EQ(PELLEX_STATUS_FRAMES_RESUMED, reports[1].status);
    EXPECT_EQ(0, reports[1].detail);
    EXPECT_EQ(PELLEX_STATUS_FRAMES_STALLED, reports[2].status);
    EXPECT_EQ(0, cameraRelease());
}

TEST_F(StatusReportTest, TheStallLimitRefusesNegativeValuesAndZeroTurnsStallsOff) {
    EXPECT_EQ(-1, setCameraStallLimit(-1));
    EXPECT_EQ(-1, setCameraStallLimit(INT32_MIN));
    EXPECT_EQ(0, setCameraStallLimit(0));
    reportsOn();
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    settle();
    EXPECT_EQ(-1, setCameraStallLimit(-50));  // refused: stalls stay off
    settle();
    EXPECT_TRUE(recorder().reports().empty());
    // Set while recording runs, the limit applies to the stall under way.
    EXPECT_EQ(0, setCameraStallLimit(100));
    EXPECT_TRUE(recorder().waitFor(PELLEX_STATUS_FRAMES_STALLED, 1, kWait));
    EXPECT_EQ(0, cameraRelease());
}

TEST_F(StatusReportTest, NoStallOnceRecordingStopsOrBeforeTheSurfaceStartsIt) {
    ASSERT_EQ(0, setCameraStallLimit(100));
    reportsOn();
    ASSERT_NO_FATAL_FAILURE(openCamera());
    ASSERT_EQ(0, startCameraPreview());
    ASSERT_EQ(0, startCameraRecording());  // waits for the surface: not recording yet
    settle();
    EXPECT_TRUE(recorder().reports().empty());
    ASSERT_EQ(0, surface_.bind());  // recording starts now
    ASSERT_TRUE(camera()->isRecording());
    EXPECT_EQ(0, stopCameraRecording());
    settle();
    EXPECT_TRUE(recorder().reports().empty());
    EXPECT_EQ(0, cameraRelease());
}

TEST_F(StatusReportTest, ReportsComeOnTheReportingThreadAndCallsFromThereGoThrough) {
    ASSERT_EQ(0, setCameraStallLimit(100));
    reportsOn();
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    std::atomic<int> maxZoom{0};
    std::atomic<int> stopped{-2};
    std::atomic<int> zoomSet{-2};
    recorder().setHook([&](const pellex_test::StatusReport&) {
        // The mailbox, the frame gate and the open/release lock are all free here.
        maxZoom = getMaxZoom();
        stopped = stopCameraRecording();
        zoomSet = setZoom(3);
    });
    ASSERT_TRUE(recorder().waitFor(PELLEX_STATUS_FRAMES_STALLED, 1, kWait));
    ASSERT_TRUE(waitUntil([&] { return zoomSet.load() != -2; }));
    EXPECT_EQ("pellexStatus", recorder().reports().front().threadName);
    EXPECT_EQ(99, maxZoom.load());
    EXPECT_EQ(0, stopped.load());
    EXPECT_EQ(0, zoomSet.load());
    EXPECT_FALSE(camera()->isRecording());
    EXPECT_FALSE(logs().contains(kFailureLine));
    EXPECT_EQ(0, cameraRelease());
}

TEST_F(StatusReportTest, AReleaseFromInsideTheStatusCallbackTakesEverythingDown) {
    reportsOn();
    const int baseline = pellex_test::baselineThreadCount();
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    std::atomic<int> released{-2};
    recorder().setHook([&](const pellex_test::StatusReport& report) {
        if (report.status == PELLEX_STATUS_CAMERA_LOST) released = cameraRelease();
    });
    ASSERT_TRUE(service_->evict(1));
    ASSERT_TRUE(waitUntil([&] { return released.load() != -2; }));
    EXPECT_EQ(0, released.load());
    EXPECT_FALSE(camera()->isConnected());
    EXPECT_EQ(STATE_IDLE, PellexClient::getInstance()->mState.load());
    EXPECT_TRUE(channelIsDown());
    EXPECT_TRUE(pellex_test::threadCountSettlesAt(baseline));  // the worker is gone
    EXPECT_FALSE(logs().contains(kFailureLine));
    // And the next call works as the first did.
    recorder().setHook(nullptr);
    ASSERT_NO_FATAL_FAILURE(openCamera());
    EXPECT_EQ(0, cameraRelease());
}

TEST_F(StatusReportTest, NoReportOnceAReleaseHasBegun) {
    ASSERT_EQ(0, setCameraStallLimit(0));
    reportsOn();
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    android::sp<android::hardware::ICameraClient> cameraClient = camera()->client();
    // Inside the release, at the engine's buffer-consumption event: a stall limit
    // that has long run out, and a camera error.
    sim::engine().setEventHook([&](CameraEvent* event) {
        if (event->type != CAMERA_EVENT_WAIT_BUFFER_CONSUMPTION) return;
        setCameraStallLimit(1);
        cameraClient->notifyCallback(CAMERA_MSG_ERROR, CAMERA_ERROR_RELEASED, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    EXPECT_EQ(0, cameraRelease());
    cameraClient->notifyCallback(CAMERA_MSG_ERROR, CAMERA_ERROR_RELEASED, 0);  // a late one
    settle();
    EXPECT_TRUE(recorder().reports().empty());
    EXPECT_EQ(2u, logs().count("our notifyCallback"));
}

TEST_F(StatusReportTest, ACallbackChangedDuringADeliveryTakesEffectForTheNextReport) {
    reportsOn();
    ASSERT_NO_FATAL_FAILURE(openCamera());
    ASSERT_EQ(0, surface_.bind());
    ASSERT_EQ(0, startCameraPreview());
    script().failWith(sim::Op::StartRecording, android::INVALID_OPERATION);

    static std::atomic<int> otherReports{0};
    std::atomic<bool> replaced{false};
    recorder().setHook([&](const pellex_test::StatusReport&) {
        // Replaced while this delivery runs; the delivery itself goes on here.
        registerCameraStatusCallback([](int32_t, int32_t) { ++otherReports; });
        replaced = true;
    });
    EXPECT_EQ(0, startCameraRecording());
    EXPECT_EQ(0, startCameraRecording());  // a second refusal, queued behind the first
    ASSERT_TRUE(recorder().waitFor(PELLEX_STATUS_RECORDING_REFUSED, 1, kWait));
    EXPECT_TRUE(waitUntil([] { return otherReports.load() > 0; }));
    EXPECT_TRUE(replaced.load());
    EXPECT_EQ(1u, recorder().reports().size());
    EXPECT_EQ(1, otherReports.load());

    // Cleared: what happens afterwards is not reported.
    ASSERT_EQ(0, registerCameraStatusCallback(nullptr));
    EXPECT_EQ(0, startCameraRecording());
    settle();
    EXPECT_EQ(1, otherReports.load());
    EXPECT_EQ(0, cameraRelease());
}

}  // namespace
