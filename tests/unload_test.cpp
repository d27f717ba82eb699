// Unloading lib-pellex.so and ending the process while threads of the library
// may still run: after an open that timed out with its connect still under way,
// and with the camera open and frames flowing; and ending the process right
// after each kind of failed open. Each case runs in a child process that loads
// the library with dlopen as an engine does; the test thread of the child makes
// every call.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <android/log.h>
#include <gui/IGraphicBufferProducer.h>
#include <gui/Surface.h>
#include <standin/service_wait.h>

#include "api/pellex.h"
#include "fake_jni.h"
#include "refused_threads.h"
#include "sim/sim_camera_service.h"

namespace {

using std::chrono::milliseconds;

// The library as the engine reaches it: a handle and the functions it calls.
struct Loaded {
    void* handle = nullptr;
    decltype(&::registerCallbacks) registerCallbacks = nullptr;
    decltype(&::cameraOpen) cameraOpen = nullptr;
    decltype(&::cameraOpen2) cameraOpen2 = nullptr;
    decltype(&::cameraRelease) cameraRelease = nullptr;
    decltype(&::setNearEndSurface) setNearEndSurface = nullptr;
    decltype(&::startCameraPreview) startCameraPreview = nullptr;
    decltype(&::startCameraRecording) startCameraRecording = nullptr;
};

template <typename T>
void resolve(void* handle, const char* name, T* slot) {
    *slot = reinterpret_cast<T>(dlsym(handle, name));
    if (*slot == nullptr) _exit(3);
}

Loaded load() {
    Loaded library;
    library.handle = dlopen(PELLEX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library.handle == nullptr) _exit(3);
    resolve(library.handle, "registerCallbacks", &library.registerCallbacks);
    resolve(library.handle, "cameraOpen", &library.cameraOpen);
    resolve(library.handle, "cameraOpen2", &library.cameraOpen2);
    resolve(library.handle, "cameraRelease", &library.cameraRelease);
    resolve(library.handle, "setNearEndSurface", &library.setNearEndSurface);
    resolve(library.handle, "startCameraPreview", &library.startCameraPreview);
    resolve(library.handle, "startCameraRecording", &library.startCameraRecording);
    return library;
}

// The child's engine: counts what reaches it and keeps nothing that the
// process's exit could take away under a delivery.
std::atomic<int> gFrames{0};

void onFrame(nsecs_t, int32_t, const android::sp<android::IMemory>&, void*) { ++gFrames; }
void onFrameHandle(nsecs_t, native_handle_t*) { ++gFrames; }
void onEvent(CameraEvent*) {}

// The simulated device of the child; never destroyed, since its threads may
// outlive the exit handlers just as the library's do.
sim::SimCameraService* gService = nullptr;

void installDevice() {
    android::sp<sim::SimCameraService> service = sim::install();
    gService = service.get();
    gService->incStrong(nullptr);
}

bool waitFor(const std::atomic<int>& counter, int atLeast) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (counter.load() < atLeast) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
}

// An open whose connect takes 7 s: it returns PELLEX_OPEN_TIMED_OUT after 5 s,
// with the worker still inside the camera service's connect.
Loaded openThatTimesOut() {
    installDevice();
    gService->script().setDelay(sim::Op::ConnectLegacy, 7000);
    Loaded library = load();
    library.registerCallbacks(nullptr, nullptr, &onFrame, &onFrameHandle, &onEvent);
    if (library.cameraOpen(1) != PELLEX_OPEN_TIMED_OUT) _exit(4);
    return library;
}

// An open camera previewing and recording, with two camera threads delivering frames as fast
// as the library takes them.
Loaded recordWithFramesFlowing(pellex_test::FakeJni* jni, android::sp<android::Surface>* surface) {
    installDevice();
    Loaded library = load();
    library.registerCallbacks(nullptr, nullptr, &onFrame, &onFrameHandle, &onEvent);
    if (library.cameraOpen(1) != 0) _exit(4);
    *surface = new android::Surface(new android::BnGraphicBufferProducer(), true);
    jni->setNativeObject(surface->get());
    if (library.setNearEndSurface(jni->env(), jni->surface()) != 0) _exit(4);
    if (library.startCameraPreview() != 0) _exit(4);
    if (library.startCameraRecording() != 0) _exit(4);
    gService->lastCamera()->startFrames({2, 0, sim::FrameKind::Both, 0});
    if (!waitFor(gFrames, 50)) _exit(5);
    return library;
}

// Runs inside exit, after the library's own exit handlers (it is registered
// before the library is loaded): lets the pending connect return now, while the
// process is ending, and gives the worker time to go on from there.
void finishConnectDuringExit() {
    if (gService == nullptr) return;
    gService->script().setDelay(sim::Op::ConnectLegacy, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (gService->script().calls(sim::Op::Disconnect) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(1));
    }
    std::this_thread::sleep_for(milliseconds(200));
}

// Runs inside exit, after the library's own exit handlers: frames go on
// arriving while the process ends, as they do while an engine's other
// libraries take themselves down.
void deliverFramesDuringExit() {
    if (gService == nullptr) return;
    waitFor(gFrames, gFrames.load() + 50);
}

void unloadAfterTimedOutOpen() {
    Loaded library = openThatTimesOut();
    dlclose(library.handle);
    // The connect returns 2 s later; the worker undoes it and ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (gService->script().calls(sim::Op::Disconnect) == 0) {
        if (std::chrono::steady_clock::now() > deadline) _exit(5);
        std::this_thread::sleep_for(milliseconds(5));
    }
    std::this_thread::sleep_for(milliseconds(200));
    std::exit(0);  // the library's exit hook joins the worker, which has ended
}

