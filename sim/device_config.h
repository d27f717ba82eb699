// What the simulated device offers: its cameras, each with its facing, mounting
// orientation and the parameter text it starts with; and the kind of camera
// module behind them (the profile). Plain values.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct CameraSpec {
    int32_t facing;          // 0 back, 1 front
    int32_t orientation;     // mounting orientation, degrees
    std::string parameters;  // flattened parameter text the camera starts with
};

using DeviceConfig = std::vector<CameraSpec>;

// A realistic parameter text: frame-rate ranges, focus modes, zoom and preview sizes.
std::string defaultParameters();

// Camera 0 at the back (orientation 90), camera 1 at the front (orientation 270).
DeviceConfig defaultDevice();

// The camera module of the device.
enum class Profile {
    // Old-style cameras through connectLegacy; they store metadata in video
    // buffers, so recording frames may come as native handles.
    Hal1,
    // Old-style cameras that cannot store metadata: setVideoBufferMode(1) answers
    // INVALID_OPERATION and recording frames come as YUV data in memory frames.
    Hal1Yuv,
    // A module without legacy open: connectLegacy is refused and connect gives
    // new-style cameras, which record only into a buffer queue.
    Hal3,
};

// The kind of camera a connect hands out.
enum class CameraStyle {
    Old,  // stores metadata on request
    OldWithoutMetadata,
    New,  // buffer-queue video only
};

CameraStyle styleOf(Profile profile);
const char* profileName(Profile profile);
// False when `name` is none of the profiles' names.
bool profileNamed(const std::string& name, Profile* profile);
// "hal1, hal1-yuv, hal3", for messages.
const char* profileNames();

}  // namespace sim
