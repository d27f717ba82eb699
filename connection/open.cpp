// Opening the camera: cameraOpen and cameraOpen2 on the engine's thread set up
// the channel and the worker and post CMD_OPEN; the body connects on the
// worker. One open or release runs at a time; an open while a channel is up,
// or while an earlier one is still being taken down, is refused.
#include <pthread.h>

#include <hardware/camera_common.h>

#include "connection/connection.h"
#include "connection/death_watch.h"
#include "connection/lifecycle.h"
#include "core/channel.h"
#include "core/worker.h"
#include "preview/preview.h"
#include "recording/buffer_client.h"

std::mutex gOpenReleaseLock;

namespace {

// Set when an open gave up waiting for its worker: that worker settles the
// late answer itself and ends, and the next open (or unload) joins it.
// Guarded by gOpenReleaseLock.
bool gWithdrawnOpen = false;

void clearOpenCounters() {
    stopping.store(0, std::memory_order_release);
    processFrameIndex.store(0, std::memory_order_relaxed);
    processFrameCount.store(0, std::memory_order_relaxed);
    processingCameraFrameCount.store(0, std::memory_order_relaxed);
    gFramesShut.store(0, std::memory_order_release);
}

void deletePackageName() {
    delete clientPackageName;
    clientPackageName = nullptr;
}

// After the worker has ended: join it and take down what the open set up.
void joinAndTakeDown() {
    pthread_join(cameraLoopThread, nullptr);
    channelTakeDown();
    deletePackageName();
    deleteClientInstance();
}

// Joins the worker of an open that gave up on it, once that worker has ended.
// False while it still runs.
bool reapWithdrawnOpen() {
    if (!gWithdrawnOpen) return true;
    if (gWorkerRunning.load(std::memory_order_acquire)) return false;
    joinAndTakeDown();
    gWithdrawnOpen = false;
    return true;
}

struct OpenLines {
    const char* enter;
    const char* result;
};

int16_t refuseBusyOpen(const OpenLines& lines) {
    PELLEX_LOG("pellex::PellexOpen refused: camera busy");
    PELLEX_LOG(lines.result, PELLEX_OPEN_BUSY);
    return cutTo16(PELLEX_OPEN_BUSY);
}

int16_t openCamera(int32_t cameraIndex, const android::String16* packageName, bool namedPackage,
                   const OpenLines& lines) {
    std::unique_lock<std::mutex> lock(gOpenReleaseLock, std::try_to_lock);
    bool free = lock.owns_lock() && reapWithdrawnOpen();
    PellexClient* self = PellexClient::getInstance();
    PELLEX_LOG("%s", lines.enter);
    if (!free || !channelCreate()) return refuseBusyOpen(lines);
    clearOpenCounters();
    if (namedPackage && packageName == nullptr) {
        PELLEX_LOG("Invalid package name");
        channelTakeDown();
        return -2;
    }
    deletePackageName();
    clientPackageName = namedPackage ? new android::String16(*packageName)
                                     : new android::String16("com.android.dialer");

    gWorkerRunning.store(true, std::memory_order_release);
    int error = pthread_create(&cameraLoopThread, nullptr, cameraHandleLoop, nullptr);
    if (error != 0) {
        gWorkerRunning.store(false, std::memory_order_release);
        PELLEX_LOG("Error during creation of the thread\n");
        channelTakeDown();
        deletePackageName();
        return cutTo16(error);
    }
    channelStartAccepting();

    bool withdrawn = false;
    int32_t ret = executeCommandOrWithdraw(
        CMD_OPEN, reinterpret_cast<void*>(static_cast<intptr_t>(cameraIndex)), &withdrawn);
    if (withdrawn) {
        // The worker has not answered: it will disconnect a late camera and end by itself.
        gWithdrawnOpen = true;
        ret = PELLEX_OPEN_TIMED_OUT;
    } else if (ret != 0) {
        setClientState(self, STATE_IDLE);
        joinAndTakeDown();
    }
    PELLEX_LOG(lines.result, ret);
    return cutTo16(ret);
}

// Drops the library's reference to the camera-client object of an open that
// did not go through, as the release does, so that nothing keeps it, and runs
// its destructor, at the process's exit.
void dropCameraClient() {
    android::sp<android::hardware::ICameraClient> given;
    replaceCameraClient(&given);
    given.clear();
}

// A camera connected after its open gave up: nobody will release it, so the
// worker lets it go again before it ends.
void undoWithdrawnOpen(PellexClient* self) {
    android::sp<android::hardware::ICamera> camera = cameraOf(self);
    gCurrentClient.store(nullptr, std::memory_order_release);
    camera->disconnect();
    self->mCamera.clear();
    dropCameraClient();
    setClientState(self, STATE_IDLE);
    camera_ret.store(-1, std::memory_order_release);
}

// A connect that gave no camera. The client goes back to idle here, on the
// worker: when the open has given up its answer, no engine thread does it.
void failConnect(PellexClient* self) {
    PELLEX_LOG("camera connect api trial after %p", static_cast<void*>(nullptr));
    gCurrentClient.store(nullptr, std::memory_order_release);
    dropCameraClient();
    setClientState(self, STATE_IDLE);
    camera_ret.store(-1, std::memory_order_release);
}

__attribute__((destructor)) void reapAtUnload() {
    std::lock_guard<std::mutex> lock(gOpenReleaseLock);
    reapWithdrawnOpen();
}

}  // namespace

