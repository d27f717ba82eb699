// The exported functions that follow the one pattern: gate on the client's
// state, log, post one command, log, return. A call whose command finds the
// client no longer open (a release or an open on another thread came first)
// returns as the gate would have. Engine threads.
#include "core/channel.h"
#include "core/state.h"

namespace {

void* integerArgument(int32_t value) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(value));
}

// The state a setZoom overtaken by a release or an open answers with: the one
// it finds now, or idle when a new open has already finished.
int32_t stateNotOpen() {
    const int32_t state = clientState();
    return state != STATE_OPEN ? state : STATE_IDLE;
}

}  // namespace

int16_t setPreviewDisplayOrientation(int32_t degrees) {
    PELLEX_LOG("pellex::setPreviewDisplayOrientation %d", degrees);
    if (!clientIsOpen()) return -1;
    int32_t result = 0;
    if (!executeOpenCommand(CMD_SET_ORIENTATION, integerArgument(degrees), &result)) return -1;
    PELLEX_LOG("pellex::setPreviewDisplayOrientation <");
    return cutTo16(result);
}

int16_t startCameraPreview() {
    if (!clientIsOpen()) return -1;
    PELLEX_LOG("pellex::startCameraPreview >");
    int32_t result = 0;
    if (!executeOpenCommand(CMD_START_PREVIEW, nullptr, &result)) return -1;
    PELLEX_LOG("pellex::startCameraPreview<");
    return 0;
}

int16_t setCameraParameter(int32_t kind, int32_t value, int32_t value2) {
    CameraParameterRecord record{kind, value, value2};
    if (!clientIsOpen()) return -1;
    PELLEX_LOG("pellex::setCameraParameter>");
    int32_t result = 0;
    if (!executeOpenCommand(CMD_SET_PARAMETER, &record, &result)) return -1;
    PELLEX_LOG("pellex::setCameraParameter<");
    return cutTo16(result);
}

int16_t getMaxZoom() {
    if (!clientIsOpen()) return -1;
    int32_t result = 0;
    if (!executeOpenCommand(CMD_GET_MAX_ZOOM, nullptr, &result)) return -1;
    return cutTo16(result);
}

int16_t isZoomSupported() {
    if (!clientIsOpen()) return 0;
    int32_t result = 0;
    if (!executeOpenCommand(CMD_IS_ZOOM_SUPPORTED, nullptr, &result)) return 0;
    PELLEX_LOG("pellex::isZoomSupported %d", result);
    return cutTo16(result);
}

int32_t setZoom(int32_t zoom) {
    int32_t state = clientState();
    if (state != STATE_OPEN) return state;  // the state itself, not -1
    PELLEX_LOG("setZoom %d", zoom);
    int32_t result = 0;
    if (!executeOpenCommand(CMD_SET_ZOOM, integerArgument(zoom), &result)) return stateNotOpen();
    return result;
}

// The four share one body that reads nothing and changes nothing.
void getCameraParameter() {}
void startSmoothZoom() {}
void stopSmoothZoom() {}
void registerCameraCallbacks() {}
