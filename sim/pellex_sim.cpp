// The C interface of the simulated camera (pellex_sim.h) over the C++ one: each
// C object holds the C++ object it stands for. Engine threads call in.
#include "sim/pellex_sim.h"

#include <new>

#include "sim/java_surface.h"
#include "sim/sim_camera_service.h"

// Lets C code drive the simulated camera through opaque handles that own C++ objects. Installing
// creates the service handle, the frame calls look up the last connected camera anew each time,
// and shutdown frees the handle, after which it must not be used. Surface handles have a lifetime
// of their own, from create to destroy. Failures reach the C caller as null or -1.
struct PellexSimService {
    android::sp<sim::SimCameraService> service;
};

struct PellexSimSurface {
    sim::JavaSurface surface;
};

namespace {

// C can pass a number outside the enumeration; it matches no case and comes back as false, which
// pellexSimStartFrames() turns into -1.
bool toKind(PellexSimFrameKind kind, sim::FrameKind* out) {
    switch (kind) {
        case PELLEX_SIM_MEMORY_FRAMES:
            *out = sim::FrameKind::Memory;
            return true;
        case PELLEX_SIM_HANDLE_FRAMES:
            *out = sim::FrameKind::Handle;
            return true;
        case PELLEX_SIM_BOTH_KINDS:
            *out = sim::FrameKind::Both;
            return true;
    }
    return false;
}

// Returns a strong reference, so the camera stays alive for the length of the caller's use. A null
// service gives a null camera, which spares the callers a check of their own.
android::sp<sim::SimCamera> lastCamera(const PellexSimService* service) {
    if (service == nullptr) return nullptr;
    return service->service->lastCamera();
}

}  // namespace

extern "C" {

PellexSimService* pellexSimInstall(void) {
    PellexSimService* service = new (std::nothrow) PellexSimService;
    // The handle is allocated before the service is installed, so running out of memory here
    // leaves nothing registered.
    if (service == nullptr) return nullptr;
    service->service = sim::install();
    return service;
}

void pellexSimShutdown(PellexSimService* service) {
    if (service == nullptr) return;
    // The service is shut down while the handle still holds its reference; deleting the handle
    // drops that reference last.
    service->service->shutdown();
    sim::uninstall();
    delete service;
}

int pellexSimStartFrames(PellexSimService* service, const PellexSimFrameConfig* config) {
    sim::FrameConfig frames;
    // Zero is allowed for the rate and the frame limit, but not for the threads. The kind is
    // converted as part of this check, so `frames` is used only when the whole config has passed.
    if (config == nullptr || config->threads < 1 || config->framesPerSecond < 0 ||
        config->maxFrames < 0 || !toKind(config->kind, &frames.kind)) {
        return -1;
    }
    android::sp<sim::SimCamera> camera = lastCamera(service);
    if (camera == nullptr) return -1;
    frames.threads = config->threads;
    frames.framesPerSecond = config->framesPerSecond;
    frames.maxFrames = config->maxFrames;
    camera->startFrames(frames);
    return 0;
}

void pellexSimStopFrames(PellexSimService* service) {
    android::sp<sim::SimCamera> camera = lastCamera(service);
    if (camera != nullptr) camera->stopFrames();
}

int pellexSimFrameCounts(const PellexSimService* service, PellexSimFrameCounts* counts) {
    // The counts are zeroed before the camera is looked up, so a caller that gets -1 for want of a
    // camera still reads zeros.
    if (counts == nullptr) return -1;
    *counts = PellexSimFrameCounts{0, 0, 0};
    android::sp<sim::SimCamera> camera = lastCamera(service);
    if (camera == nullptr) return -1;
    const sim::FrameCounts frames = camera->frames();
    *counts = PellexSimFrameCounts{frames.offered, frames.handedBack, frames.outstanding};
    return 0;
}

PellexSimSurface* pellexSimSurfaceCreate(void) { return new (std::nothrow) PellexSimSurface; }

JNIEnv* pellexSimSurfaceEnv(PellexSimSurface* surface) {
    return surface != nullptr ? surface->surface.env() : nullptr;
}

jobject pellexSimSurfaceObject(PellexSimSurface* surface) {
    return surface != nullptr ? surface->surface.surface() : nullptr;
}

int pellexSimSurfaceLocalReferences(const PellexSimSurface* surface) {
    return surface != nullptr ? surface->surface.localReferences() : 0;
}

// Deleting null does nothing, so the result of a failed create may be passed here.
void pellexSimSurfaceDestroy(PellexSimSurface* surface) { delete surface; }

}  // extern "C"
