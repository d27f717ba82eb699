// Releasing the camera: cameraRelease on the engine's thread shuts frame
// deliveries out, posts CMD_RELEASE, joins the worker and takes the channel
// down; the body stops recording and preview and disconnects on the worker.
#include <pthread.h>

#include <chrono>
#include <thread>

#include "connection/connection.h"
#include "connection/death_watch.h"
#include "connection/lifecycle.h"
#include "core/channel.h"
#include "core/worker.h"
#include "recording/buffer_client.h"
#include "recording/recording.h"
#include "recording/status_reports.h"
#include "recording/video_consumer.h"

namespace {

// How long a release waits for a stopped buffer-queue consumer to end: its
// delivery in progress, if a shut-out wait ran out, finishes within it.
constexpr std::chrono::seconds kConsumerJoinBound{5};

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
        FrameGate gate(FrameGate::kStop);
        gFramesShut.store(1, std::memory_order_seq_cst);
    }
    // A delivery whose gate wait ran out may still be on its way to the hand-back.
    if (nested) settleOwnHandBack();
    waitForDeliveriesInFlight(nested ? 1 : 0);
}

// A release from inside a frame callback never waits for the lock: a release
// on another thread may hold it while it waits for this very delivery. It
// tries while the client is still open; once that other release has begun,
// this one is refused. False when refused.
bool takeOpenReleaseLock(std::unique_lock<std::mutex>* lock) {
    if (!FrameGate::heldByThisThread()) {
        lock->lock();
        return true;
    }
    while (!lock->try_lock()) {
        if (clientState() != STATE_OPEN) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

}  // namespace

int16_t cameraRelease() {
    // The worker cannot wait for itself: an event callback that releases is refused.
    if (onWorkerThread()) return -1;
    std::unique_lock<std::mutex> lock(gOpenReleaseLock, std::defer_lock);
    if (!takeOpenReleaseLock(&lock)) return -1;
    PellexClient* self = PellexClient::getInstance();
    if (self->mState.load(std::memory_order_acquire) != STATE_OPEN) return -1;
    PELLEX_LOG("pellex::cameraRelease >");
    statusConnectionEnded();
    setClientState(self, STATE_RELEASING);
    shutFrameDeliveries();
    int32_t result = executeCommand(CMD_RELEASE, nullptr, nullptr, nullptr);
    pthread_join(cameraLoopThread, nullptr);
    // The buffer-queue consumer the release stopped: its last delivery is over
    // and its queue abandoned before the channel goes.
    joinRetiredVideoConsumers(std::chrono::steady_clock::now() + kConsumerJoinBound);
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
    setClientState(self, STATE_IDLE);
    gCurrentClient.store(nullptr, std::memory_order_release);
    connectionWatchEnds();
    camera->setPreviewCallbackFlag(0);
    camera->disconnect();
    self->mCamera.clear();
    camera.clear();
    android::sp<android::hardware::ICameraClient> given;
    replaceCameraClient(&given);
    given.clear();
    previewRotationOffset.store(0, std::memory_order_release);
    camera_ret.store(0, std::memory_order_release);
    previewRotationAngle.store(0, std::memory_order_release);
    return false;
}
