// The preview start: reads the camera's parameters, chooses the frame-rate
// range, lets the engine adjust them through the configuration event, applies
// them with the recording hint and focus mode, sets the display orientation and
// starts the preview once a surface is bound. Worker thread only.
#include <cstring>

#include "core/worker.h"
#include "preview/preview.h"
#include "recording/recording.h"

namespace {

constexpr char kRecordingHintKey[] = "recording-hint";
constexpr char kTrue[] = "true";

using android::CameraParameters;

void targetBoundSurface(const android::sp<android::hardware::ICamera>& camera) {
    android::sp<android::IGraphicBufferProducer> producer = currentProducer();
    if (producer == nullptr) return;
    android::status_t result = camera->setPreviewTarget(producer);
    PELLEX_LOG("cameraHandleLoop::ImsSetNearEndSurface Camera Set preview window : %d", result);
}

// When the service cannot say (no service, or a failed request) the record
// stays zero-initialised: orientation 0 and facing 0, the back camera.
android::hardware::CameraInfo readCameraInfo() {
    android::hardware::CameraInfo info{};
    android::sp<android::hardware::ICameraService> service = currentCameraService();
    if (service != nullptr) service->getCameraInfo(cameraId.load(std::memory_order_relaxed), &info);
    return info;
}

CameraEvent configurationEvent(CameraParameters* parameters,
                               const android::hardware::CameraInfo& info) {
    CameraEvent event{};
    event.type = CAMERA_EVENT_CONFIGURE_PREVIEW;
    event.parameters = parameters;
    event.orientation = info.orientation;
    event.facing = info.facing;
    // std::atomic<int32_t> has the layout of int32_t, so the engine may store through it.
    event.rotationOffset = reinterpret_cast<int32_t*>(&previewRotationOffset);
    event.width = width.load(std::memory_order_relaxed);
    event.height = height.load(std::memory_order_relaxed);
    event.fps = fps.load(std::memory_order_relaxed);
    return event;
}

void chooseContinuousVideoFocus(CameraParameters* parameters) {
    const char* modes = parameters->get(CameraParameters::KEY_SUPPORTED_FOCUS_MODES);
    PELLEX_LOG("focus mode values %s", modes);
    if (modes != nullptr &&
        strstr(modes, CameraParameters::FOCUS_MODE_CONTINUOUS_VIDEO) != nullptr) {
        parameters->set(CameraParameters::KEY_FOCUS_MODE,
                        CameraParameters::FOCUS_MODE_CONTINUOUS_VIDEO);
    } else {
        PELLEX_LOG("FOCUS_MODE_CONTINUOUS_VIDEO mode not supported");
    }
}

void applyDisplayOrientation() {
    const int32_t offset = previewRotationOffset.load(std::memory_order_relaxed);
    const int32_t angle = previewRotationAngle.load(std::memory_order_relaxed);
    PELLEX_LOG("previewRotationOffset %d previewRotationAngle %d", offset, angle);
    setPreviewOrientationInternal(rotationFor(offset, angle));
}

}  // namespace

void startPreviewInternal(PellexClient* self) {
    PELLEX_LOG("cameraHandleLoop::startPreviewInternal >");
    android::sp<android::hardware::ICamera> camera = cameraOf(self);
    if (camera == nullptr) {
        camera_ret.store(-1, std::memory_order_release);
        return;
    }
    android::String8 text = camera->getParameters();
    {
        CameraParameters parameters;
        parameters.unflatten(text);
        targetBoundSurface(camera);
        const android::hardware::CameraInfo info = readCameraInfo();
        setCameraFPS(&parameters);

        CameraEvent event = configurationEvent(&parameters, info);
        if (!sendEngineEvent(&event)) {
            camera_ret.store(-1, std::memory_order_release);
            return;
        }
        // After the engine's turn, so the hint is always on whatever it set.
        parameters.set(kRecordingHintKey, kTrue);
        chooseContinuousVideoFocus(&parameters);
        text = parameterTextFor(parameters);
        camera->setParameters(text);
    }
    applyDisplayOrientation();
    if (gotPreviewSurface.load(std::memory_order_acquire) == 1) {
        android::status_t result = camera->startPreview();
        PELLEX_LOG("cameraHandleLoop::startCameraPreview  Start Preview : %d", result);
    }
    startPreviewCalled.store(1, std::memory_order_release);
    camera_ret.store(0, std::memory_order_release);
    PELLEX_LOG("cameraHandleLoop::startPreviewInternal <");
}
