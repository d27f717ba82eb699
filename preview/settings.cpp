// Capture settings and zoom: the parameter command that stores the wanted
// frame rate and size for the next preview start, and the zoom commands, each
// working on a fresh read of the camera's parameters. Worker thread only.
#include <cctype>

#include "core/worker.h"
#include "preview/preview.h"

namespace {

constexpr char kZoomKey[] = "zoom";
constexpr char kMaxZoomKey[] = "max-zoom";
constexpr char kZoomSupportedKey[] = "zoom-supported";

android::CameraParameters readParameters(const android::sp<android::hardware::ICamera>& camera) {
    android::CameraParameters parameters;
    parameters.unflatten(camera->getParameters());
    return parameters;
}

}  // namespace

bool setParameterCommand(const CameraParameterRecord* record) {
    const int32_t kind = record != nullptr ? record->kind : 0;
    if (kind == PARAMETER_SIZE) {
        height.store(record->value2, std::memory_order_relaxed);
        width.store(record->value, std::memory_order_relaxed);
        PELLEX_LOG("cameraHandleLoop::setCameraParameter width %d height %d", record->value,
                   record->value2);
    } else if (kind == PARAMETER_FPS) {
        fps.store(record->value, std::memory_order_relaxed);
        PELLEX_LOG("cameraHandleLoop::setCameraParameter fps %d", record->value);
    }
    camera_ret.store(0, std::memory_order_release);
    return true;
}

bool setZoomCommand(PellexClient* self, int32_t zoom) {
    android::sp<android::hardware::ICamera> camera = cameraOf(self);
    if (camera == nullptr) return cameraError();
    PELLEX_LOG("cameraHandleLoop::setZoom value %d", zoom);
    android::CameraParameters parameters = readParameters(camera);
    // Not held to "max-zoom": the camera is the judge, and its answer is not reported.
    parameters.set(kZoomKey, zoom);
    camera->setParameters(parameterTextFor(parameters));
    camera_ret.store(0, std::memory_order_release);
    PELLEX_LOG("cameraHandleLoop::setZoom value %d returned", zoom);
    return true;
}

bool getMaxZoomCommand(PellexClient* self) {
    android::sp<android::hardware::ICamera> camera = cameraOf(self);
    if (camera == nullptr) return cameraError();
    camera_ret.store(readParameters(camera).getInt(kMaxZoomKey), std::memory_order_release);
    return true;
}

bool isZoomSupportedCommand(PellexClient* self) {
    android::sp<android::hardware::ICamera> camera = cameraOf(self);
    if (camera == nullptr) return cameraError();
    const android::CameraParameters parameters = readParameters(camera);
    const char* supported = parameters.get(kZoomSupportedKey);
    PELLEX_LOG("isZoom supported %s", supported);
    // Only the first letter counts: "true", "TRUE" and "t..." all say yes.
    const bool yes =
        supported != nullptr && tolower(static_cast<unsigned char>(supported[0])) == 't';
    camera_ret.store(yes ? 1 : 0, std::memory_order_release);
    return true;
}