int16_t cameraOpen(int32_t cameraIndex) {
    return openCamera(cameraIndex, nullptr, false,
                      {"pellex::PellexOpen >", "pellex::PellexOpen ret : %d<"});
}

int16_t cameraOpen2(int32_t cameraIndex, const android::String16* packageName) {
    return openCamera(cameraIndex, packageName, true,
                      {"pellex::PellexOpen2 >", "pellex::PellexOpen2 ret : %d <"});
}

bool openCommand(PellexClient* self, int32_t cameraIndex) {
    android::sp<android::hardware::ICameraService> service = currentCameraService();
    if (service == nullptr) {
        camera_ret.store(-2, std::memory_order_release);
        return false;
    }
    int32_t id = cameraIndex;
    {
        std::lock_guard<std::mutex> lock(gCameraIdLock);
        if (CameraID[0] == '1') id = 0;
    }
    cameraId.store(id, std::memory_order_release);

    int32_t count = 0;
    service->getNumberOfCameras(android::hardware::ICameraService::CAMERA_TYPE_ALL, &count);
    mNumberOfCameras.store(count, std::memory_order_release);
    PELLEX_LOG("cameraHandleLoop::no of camera %d", count);

    android::hardware::CameraInfo info;
    android::binder::Status status = service->getCameraInfo(id, &info);
    PELLEX_LOG("cameraHandleLoop::Camera id %d", id);
    if (!status.isOk()) {
        camera_ret.store(-2, std::memory_order_release);
        return false;
    }
    facing.store(info.facing, std::memory_order_release);
    PELLEX_LOG("cameraHandleLoop::PellexOpen Camera info facing : %d orientation : %d camera id %d",
               info.facing, info.orientation, id);

    setClientState(self, STATE_OPENING);
    forgetCameraStyle();
    // The connect gets a reference of the worker's own, which stays valid
    // whatever becomes of the global while the service keeps the call.
    const android::sp<android::hardware::ICameraClient> bufferClient = new BufferClient();
    android::sp<android::hardware::ICameraClient> previous = bufferClient;
    replaceCameraClient(&previous);
    gCurrentClient.store(bufferClient.get(), std::memory_order_release);
    status =
        service->connectLegacy(bufferClient, id, CAMERA_DEVICE_API_VERSION_1_0, *clientPackageName,
                               android::hardware::ICameraService::USE_CALLING_UID, &self->mCamera);
    if (!status.isOk()) {
        PELLEX_LOG("cameraHandleLoop::connectLegacy failed. falling back to connect");
        noteNewStyleCamera();
        service->connect(bufferClient, id, *clientPackageName,
                         android::hardware::ICameraService::USE_CALLING_UID,
                         android::hardware::ICameraService::USE_CALLING_PID, &self->mCamera);
    }
    PELLEX_LOG("camera service connect done");

    if (self->mCamera == nullptr) {
        failConnect(self);
        return false;
    }
    if (!workerClaimAnswer()) {
        undoWithdrawnOpen(self);
        return false;
    }
    setClientState(self, STATE_OPEN);
    connectionWatchBegins(self->mCamera);
    startPreviewCalled.store(0, std::memory_order_release);
    startRecordingCalled.store(0, std::memory_order_release);
    gotPreviewSurface.store(0, std::memory_order_release);
    camera_ret.store(0, std::memory_order_release);
    previewTransform.store(0, std::memory_order_release);
    return true;
}
