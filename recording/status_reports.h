// The engine's opt-in camera status reports: what the library notices about the
// camera (a refused recording, a lost camera, frames that stall and resume) is
// queued here and handed to the engine's status callback on the reporting
// thread of status_reports.cpp. The worker, the camera service's threads and the
// death watch note what happened; engine threads register and set the limit.
#pragma once

#include <atomic>
#include <cstdint>

#include "api/pellex.h"

// Worker, once an open has succeeded: reports may come for this connection.
// Returns the connection's number, which a late notice of it carries.
uint32_t statusConnectionOpened();
// Engine thread, as cameraRelease begins: reports not yet delivered are dropped
// and none comes until the next open.
void statusConnectionEnded();

// Worker: the camera records now; the stall watch starts.
void statusRecordingStarted();
// Worker: the camera refused to record; `result` is what startRecording answered.
// Not reported once the camera was reported lost.
void statusRecordingRefused(int32_t result);
// Worker: a recording stop (also inside a preview stop or a release) ran.
void statusRecordingStopped();

// Any thread: the camera of connection `connection` (0: the current one) is
// gone; `code` is the platform's camera error code.
void statusCameraLost(int32_t code, uint32_t connection = 0);

// The engine's status callback while reports are on; null while they are off.
extern std::atomic<PellexStatusCallback> gStatusCallback;

void statusFrameArrivedWhileReporting();

// Delivery threads: a recording frame came from the camera. Reports off, it
// costs one load.
inline void statusFrameArrived() {
    if (gStatusCallback.load(std::memory_order_relaxed) != nullptr) {
        statusFrameArrivedWhileReporting();
    }
}
