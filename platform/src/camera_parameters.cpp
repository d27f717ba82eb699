// The camera parameter set: an ordered key/value map and its flattened
// "key=value;key=value" text. A value type; each thread works on its own set.
#include <camera/CameraParameters.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace android {
namespace {

// '=' and ';' would let a value smuggle in another key, so neither may stand in keys or values.
bool holdsSeparator(const char* text) { return strpbrk(text, "=;") != nullptr; }

}  // namespace

const char CameraParameters::KEY_PREVIEW_SIZE[] = "preview-size";
const char CameraParameters::KEY_VIDEO_SIZE[] = "video-size";
const char CameraParameters::KEY_PREVIEW_FRAME_RATE[] = "preview-frame-rate";
const char CameraParameters::KEY_SUPPORTED_PREVIEW_SIZES[] = "preview-size-values";
const char CameraParameters::KEY_PREVIEW_FPS_RANGE[] = "preview-fps-range";
const char CameraParameters::KEY_SUPPORTED_PREVIEW_FPS_RANGE[] = "preview-fps-range-values";
const char CameraParameters::KEY_FOCUS_MODE[] = "focus-mode";
const char CameraParameters::KEY_SUPPORTED_FOCUS_MODES[] = "focus-mode-values";
const char CameraParameters::KEY_ZOOM[] = "zoom";
const char CameraParameters::KEY_MAX_ZOOM[] = "max-zoom";
const char CameraParameters::KEY_ZOOM_SUPPORTED[] = "zoom-supported";
const char CameraParameters::KEY_RECORDING_HINT[] = "recording-hint";
const char CameraParameters::TRUE[] = "true";
const char CameraParameters::FALSE[] = "false";
const char CameraParameters::FOCUS_MODE_AUTO[] = "auto";
const char CameraParameters::FOCUS_MODE_INFINITY[] = "infinity";
const char CameraParameters::FOCUS_MODE_FIXED[] = "fixed";
const char CameraParameters::FOCUS_MODE_CONTINUOUS_VIDEO[] = "continuous-video";
const char CameraParameters::FOCUS_MODE_CONTINUOUS_PICTURE[] = "continuous-picture";

CameraParameters::CameraParameters() = default;

CameraParameters::~CameraParameters() = default;

String8 CameraParameters::flatten() const {
    std::string text;
    for (const auto& [key, value] : mMap) {
        // The separator goes before each pair but the first, so the text has no trailing ';'.
        if (!text.empty()) text += ';';
        text += key;
        text += '=';
        text += value;
    }
    return String8(text.c_str(), text.size());
}

void CameraParameters::unflatten(const String8& params) {
    mMap.clear();
    // The text is a C string: it ends at its first NUL, whatever length the String8 has.
    const std::string text(params.c_str());
    size_t start = 0;
    for (;;) {
        // The key runs to the next '=', whatever it holds, ';' included.
        const size_t equals = text.find('=', start);
        if (equals == std::string::npos) return;
        const size_t end = text.find(';', equals + 1);
        const size_t valueEnd = end == std::string::npos ? text.size() : end;
        mMap[text.substr(start, equals - start)] = text.substr(equals + 1, valueEnd - equals - 1);
        if (end == std::string::npos) return;
        start = end + 1;
    }
}

// A refused pair is dropped silently, and any earlier value of the key stays in place.
void CameraParameters::set(const char* key, const char* value) {
    if (key == nullptr || value == nullptr) return;
    if (holdsSeparator(key) || holdsSeparator(value)) return;
    mMap[key] = value;
}

void CameraParameters::set(const char* key, int value) {
    // Room for the longest 32-bit value, "-2147483648": 11 characters and the terminator.
    char text[16];
    snprintf(text, sizeof(text), "%d", value);
    set(key, text);
}

// The result points into the stored value, so copy it before the key is set again or removed, or
// the set is unflattened or destroyed.
const char* CameraParameters::get(const char* key) const {
    if (key == nullptr) return nullptr;
    auto it = mMap.find(key);
    // An empty value reads as absent, although flatten() still writes it as "key=".
    if (it == mMap.end() || it->second.empty()) return nullptr;
    return it->second.c_str();
}

// A missing key and a stored "-1" both give -1. Base 0 reads "0x10" as 16 and "010" as 8; parsing
// stops at the first character that does not fit, so "640x480" gives 640 and "auto" gives 0.
int CameraParameters::getInt(const char* key) const {
    const char* value = get(key);
    if (value == nullptr) return -1;
    return static_cast<int>(strtol(value, nullptr, 0));
}

void CameraParameters::remove(const char* key) {
    if (key != nullptr) mMap.erase(key);
}

namespace {

void parseSize(const char* text, int* width, int* height) {
    *width = *height = -1;
    if (text == nullptr) return;
    char* end = nullptr;
    const int w = static_cast<int>(strtol(text, &end, 10));
    if (*end != 'x') return;
    const int h = static_cast<int>(strtol(end + 1, &end, 10));
    *width = w;
    *height = h;
}

}  // namespace

void CameraParameters::getPreviewSize(int* width, int* height) const {
    parseSize(get(KEY_PREVIEW_SIZE), width, height);
}

void CameraParameters::getVideoSize(int* width, int* height) const {
    parseSize(get(KEY_VIDEO_SIZE), width, height);
}

}  // namespace android
