// Stand-in for the platform's camera information record.
#pragma once
#include <cstdint>

namespace android {
namespace hardware {

struct CameraInfo {
    int32_t facing = 0;       // CAMERA_FACING_BACK or CAMERA_FACING_FRONT
    int32_t orientation = 0;  // mounting orientation in degrees
};

}  // namespace hardware
}  // namespace android
