// The parameter text the library sends with setParameters. An old-style camera
// gets the flattened set as it is; a new-style camera reads the text in order
// and, of "preview-fps-range" and "preview-frame-rate", takes the one set last,
// so there the frame rate goes first and the chosen range wins. Worker thread only.
#include <string>

#include "preview/preview.h"

namespace {

constexpr char kFrameRateKey[] = "preview-frame-rate";

// Whether the connected camera is new-style. Worker thread only: the open
// command sets it, the recording start may learn it, the preview start and
// zoom read it.
bool gNewStyleCamera = false;

}  // namespace

void noteNewStyleCamera() { gNewStyleCamera = true; }

void forgetCameraStyle() { gNewStyleCamera = false; }

android::String8 parameterTextFor(const android::CameraParameters& parameters) {
    const char* frameRate = parameters.get(kFrameRateKey);
    if (!gNewStyleCamera || frameRate == nullptr) return parameters.flatten();
    android::CameraParameters rest = parameters;
    rest.remove(kFrameRateKey);
    const android::String8 restText = rest.flatten();
    std::string text = std::string(kFrameRateKey) + "=" + frameRate;
    if (restText.length() > 0) text += std::string(";") + restText.string();
    return android::String8(text.c_str());
}
