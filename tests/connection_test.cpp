// Opening and releasing the camera against the simulated camera service: the
// log lines and service calls of a good open, every failing path and its
// take-down, the back-camera property, refused and withdrawn opens, the
// release's order of events and camera calls, and many opens in one process.
#include <cutils/properties.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "call_helpers.h"
#include "core/worker.h"
#include "latch.h"
#include "log_hook.h"

namespace {

using namespace std::chrono_literals;
using pellex_test::CallTest;
using pellex_test::Latch;
using pellex_test::pointerText;
using pellex_test::RefusedThreadCreation;
using pellex_test::threadCountSettlesAt;

// Counts the lines that begin with the client object's creation message, so a test can tell how
// many client objects were built since the log was last cleared. One good open gives 1; a failed
// open followed by a further call gives 2.
size_t constructorLines(const sim::LogCapture& logs) {
    size_t count = 0;
    for (const std::string& text : logs.texts()) {
        // With a start position of 0, rfind can match only at index 0, which makes this a prefix
        // test: a line that merely mentions the text further on is not counted.
        if (text.rfind("pellex::PellexClient ", 0) == 0) ++count;
    }
    return count;
}

class ConnectionTest : public CallTest {};

// ps -T, debuggers and crash dumps show the worker under the loop's name, cut to
// the 15 characters a thread name holds; the events come from that thread.
TEST_F(ConnectionTest, TheWorkerThreadCarriesTheLoopsName) {
    // A fatal check inside a helper returns from the helper alone. The macro also ends this test,
    // so cameraLoopThread is not used after an open that failed.
    ASSERT_NO_FATAL_FAILURE(openCamera());
    char name[32] = {};
    ASSERT_EQ(0, pthread_getname_np(cameraLoopThread, name, sizeof(name)));
    // "cameraHandleLoop" has 16 characters, one more than fits, so its final "p" is lost.
    EXPECT_STREQ("cameraHandleLoo", name);

    ASSERT_EQ(0, startCameraPreview());
    auto configure = sim::engine().lastEvent(CAMERA_EVENT_CONFIGURE_PREVIEW);
    ASSERT_TRUE(configure.has_value());
    EXPECT_EQ("cameraHandleLoo", configure->threadName);
}

TEST_F(ConnectionTest, AGoodOpenLogsConnectsAndClearsTheFlags) {
    ASSERT_EQ(0, registerEngine());
    // The flags and the transform get nonzero values first. Left at zero, they would pass the
    // checks after the open even if the open did not touch them.
    startPreviewCalled = 1;
    startRecordingCalled = 1;
    gotPreviewSurface = 1;
    previewTransform = 6;

    EXPECT_EQ(0, cameraOpen(1));

    // The worker's first line may come before or after the caller's post.
    EXPECT_LOG_ORDER("pellex::PellexOpen >", "cameraHandleLoop thread created",
                     "cameraHandleLoop::no of camera 2");
    // This sequence leaves out "thread created", and the one above leaves out "executeCommand 1".
    // Each line must precede the worker's camera count, but their order between themselves stays
    // free.
    EXPECT_LOG_ORDER(
        "pellex::PellexOpen >", "executeCommand 1", "cameraHandleLoop::no of camera 2",
        "cameraHandleLoop::Camera id 1",
        "cameraHandleLoop::PellexOpen Camera info facing : 1 orientation : 270 camera id 1",
        "camera service connect done", "pellex::PellexOpen ret : 0<");
    EXPECT_JOURNAL_ORDER("service.getNumberOfCameras(1)", "service.getCameraInfo(1)",
                         "service.connectLegacy(1,256,com.android.dialer,-1)");
    // The plain connect is the fallback for a failed connectLegacy, so a good open must not reach
    // it.
    EXPECT_EQ(0, script().calls(sim::Op::Connect));
    EXPECT_EQ(STATE_OPEN, clientState());
    EXPECT_EQ(1, facing.load());
    EXPECT_EQ(2, mNumberOfCameras.load());
    EXPECT_EQ(1, cameraId.load());
    EXPECT_EQ(0, startPreviewCalled.load());
    EXPECT_EQ(0, startRecordingCalled.load());
    EXPECT_EQ(0, gotPreviewSurface.load());
    EXPECT_EQ(0, previewTransform.load());
    // Registration and open together build one client object.
    EXPECT_EQ(1u, constructorLines(logs()));
}

// One row of the table: the property's value, whether the engine registers before the open, and
// the camera that must result when camera 1 is asked for.
struct BackCameraCase {
    const char* property;  // null: not set
    bool registered;
    int32_t expectedId;
};

class BackCameraTest : public CallTest, public ::testing::WithParamInterface<BackCameraCase> {};

TEST_P(BackCameraTest, ThePropertyChoosesTheCamera) {
    const BackCameraCase& c = GetParam();
    if (c.property != nullptr) property_set("persist.radio.ims.backcamera", c.property);
    if (c.registered) {
        ASSERT_EQ(0, registerEngine());
    }
    ASSERT_EQ(0, cameraOpen(1));
    EXPECT_EQ(c.expectedId, cameraId.load());
    EXPECT_TRUE(logs().contains("cameraHandleLoop::Camera id " + std::to_string(c.expectedId)));
    // Asks the simulated camera itself, so the id that reached the service is checked as well as
    // the one the library stored and logged.
    EXPECT_EQ(c.expectedId, camera()->cameraId());
    EXPECT_EQ(0, cameraRelease());
}

// "1" and "10" turn the request for camera 1 into camera 0, while "0", "2" and an unset property
// leave it alone. So neither an exact match with "1" nor a plain nonzero test describes the rule.
// The row with "1" but no registration stays at camera 1: the property has no effect without a
// registered engine.
INSTANTIATE_TEST_SUITE_P(
    Property, BackCameraTest,
    ::testing::Values(BackCameraCase{"1", true, 0}, BackCameraCase{"0", true, 1},
                      BackCameraCase{nullptr, true, 1}, BackCameraCase{"1", false, 1},
                      BackCameraCase{"10", true, 0}, BackCameraCase{"2", true, 1}));

enum class Fault { NoService, NoCameraInfo, LegacyFailsConnectWorks, NoCamera };

struct OpenFaultCase {
    Fault fault;
    // -2 when the open fails before connecting, -1 when connecting yields no camera, 0 when the
    // fallback succeeds.
    int16_t result;
    const char* lastWorkerLine;  // null: the worker logs nothing after it started
};

class OpenFaultTest : public CallTest, public ::testing::WithParamInterface<OpenFaultCase> {
protected:
    // Sets up one fault ahead of the open. NoService changes the service itself, the others only
    // the script, which is why the test below repairs them in two different ways.
    void inject(Fault fault) {
        switch (fault) {
            case Fault::NoService:
                noService();
                break;
            case Fault::NoCameraInfo:
                script().failWith(sim::Op::GetCameraInfo,
                                  android::binder::Status::fromServiceSpecificError(-EINVAL));
                break;
            case Fault::LegacyFailsConnectWorks:
                script().failWith(sim::Op::ConnectLegacy,
                                  android::binder::Status::fromServiceSpecificError(-EBUSY));
                break;
            case Fault::NoCamera:
                // Two settings are needed: connectLegacy must fail so that the fallback runs at
                // all, and the fallback must then come back without a camera.
                script().failWith(sim::Op::ConnectLegacy,
                                  android::binder::Status::fromServiceSpecificError(-EBUSY));
                script().setConnectYieldsNoCamera(sim::Op::Connect, true);
                break;
        }
    }
};

TEST_P(OpenFaultTest, EachPathGivesItsResultAndATakeDownThatCanBeOpenedAgain) {
    const OpenFaultCase& c = GetParam();
    ASSERT_EQ(0, registerEngine());
    int threadsBefore = pellex_test::baselineThreadCount();
    inject(c.fault);

    EXPECT_EQ(c.result, cameraOpen(1));
    EXPECT_TRUE(logs().contains("pellex::PellexOpen ret : " + std::to_string(c.result) + "<"));
    EXPECT_TRUE(logs().contains("cameraHandleLoop thread created"));
    if (c.lastWorkerLine != nullptr) {
        EXPECT_TRUE(logs().contains(c.lastWorkerLine));
    }
    if (c.fault == Fault::NoService) {
        EXPECT_FALSE(logs().contains("cameraHandleLoop::no of camera 2"));
    }
    if (c.fault == Fault::LegacyFailsConnectWorks) {
        EXPECT_LOG_ORDER("cameraHandleLoop::connectLegacy failed. falling back to connect",
                         "camera service connect done");
        EXPECT_JOURNAL_ORDER("service.connectLegacy(1,256,com.android.dialer,-1)",
                             "service.connect(1,com.android.dialer,-1,-1)");
        EXPECT_EQ(STATE_OPEN, clientState());
        EXPECT_EQ(0, cameraRelease());
    } else {
        // Taken down: no worker left, and the next call builds a fresh client object,
        // which looks the service up again.
        script().clear();
        if (c.fault == Fault::NoService) installDevice(sim::defaultDevice());
        EXPECT_TRUE(threadCountSettlesAt(threadsBefore));
        EXPECT_TRUE(channelIsDown());
        EXPECT_EQ(nullptr, clientPackageName);
        EXPECT_EQ(-1, getMaxZoom());
        EXPECT_EQ(2u, constructorLines(logs()));
    }
    if (c.fault == Fault::NoCamera) {
        EXPECT_TRUE(logs().contains("camera connect api trial after " + pointerText(nullptr)));
        // The camera-client object went with the failed connect, as with a release.
        EXPECT_LOG_ORDER("camera connect api trial after " + pointerText(nullptr), "~BufferClient",
                         "pellex::PellexOpen ret : -1<");
    }

    EXPECT_EQ(0, cameraOpen(1));
    EXPECT_EQ(0, cameraRelease());
    EXPECT_TRUE(threadCountSettlesAt(threadsBefore));
}

// "camera service connect done" is expected both for the working fallback and for the missing
// camera, so that line alone does not mean success; the result tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Paths, OpenFaultTest,
    ::testing::Values(OpenFaultCase{Fault::NoService, -2, nullptr},
                      OpenFaultCase{Fault::NoCameraInfo, -2, "cameraHandleLoop::Camera id 1"},
                      OpenFaultCase{Fault::LegacyFailsConnectWorks, 0,
                                    "camera service connect done"},
                      OpenFaultCase{Fault::NoCamera, -1, "camera service connect done"}));

