// Recording control, preview stop and the frame-release commands: worker
// bodies, and the recording-stop sequence the release shares. Worker thread.
#pragma once

#include "core/state.h"

// Body of CMD_START_RECORDING; also run by the surface command when a start waits.
void startRecordingInternal(PellexClient* self);
// Buffer-consumption event, the camera's stopRecording, encoder clean-up event,
// when a recording was asked for. Changes no flag.
void recordingStopSequence(PellexClient* self);
bool stopRecordingCommand(PellexClient* self);
bool stopPreviewCommand(PellexClient* self);
bool releaseFrameCommand(PellexClient* self, const android::sp<android::IMemory>* frame);
bool releaseFrameHandleCommand(PellexClient* self, native_handle_t* handle);

// Sends an event to the engine's event callback, read once; false (and the
// "custom callback is null" line) when none is registered.
bool sendEngineEvent(CameraEvent* event);
