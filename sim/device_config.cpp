// The default simulated device and the names of the device profiles. Plain values.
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

namespace {

constexpr Profile kProfiles[] = {Profile::Hal1, Profile::Hal1Yuv, Profile::Hal3};

}  // namespace

CameraStyle styleOf(Profile profile) {
    switch (profile) {
        case Profile::Hal1:
            return CameraStyle::Old;
        case Profile::Hal1Yuv:
            return CameraStyle::OldWithoutMetadata;
        case Profile::Hal3:
            return CameraStyle::New;
    }
    return CameraStyle::Old;
}

const char* profileName(Profile profile) {
    switch (profile) {
        case Profile::Hal1:
            return "hal1";
        case Profile::Hal1Yuv:
            return "hal1-yuv";
        case Profile::Hal3:
            return "hal3";
    }
    return "?";
}

bool profileNamed(const std::string& name, Profile* profile) {
    for (Profile candidate : kProfiles) {
        if (name == profileName(candidate)) {
            *profile = candidate;
            return true;
        }
    }
    return false;
}

const char* profileNames() { return "hal1, hal1-yuv, hal3"; }

}  // namespace sim