// The client object looks "media.camera" up when the first call creates it. With the
// camera service not up, the platform's look-up waits about 4 s for it (five asks a
// second apart): the call blocks there, ahead of its own first line and outside the
// 5-second command wait, then goes on as with no service.
TEST_F(ConnectionTest, WithNoCameraServiceTheFirstCallWaitsInTheLookUpThenFails) {
    sim::uninstall();  // the platform's wait, not the shortened one of noService()
    ASSERT_EQ(0, registerEngine());
    // The clock starts after registration, so the 4 s measured here also show that registering
    // does not create the client object: the look-up still lies ahead.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-2, cameraOpen(1));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 4000ms);
    // Five asks have four one-second gaps between them, hence four waiting lines and at least 4000
    // ms.
    EXPECT_EQ(4u, logs().count("Waiting for service media.camera..."));
    EXPECT_LOG_ORDER("Waiting for service media.camera...", "pellex::PellexOpen >",
                     "pellex::PellexOpen ret : -2<");
    EXPECT_EQ(1u, constructorLines(logs()));
}

TEST_F(ConnectionTest, ACameraServiceThatComesUpDuringTheLookUpIsUsed) {
    sim::uninstall();
    ASSERT_EQ(0, registerEngine());
    // Waiting for the first waiting line guarantees that the look-up has already missed once. A
    // device installed sooner could be found at the first ask, and the late arrival would go
    // untested.
    std::thread serviceStart([this] {
        ASSERT_TRUE(logs().waitFor("Waiting for service media.camera...", pellex_test::kWait));
        installDevice(sim::defaultDevice());
    });
    const int16_t opened = cameraOpen(1);
    serviceStart.join();
    EXPECT_EQ(0, opened);
    EXPECT_NE(nullptr, camera());
    EXPECT_EQ(0, cameraRelease());
}

