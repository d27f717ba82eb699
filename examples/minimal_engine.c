/* A minimal video-telephony engine in C: what an engine does with lib-pellex.so
 * over one short call on the handle-frame path, here against the simulated
 * camera. Copy it to start an engine of your own in C; docs/writing-an-engine.md
 * gives the line that builds it against the host build.
 * Threads: main() is the engine's thread; onFrameHandle runs on the camera's
 * delivery thread, onEvent on the library's worker thread, onStatus on the
 * library's reporting thread.
 *
 * usage: minimal_engine_c [path/to/lib-pellex.so] */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "api/pellex.h"     /* the engine's interface: its types and names */
#include "sim/pellex_sim.h" /* the simulated camera service and a Java surface */

/* The library as an engine reaches it: loaded at run time, every name looked up. */
typedef struct Pellex {
    void* handle;
    int32_t (*registerCallbacks)(void*, void*, PellexFrameCallback, PellexFrameHandleCallback,
                                 PellexEventCallback);
    int32_t (*registerCameraStatusCallback)(PellexStatusCallback);
    int16_t (*cameraOpen)(int32_t);
    int16_t (*setNearEndSurface)(JNIEnv*, jobject);
    int16_t (*setPreviewDisplayOrientation)(int32_t);
    int16_t (*setCameraParameter)(int32_t, int32_t, int32_t);
    int16_t (*startCameraPreview)(void);
    int16_t (*startCameraRecording)(void);
    int16_t (*stopCameraRecording)(void);
    int16_t (*stopCameraPreview)(void);
    int16_t (*cameraRelease)(void);
} Pellex;

/* Stores the address dlsym found into `function`, a function pointer of any type:
 * C has no cast from an object pointer to a function pointer, so it is copied. */
