// The near-end surface through a fake JNI environment and the simulated camera:
// the lookups on the caller's thread, the three references and their counts,
// a null surface, a field holding 0, failed lookups, and the surface command
// replaying the preview and recording starts that waited for it.
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "call_helpers.h"
#include "latch.h"
#include "log_hook.h"
#include "preview/preview.h"

namespace {

using pellex_test::CallTest;
using pellex_test::FakeJni;
using pellex_test::Latch;
using pellex_test::NearSurface;
using pellex_test::pointerText;

// The members are strong references, so a live copy keeps the objects alive and raises their
// counts until it goes out of scope.
struct References {
    android::sp<android::Surface> surface;
    android::sp<android::IGraphicBufferProducer> producer;
    android::sp<ANativeWindow> window;
};

// Copies the three globals under one hold of gSurfaceLock, so a snapshot cannot mix the references
// of two different surfaces.
References currentReferences() {
    std::lock_guard<std::mutex> lock(gSurfaceLock);
    return References{surfaceNear, gproducer, mPreviewNativeWindow};
}

// Rebuilds the log line the surface command writes for the window. PRIxPTR prints plain hex digits
// without a 0x prefix, so a null window ends the line with "0".
std::string windowLine(const void* window) {
    char text[128];
    std::snprintf(text, sizeof(text),
                  "cameraHandleLoop::ImsSetNearEndSurface mPreviewNativeWindow : %" PRIxPTR,
                  reinterpret_cast<uintptr_t>(window));
    return text;
}

std::string targetOf(const android::sp<android::IGraphicBufferProducer>& producer) {
    return "camera.setPreviewTarget(" + sim::nameOf(producer.get()) + ")";
}

size_t linesStartingWith(const sim::LogCapture& logs, const std::string& prefix) {
    size_t count = 0;
    for (const std::string& text : logs.texts()) {
        // With a start position of 0, rfind can match only at the beginning of the text, which
        // makes this a prefix test that never searches the rest of the line.
        if (text.rfind(prefix, 0) == 0) ++count;
    }
    return count;
}

class SurfaceTest : public CallTest {};

// Without an open camera the call gives -1 before it touches JNI or logs its entry line. Only
// lines with that prefix are counted, so other log output does not matter here.
TEST_F(SurfaceTest, BeforeOpenRefusesSilently) {
    EXPECT_EQ(-1, surface_.bind());
    EXPECT_EQ(0u, linesStartingWith(logs(), "pellex::ImsSetNearEndSurface"));
    EXPECT_TRUE(surface_.jni.calls().empty());
    EXPECT_EQ(nullptr, currentReferences().window);
}

TEST_F(SurfaceTest, BindsTheSurfaceItsProducerAndANewWindow) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    // Taken after the fixture's own surface exists, so the later difference of 1 is the window
    // alone.
    const int32_t surfacesBefore = android::Surface::liveCount();

    EXPECT_EQ(0, surface_.bind());

    const References held = currentReferences();
    EXPECT_EQ(surface_.surface, held.surface);
    EXPECT_EQ(surface_.producer, held.producer);
    ASSERT_NE(nullptr, held.window);
    auto* window = static_cast<android::Surface*>(held.window.get());
    // Both sides are compared as ANativeWindow pointers. The library must hold a window object of
    // its own that shares the caller's producer, not the caller's surface under another type.
    EXPECT_NE(static_cast<ANativeWindow*>(surface_.surface.get()), held.window.get());
    EXPECT_TRUE(window->isControlledByApp());
    EXPECT_EQ(surface_.producer, window->getIGraphicBufferProducer());
    EXPECT_EQ(surfacesBefore + 1, android::Surface::liveCount());