TEST_F(ConnectionTest, ANullPackageNameIsRefusedBeforeAnyWorkerStarts) {
    // A missing service gives -2 as well, so the "Invalid package name" line is what identifies
    // this refusal.
    EXPECT_EQ(-2, cameraOpen2(1, nullptr));
    EXPECT_LOG_ORDER("pellex::PellexOpen2 >", "Invalid package name");
    EXPECT_FALSE(logs().contains("cameraHandleLoop thread created"));
    for (const std::string& text : logs().texts()) EXPECT_EQ(std::string::npos, text.find("ret :"));
    EXPECT_TRUE(channelIsDown());
    EXPECT_EQ(0, cameraOpen(1));  // nothing was left half set up
    EXPECT_EQ(0, cameraRelease());
}

TEST_F(ConnectionTest, OpenTwoConnectsWithItsOwnCopyOfThePackageName) {
    // Allocated on the heap so that it can be deleted while the camera is still open.
    auto* name = new android::String16("com.example.video");
    EXPECT_EQ(0, cameraOpen2(0, name));
    delete name;  // the caller may free its string at once
    // This line has a space before "<", unlike the one PellexOpen logs.
    EXPECT_TRUE(logs().contains("pellex::PellexOpen2 ret : 0 <"));
    EXPECT_EQ(1u, sim::journal().count("service.connectLegacy(0,256,com.example.video,-1)"));
    EXPECT_EQ(0, cameraRelease());
}

