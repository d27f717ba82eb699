// Releasing the camera: cameraRelease on the engine's thread shuts frame
// deliveries out, posts CMD_RELEASE, joins the worker and takes the channel
// down; the body stops recording and preview and disconnects on the worker.
#include <pthread.h>

#include "connection/connection.h"
#include "connection/lifecycle.h"
#include "core/channel.h"
#include "core/worker.h"
#include "recording/buffer_client.h"
#include "recording/recording.h"

namespace {

// From here on no frame reaches the engine: a delivery in progress finishes,
// its frame handed back while the camera is still connected, and later ones
// are dropped. A delivery that itself releases already holds the gate; its own
// frame goes back first.
void shutFrameDeliveries() {
    ChannelUse use;
    if (!use) {
        gFramesShut.store(1, std::memory_order_release);
        return;
    }
    const bool nested = FrameGate::heldByThisThread();
    {
        FrameGate gate;
        gFramesShut.store(1, std::memory_order_seq_cst);
    }
    // A delivery whose gate wait ran out may still be on its way to the hand-back.
    if (nested) settleOwnHandBack();
    waitForDeliveriesInFlight(nested ? 1 : 0);
}

}  // namespace

int16_t cameraRelease() {
    // The worker cannot wait for itself: an event callback that releases is refused.
    if (onWorkerThread()) return -1;
    std::lock_guard<std::mutex> lock(gOpenReleaseLock);
    PellexClient* self = PellexClient::getInstance();
    if (self->mState.load(std::memory_order_acquire) != STATE_OPEN) return -1;
    PELLEX_LOG("pellex::cameraRelease >");
    self->mState.store(STATE_RELEASING, std::memory_order_release);
    shutFrameDeliveries();
    int32_t result = executeCommand(CMD_RELEASE, nullptr, nullptr, nullptr);
    pthread_join(cameraLoopThread, nullptr);
    channelTakeDown();
    delete clientPackageName;
    clientPackageName = nullptr;
    deleteClientInstance();
    PELLEX_LOG("pellex::cameraRelease <");
    return cutTo16(result);
}

bool releaseCommand(PellexClient* self) {
    android::sp<android::hardware::ICamera> camera = cameraOf(self);
    if (camera == nullptr) return cameraError();
    recordingStopSequence(self);
    startRecordingCalled.store(0, std::memory_order_release);
    if (startPreviewCalled.load(std::memory_order_acquire) == 1) camera->stopPreview();
    startPreviewCalled.store(0, std::memory_order_release);
    self->mState.store(STATE_IDLE, std::memory_order_release);
    gCurrentClient.store(nullptr, std::memory_order_release);
    camera->setPreviewCallbackFlag(0);
    camera->disconnect();
    self->mCamera.clear();
    camera.clear();
    client.clear();
    previewRotationOffset.store(0, std::memory_order_release);
    camera_ret.store(0, std::memory_order_release);
    previewRotationAngle.store(0, std::memory_order_release);
    return false;
}
