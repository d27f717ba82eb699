// Opening and releasing the camera: the worker bodies of CMD_OPEN and
// CMD_RELEASE. The exported open and release functions are in api/pellex.h.
#pragma once

#include "core/state.h"

// Body of CMD_OPEN; false when the open failed (or was withdrawn) and the worker ends.
bool openCommand(PellexClient* self, int32_t cameraIndex);
// Body of CMD_RELEASE; always ends the worker.
bool releaseCommand(PellexClient* self);
