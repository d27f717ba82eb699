// The engine's callback table and the events the worker sends it. Engine
// threads register; the worker sends events; delivery threads read the frame
// callbacks. Each word of the table is atomic and read once per use.
#include <cutils/properties.h>

#include <cstring>

#include "recording/recording.h"

int32_t registerCallbacks(void* first, void* second, PellexFrameCallback frameCallback,
                          PellexFrameHandleCallback frameHandleCallback,
                          PellexEventCallback eventCallback) {
    PELLEX_LOG("pellex::registercallbacks ");
    global_pellex_cb.first.store(first, std::memory_order_release);
    global_pellex_cb.second.store(second, std::memory_order_release);
    global_pellex_cb.frameCallback.store(frameCallback, std::memory_order_release);
    global_pellex_cb.frameHandleCallback.store(frameHandleCallback, std::memory_order_release);
    global_pellex_cb.eventCallback.store(eventCallback, std::memory_order_release);

    char value[PROPERTY_VALUE_MAX] = {};
    property_get("persist.radio.ims.backcamera", value, "0");
    std::lock_guard<std::mutex> lock(gCameraIdLock);
    static_assert(sizeof(CameraID) == PROPERTY_VALUE_MAX, "CameraID holds one property value");
    std::memcpy(CameraID, value, sizeof(CameraID));
    return 0;
}

bool sendEngineEvent(CameraEvent* event) {
    PellexEventCallback callback = global_pellex_cb.eventCallback.load(std::memory_order_acquire);
    if (callback == nullptr) {
        PELLEX_LOG("cameraHandleLoop::custom callback is null");
        return false;
    }
    callback(event);
    return true;
}

void waitForBufferConsumption() {
    // Only the type means something to the engine; the rest is zero rather
    // than whatever the stack held.
    CameraEvent event{};
    event.type = CAMERA_EVENT_WAIT_BUFFER_CONSUMPTION;
    sendEngineEvent(&event);
}

void cleanUpEncoderNotification() {
    CameraEvent event{};
    event.type = CAMERA_EVENT_CLEANUP_ENCODER;
    sendEngineEvent(&event);
}