    // The whole call list is compared, so an additional JNI call fails the test too. The closing
    // DeleteLocalRef is what brings the local reference count below back to 0.
    EXPECT_EQ(surface_.jni.calls(), (std::vector<std::string>{"FindClass android/view/Surface",
                                                              "GetFieldID mNativeObject J",
                                                              "GetLongField", "DeleteLocalRef"}));
    EXPECT_EQ(0, surface_.jni.localReferences());
    // The exit line "<" comes before "executeCommand 3": the lookup is finished by the time the
    // command sets the target on the camera.
    EXPECT_LOG_ORDER(
        "pellex::ImsSetNearEndSurface> " + pointerText(static_cast<void*>(surface_.jni.surface())),
        "pellex::ImsSetNearEndSurface<", "executeCommand 3", windowLine(held.window.get()),
        "cameraHandleLoop::ImsSetNearEndSurface Camera Set preview window : 0");
    // No preview start was waiting, so setting the target is the only camera call and no configure
    // event is raised.
    EXPECT_EQ(sim::journal().texts("camera."),
              std::vector<std::string>{targetOf(surface_.producer)});
    EXPECT_EQ(surface_.producer, camera()->previewTarget());
    EXPECT_EQ(1, gotPreviewSurface.load());
    EXPECT_EQ(0, sim::engine().eventCount(CAMERA_EVENT_CONFIGURE_PREVIEW));
}

TEST_F(SurfaceTest, NullSurfaceChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    ASSERT_EQ(0, surface_.bind());
    const References before = currentReferences();
    FakeJni jni;
    // Drops what the first bind produced, so the exact comparisons below see only the call with
    // null.
    logs().clear();
    sim::journal().clear();

    // A null surface is answered with 0, unlike a failed lookup, which gives -1. The references of
    // the earlier bind stay in place.
    EXPECT_EQ(0, setNearEndSurface(jni.env(), nullptr));

    EXPECT_EQ(logs().texts(),
              (std::vector<std::string>{
                  "pellex::ImsSetNearEndSurface> " + pointerText(nullptr),
                  "pellex::ImsSetNearEndSurface Near surface is null so not setting it"}));
    const References after = currentReferences();
    EXPECT_EQ(before.surface, after.surface);
    EXPECT_EQ(before.producer, after.producer);
    EXPECT_EQ(before.window, after.window);
    EXPECT_TRUE(jni.calls().empty());
    EXPECT_TRUE(sim::journal().texts().empty());
}

TEST_F(SurfaceTest, FieldHoldingZeroGivesAnEmptyTargetAndStillReplays) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    ASSERT_EQ(0, startCameraPreview());
    FakeJni jni;
    // The lookup succeeds but yields no native surface. Unlike a null Java surface this replaces
    // the held references: surface and producer become null, while a window is still created
    // around the null producer and the waiting preview is started.
    jni.setNativeObjectValue(0);
    sim::journal().clear();

    EXPECT_EQ(0, setNearEndSurface(jni.env(), jni.surface()));

    const References held = currentReferences();
    EXPECT_EQ(nullptr, held.surface);
    EXPECT_EQ(nullptr, held.producer);
    ASSERT_NE(nullptr, held.window);
    EXPECT_EQ(nullptr,
              static_cast<android::Surface*>(held.window.get())->getIGraphicBufferProducer());
    EXPECT_JOURNAL_ORDER("camera.setPreviewTarget(null)", "engine.event(1)", "camera.startPreview");
    EXPECT_EQ(1, gotPreviewSurface.load());
}

TEST_F(SurfaceTest, SecondSurfaceReleasesTheFirstsReferences) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    ASSERT_EQ(0, surface_.bind());
    // Counts the first surface and its window. The second bind adds a surface and a window and
    // drops the first window: +2 - 1 gives the +1 expected below.
    const int32_t surfacesWithFirst = android::Surface::liveCount();
    NearSurface second;

    EXPECT_EQ(0, second.bind());

    // Only the test's own references to the first surface and producer are left
    // (the first surface holds its producer); the first window is gone.
    EXPECT_EQ(1, surface_.surface->getStrongCount());
    EXPECT_EQ(2, surface_.producer->getStrongCount());
    EXPECT_EQ(surfacesWithFirst + 1, android::Surface::liveCount());  // second surface + its window
    const References held = currentReferences();
    EXPECT_EQ(second.surface, held.surface);
    EXPECT_EQ(second.producer, held.producer);
    EXPECT_EQ(second.producer, camera()->previewTarget());
    EXPECT_JOURNAL_ORDER(targetOf(surface_.producer), targetOf(second.producer));
}

