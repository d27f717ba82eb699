// The exported functions that follow the one pattern: gate on the client's
// state, log, post one command, log, return. Engine threads.
#include "core/channel.h"
#include "core/state.h"

namespace {

void* integerArgument(int32_t value) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(value));
}

}  // namespace

int16_t setPreviewDisplayOrientation(int32_t degrees) {
    PELLEX_LOG("pellex::setPreviewDisplayOrientation %d", degrees);
    if (!clientIsOpen()) return -1;
    int32_t result =
        executeCommand(CMD_SET_ORIENTATION, integerArgument(degrees), nullptr, nullptr);
    PELLEX_LOG("pellex::setPreviewDisplayOrientation <");
    return cutTo16(result);
}

int16_t startCameraPreview() {
    if (!clientIsOpen()) return -1;
    PELLEX_LOG("pellex::startCameraPreview >");
    executeCommand(CMD_START_PREVIEW, nullptr, nullptr, nullptr);
    PELLEX_LOG("pellex::startCameraPreview<");
    return 0;
}

int16_t setCameraParameter(int32_t kind, int32_t value, int32_t value2) {
    CameraParameterRecord record{kind, value, value2};
    if (!clientIsOpen()) return -1;
    PELLEX_LOG("pellex::setCameraParameter>");
    int32_t result = executeCommand(CMD_SET_PARAMETER, &record, nullptr, nullptr);
    PELLEX_LOG("pellex::setCameraParameter<");
    return cutTo16(result);
}

int16_t getMaxZoom() {
    if (!clientIsOpen()) return -1;
    return cutTo16(executeCommand(CMD_GET_MAX_ZOOM, nullptr, nullptr, nullptr));
}

int16_t isZoomSupported() {
    if (!clientIsOpen()) return 0;
    int32_t result = executeCommand(CMD_IS_ZOOM_SUPPORTED, nullptr, nullptr, nullptr);
    PELLEX_LOG("pellex::isZoomSupported %d", result);
    return cutTo16(result);
}

int32_t setZoom(int32_t zoom) {
    int32_t state = clientState();
    if (state != STATE_OPEN) return state;  // the state itself, not -1
    PELLEX_LOG("setZoom %d", zoom);
    return executeCommand(CMD_SET_ZOOM, integerArgument(zoom), nullptr, nullptr);
}

// The four share one body that reads nothing and changes nothing.
void getCameraParameter() {}
void startSmoothZoom() {}
void stopSmoothZoom() {}
void registerCameraCallbacks() {}
