// The device the demo's camera service simulates: a back and a front camera
// with their facing, mounting orientation and parameter text. Plain values.
#pragma once
#include "sim/device_config.h"

namespace demo {

// Camera 0 at the back, mounted at 90 degrees; camera 1 at the front, mounted at
// 270 degrees; each with frame-rate ranges, focus modes and zoom.
sim::DeviceConfig demoDevice();

// "back" for facing 0, "front" for 1.
const char* facingName(int facing);

}  // namespace demo
