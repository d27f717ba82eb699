// The default simulated device.
#include "sim/device_config.h"

namespace sim {

// Frame-rate ranges are in thousandths of a frame per second, so (15000,30000) means 15 to 30 fps.
// The range, focus mode and size in force must each also appear in their value lists.
std::string defaultParameters() {
    return "preview-fps-range-values=(15000,15000),(15000,30000),(30000,30000);"
           "preview-fps-range=15000,30000;"
           "focus-mode-values=auto,infinity,continuous-video;"
           "focus-mode=auto;"
           "zoom-supported=true;"
           "max-zoom=99;"
           "zoom=0;"
           "preview-size=640x480;"
           "preview-size-values=1280x720,640x480,320x240";
}

DeviceConfig defaultDevice() {
    return DeviceConfig{
        CameraSpec{0, 90, defaultParameters()},
        CameraSpec{1, 270, defaultParameters()},
    };
}

}  // namespace sim
