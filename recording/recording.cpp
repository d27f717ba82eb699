// Recording start and stop, preview stop and the frame-release commands. The
// exported functions run on engine threads; the bodies on the worker.
#include "recording/recording.h"

#include "core/channel.h"
#include "core/worker.h"
#include "recording/buffer_client.h"
#include "recording/status_reports.h"

namespace {

// False when the client was no longer open to take the command.
bool stopRecordingHoldingGate() {
    stopping.store(1, std::memory_order_release);
    PELLEX_LOG("pellex::stopCameraRecording>");
    int32_t result = 0;
    return executeOpenCommand(CMD_STOP_RECORDING, nullptr, &result);
}

}  // namespace

int16_t startCameraRecording() {
    if (!clientIsOpen()) return -1;
    PELLEX_LOG("pellex::startCameraRecording>");
    stopping.store(0, std::memory_order_release);
    int32_t result = 0;
    if (!executeOpenCommand(CMD_START_RECORDING, nullptr, &result)) return -1;
    PELLEX_LOG("pellex::startCameraRecording<");
    return 0;
}

int16_t stopCameraRecording() {
    if (!clientIsOpen()) return -1;
    ChannelUse use;       // keeps the frame gate alive while this stop holds it
    if (!use) return -1;  // a release on another thread took the channel down meanwhile
    bool stopped = false;
    {
        // Holding the gate across the stop lets a delivery in progress finish
        // first; `stopping` then keeps every later frame out.
        FrameGate gate(FrameGate::kStop);
        stopped = stopRecordingHoldingGate();
    }
    if (!stopped) return -1;
    PELLEX_LOG("pellex::stopCameraRecording <");
    return 0;
}

int16_t stopCameraPreview() {
    if (!clientIsOpen()) return -1;
    PELLEX_LOG("pellex::stopCameraPreview>");
    int32_t result = 0;
    if (!executeOpenCommand(CMD_STOP_PREVIEW, nullptr, &result)) return -1;
    PELLEX_LOG("pellex::stopCameraPreview<");
    return 0;
}

void startRecordingInternal(PellexClient* self) {
    PELLEX_LOG("cameraHandleLoop::startRecordingInternal >");
    android::sp<android::hardware::ICamera> camera = cameraOf(self);
    if (camera == nullptr) {
        camera_ret.store(-1, std::memory_order_release);
        return;
    }
    if (gotPreviewSurface.load(std::memory_order_acquire) == 1) {
        android::status_t mode = camera->setVideoBufferMode(
            android::hardware::ICamera::VIDEO_BUFFER_MODE_DATA_CALLBACK_METADATA);
        PELLEX_LOG("cameraHandleLoop::startCameraRecording\tStoremetadatainbuffers : %d", mode);
        android::status_t started = camera->startRecording();
        PELLEX_LOG("cameraHandleLoop::startCameraRecording startRecording : %d", started);
        int enabled = camera->recordingEnabled() ? 1 : 0;
        PELLEX_LOG("cameraHandleLoop::startCameraRecording recordingEnabled : %d", enabled);
        if (started == android::OK && enabled == 1) {
            statusRecordingStarted();
        } else {
            statusRecordingRefused(started);
        }
    }
    startRecordingCalled.store(1, std::memory_order_release);
    camera_ret.store(0, std::memory_order_release);
    PELLEX_LOG("cameraHandleLoop::startRecordingInternal <");
}

void recordingStopSequence(PellexClient* self) {
    if (startRecordingCalled.load(std::memory_order_acquire) != 1) return;
    statusRecordingStopped();
    waitForBufferConsumption();
    android::sp<android::hardware::ICamera> camera = cameraOf(self);
    if (camera != nullptr) camera->stopRecording();
    cleanUpEncoderNotification();
}

bool stopRecordingCommand(PellexClient* self) {
    recordingStopSequence(self);
    PELLEX_LOG("Stop recording returned %d %d",
               processingCameraFrameCount.load(std::memory_order_relaxed),
               processFrameCount.load(std::memory_order_relaxed));
    camera_ret.store(0, std::memory_order_release);
    startRecordingCalled.store(0, std::memory_order_release);
    return true;
}

bool stopPreviewCommand(PellexClient* self) {
    recordingStopSequence(self);
    startRecordingCalled.store(0, std::memory_order_release);
    android::sp<android::hardware::ICamera> camera = cameraOf(self);
    if (startPreviewCalled.load(std::memory_order_acquire) == 1 && camera != nullptr) {
        camera->stopPreview();
    }
    camera_ret.store(0, std::memory_order_release);
    startPreviewCalled.store(0, std::memory_order_release);
    return true;
}

namespace {

// A frame goes back only to the camera of the connection it came to: the
// client it was sent to is the current one and a camera is held. Only this
// thread changes either, and the worker's own reference keeps the camera
// alive, so no local copy is needed.
bool frameCameraHeld(PellexClient* self) {
    return self->mCamera != nullptr &&
           workerFrameClient() == gCurrentClient.load(std::memory_order_acquire);
}

}  // namespace

bool releaseFrameCommand(PellexClient* self, const android::sp<android::IMemory>* frame) {
    if (frameCameraHeld(self) && frame != nullptr) self->mCamera->releaseRecordingFrame(*frame);
    return true;
}

// A handle frame whose camera is gone is the library's to free.
bool releaseFrameHandleCommand(PellexClient* self, native_handle_t* handle) {
    if (frameCameraHeld(self)) {
        self->mCamera->releaseRecordingFrameHandle(handle);
    } else {
        freeHandleFrame(handle);
    }
    return true;
}