// A surface call that a release overtakes between its gate and the worker is
// refused and leaves the references as they were: the next open's preview
// targets the surface bound before, not the refused one.
TEST_F(SurfaceTest, ACallOvertakenByAReleaseLeavesTheReferencesAsTheyWere) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    ASSERT_EQ(0, surface_.bind());
    const References before = currentReferences();
    NearSurface refused;
    Latch racerHeld;
    Latch racerGoesOn;
    std::atomic<bool> held{false};
    {
        // The racer is held once it has made its references, before it posts.
        pellex_test::LogHook hook([&](const std::string& text) {
            if (text == "pellex::ImsSetNearEndSurface<" && !held.exchange(true)) {
                racerHeld.open();
                racerGoesOn.wait();
            }
        });
        std::atomic<int> result{0};
        std::thread racer([&] { result = refused.bind(); });
        const bool reached = racerHeld.wait();
        const int16_t released = reached ? cameraRelease() : -1;
        racerGoesOn.open();
        racer.join();
        ASSERT_TRUE(reached);
        EXPECT_EQ(0, released);
        EXPECT_EQ(-1, result.load());
    }
    const References after = currentReferences();
    EXPECT_EQ(before.surface, after.surface);
    EXPECT_EQ(before.producer, after.producer);
    EXPECT_EQ(before.window, after.window);
    EXPECT_EQ(1, refused.surface->getStrongCount());  // the library kept nothing of it

    ASSERT_EQ(0, cameraOpen(1));
    ASSERT_EQ(0, startCameraPreview());
    EXPECT_EQ(surface_.producer, camera()->previewTarget());
    EXPECT_EQ(0, cameraRelease());
}

// One way for the lookup to fail. The name also becomes the suffix of the generated test, so it
// must be unique and a valid identifier part.
struct LookupCase {
    const char* name;
    // A plain function pointer, so the lambdas passed in cannot capture anything.
    void (*fail)(FakeJni&);
    std::vector<std::string> calls;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LookupCase; otherwise failures print the raw bytes of the parameter.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class LookupFailureTest : public CallTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(LookupFailureTest, ClearsTheExceptionLogsAndChangesNothing) {
    const LookupCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openCamera());
    // Binds a good surface first, so that "changes nothing" is checked against real references and
    // not against nulls.
    ASSERT_EQ(0, surface_.bind());
    const References before = currentReferences();
    NearSurface other;
    c.fail(other.jni);
    logs().clear();
    sim::journal().clear();

    EXPECT_EQ(-1, other.bind());

    EXPECT_FALSE(other.jni.exceptionPending());
    EXPECT_EQ(other.jni.calls(), c.calls);
    EXPECT_EQ(0, other.jni.localReferences());
    EXPECT_EQ(
        logs().texts(),
        (std::vector<std::string>{
            "pellex::ImsSetNearEndSurface> " + pointerText(static_cast<void*>(other.jni.surface())),
            "pellex::ImsSetNearEndSurface lookup of android/view/Surface.mNativeObject "
            "failed"}));
    const References after = currentReferences();
    EXPECT_EQ(before.surface, after.surface);
    EXPECT_EQ(before.producer, after.producer);
    EXPECT_EQ(before.window, after.window);
    EXPECT_TRUE(sim::journal().texts().empty());
}

