// Stand-in for the platform's rectangle: the crop a queued buffer carries. A
// value type.
#pragma once
#include <cstdint>

namespace android {

class Rect {
public:
    Rect() : left(0), top(0), right(-1), bottom(-1) {}  // the platform's "invalid" rectangle
    Rect(int32_t w, int32_t h) : left(0), top(0), right(w), bottom(h) {}
    Rect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}

    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

}  // namespace android