void exitAfterTimedOutOpen() {
    std::atexit(&finishConnectDuringExit);
    openThatTimesOut();
    std::exit(0);
}

void unloadWithFramesFlowing() {
    pellex_test::FakeJni jni;
    android::sp<android::Surface> surface;
    Loaded library = recordWithFramesFlowing(&jni, &surface);
    dlclose(library.handle);
    // The library stays: frames go on reaching the engine, and loading it again
    // gives back the same library, where the camera is still open.
    if (!waitFor(gFrames, gFrames.load() + 50)) _exit(5);
    Loaded again = load();
    if (again.cameraRelease() != 0) _exit(6);
    if (gService->lastCamera()->isConnected()) _exit(7);
    gService->shutdown();
    std::exit(0);
}

void exitWithFramesFlowing() {
    std::atexit(&deliverFramesDuringExit);
    pellex_test::FakeJni jni;
    android::sp<android::Surface> surface;
    recordWithFramesFlowing(&jni, &surface);
    std::exit(0);
}

// --- Ending the process right after a failed open ----------------------------------

// Set by the first exit handler, registered after the failed open, so it runs
// before the library's own: from then on the library must not log. Its exit
// handlers run while other libraries (liblog among them) take themselves down.
std::atomic<bool> gExiting{false};

void markExiting() { gExiting.store(true); }

// The child's platform log: a line written once the process is ending fails the
// child, after showing the line.
void exitWatchingLogger(const __android_logger_data* data, const char* message) {
    if (!gExiting.load()) return;
    __android_log_stderr_logger(data, message);
    _exit(9);
}

enum class FailedOpen { NullPackage, ThreadRefused, NoService, NoCameraInfo, NoCamera, TimedOut };

struct FailedOpenCase {
    const char* name;
    FailedOpen kind;
};

void PrintTo(const FailedOpenCase& c, std::ostream* out) { *out << c.name; }

// Sets up the device for `kind` and opens; the open's result, or 1 when the
// kind cannot be brought about here (thread creation that does not fail).
int16_t failAnOpen(const Loaded& library, FailedOpen kind) {
    switch (kind) {
        case FailedOpen::NullPackage:
            return library.cameraOpen2(1, nullptr);
        case FailedOpen::ThreadRefused: {
            pellex_test::RefusedThreadCreation refusal;
            return refusal.refused() ? library.cameraOpen(1) : 1;
        }
        case FailedOpen::NoService:
            sim::uninstall();
            android::standin::setServiceWait(1, milliseconds(0));
            return library.cameraOpen(1);
        case FailedOpen::NoCameraInfo:
            gService->script().failWith(sim::Op::GetCameraInfo,
                                        android::binder::Status::fromServiceSpecificError(-EINVAL));
            return library.cameraOpen(1);
        case FailedOpen::NoCamera:
            gService->script().failWith(sim::Op::ConnectLegacy,
                                        android::binder::Status::fromServiceSpecificError(-EBUSY));
            gService->script().setConnectYieldsNoCamera(sim::Op::Connect, true);
            return library.cameraOpen(1);
        case FailedOpen::TimedOut:
            // The worker is still inside the connect when the process ends.
            gService->script().setDelay(sim::Op::ConnectLegacy, 30000);
            return library.cameraOpen(1);
    }
    return 1;
}

void exitRightAfterAFailedOpen(FailedOpen kind) {
    installDevice();
    Loaded library = load();
    __android_log_set_logger(&exitWatchingLogger);
    library.registerCallbacks(nullptr, nullptr, &onFrame, &onFrameHandle, &onEvent);
    const int16_t result = failAnOpen(library, kind);
    if (result == 1) std::exit(0);  // nothing to try here
    if (result == 0) _exit(4);
    std::atexit(&markExiting);
    std::exit(0);
}

class ExitAfterFailedOpen : public ::testing::TestWithParam<FailedOpenCase> {};

// Ends with 0, with no sanitizer report and no line logged while the process ends.
TEST_P(ExitAfterFailedOpen, EndsCleanlyAndLogsNothingOnTheWayOut) {
    EXPECT_EXIT(exitRightAfterAFailedOpen(GetParam().kind), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ExitAfterFailedOpen,
                         ::testing::Values(FailedOpenCase{"NullPackage", FailedOpen::NullPackage},
                                           FailedOpenCase{"ThreadRefused",
                                                          FailedOpen::ThreadRefused},
                                           FailedOpenCase{"NoService", FailedOpen::NoService},
                                           FailedOpenCase{"NoCameraInfo", FailedOpen::NoCameraInfo},
                                           FailedOpenCase{"NoCamera", FailedOpen::NoCamera},
                                           FailedOpenCase{"TimedOut", FailedOpen::TimedOut}),
                         [](const ::testing::TestParamInfo<FailedOpenCase>& info) {
                             return std::string(info.param.name);
                         });

class Unload : public ::testing::Test {};

TEST_F(Unload, AfterAnOpenThatTimedOutWhileItsConnectIsUnderWay) {
    EXPECT_EXIT(unloadAfterTimedOutOpen(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Unload, ProcessExitWhileTheConnectOfATimedOutOpenReturns) {
    EXPECT_EXIT(exitAfterTimedOutOpen(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Unload, WithTheCameraOpenAndFramesFlowingKeepsTheLibraryUntilItIsReleased) {
    EXPECT_EXIT(unloadWithFramesFlowing(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Unload, ProcessExitWithTheCameraOpenAndFramesFlowing) {
    EXPECT_EXIT(exitWithFramesFlowing(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
