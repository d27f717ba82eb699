// Recording on a new-style camera (the hal3 profile): the buffer-queue video
// mode's camera calls and log lines, what the engine receives on each callback,
// every buffer back exactly once, the listener thread's end at a stop and a
// release (also from inside a frame callback), the refusals, and the frame-rate
// range in force.
#include <media/hardware/HardwareAPI.h>

#include <atomic>
#include <thread>

#include "call_helpers.h"
#include "sim/video_target.h"

namespace {

using pellex_test::CallTest;
using pellex_test::kWait;

constexpr int kFrames = 12;

class VideoQueueTest : public CallTest {
protected:
    void SetUp() override {
        CallTest::SetUp();
        script().setProfile(sim::Profile::Hal3);
        threadsBefore_ = pellex_test::baselineThreadCount();
    }

    // The camera's video target, once the library gave one.
    sim::VideoTargetCounts targetCounts() const { return camera()->videoTargetCounts(); }

    // Delivers `frames` frames as fast as the library takes them and waits until
    // the last one went back to the queue.
    void flowFrames(int frames) {
        camera()->startFrames(sim::FrameConfig{1, 0, sim::FrameKind::Memory, frames});
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (targetCounts().released + targetCounts().skipped < static_cast<uint64_t>(frames)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "frames did not come back";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        camera()->stopFrames();
    }

    // Every buffer acquired went back once; none is held; none came back twice.
    void expectEveryBufferBack() const {
        const sim::VideoTargetCounts counts = targetCounts();
        EXPECT_EQ(counts.acquired, counts.released + counts.freed);
        EXPECT_EQ(counts.held, 0u);
        EXPECT_EQ(counts.badReleases, 0u);
    }

    int threadsBefore_ = 0;
};

TEST_F(VideoQueueTest, TheStartAsksForTheQueueGivesItsProducerAndLogsEachStep) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    ASSERT_EQ(0, surface_.bind());
    ASSERT_EQ(0, startCameraPreview());
    sim::journal().clear();
    logs().setJournalLogs(true);

    EXPECT_EQ(0, startCameraRecording());
    const std::vector<std::string> calls = sim::journal().texts("camera.");
    ASSERT_EQ(6u, calls.size());
    EXPECT_EQ("camera.setVideoBufferMode(1)", calls[0]);
    EXPECT_EQ("camera.setVideoBufferMode(2)", calls[1]);
    EXPECT_EQ("camera.getParameters", calls[2]);  // the video size
    EXPECT_EQ(0u, calls[3].find("camera.setVideoTarget("));
    EXPECT_EQ("camera.startRecording", calls[4]);
    EXPECT_EQ("camera.recordingEnabled", calls[5]);
    EXPECT_JOURNAL_ORDER("log:cameraHandleLoop::startCameraRecording\tStoremetadatainbuffers : -22",
                         "log:cameraHandleLoop::startCameraRecording videoBufferQueue : 0",
                         "log:cameraHandleLoop::startCameraRecording createBufferQueue 640x480 : 0",
                         "log:cameraHandleLoop::startCameraRecording setVideoTarget : 0",
                         "log:cameraHandleLoop::startCameraRecording bufferQueueListener : 0",
                         "log:cameraHandleLoop::startCameraRecording startRecording : 0",
                         "log:cameraHandleLoop::startCameraRecording recordingEnabled : 1");
    EXPECT_TRUE(camera()->isRecording());
    EXPECT_EQ(1, startRecordingCalled.load());
}

TEST_F(VideoQueueTest, TheEngineGetsEachBufferAsVideoMetadataAndEveryOneGoesBack) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    ASSERT_NO_FATAL_FAILURE(flowFrames(kFrames));
    const std::vector<sim::EngineFrame> frames = sim::engine().frameRecords();
    ASSERT_EQ(static_cast<size_t>(targetCounts().queued), frames.size());
    ASSERT_GT(frames.size(), 0u);
    uint64_t lastId = 0;
    for (const sim::EngineFrame& frame : frames) {
        EXPECT_FALSE(frame.handle);
        EXPECT_EQ(CAMERA_MSG_VIDEO_FRAME, frame.msgType);
        EXPECT_TRUE(frame.reservedNull);
        EXPECT_EQ("pellex-video", frame.threadName);
        EXPECT_GT(frame.id, lastId) << "each buffer once, in the order queued";
        lastId = frame.id;
    }
    EXPECT_EQ(1, sim::engine().maxConcurrentFrames());
    expectEveryBufferBack();
    EXPECT_EQ(0, processingCameraFrameCount.load());
}