TEST_F(ConnectionTest, AFailedThreadCreationReturnsItsErrorAndLeavesNothingBehind) {
    int16_t result = 0;
    int error = 0;
    {
        RefusedThreadCreation refusal;
        if (!refusal.refused()) GTEST_SKIP() << "thread creation cannot be made to fail here";
        error = refusal.error();
        result = cameraOpen(1);
    }
    EXPECT_EQ(error, result);
    EXPECT_TRUE(logs().contains("Error during creation of the thread\n"));
    EXPECT_FALSE(logs().contains("executeCommand 1"));
    EXPECT_TRUE(channelIsDown());
    EXPECT_EQ(0, cameraOpen(1));
    EXPECT_EQ(0, cameraRelease());
}

// Opens that fail before their worker takes a command, each with the line it
// logs between setting up the channel and taking it down again.
enum class EarlyFailure { NullPackage, ThreadRefused };

struct EarlyFailureCase {
    EarlyFailure kind;
    const char* line;
};

void PrintTo(const EarlyFailureCase& c, std::ostream* out) { *out << '"' << c.line << '"'; }

class EarlyFailureTest : public ConnectionTest,
                         public ::testing::WithParamInterface<EarlyFailureCase> {
protected:
    // Opens so that it fails the way the case says; *expected is its result.
    // False when thread creation cannot be made to fail here.
    static bool failAnOpen(EarlyFailure kind, int16_t* result, int16_t* expected) {
        if (kind == EarlyFailure::NullPackage) {
            *expected = -2;
            *result = cameraOpen2(1, nullptr);
            return true;
        }
        RefusedThreadCreation refusal;
        if (!refusal.refused()) return false;
        *expected = static_cast<int16_t>(refusal.error());
        *result = cameraOpen(1);
        return true;
    }
};

