// The engine written in C (c_engine/c_engine.c) against lib-pellex.so itself:
// it registers C callbacks for every kind, makes a whole call on the simulated
// device and gets each frame and event, and a status report when the camera
// refuses to record; and the exported types have one layout in C and in C++. Test thread; frames
// come on a camera thread of the test's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <thread>
#include <type_traits>
#include <vector>

#include <gui/IGraphicBufferProducer.h>
#include <gui/Surface.h>

#include "api/pellex.h"
#include "c_engine/c_engine.h"
#include "fake_jni.h"
#include "fixture.h"
#include "sim/frames.h"
#include "sim/names.h"

// C++ keeps the platform's own types where C sees plain ones.
static_assert(
    std::is_same<PellexFrameCallback,
                 void (*)(nsecs_t, int32_t, const android::sp<android::IMemory>&, void*)>::value,
    "C++ engines get the camera service's strong pointer by reference");
static_assert(std::is_same<PellexFrameHandleCallback, void (*)(nsecs_t, native_handle_t*)>::value,
              "handle frames come as the platform's native handle");
static_assert(std::is_same<decltype(CameraEvent::parameters), android::CameraParameters*>::value,
              "the configuration event carries the platform's parameter set");
// The C engine reads the same global with a plain expression, so both languages must agree on its
// size; the layout test at the end compares them.
static_assert(std::is_same<decltype(cameraId), std::atomic<int32_t>>::value,
              "C++ sees the exported 32-bit values as atomics");
static_assert(
    std::is_same<decltype(camera_service), android::sp<android::hardware::ICameraService>>::value,
    "C++ sees the exported references as strong pointers");