// A missing class leaves no local reference to delete. With a missing field the class reference
// exists, and the exception is cleared before it is deleted.
INSTANTIATE_TEST_SUITE_P(
    Lookups, LookupFailureTest,
    ::testing::Values(LookupCase{"ClassMissing",
                                 [](FakeJni& jni) { jni.failFindClass(); },
                                 {"FindClass android/view/Surface", "ExceptionClear"}},
                      LookupCase{"FieldMissing",
                                 [](FakeJni& jni) { jni.failGetFieldId(); },
                                 {"FindClass android/view/Surface", "GetFieldID mNativeObject J",
                                  "ExceptionClear", "DeleteLocalRef"}}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

TEST_F(SurfaceTest, ValidSurfaceAfterPreviewStartReplaysIt) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    ASSERT_EQ(0, startCameraPreview());
    // The start returned 0 although no preview runs yet: it waits for a surface.
    ASSERT_FALSE(camera()->isPreviewing());
    sim::journal().clear();

    EXPECT_EQ(0, surface_.bind());

    EXPECT_EQ(2, sim::engine().eventCount(CAMERA_EVENT_CONFIGURE_PREVIEW));
    // The target appears twice: the surface command sets it first, then the replayed preview start
    // sets it again before it configures and starts.
    EXPECT_JOURNAL_ORDER(targetOf(surface_.producer), "camera.getParameters",
                         targetOf(surface_.producer), "engine.event(1)",
                         "camera.sendCommand(3,0,0)", "camera.startPreview");
    EXPECT_TRUE(camera()->isPreviewing());
}

TEST_F(SurfaceTest, PendingPreviewThenRecordingStartInThatOrder) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    ASSERT_EQ(0, startCameraPreview());
    ASSERT_EQ(0, startCameraRecording());
    ASSERT_FALSE(camera()->isRecording());
    sim::journal().clear();

    EXPECT_EQ(0, surface_.bind());

    EXPECT_JOURNAL_ORDER(targetOf(surface_.producer), "engine.event(1)", "camera.startPreview",
                         "camera.setVideoBufferMode(1)", "camera.startRecording");
    // The preview start must have logged its exit before the recording start logs its entry, so
    // the two replays do not overlap.
    EXPECT_LOG_ORDER("cameraHandleLoop::startPreviewInternal <",
                     "cameraHandleLoop::startRecordingInternal >");
    EXPECT_TRUE(camera()->isRecording());
}

TEST_F(SurfaceTest, NewSurfaceDuringPreviewRepeatsTheStart) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    ASSERT_EQ(0, surface_.bind());
    ASSERT_EQ(0, startCameraPreview());
    NearSurface second;

    EXPECT_EQ(0, second.bind());

    // One start comes from startCameraPreview and one from the second bind, which starts the
    // running preview again on the new producer.
    EXPECT_EQ(2, script().calls(sim::Op::StartPreview));
    EXPECT_EQ(2, sim::engine().eventCount(CAMERA_EVENT_CONFIGURE_PREVIEW));
    EXPECT_EQ(second.producer, camera()->previewTarget());
}

TEST_F(SurfaceTest, FailedPendingStartLeavesTheResultAtZero) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    ASSERT_EQ(0, startCameraPreview());
    // Removing the callbacks after the start was accepted makes its replay fail. The surface call
    // still answers 0, because its result does not carry the outcome of the replayed start.
    ASSERT_EQ(0, registerCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr));

    EXPECT_EQ(0, surface_.bind());

    EXPECT_TRUE(logs().contains("cameraHandleLoop::custom callback is null"));
    EXPECT_EQ(0, camera_ret.load());
    EXPECT_EQ(0, script().calls(sim::Op::StartPreview));
}

// Without a camera the command answers -1; the references it was handed still
// go in place.
TEST_F(SurfaceTest, CommandWithoutCameraAnswersMinusOne) {
    PellexClient* self = PellexClient::getInstance();
    ASSERT_EQ(nullptr, self->mCamera);
    gotPreviewSurface = 0;
    startPreviewCalled = 1;
    logs().clear();

    EXPECT_TRUE(surfaceCommand(self, nullptr));
    EXPECT_EQ(-1, camera_ret.load());
    EXPECT_EQ(logs().texts(), std::vector<std::string>{windowLine(nullptr)});

    auto* handed = new SurfaceReferences{surface_.surface, surface_.producer,
                                         new android::Surface(surface_.producer, true)};
    const void* window = handed->window.get();
    EXPECT_TRUE(surfaceCommand(self, handed));
    EXPECT_EQ(-1, camera_ret.load());
    EXPECT_EQ(0, gotPreviewSurface.load());
    EXPECT_TRUE(logs().contains(windowLine(window)));
    EXPECT_EQ(surface_.producer, currentReferences().producer);
}

}  // namespace