// A call that passed its gate while the camera was open, and reaches the
// channel after a release, while the next open is failing before its worker
// takes a command, is refused at once with its not-open result; the failed open
// leaves nothing behind, and the next open and its calls work.
TEST_P(EarlyFailureTest, ACallRacingAReleaseAndTheFailedOpenIsRefusedAndLaterOpensWork) {
    if (GetParam().kind == EarlyFailure::ThreadRefused && !RefusedThreadCreation().refused()) {
        GTEST_SKIP() << "thread creation cannot be made to fail here";
    }
    ASSERT_NO_FATAL_FAILURE(openCamera());
    Latch racerAtChannel;
    Latch racerGoesOn;
    Latch racerDone;
    std::atomic<bool> racerHeld{false};
    const std::string failureLine = GetParam().line;
    {
        // The racer is held at its command line, past its gate and before the
        // channel; it goes on while the open has its channel up, and the open
        // waits a moment for it to get inside.
        pellex_test::LogHook hook([&](const std::string& text) {
            if (text == "executeCommand 12" && !racerHeld.exchange(true)) {
                racerAtChannel.open();
                racerGoesOn.wait();
            } else if (text == failureLine) {
                racerGoesOn.open();
                racerDone.waitFor(200ms);
            }
        });
        std::atomic<int> zoom{0};
        std::thread racer([&] {
            zoom = getMaxZoom();
            racerDone.open();
        });
        const bool atChannel = racerAtChannel.wait();
        int16_t released = atChannel ? cameraRelease() : -1;
        int16_t failed = 0;
        int16_t expected = 0;
        failAnOpen(GetParam().kind, &failed, &expected);
        racerGoesOn.open();
        const bool returned = racerDone.wait();
        if (returned) {
            racer.join();
        } else {
            racer.detach();  // stuck inside the channel for good
        }
        ASSERT_TRUE(atChannel);
        EXPECT_EQ(0, released);
        EXPECT_EQ(expected, failed);
        ASSERT_TRUE(returned) << "the racing call never returned";
        EXPECT_EQ(-1, zoom.load());
    }
    EXPECT_TRUE(channelIsDown());
    EXPECT_EQ(0, cameraOpen(1));
    EXPECT_EQ(99, getMaxZoom());
    EXPECT_EQ(0, cameraRelease());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EarlyFailureTest,
    ::testing::Values(EarlyFailureCase{EarlyFailure::NullPackage, "Invalid package name"},
                      EarlyFailureCase{EarlyFailure::ThreadRefused,
                                       "Error during creation of the thread\n"}),
    [](const ::testing::TestParamInfo<EarlyFailureCase>& info) {
        return info.param.kind == EarlyFailure::NullPackage ? std::string("NullPackage")
                                                            : std::string("ThreadRefused");
    });

TEST_F(ConnectionTest, AnOpenWhileACameraIsOpenIsRefusedAndTheCameraKeepsWorking) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    // The first open logged its own thread creation, which would defeat the check below that the
    // refused opens start no worker.
    logs().clear();
    EXPECT_EQ(PELLEX_OPEN_BUSY, cameraOpen(0));
    // A null name gives the busy result here, not -2: the busy check comes before the name check.
    EXPECT_EQ(PELLEX_OPEN_BUSY, cameraOpen2(0, nullptr));
    EXPECT_TRUE(logs().contains("pellex::PellexOpen refused: camera busy"));
    EXPECT_FALSE(logs().contains("cameraHandleLoop thread created"));
    EXPECT_FALSE(logs().contains("Invalid package name"));
    EXPECT_EQ(1u, service_->cameras().size());
    EXPECT_EQ(99, getMaxZoom());
    EXPECT_EQ(0, cameraRelease());
}

TEST_F(ConnectionTest, AnOpenDuringAReleaseIsRefused) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    // Holds the release inside its disconnect for 1.5 s. The journal wait below confirms it has
    // got that far, so the open falls within the release.
    script().setDelay(sim::Op::Disconnect, 1500);
    std::thread releaser([] { EXPECT_EQ(0, cameraRelease()); });
    ASSERT_TRUE(sim::journal().waitFor("camera.disconnect", pellex_test::kWait));
    EXPECT_EQ(PELLEX_OPEN_BUSY, cameraOpen(1));
    releaser.join();
    script().setDelay(sim::Op::Disconnect, 0);
    EXPECT_EQ(0, cameraOpen(1));
    EXPECT_EQ(0, cameraRelease());
}

