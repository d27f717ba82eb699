// The demo's simulated device.
#include "device.h"

namespace demo {
namespace {

// What both cameras share: sizes, formats and the variable and fixed ranges.
// The library takes a fixed range at the wanted rate, else the last range.
const char kCommonParameters[] =
    "preview-fps-range-values=(7500,30000),(15000,15000),(24000,24000),(30000,30000);"
    "preview-fps-range=7500,30000;"
    "preview-frame-rate-values=15,24,30;"
    "preview-frame-rate=30;"
    "preview-size-values=1920x1080,1280x720,640x480,352x288,320x240,176x144;"
    "preview-size=640x480;"
    "video-size-values=1920x1080,1280x720,640x480,352x288,320x240,176x144;"
    "video-size=640x480;"
    "preview-format-values=yuv420sp,yuv420p;"
    "preview-format=yuv420sp;"
    "video-snapshot-supported=true;";

}  // namespace

sim::DeviceConfig demoDevice() {
    // The shared text ends in a semicolon, so each camera's own keys can follow directly; without
    // it, the last shared value would run into focus-mode-values. As a std::string it can be
    // joined with + to the literals below, which a plain char array cannot.
    const std::string common = kCommonParameters;
    // A camera's place in the list is its number. The two differ in focus and zoom: the back one
    // has several focus modes and zooms to 60, the front one has fixed focus and stops at 30.
    return sim::DeviceConfig{
        sim::CameraSpec{0, 90,
                        common + "focus-mode-values=auto,infinity,macro,continuous-video,"
                                 "continuous-picture;"
                                 "focus-mode=auto;"
                                 "zoom-supported=true;"
                                 "max-zoom=60;"
                                 "zoom=0;"
                                 "smooth-zoom-supported=false"},
        sim::CameraSpec{1, 270,
                        common + "focus-mode-values=fixed;"
                                 "focus-mode=fixed;"
                                 "zoom-supported=true;"
                                 "max-zoom=30;"
                                 "zoom=0;"
                                 "smooth-zoom-supported=false"},
    };
}

// Uses the numbering of CameraSpec::facing. The report's initial -1, left when no camera was
// opened, comes out as unknown.
const char* facingName(int facing) {
    switch (facing) {
        case 0:
            return "back";
        case 1:
            return "front";
        default:
            return "unknown";
    }
}

}  // namespace demo
