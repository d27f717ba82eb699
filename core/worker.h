// The worker thread cameraHandleLoop: it alone talks to the camera service,
// the camera and the engine's event callback, one command at a time.
#pragma once

#include <atomic>

#include "core/state.h"

// The worker's entry; the open functions start it with a null argument.
void* cameraHandleLoop(void* arg);

// The camera error: logs it, answers -1 and tells the loop to end. Worker thread.
bool cameraError();

// The client object's camera, taken into a local reference for one command so
// it stays alive for the whole of it. Worker thread.
inline android::sp<android::hardware::ICamera> cameraOf(PellexClient* self) {
    return self->mCamera;
}

// True from the start of a worker until it has given its last answer and is
// about to return. Written by the open path and the worker.
extern std::atomic<bool> gWorkerRunning;

// True on the worker thread, which must never wait for itself. Any thread.
bool onWorkerThread();
// The worker tells who it is as it starts, and forgets it as it ends (unless a
// later worker has told since). Worker thread.
void markWorkerThread();
void forgetWorkerThread();