TEST_F(ConnectionTest, AnOpenThatTimesOutIsWithdrawnAndTheLateCameraLetGo) {
    ASSERT_EQ(0, registerEngine());
    int threadsBefore = pellex_test::baselineThreadCount();
    // 6.5 s outlasts the 5-second command wait: the caller gives up at about 5 s, and the worker's
    // connect returns some 1.5 s later. The second open falls in that gap and must be refused.
    script().setDelay(sim::Op::ConnectLegacy, 6500);

    EXPECT_EQ(PELLEX_OPEN_TIMED_OUT, cameraOpen(1));
    EXPECT_TRUE(logs().contains("Failure in [int sem_timedwait(sem_t *):154] result = -1"));
    EXPECT_NE(STATE_OPEN, clientState());
    EXPECT_EQ(-1, getMaxZoom());
    EXPECT_EQ(PELLEX_OPEN_BUSY, cameraOpen(1));  // its worker is still connecting

    // The worker connects late, disconnects again and ends by itself.
    ASSERT_TRUE(sim::journal().waitFor("camera.disconnect", pellex_test::kWait));
    // The strong pointer keeps the camera object alive while its state is polled.
    android::sp<sim::SimCamera> late = camera();
    ASSERT_NE(nullptr, late);
    auto deadline = std::chrono::steady_clock::now() + pellex_test::kWait;
    // The journal entry may appear before the camera counts as disconnected, so the state is
    // polled for a bounded time.
    while (late->isConnected() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(late->isConnected());
    EXPECT_NE(STATE_OPEN, clientState());

    // Without this reset the next open would time out too.
    script().setDelay(sim::Op::ConnectLegacy, 0);
    deadline = std::chrono::steady_clock::now() + pellex_test::kWait;
    int16_t reopened = PELLEX_OPEN_BUSY;
    // The worker may still be finishing after its disconnect, so a busy answer is retried. A
    // different result ends the loop at once and is judged below.
    while (reopened == PELLEX_OPEN_BUSY && std::chrono::steady_clock::now() < deadline) {
        reopened = cameraOpen(1);
        if (reopened == PELLEX_OPEN_BUSY) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(0, reopened);
    EXPECT_EQ(0, cameraRelease());
    EXPECT_TRUE(threadCountSettlesAt(threadsBefore));
}

// The connect answers after the open gave up, and with no camera: the worker
// ends by itself and leaves the client idle, so the calls answer as before any
// open (setZoom the idle state), and the next open works.
TEST_F(ConnectionTest, AnOpenThatTimesOutAndThenGetsNoCameraLeavesTheClientIdle) {
    ASSERT_EQ(0, registerEngine());
    script().setDelay(sim::Op::ConnectLegacy, 5500);
    script().setConnectYieldsNoCamera(sim::Op::ConnectLegacy, true);

    EXPECT_EQ(PELLEX_OPEN_TIMED_OUT, cameraOpen(1));
    ASSERT_TRUE(logs().waitFor("camera connect api trial after " + pointerText(nullptr),
                               pellex_test::kWait));
    const auto deadline = std::chrono::steady_clock::now() + pellex_test::kWait;
    while (gWorkerRunning.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(gWorkerRunning.load());

    EXPECT_EQ(STATE_IDLE, clientState());
    EXPECT_EQ(STATE_IDLE, setZoom(5));
    EXPECT_EQ(-1, getMaxZoom());
    EXPECT_EQ(-1, cameraRelease());
    script().setDelay(sim::Op::ConnectLegacy, 0);
    script().setConnectYieldsNoCamera(sim::Op::ConnectLegacy, false);
    EXPECT_EQ(0, cameraOpen(1));
    EXPECT_EQ(99, getMaxZoom());
    EXPECT_EQ(0, cameraRelease());
}

TEST_F(ConnectionTest, AReleaseRunsTheStopsThenDisconnects) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    ASSERT_EQ(0, startCameraPreview());
    // Drops the entries of the starts, so what follows comes from the release alone.
    sim::journal().clear();

    EXPECT_EQ(0, cameraRelease());

    // Recording is stopped before the preview, and in both cases the engine's event comes before
    // the camera call. The disconnect comes last.
    EXPECT_JOURNAL_ORDER("engine.event(3)", "camera.stopRecording", "engine.event(2)",
                         "camera.stopPreview", "camera.setPreviewCallbackFlag(0)",
                         "camera.disconnect");
    EXPECT_LOG_ORDER("pellex::cameraRelease >", "executeCommand 2", "~BufferClient",
                     "pellex::cameraRelease <");
    EXPECT_EQ(1u, logs().count("~BufferClient"));
    EXPECT_EQ(0, startRecordingCalled.load());
    EXPECT_EQ(0, startPreviewCalled.load());
    EXPECT_EQ(0, previewRotationAngle.load());
    EXPECT_EQ(0, previewRotationOffset.load());
    EXPECT_TRUE(channelIsDown());
}

TEST_F(ConnectionTest, AReleaseWithNothingStartedOnlyDisconnects) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    // Values chosen here must outlive the release: size, frame rate and facing are kept, whereas
    // the previous test sees the start flags and rotation values reset.
    setCameraParameter(PARAMETER_SIZE, 640, 480);
    setCameraParameter(PARAMETER_FPS, 24, 0);
    sim::journal().clear();

    EXPECT_EQ(0, cameraRelease());

    // An exact comparison, not an order check: a stop call for something that was not started
    // would fail it.
    EXPECT_EQ((std::vector<std::string>{"camera.setPreviewCallbackFlag(0)", "camera.disconnect"}),
              sim::journal().texts("camera."));
    EXPECT_TRUE(sim::journal().texts("engine.").empty());
    EXPECT_EQ(640, width.load());
    EXPECT_EQ(480, height.load());
    EXPECT_EQ(24, fps.load());
    EXPECT_EQ(1, facing.load());

    // A second release finds a fresh client object and does nothing else.
    logs().clear();
    // With no camera open the release answers -1 and skips its usual first log line. The single
    // constructor line belongs to the object this call created.
    EXPECT_EQ(-1, cameraRelease());
    EXPECT_FALSE(logs().contains("pellex::cameraRelease >"));
    EXPECT_EQ(1u, constructorLines(logs()));
}

TEST_F(ConnectionTest, AReleaseWhileStartsWaitForTheSurfaceStillStopsThem) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    ASSERT_EQ(0, startCameraPreview());
    // Both starts return 0 although no surface has been supplied, and they count as started, so
    // the release has to undo both.
    ASSERT_EQ(0, startCameraRecording());
    sim::journal().clear();
    EXPECT_EQ(0, cameraRelease());
    EXPECT_JOURNAL_ORDER("engine.event(3)", "camera.stopRecording", "engine.event(2)",
                         "camera.stopPreview", "camera.disconnect");
}

