// Stand-in for the platform's camera parameter set: keys and values in a
// flattened "key=value;key=value" text. A value type; not shared between threads.
#pragma once
#include <map>
#include <string>

#include <utils/String8.h>

namespace android {

class CameraParameters {
public:
    CameraParameters();
    explicit CameraParameters(const String8& params) { unflatten(params); }
    ~CameraParameters();

    // Keys in ascending order, as "key=value" joined by ';'.
    String8 flatten() const;
    // Replaces the whole set with the entries of `params`: each key runs to the next
    // '=' (it may be empty or hold a ';'), its value to the next ';' or the end; the
    // text ends where no '=' is left, or at its first NUL. A later duplicate
    // replaces the earlier value.
    void unflatten(const String8& params);

    // Silently ignores a key or value holding '=' or ';', so no value can carry another key.
    void set(const char* key, const char* value);
    void set(const char* key, int value);
    // The value of `key`, or null when absent or empty; valid until the set changes.
    const char* get(const char* key) const;
    // strtol(value, 0, 0) of `key`'s value (hex and octal prefixes count), or -1 when
    // get gives null.
    int getInt(const char* key) const;
    void remove(const char* key);
    // "preview-size" and "video-size" as width and height: strtol of the text up
    // to an 'x' and of what follows it; both -1 when the key is absent or has no
    // 'x' right after the first number.
    void getPreviewSize(int* width, int* height) const;
    void getVideoSize(int* width, int* height) const;

    static const char KEY_PREVIEW_SIZE[];
    static const char KEY_VIDEO_SIZE[];
    static const char KEY_PREVIEW_FRAME_RATE[];
    static const char KEY_SUPPORTED_PREVIEW_SIZES[];
    static const char KEY_PREVIEW_FPS_RANGE[];
    static const char KEY_SUPPORTED_PREVIEW_FPS_RANGE[];
    static const char KEY_FOCUS_MODE[];
    static const char KEY_SUPPORTED_FOCUS_MODES[];
    static const char KEY_ZOOM[];
    static const char KEY_MAX_ZOOM[];
    static const char KEY_ZOOM_SUPPORTED[];
    static const char KEY_RECORDING_HINT[];
    static const char TRUE[];
    static const char FALSE[];
    static const char FOCUS_MODE_AUTO[];
    static const char FOCUS_MODE_INFINITY[];
    static const char FOCUS_MODE_FIXED[];
    static const char FOCUS_MODE_CONTINUOUS_VIDEO[];
    static const char FOCUS_MODE_CONTINUOUS_PICTURE[];

private:
    std::map<std::string, std::string> mMap;
};

}  // namespace android
