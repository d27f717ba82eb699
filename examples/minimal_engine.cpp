// A minimal video-telephony engine: what an engine does with lib-pellex.so over
// one short call on the memory-frame path, here against the simulated camera.
// Copy it to start an engine of your own; docs/writing-an-engine.md gives the
// line that builds it against the host build.
// Threads: main() is the engine's thread; onFrame runs on the camera's delivery
// thread, onEvent on the library's worker thread, onStatus on the library's
// reporting thread.
//
// usage: minimal_engine [path/to/lib-pellex.so]
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "api/pellex.h"              // the engine's interface: its types and names
#include "sim/java_surface.h"        // a Java surface without a Java VM
#include "sim/sim_camera_service.h"  // the simulated camera service, "media.camera"

namespace {

// The library as an engine reaches it: loaded at run time, every name looked up.
struct Pellex {
    void* handle = nullptr;
    decltype(&::registerCallbacks) registerCallbacks = nullptr;
    decltype(&::registerCameraStatusCallback) registerCameraStatusCallback = nullptr;
    decltype(&::cameraOpen) cameraOpen = nullptr;
    decltype(&::setNearEndSurface) setNearEndSurface = nullptr;
    decltype(&::setPreviewDisplayOrientation) setPreviewDisplayOrientation = nullptr;
    decltype(&::setCameraParameter) setCameraParameter = nullptr;
    decltype(&::startCameraPreview) startCameraPreview = nullptr;
    decltype(&::startCameraRecording) startCameraRecording = nullptr;
    decltype(&::stopCameraRecording) stopCameraRecording = nullptr;
    decltype(&::stopCameraPreview) stopCameraPreview = nullptr;
    decltype(&::cameraRelease) cameraRelease = nullptr;
};

template <typename Function>
bool resolve(void* handle, const char* name, Function* function) {
    *function = reinterpret_cast<Function>(dlsym(handle, name));
    if (*function == nullptr) std::fprintf(stderr, "lib-pellex.so lacks %s\n", name);
    return *function != nullptr;
}

bool load(const char* path, Pellex* pellex) {
    pellex->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (pellex->handle == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return false;
    }
    void* h = pellex->handle;
    return resolve(h, "registerCallbacks", &pellex->registerCallbacks) &&
           resolve(h, "registerCameraStatusCallback", &pellex->registerCameraStatusCallback) &&
           resolve(h, "cameraOpen", &pellex->cameraOpen) &&
           resolve(h, "setNearEndSurface", &pellex->setNearEndSurface) &&
           resolve(h, "setPreviewDisplayOrientation", &pellex->setPreviewDisplayOrientation) &&
           resolve(h, "setCameraParameter", &pellex->setCameraParameter) &&
           resolve(h, "startCameraPreview", &pellex->startCameraPreview) &&
           resolve(h, "startCameraRecording", &pellex->startCameraRecording) &&
           resolve(h, "stopCameraRecording", &pellex->stopCameraRecording) &&
           resolve(h, "stopCameraPreview", &pellex->stopCameraPreview) &&
           resolve(h, "cameraRelease", &pellex->cameraRelease);
}

// Prints one call's result; true when it is 0.
bool succeeded(const char* call, int result) {
    std::printf("%-40s %d\n", call, result);
    return result == 0;
}

std::atomic<int> gFramesReceived{0};  // atomic: the camera's thread counts, main() reads
std::atomic<uint32_t> gChecksum{0};   // what "encoding" the frames gave

// Camera thread. The library hands the frame back to the camera as soon as this
// returns, so read (or copy) what the encoder needs now and keep no reference.
void onFrame(nsecs_t /*timestamp*/, int32_t /*msgType*/, const android::sp<android::IMemory>& data,
             void* /*reserved*/) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data->pointer());
    uint32_t sum = 0;
    for (size_t i = 0; bytes != nullptr && i < data->size(); ++i) sum = sum * 31u + bytes[i];
    gChecksum.fetch_add(sum);
    gFramesReceived.fetch_add(1);
}

// Worker thread, inside startCameraPreview, which waits for it (5 seconds at most).
// Event 1 lets the engine set what the preview applies; events 3 and 2 bracket a
// recording stop and need nothing here: no frame is held past its callback.
void onEvent(CameraEvent* event) {
    if (event->type != CAMERA_EVENT_CONFIGURE_PREVIEW) return;
    char size[32];
    std::snprintf(size, sizeof(size), "%dx%d", event->width, event->height);
    event->parameters->set("preview-size", size);  // frames in the size the engine asked for
    event->parameters->set("video-size", size);
    *event->rotationOffset = 90;  // added to the display rotation
}