TEST_F(ConnectionTest, ManyOpensAndReleasesBehaveLikeTheFirst) {
    ASSERT_EQ(0, registerEngine());
    int threadsBefore = pellex_test::baselineThreadCount();
    constexpr int kCycles = 40;
    for (int i = 0; i < kCycles; ++i) {
        // The index modulo 2 alternates the cameras, giving 20 opens of each.
        ASSERT_EQ(0, cameraOpen(i % 2)) << "cycle " << i;
        ASSERT_EQ(99, getMaxZoom());
        ASSERT_EQ(0, cameraRelease());
        ASSERT_TRUE(channelIsDown());
    }
    // Exact counts: 40 cycles must create 40 workers and destroy 40 buffer clients, so one left
    // over or made twice shows up.
    EXPECT_EQ(static_cast<size_t>(kCycles), logs().count("cameraHandleLoop thread created"));
    EXPECT_EQ(static_cast<size_t>(kCycles), logs().count("~BufferClient"));
    EXPECT_TRUE(threadCountSettlesAt(threadsBefore));
    for (const android::sp<sim::SimCamera>& each : service_->cameras()) {
        EXPECT_FALSE(each->isConnected());
        // A disconnected camera must also have dropped its reference to the library's client.
        EXPECT_EQ(nullptr, each->client());
    }
}

}  // namespace
