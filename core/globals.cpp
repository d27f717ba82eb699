// Definitions of the exported globals with their values at load, and of the
// locks that guard the shared references. Any thread reads them; who writes
// each one is said where it is written.
#include "core/state.h"

#include <new>
#include <utility>

std::atomic<int32_t> cameraId{1};
std::atomic<int32_t> facing{1};
std::atomic<int32_t> width{320};
std::atomic<int32_t> height{240};
std::atomic<int32_t> fps{0};
std::atomic<int32_t> previewRotationAngle{0};
std::atomic<int32_t> previewRotationOffset{0};
std::atomic<int32_t> previewTransform{0};
std::atomic<int32_t> mNumberOfCameras{0};
std::atomic<int32_t> gotPreviewSurface{0};
std::atomic<int32_t> startPreviewCalled{0};
std::atomic<int32_t> startRecordingCalled{0};
std::atomic<int32_t> stopping{0};
std::atomic<int32_t> processingCameraFrameCount{0};
std::atomic<int32_t> processFrameCount{0};
std::atomic<int32_t> processFrameIndex{0};
char CameraID[92];  // guarded by gCameraIdLock
pthread_t cameraLoopThread;
sem_t cameraEventSem;
sem_t cameraEventIntSem;
sem_t cameraEventLoopSem;
sem_t cameraEventReleaseSem;
std::atomic<int32_t> camera_cmd{0};
std::atomic<void*> cam_arg1{nullptr};
std::atomic<void*> cam_arg2{nullptr};
std::atomic<void*> cam_arg3{nullptr};
std::atomic<int32_t> camera_ret{0};

// The five references are constructed empty at load in this order; at exit
// their destructors find them empty (ReferencesAtExit below).
android::sp<android::Surface> surfaceNear;                      // guarded by gSurfaceLock
android::sp<ANativeWindow> mPreviewNativeWindow;                // guarded by gSurfaceLock
android::sp<android::IGraphicBufferProducer> gproducer;         // guarded by gSurfaceLock
android::sp<android::hardware::ICameraService> camera_service;  // guarded by gServiceLock
android::sp<android::hardware::ICameraClient> client;           // guarded by gServiceLock

PellexCallbackTable global_pellex_cb;
int32_t camera;
int32_t hw;
char device_name[10];
char framePointer[20];

android::String16* clientPackageName = nullptr;
std::atomic<int32_t> gFramesShut{0};
std::atomic<int32_t> gClientState{STATE_IDLE};
std::mutex gSurfaceLock;
std::mutex gServiceLock;
std::mutex gCameraIdLock;

namespace {

// Set once the process's exit handlers reach the five references: from then
// on they are left alone. Written holding both locks, read holding either.
bool gReferencesGone = false;

// What the five references hold when the exit handlers reach them, kept until
// the process ends. Dropping it there would run destructors after the libraries
// they call into may have taken themselves down: the camera-client object's
// "~BufferClient" line after liblog's, the camera service's proxy after the
// binder library's, the platform surfaces after theirs.
struct KeptReferences {
    android::sp<android::Surface> surface;
    android::sp<ANativeWindow> window;
    android::sp<android::IGraphicBufferProducer> producer;
    android::sp<android::hardware::ICameraService> service;
    android::sp<android::hardware::ICameraClient> cameraClient;
};

}  // namespace

// Where the exit handler moves the references' objects; never destroyed, since
// no exit handler is registered for what is built in it. Outside the unnamed
// namespace, so the compiler keeps the stores into it: it is what holds the
// objects, for the leak checkers too, until the process ends. Written once, by
// the exit handler, holding both locks.
alignas(KeptReferences) unsigned char gReferencesKeptAtExit[sizeof(KeptReferences)];

namespace {

// At exit the five references are destroyed while a thread of the library may
// still run (a connect that has not returned, a camera left open with frames
// flowing). This mark is built after them, so its destructor runs just before
// theirs: it waits for any thread inside the locks, closes them off and moves
// what they hold out of the way, so that their own destructors release nothing.
struct ReferencesAtExit {
    ~ReferencesAtExit() {
        std::lock(gSurfaceLock, gServiceLock);
        std::lock_guard<std::mutex> surfaces(gSurfaceLock, std::adopt_lock);
        std::lock_guard<std::mutex> service(gServiceLock, std::adopt_lock);
        gReferencesGone = true;
        new (gReferencesKeptAtExit)
            KeptReferences{std::move(surfaceNear), std::move(mPreviewNativeWindow),
                           std::move(gproducer), std::move(camera_service), std::move(client)};
    }
} gReferencesAtExit;

}  // namespace

// ATOMIC_INT_LOCK_FREE rather than is_always_lock_free, which a gnu++14 build lacks.
static_assert(sizeof(std::atomic<int32_t>) == 4 && ATOMIC_INT_LOCK_FREE == 2,
              "exported 32-bit values keep the layout of int32_t");
static_assert(sizeof(std::atomic<void*>) == sizeof(void*), "mailbox arguments are pointer-sized");

android::sp<android::hardware::ICameraService> currentCameraService() {
    std::lock_guard<std::mutex> lock(gServiceLock);
    if (gReferencesGone) return nullptr;
    return camera_service;
}

void replaceCameraService(android::sp<android::hardware::ICameraService>* service) {
    std::lock_guard<std::mutex> lock(gServiceLock);
    if (!gReferencesGone) std::swap(camera_service, *service);
}

void replaceCameraClient(android::sp<android::hardware::ICameraClient>* cameraClient) {
    std::lock_guard<std::mutex> lock(gServiceLock);
    if (!gReferencesGone) std::swap(client, *cameraClient);
}

android::sp<android::IGraphicBufferProducer> currentProducer() {
    std::lock_guard<std::mutex> lock(gSurfaceLock);
    if (gReferencesGone) return nullptr;
    return gproducer;
}

android::sp<ANativeWindow> currentNativeWindow() {
    std::lock_guard<std::mutex> lock(gSurfaceLock);
    if (gReferencesGone) return nullptr;
    return mPreviewNativeWindow;
}

void replaceSurfaceReferences(android::sp<android::Surface>* surface,
                              android::sp<android::IGraphicBufferProducer>* producer,
                              android::sp<ANativeWindow>* window) {
    std::lock_guard<std::mutex> lock(gSurfaceLock);
    if (gReferencesGone) return;
    std::swap(surfaceNear, *surface);
    std::swap(gproducer, *producer);
    std::swap(mPreviewNativeWindow, *window);
}
