// Recording start and stop, preview stop and the frame-release commands. The
// exported functions run on engine threads; the bodies on the worker. A camera
// that takes no metadata records into a buffer queue (recording/video_consumer).
#include "recording/recording.h"

#include <chrono>

#include "core/channel.h"
#include "core/worker.h"
#include "preview/preview.h"
#include "recording/buffer_client.h"
#include "recording/status_reports.h"
#include "recording/video_consumer.h"

namespace {

using Clock = std::chrono::steady_clock;

// The longest the exported stops wait on their own: the frame gate and the
// command, five seconds each for a recording stop, the command alone for a
// preview stop. A retired consumer is joined within what is left of it.
constexpr std::chrono::seconds kRecordingStopBound{10};
constexpr std::chrono::seconds kPreviewStopBound{5};

// The video size of the camera's parameters, as the preview applied them: its
// "video-size", else its preview size, else the engine's size.
void videoSizeOf(const android::sp<android::hardware::ICamera>& camera, int32_t* videoWidth,
                 int32_t* videoHeight) {
    android::CameraParameters parameters;
    parameters.unflatten(camera->getParameters());
    int w = -1;
    int h = -1;
    parameters.getVideoSize(&w, &h);
    if (w <= 0 || h <= 0) parameters.getPreviewSize(&w, &h);
    if (w <= 0 || h <= 0) {
        w = width.load(std::memory_order_relaxed);
        h = height.load(std::memory_order_relaxed);
    }
    *videoWidth = w;
    *videoHeight = h;
}

// A camera that takes no metadata asks for the buffer-queue mode; OK when the
// recording may start, into a queue of the library's when the camera took that
// mode, else the code of the buffer-queue step that failed. A
// new-style camera answers BAD_VALUE to the metadata mode; an old-style one that
// cannot store metadata, INVALID_OPERATION, and then sends YUV memory frames.
android::status_t startBufferQueueMode(const android::sp<android::hardware::ICamera>& camera,
                                       android::status_t metadataMode) {
    if (metadataMode == android::OK) return android::OK;
    if (metadataMode == android::BAD_VALUE) noteNewStyleCamera();
    android::status_t mode =
        camera->setVideoBufferMode(android::hardware::ICamera::VIDEO_BUFFER_MODE_BUFFER_QUEUE);
    PELLEX_LOG("cameraHandleLoop::startCameraRecording videoBufferQueue : %d", mode);
    if (mode != android::OK) return android::OK;  // as before: the camera's own mode
    int32_t videoWidth = 0;
    int32_t videoHeight = 0;
    videoSizeOf(camera, &videoWidth, &videoHeight);
    return startVideoConsumer(camera, videoWidth, videoHeight);
}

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
    const Clock::time_point start = Clock::now();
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
    joinRetiredVideoConsumers(start + kRecordingStopBound);
    PELLEX_LOG("pellex::stopCameraRecording <");
    return 0;
}

int16_t stopCameraPreview() {
    if (!clientIsOpen()) return -1;
    const Clock::time_point start = Clock::now();
    PELLEX_LOG("pellex::stopCameraPreview>");
    int32_t result = 0;
    if (!executeOpenCommand(CMD_STOP_PREVIEW, nullptr, &result)) return -1;
    joinRetiredVideoConsumers(start + kPreviewStopBound);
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
        // A video target that could not be set leaves the recording unstarted.
        android::status_t started = startBufferQueueMode(camera, mode);
        if (started == android::OK) {
            started = camera->startRecording();
            PELLEX_LOG("cameraHandleLoop::startCameraRecording startRecording : %d", started);
            if (started != android::OK) retireVideoConsumer();
        }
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
    // The consumer gives back what it holds and ends; the caller's thread joins it.
    retireVideoConsumer();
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