// The metadata as the platform's recorder hands it to an encoder.
TEST_F(VideoQueueTest, TheMemoryFrameHoldsTheBufferAndNoFence) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    static android::VideoNativeMetadata seen;
    registerCallbacks(
        nullptr, nullptr,
        [](nsecs_t, int32_t, const android::sp<android::IMemory>& data, void*) {
            ASSERT_EQ(sizeof(android::VideoNativeMetadata), data->size());
            std::memcpy(&seen, data->pointer(), sizeof(seen));
        },
        nullptr, &sim::FakeEngine::onEvent);
    ASSERT_NO_FATAL_FAILURE(flowFrames(1));
    EXPECT_EQ(android::kMetadataBufferTypeANWBuffer, seen.eType);
    EXPECT_EQ(-1, seen.nFenceFd);
    ASSERT_NE(nullptr, seen.pBuffer);
    EXPECT_EQ(640, seen.pBuffer->width);
    EXPECT_EQ(480, seen.pBuffer->height);
    expectEveryBufferBack();
}

// The camera records in the format and dataspace the queue gives its window; a
// queue left at its defaults (RGBA) would ask for a stream no camera records.
TEST_F(VideoQueueTest, TheQueueAsksForTheCamerasOwnVideoFormat) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    EXPECT_TRUE(camera()->isRecording());
    static std::atomic<int> format{0};
    registerCallbacks(
        nullptr, nullptr,
        [](nsecs_t, int32_t, const android::sp<android::IMemory>& data, void*) {
            const auto* metadata =
                static_cast<const android::VideoNativeMetadata*>(data->pointer());
            format = metadata->pBuffer->format;
        },
        nullptr, &sim::FakeEngine::onEvent);
    ASSERT_NO_FATAL_FAILURE(flowFrames(1));
    EXPECT_EQ(HAL_PIXEL_FORMAT_IMPLEMENTATION_DEFINED, format.load());
    EXPECT_EQ(HAL_DATASPACE_V0_BT709, camera()->videoTargetDataSpace());
    expectEveryBufferBack();
}

TEST_F(VideoQueueTest, WithOnlyTheHandleCallbackTheEngineGetsEachBuffersHandle) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    registerCallbacks(nullptr, nullptr, nullptr, &sim::FakeEngine::onFrameHandle,
                      &sim::FakeEngine::onEvent);
    ASSERT_NO_FATAL_FAILURE(flowFrames(kFrames));
    ASSERT_GT(sim::engine().handleFrames(), 0);
    EXPECT_EQ(0, sim::engine().memoryFrames());
    for (const sim::EngineFrame& frame : sim::engine().frameRecords()) EXPECT_NE(0u, frame.id);
    expectEveryBufferBack();
}

TEST_F(VideoQueueTest, WithNoFrameCallbackEveryBufferStillGoesBack) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    registerCallbacks(nullptr, nullptr, nullptr, nullptr, &sim::FakeEngine::onEvent);
    ASSERT_NO_FATAL_FAILURE(flowFrames(kFrames));
    EXPECT_EQ(0, sim::engine().frames());
    EXPECT_GT(targetCounts().released, 0u);
    expectEveryBufferBack();
}

// A stop and a release: the camera stops first, then the consumer gives back
// what it holds, abandons its queue and its thread is joined.
TEST_F(VideoQueueTest, AStopAndAReleaseEndTheListenerWithEveryBufferBack) {
    for (bool release : {false, true}) {
        SCOPED_TRACE(release ? "release" : "recording stop");
        ASSERT_NO_FATAL_FAILURE(openAndRecord());
        camera()->startFrames(sim::FrameConfig{1, 200, sim::FrameKind::Memory, 0});
        ASSERT_TRUE(sim::engine().waitForFrames(3, kWait));
        if (release) {
            EXPECT_EQ(0, cameraRelease());
        } else {
            EXPECT_EQ(0, stopCameraRecording());
        }
        EXPECT_JOURNAL_ORDER("camera.stopRecording");
        EXPECT_TRUE(targetCounts().abandoned);
        expectEveryBufferBack();
        const int delivered = sim::engine().frames();
        camera()->stopFrames();
        EXPECT_EQ(delivered, sim::engine().frames());
        if (!release) {
            EXPECT_EQ(0, cameraRelease());
        }
        EXPECT_TRUE(pellex_test::threadCountSettlesAt(threadsBefore_));
        sim::engine().reset();
    }
}

// The worker never waits for the listener thread, which may itself be waiting
// for the worker: a stop and a release from inside the frame callback finish
// at once, the frame goes back once, and the thread ends when the callback returns.
TEST_F(VideoQueueTest, AStopOrAReleaseFromInsideTheCallbackNeitherWaitsNorLosesTheBuffer) {
    for (bool release : {false, true}) {
        SCOPED_TRACE(release ? "release" : "recording stop");
        ASSERT_NO_FATAL_FAILURE(openAndRecord());
        std::atomic<int> calls{0};
        std::atomic<int64_t> longestMs{0};
        sim::engine().setFrameHook([&] {
            if (calls.fetch_add(1) != 0) return;
            const auto begin = std::chrono::steady_clock::now();
            EXPECT_EQ(0, release ? cameraRelease() : stopCameraRecording());
            longestMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - begin)
                            .count();
        });
        camera()->startFrames(sim::FrameConfig{1, 0, sim::FrameKind::Memory, 4});
        ASSERT_TRUE(sim::engine().waitForFrames(1, kWait));
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (calls.load() == 0 || targetCounts().held != 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        camera()->stopFrames();
        EXPECT_LT(longestMs.load(), 1000) << "the stop waited for its own consumer";
        EXPECT_EQ(1, sim::engine().frames());
        expectEveryBufferBack();
        sim::engine().setFrameHook(nullptr);
        if (!release) {
            EXPECT_EQ(0, cameraRelease());
        }
        // The listener ends by itself once out of the callback; the next open or
        // release joins it.
        EXPECT_TRUE(pellex_test::threadCountSettlesAt(threadsBefore_));
        ASSERT_NO_FATAL_FAILURE(openCamera());
        EXPECT_EQ(0, cameraRelease());
        EXPECT_TRUE(pellex_test::threadCountSettlesAt(threadsBefore_));
        sim::engine().reset();
    }
}