static int resolve(void* handle, const char* name, void* function, size_t size) {
    void* symbol = dlsym(handle, name);
    if (symbol == NULL) {
        fprintf(stderr, "lib-pellex.so lacks %s\n", name);
        return 0;
    }
    memcpy(function, &symbol, size);
    return 1;
}
#define RESOLVE(pellex, name) \
    resolve((pellex)->handle, #name, (void*)&(pellex)->name, sizeof((pellex)->name))

static int load(const char* path, Pellex* pellex) {
    memset(pellex, 0, sizeof(*pellex));
    pellex->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (pellex->handle == NULL) {
        fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return 0;
    }
    return RESOLVE(pellex, registerCallbacks) && RESOLVE(pellex, registerCameraStatusCallback) &&
           RESOLVE(pellex, cameraOpen) && RESOLVE(pellex, setNearEndSurface) &&
           RESOLVE(pellex, setPreviewDisplayOrientation) && RESOLVE(pellex, setCameraParameter) &&
           RESOLVE(pellex, startCameraPreview) && RESOLVE(pellex, startCameraRecording) &&
           RESOLVE(pellex, stopCameraRecording) && RESOLVE(pellex, stopCameraPreview) &&
           RESOLVE(pellex, cameraRelease);
}

/* Prints one call's result; 1 when it is 0. */
static int succeeded(const char* call, int result) {
    printf("%-40s %d\n", call, result);
    return result == 0;
}

static atomic_int gFramesReceived; /* the camera's thread counts, main() reads */
static _Atomic uint32_t gChecksum; /* what "encoding" the frames gave */

/* Camera thread. The library hands the handle back to the camera as soon as this
 * returns, so read (or duplicate) what the encoder needs now and keep nothing:
 * the descriptors and the handle are closed once it is back. */
static void onFrameHandle(int64_t timestamp, native_handle_t* handle) {
    (void)timestamp;
    uint32_t sum = 0;
    for (int i = 0; handle != NULL && i < handle->numFds + handle->numInts; ++i)
        sum = sum * 31u + (uint32_t)handle->data[i];
    atomic_fetch_add(&gChecksum, sum);
    atomic_fetch_add(&gFramesReceived, 1);
}

/* Worker thread, inside startCameraPreview, which waits for it (5 seconds at most).
 * Event 1 lets the engine store its rotation offset; the parameter set it carries
 * is a C++ object (setting "preview-size" on it takes C++), so this engine leaves
 * the camera's own size. Events 3 and 2 bracket a recording stop and need nothing
 * here: no frame is held past its callback. */
static void onEvent(CameraEvent* event) {
    if (event->type != CAMERA_EVENT_CONFIGURE_PREVIEW) return;
    *event->rotationOffset = 90; /* added to the display rotation */
}

/* Set by onStatus when the camera cannot give the call its picture any more. */
static atomic_int gCameraGone; /* the reporting thread sets, main() reads */

/* Reporting thread, which holds no lock of the library: any call is allowed here,
 * cameraRelease included. This engine only notes what happened and lets its own
 * thread act: a lost camera, or one that refuses to record, ends the recording at
 * once, and the call then stops and releases as always (those calls answer at
 * once on a camera that is gone). A stall only shows; frames may come back. */
static void onStatus(int32_t status, int32_t detail) {
    switch (status) {
        case PELLEX_STATUS_CAMERA_LOST:
            printf("status: the camera is gone (%d); the call goes on without video\n", detail);
            atomic_store(&gCameraGone, 1);
            break;
        case PELLEX_STATUS_RECORDING_REFUSED:
            printf("status: the camera refused to record (%d)\n", detail);
            atomic_store(&gCameraGone, 1);
            break;
        case PELLEX_STATUS_FRAMES_STALLED:
            printf("status: no frame for %d ms; the far end sees the last picture\n", detail);
            break;
        case PELLEX_STATUS_FRAMES_RESUMED:
            printf("status: frames come again\n");
            break;
        default:
            break;
    }
}

/* Records for `seconds`, or less when the camera goes away meanwhile. */
static void recordFor(int seconds) {
    for (int step = 0; step < seconds * 50 && !atomic_load(&gCameraGone); ++step) {
        struct timespec left = {0, 20 * 1000 * 1000};
        while (nanosleep(&left, &left) != 0) {
        }
    }
}

/* The call itself: the steps an engine takes, in order. */
static int call(const Pellex* pellex, PellexSimService* service, PellexSimSurface* nearEnd) {
    if (!succeeded("registerCallbacks",
                   pellex->registerCallbacks(NULL, NULL, NULL, &onFrameHandle, &onEvent)) ||
        !succeeded("registerCameraStatusCallback",
                   pellex->registerCameraStatusCallback(&onStatus)) ||
        !succeeded("cameraOpen(1)", pellex->cameraOpen(1)) ||
        !succeeded("setNearEndSurface",
                   pellex->setNearEndSurface(pellexSimSurfaceEnv(nearEnd),
                                             pellexSimSurfaceObject(nearEnd))) ||
        !succeeded("setPreviewDisplayOrientation(0)", pellex->setPreviewDisplayOrientation(0)) ||
        !succeeded("setCameraParameter(size 640x480)", pellex->setCameraParameter(2, 640, 480)) ||
        !succeeded("setCameraParameter(30 fps)", pellex->setCameraParameter(1, 30, 0)) ||
        !succeeded("startCameraPreview", pellex->startCameraPreview())) {
        return 0;
    }
    /* The simulated camera delivers handle frames at 30 per second while it records. */
    const PellexSimFrameConfig frames = {1, 30, PELLEX_SIM_HANDLE_FRAMES, 0};
    if (pellexSimStartFrames(service, &frames) != 0) {
        fprintf(stderr, "the simulated camera did not start its frames\n");
        return 0;
    }
    const int recorded = succeeded("startCameraRecording", pellex->startCameraRecording());
    if (recorded) recordFor(1);
    const int stopped = succeeded("stopCameraRecording", pellex->stopCameraRecording());
    pellexSimStopFrames(service);
    const int previewStopped = succeeded("stopCameraPreview", pellex->stopCameraPreview());
    const int released = succeeded("cameraRelease", pellex->cameraRelease());

    PellexSimFrameCounts counts;
    pellexSimFrameCounts(service, &counts);
    const int received = atomic_load(&gFramesReceived);
    printf("frames: the camera offered %llu, the engine received %d, handed back %llu\n",
           (unsigned long long)counts.offered, received, (unsigned long long)counts.handedBack);
    const int everyFrameBack = received > 0 && counts.handedBack == (uint64_t)received;
    printf("%s\n", everyFrameBack ? "every received frame went back to the camera"
                                  : "NOT every received frame went back to the camera");
    return recorded && stopped && previewStopped && released && everyFrameBack;
}

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "lib-pellex.so";
    /* The simulated device (back camera 0, front camera 1) goes into the service
     * registry that lib-pellex.so looks in, before the library looks. */
    PellexSimService* service = pellexSimInstall();
    PellexSimSurface* nearEnd = pellexSimSurfaceCreate(); /* on a device: the UI's surface */
    if (service == NULL || nearEnd == NULL) {
        fprintf(stderr, "cannot set up the simulated camera\n");
        return 1;
    }

    Pellex pellex;
    const int ok = load(path, &pellex) && call(&pellex, service, nearEnd);

    pellexSimShutdown(service);
    pellexSimSurfaceDestroy(nearEnd);
    if (pellex.handle != NULL) dlclose(pellex.handle);
    return ok ? 0 : 1;
}
