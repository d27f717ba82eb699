// The library's shared state: the client object, the command codes, the locks
// that guard the references shared between engine threads and the worker, and
// the log macro. Included by every subsystem; entered from every thread.
#pragma once

#include <log/log.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "api/pellex.h"

// Every line goes to the platform log at error priority with no tag.
#define PELLEX_LOG(...) __android_log_print(ANDROID_LOG_ERROR, nullptr, __VA_ARGS__)

// Command codes of the mailbox. 10, 0, negative codes and codes above 15 do nothing.
enum {
    CMD_OPEN = 1,
    CMD_RELEASE = 2,
    CMD_SET_SURFACE = 3,
    CMD_SET_ORIENTATION = 4,
    CMD_START_PREVIEW = 5,
    CMD_STOP_PREVIEW = 6,
    CMD_START_RECORDING = 7,
    CMD_STOP_RECORDING = 8,
    CMD_SET_PARAMETER = 9,
    CMD_SET_ZOOM = 11,
    CMD_GET_MAX_ZOOM = 12,
    CMD_RELEASE_FRAME = 13,
    CMD_IS_ZOOM_SUPPORTED = 14,
    CMD_RELEASE_FRAME_HANDLE = 15,
};

// Kinds of setCameraParameter.
enum {
    PARAMETER_FPS = 1,
    PARAMETER_SIZE = 2,
};

// The argument of CMD_SET_PARAMETER: kind, value, second value.
struct CameraParameterRecord {
    int32_t kind;
    int32_t value;
    int32_t value2;
};

// The one client object. The worker writes mState during open and release, the
// engine thread during release and after a failed open, always through
// setClientState. mCamera belongs to the worker thread; the engine thread
// touches it only in the destructor, after the worker was joined.
class PELLEX_EXPORT PellexClient {
public:
    static PellexClient* getInstance();
    int init(void* arg);
    int release();
    virtual ~PellexClient();

    std::atomic<int32_t> mState;  // atomic: read by the release, written by it and the worker
    android::CameraParameters mParameters;
    android::sp<android::hardware::ICamera> mCamera;

private:
    PellexClient();
    PellexClient(const PellexClient&) = delete;
    PellexClient& operator=(const PellexClient&) = delete;
};

// Deletes the client object, if there is one; the next getInstance builds a new one.
void deleteClientInstance();

// The package name the camera connection is made for. Written by the open
// functions before the worker starts and deleted after it was joined; the
// worker reads it in between, so thread creation and join order the accesses.
extern android::String16* clientPackageName;

// Guards surfaceNear, gproducer and mPreviewNativeWindow: the engine thread
// replaces them in setNearEndSurface while the worker may be reading them.
extern std::mutex gSurfaceLock;
// Guards camera_service and client: a new client object (on any thread) looks
// the service up while the worker may be reading it, and the worker sets and
// empties client while the process's exit may be destroying it.
extern std::mutex gServiceLock;
// Guards CameraID: registerCallbacks writes it on an engine thread, the open
// command reads it on the worker.
extern std::mutex gCameraIdLock;

// 1 from the start of a release until the next open: frame deliveries drop
// their frames, so none reaches the engine that the camera can no longer take back.
extern std::atomic<int32_t> gFramesShut;

// The shared references, read and replaced under their locks. Once the process's
// exit handlers have reached them, reads give empty references and replacements
// change nothing: the references are being destroyed.
android::sp<android::hardware::ICameraService> currentCameraService();
android::sp<android::IGraphicBufferProducer> currentProducer();
android::sp<ANativeWindow> currentNativeWindow();
// Each puts the new reference(s) in place and hands the old ones back through
// the arguments, to be dropped after the lock is given up.
void replaceCameraService(android::sp<android::hardware::ICameraService>* service);
void replaceCameraClient(android::sp<android::hardware::ICameraClient>* cameraClient);
void replaceSurfaceReferences(android::sp<android::Surface>* surface,
                              android::sp<android::IGraphicBufferProducer>* producer,
                              android::sp<ANativeWindow>* window);

// New surface references on their way from a surface call to the worker, which
// puts them in place only when it runs that call's command: a call refused on
// its way in leaves the references as they were. Made by the calling thread;
// owned by the worker once the command is posted.
struct SurfaceReferences {
    android::sp<android::Surface> surface;
    android::sp<android::IGraphicBufferProducer> producer;
    android::sp<ANativeWindow> window;
};

// The client's state, kept outside the object as well: a release or a failed
// open may delete the object while another thread passes the gate, so the gate
// never reads the object itself. Written with the object's own mState, by the
// threads that write that; read by every exported call.
extern std::atomic<int32_t> gClientState;

inline void setClientState(PellexClient* self, int32_t state) {
    self->mState.store(state, std::memory_order_release);
    gClientState.store(state, std::memory_order_seq_cst);
}

// The gate of the exported functions: the client's state, creating the client
// object on first use. The object is only looked up, never read, here.
inline int32_t clientState() {
    PellexClient::getInstance();
    return gClientState.load(std::memory_order_seq_cst);
}
inline bool clientIsOpen() { return clientState() == STATE_OPEN; }

// Cuts a 32-bit result to the 16-bit result of the exported functions.
inline int16_t cutTo16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }
