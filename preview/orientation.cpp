// Display orientation: the orientation command, the window transform chosen
// from the rotation and the camera's facing, and the display-orientation
// command sent to the camera once a native window exists. Worker thread only.
#include <system/camera.h>
#include <system/window.h>

#include "core/worker.h"
#include "preview/preview.h"

namespace {

struct TransformEntry {
    int rotation;
    int32_t code;  // for a camera that does not face the user
};

constexpr TransformEntry kTransforms[] = {
    {0, 0},
    {90, NATIVE_WINDOW_TRANSFORM_ROT_90},
    {180, NATIVE_WINDOW_TRANSFORM_ROT_180},
    {270, NATIVE_WINDOW_TRANSFORM_ROT_270},
};

int32_t transformFor(int rotation, int32_t cameraFacing) {
    for (const TransformEntry& entry : kTransforms) {
        if (entry.rotation != rotation) continue;
        // The front camera's picture is mirrored: the horizontal flip toggles.
        return cameraFacing == CAMERA_FACING_FRONT ? entry.code ^ NATIVE_WINDOW_TRANSFORM_FLIP_H
                                                   : entry.code;
    }
    return 0;  // not a right angle: no transform for either facing
}

}  // namespace

bool orientationCommand(int32_t degrees) {
    previewRotationAngle.store(degrees, std::memory_order_relaxed);
    const int32_t offset = previewRotationOffset.load(std::memory_order_relaxed);
    PELLEX_LOG("cameraHandleLoop::previewRotationOffset %d previewRotationAngle %d cam_arg1 %p",
               offset, degrees, reinterpret_cast<void*>(static_cast<intptr_t>(degrees)));
    setPreviewOrientationInternal(rotationFor(offset, degrees));
    return true;
}

void setPreviewOrientationInternal(int rotation) {
    const int32_t code = transformFor(rotation, facing.load(std::memory_order_relaxed));
    if (currentNativeWindow() != nullptr) {
        previewTransform.store(code, std::memory_order_relaxed);
        // Both callers hold a camera; without one only the transform is kept.
        android::sp<android::hardware::ICamera> camera = cameraOf(PellexClient::getInstance());
        if (camera != nullptr) camera->sendCommand(CAMERA_CMD_SET_DISPLAY_ORIENTATION, rotation, 0);
        PELLEX_LOG("cameraHandleLoop::Transform set %d", code);
    } else {
        PELLEX_LOG("cameraHandleLoop::Transform set %d error", code);
        previewTransform.store(code, std::memory_order_relaxed);
    }
    camera_ret.store(0, std::memory_order_release);
}
