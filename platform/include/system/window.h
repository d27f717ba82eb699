/* Stand-in for the platform's native window. Its count is kept through its own
 * increment and decrement operations, so sp<ANativeWindow> works. Any thread. */
#pragma once
#include <stdint.h>

typedef struct android_native_base_t {
    int magic;
    int version;
    void (*incRef)(struct android_native_base_t* base);
    void (*decRef)(struct android_native_base_t* base);
} android_native_base_t;

enum {
    NATIVE_WINDOW_TRANSFORM_FLIP_H = 0x01,
    NATIVE_WINDOW_TRANSFORM_FLIP_V = 0x02,
    NATIVE_WINDOW_TRANSFORM_ROT_90 = 0x04,
    NATIVE_WINDOW_TRANSFORM_ROT_180 = 0x03,
    NATIVE_WINDOW_TRANSFORM_ROT_270 = 0x07,
};

struct ANativeWindow {
#ifdef __cplusplus
    ANativeWindow() : common(), flags(0) {}
    void incStrong(const void* /*id*/) const {
        common.incRef(const_cast<android_native_base_t*>(&common));
    }
    void decStrong(const void* /*id*/) const {
        common.decRef(const_cast<android_native_base_t*>(&common));
    }
#endif
    struct android_native_base_t common;
    uint32_t flags;
};
