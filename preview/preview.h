// Preview and capture settings: the worker bodies of the preview start, the
// frame-rate choice, display orientation, the surface command, the parameter
// command and zoom. Worker thread only.
#pragma once

#include "core/state.h"

// Body of CMD_START_PREVIEW; also run by the surface command when a start waits.
// Leaves its result in camera_ret.
void startPreviewInternal(PellexClient* self);
// Chooses "preview-fps-range" from "preview-fps-range-values" and may change fps.
void setCameraFPS(android::CameraParameters* parameters);
// The text for the camera's setParameters: the flattened set, with
// "preview-frame-rate" first on a new-style camera so that the range wins there.
android::String8 parameterTextFor(const android::CameraParameters& parameters);
// The connected camera is new-style (reached through connect, or refusing the
// metadata mode as one does); forgotten at the next open.
void noteNewStyleCamera();
void forgetCameraStyle();
// Picks the window transform for `rotation` and sends the display orientation
// when a native window exists. Sets camera_ret to 0.
void setPreviewOrientationInternal(int rotation);

// The display rotation: (offset + angle) modulo 360 with the sign of the sum,
// taken in 64 bits so that any offset the engine stores adds up without overflow.
inline int rotationFor(int32_t offset, int32_t angle) {
    return static_cast<int>((static_cast<int64_t>(offset) + angle) % 360);
}

// Command bodies; each returns false only when it ends the worker (the camera error).
bool orientationCommand(int32_t degrees);
// The surface command puts `handed` in place first, when it is set, and deletes it.
bool surfaceCommand(PellexClient* self, SurfaceReferences* handed);
bool setParameterCommand(const CameraParameterRecord* record);
bool setZoomCommand(PellexClient* self, int32_t zoom);
bool getMaxZoomCommand(PellexClient* self);
bool isZoomSupportedCommand(PellexClient* self);