// Set by onStatus when the camera cannot give the call its picture any more.
std::atomic<bool> gCameraGone{false};  // atomic: the reporting thread sets, main() reads

// Reporting thread, which holds no lock of the library: any call is allowed here,
// cameraRelease included. This engine only notes what happened and lets its own
// thread act: a lost camera, or one that refuses to record, ends the recording at
// once, and the call then stops and releases as always (those calls answer at
// once on a camera that is gone). A stall only shows; frames may come back.
void onStatus(int32_t status, int32_t detail) {
    switch (status) {
        case PELLEX_STATUS_CAMERA_LOST:
            std::printf("status: the camera is gone (%d); the call goes on without video\n",
                        detail);
            gCameraGone = true;
            break;
        case PELLEX_STATUS_RECORDING_REFUSED:
            std::printf("status: the camera refused to record (%d)\n", detail);
            gCameraGone = true;
            break;
        case PELLEX_STATUS_FRAMES_STALLED:
            std::printf("status: no frame for %d ms; the far end sees the last picture\n", detail);
            break;
        case PELLEX_STATUS_FRAMES_RESUMED:
            std::printf("status: frames come again\n");
            break;
        default:
            break;
    }
}

// Records for `seconds`, or less when the camera goes away meanwhile.
void recordFor(int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!gCameraGone && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The call itself: the steps an engine takes, in order.
bool call(const Pellex& pellex, sim::SimCameraService& service) {
    sim::JavaSurface nearEnd;  // on a device: the Java surface the engine's UI shows
    if (!succeeded("registerCallbacks",
                   pellex.registerCallbacks(nullptr, nullptr, &onFrame, nullptr, &onEvent)) ||
        !succeeded("registerCameraStatusCallback",
                   pellex.registerCameraStatusCallback(&onStatus)) ||
        !succeeded("cameraOpen(1)", pellex.cameraOpen(1)) ||
        !succeeded("setNearEndSurface",
                   pellex.setNearEndSurface(nearEnd.env(), nearEnd.surface())) ||
        !succeeded("setPreviewDisplayOrientation(0)", pellex.setPreviewDisplayOrientation(0)) ||
        !succeeded("setCameraParameter(size 640x480)", pellex.setCameraParameter(2, 640, 480)) ||
        !succeeded("setCameraParameter(30 fps)", pellex.setCameraParameter(1, 30, 0)) ||
        !succeeded("startCameraPreview", pellex.startCameraPreview())) {
        return false;
    }
    // The simulated camera delivers frames at 30 per second while it records.
    android::sp<sim::SimCamera> camera = service.lastCamera();
    sim::FrameConfig frames;
    frames.framesPerSecond = 30;
    frames.kind = sim::FrameKind::Memory;
    camera->startFrames(frames);
    const bool recorded = succeeded("startCameraRecording", pellex.startCameraRecording());
    if (recorded) recordFor(1);
    const bool stopped = succeeded("stopCameraRecording", pellex.stopCameraRecording());
    camera->stopFrames();
    const bool previewStopped = succeeded("stopCameraPreview", pellex.stopCameraPreview());
    const bool released = succeeded("cameraRelease", pellex.cameraRelease());

    const sim::FrameCounts counts = camera->frames();
    const int received = gFramesReceived.load();
    std::printf("frames: the camera offered %llu, the engine received %d, handed back %llu\n",
                static_cast<unsigned long long>(counts.offered), received,
                static_cast<unsigned long long>(counts.handedBack));
    const bool everyFrameBack =
        received > 0 && counts.handedBack == static_cast<uint64_t>(received);
    std::printf("%s\n", everyFrameBack ? "every received frame went back to the camera"
                                       : "NOT every received frame went back to the camera");
    return recorded && stopped && previewStopped && released && everyFrameBack;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "lib-pellex.so";
    // The simulated device (back camera 0, front camera 1) goes into the service
    // registry that lib-pellex.so looks in, before the library looks.
    android::sp<sim::SimCameraService> service = sim::install();

    Pellex pellex;
    bool ok = load(path, &pellex) && call(pellex, *service);

    service->shutdown();
    sim::uninstall();
    if (pellex.handle != nullptr) dlclose(pellex.handle);
    return ok ? 0 : 1;
}