namespace {

constexpr int kFrames = 6;

// Travels through the C engine as the untyped `context` of the call and comes back in
// deliverFrames, so the cast there must name exactly this type.
struct Camera {
    android::sp<sim::SimCameraService> service;
    sim::FrameKind kind;
    // Needs no atomic: the delivering thread is joined before the test reads the sum.
    uint64_t idSum = 0;
};

// The camera delivers its frames from a thread of its own while the call records.
void deliverFrames(void* context) {
    // Called on the engine's thread between startCameraRecording and stopCameraRecording.
    Camera* camera = static_cast<Camera*>(context);
    android::sp<sim::SimCamera> device = camera->service->lastCamera();
    // With no camera nothing is delivered, and the frame counts the test expects then fail.
    if (device == nullptr) return;
    // Joining before the return keeps the locals captured by reference alive and ensures that
    // recording is stopped only after the last delivery call has returned.
    std::thread([&] {
        for (int i = 0; i < kFrames; ++i) {
            camera->idSum += camera->kind == sim::FrameKind::Handle ? device->deliverHandleFrame()
                                                                    : device->deliverMemoryFrame();
        }
    }).join();
}

// `reference` is the address onFrame received as its `data`. The C++ callback type takes a strong
// pointer by reference, which arrives in C as that pointer's address, so the cast is to the strong
// pointer and not to the frame memory.
uint64_t memoryFrameId(const void* reference) {
    return sim::frameIdOf(*static_cast<const android::sp<android::IMemory>*>(reference));
}

class CEngineTest : public PellexTest, public ::testing::WithParamInterface<sim::FrameKind> {};

TEST_P(CEngineTest, MakesAWholeCallAndGetsEveryFrameAndEvent) {
    Camera camera{service_, GetParam()};
    android::sp<android::IGraphicBufferProducer> producer = new android::BnGraphicBufferProducer();
    android::sp<android::Surface> surface = new android::Surface(producer, true);
    pellex_test::FakeJni jni;
    jni.setNativeObject(surface.get());
    CEngineCall call{};
    call.camera = 1;
    call.rotationOffset = 90;
    call.width = 640;
    call.height = 480;
    call.fps = 15;
    call.env = jni.env();
    call.surface = jni.surface();
    call.whileRecording = &deliverFrames;
    call.memoryFrameId = &memoryFrameId;
    call.context = &camera;

    CEngineReport report;
    ASSERT_EQ(0, cEngineRunCall(&call, &report)) << "open " << report.openResult;

    EXPECT_EQ(1, report.cameraIdAfterOpen);
    EXPECT_EQ(90, report.offsetAfterPreview);
    EXPECT_EQ(640, report.configureWidth);
    EXPECT_EQ(480, report.configureHeight);
    EXPECT_EQ(15, report.configureFps);
    EXPECT_EQ(1, report.configureFacing);
    EXPECT_TRUE(report.configureHadParameters);
    EXPECT_EQ(
        (std::vector<int32_t>{CAMERA_EVENT_CONFIGURE_PREVIEW, CAMERA_EVENT_WAIT_BUFFER_CONSUMPTION,
                              CAMERA_EVENT_CLEANUP_ENCODER}),
        std::vector<int32_t>(report.eventTypes, report.eventTypes + report.eventCount));

    const bool handles = GetParam() == sim::FrameKind::Handle;
    EXPECT_EQ(handles ? kFrames : 0, report.handleFrames);
    EXPECT_EQ(handles ? 0 : kFrames, report.memoryFrames);
    EXPECT_EQ(0, report.badFrames);
    EXPECT_EQ(camera.idSum, report.frameIdSum);  // the C side read each frame's own id
    EXPECT_EQ(0, report.statusReports);
    const sim::FrameCounts counts = service_->lastCamera()->frames();
    EXPECT_EQ(static_cast<uint64_t>(kFrames), counts.offered);
    EXPECT_EQ(static_cast<uint64_t>(kFrames), counts.handedBack);
    EXPECT_EQ(0u, counts.outstanding + counts.unknownReleases + counts.handedBackTwice);
    EXPECT_JOURNAL_ORDER("camera.setPreviewTarget(" + sim::nameOf(producer.get()) + ")",
                         "camera.startPreview", "camera.setVideoBufferMode(1)",
                         "camera.startRecording", "camera.stopRecording", "camera.stopPreview",
                         "camera.disconnect");
}

INSTANTIATE_TEST_SUITE_P(FrameKinds, CEngineTest,
                         ::testing::Values(sim::FrameKind::Handle, sim::FrameKind::Memory));

// The report comes on the library's reporting thread while the call records.
void waitForAStatusReport(void*) {
    const auto deadline = std::chrono::steady_clock::now() + pellex_test::kWait;
    while (cEngineStatusReports() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST_F(PellexTest, TheCEngineHearsThatTheCameraRefusedToRecord) {
    service_->script().failWith(sim::Op::StartRecording, android::INVALID_OPERATION);
    pellex_test::FakeJni jni;
    android::sp<android::Surface> surface =
        new android::Surface(new android::BnGraphicBufferProducer(), true);
    jni.setNativeObject(surface.get());
    CEngineCall call{};
    call.camera = 1;
    call.width = 640;
    call.height = 480;
    call.fps = 15;
    call.env = jni.env();
    call.surface = jni.surface();
    call.whileRecording = &waitForAStatusReport;
    call.memoryFrameId = &memoryFrameId;

    CEngineReport report;
    ASSERT_EQ(0, cEngineRunCall(&call, &report));
    EXPECT_EQ(0, report.statusResult);
    EXPECT_EQ(1, report.statusReports);
    EXPECT_EQ(PELLEX_STATUS_RECORDING_REFUSED, report.lastStatus);
    EXPECT_EQ(android::INVALID_OPERATION, report.lastDetail);
}

// The left-hand values are computed here by the C++ compiler, the right-hand ones in c_engine.c by
// the C compiler. A difference would make C callbacks read event fields at the wrong place.
TEST(CEngineLayoutTest, CAndCppSeeTheSameSizesAndOffsets) {
    const CEngineLayout c = cEngineLayout();
    EXPECT_EQ(sizeof(CameraEvent), c.cameraEvent);
    EXPECT_EQ(offsetof(CameraEvent, parameters), c.eventParameters);
    EXPECT_EQ(offsetof(CameraEvent, rotationOffset), c.eventRotationOffset);
    EXPECT_EQ(offsetof(CameraEvent, fps), c.eventFps);
    EXPECT_EQ(sizeof(PellexCallbackTable), c.callbackTable);
    EXPECT_EQ(offsetof(PellexCallbackTable, frameCallback), c.tableFrameCallback);
    EXPECT_EQ(offsetof(PellexCallbackTable, eventCallback), c.tableEventCallback);
    EXPECT_EQ(sizeof(previewRotationOffset), c.int32Global);
    EXPECT_EQ(sizeof(cam_arg1), c.pointerGlobal);
    // C has no strong pointer type, so its declaration of this global must take up the same space.
    EXPECT_EQ(sizeof(camera_service), c.strongPointerGlobal);
    EXPECT_EQ(sizeof(CameraID), c.cameraIdText);
}

}  // namespace