// A refused step leaves the recording unstarted, with no thread and no buffer
// left behind; the start itself is still recorded, as for any refused call.
TEST_F(VideoQueueTest, ARefusedVideoTargetLeavesTheRecordingUnstartedAndNothingRunning) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    ASSERT_EQ(0, surface_.bind());
    ASSERT_EQ(0, startCameraPreview());
    script().failWith(sim::Op::SetVideoTarget, android::NO_INIT);
    sim::journal().clear();
    logs().setJournalLogs(true);
    EXPECT_EQ(0, startCameraRecording());
    EXPECT_JOURNAL_ORDER("log:cameraHandleLoop::startCameraRecording setVideoTarget : -19",
                         "camera.recordingEnabled",
                         "log:cameraHandleLoop::startCameraRecording recordingEnabled : 0");
    EXPECT_TRUE(sim::journal().texts("camera.startRecording").empty());
    EXPECT_FALSE(camera()->isRecording());
    EXPECT_EQ(1, startRecordingCalled.load());
    EXPECT_TRUE(pellex_test::threadCountSettlesAt(threadsBefore_ + 1));  // the worker alone
    EXPECT_EQ(0, stopCameraRecording());
    EXPECT_EQ(0, cameraRelease());
}

TEST_F(VideoQueueTest, ACameraThatRefusesTheQueueModeTooIsLeftAsBefore) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    ASSERT_EQ(0, surface_.bind());
    ASSERT_EQ(0, startCameraPreview());
    script().failWith(sim::Op::SetVideoBufferMode, android::BAD_VALUE);
    sim::journal().clear();
    EXPECT_EQ(0, startCameraRecording());
    EXPECT_EQ(
        (std::vector<std::string>{"camera.setVideoBufferMode(1)", "camera.setVideoBufferMode(2)",
                                  "camera.startRecording", "camera.recordingEnabled"}),
        sim::journal().texts("camera."));
    EXPECT_TRUE(pellex_test::threadCountSettlesAt(threadsBefore_ + 1));
}

// A second start while recording: the camera refuses both modes while it
// records, and the consumer that takes its frames goes on.
TEST_F(VideoQueueTest, ASecondStartWhileRecordingKeepsTheConsumer) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    EXPECT_EQ(0, startCameraRecording());
    ASSERT_NO_FATAL_FAILURE(flowFrames(kFrames));
    EXPECT_GT(sim::engine().frames(), 0);
    expectEveryBufferBack();
}

// The chosen range is set after the frame rate in the text a new-style camera
// reads, so the camera applies it; an old-style camera gets the flattened set.
TEST_F(VideoQueueTest, TheChosenRangeIsTheOneInForceOnANewStyleCamera) {
    sim::DeviceConfig device = sim::defaultDevice();
    for (sim::CameraSpec& camera : device) {
        camera.parameters += ";preview-frame-rate-values=15,30;preview-frame-rate=30";
    }
    for (sim::Profile profile : {sim::Profile::Hal3, sim::Profile::Hal1}) {
        SCOPED_TRACE(sim::profileName(profile));
        installDevice(device);
        script().setProfile(profile);
        ASSERT_NO_FATAL_FAILURE(openCamera());
        ASSERT_EQ(0, setCameraParameter(1, 15, 0));  // 15 fps: the fixed range 15000,15000
        ASSERT_EQ(0, surface_.bind());
        sim::journal().clear();
        ASSERT_EQ(0, startCameraPreview());
        const std::vector<std::string> sets = sim::journal().texts("camera.setParameters(");
        ASSERT_EQ(1u, sets.size());
        const bool rateFirst = sets[0].find("camera.setParameters(preview-frame-rate=") == 0;
        EXPECT_EQ(profile == sim::Profile::Hal3, rateFirst) << sets[0];
        EXPECT_STREQ("15000,15000", camera()->currentParameters().get("preview-fps-range"));
        EXPECT_EQ(0, setZoom(1));
        EXPECT_STREQ("15000,15000", camera()->currentParameters().get("preview-fps-range"));
        EXPECT_EQ(0, cameraRelease());
    }
}

}  // namespace
