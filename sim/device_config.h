// What the simulated device offers: its cameras, each with its facing, mounting
// orientation and the parameter text it starts with. Plain values.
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

}  // namespace sim
