/* Stand-in for the platform's native window and the buffers that pass through
 * one. Each is counted through its own increment and decrement operations, so
 * sp<ANativeWindow> and sp<ANativeWindowBuffer> work. Any thread. */
#pragma once
#include <stdint.h>

#include <cutils/native_handle.h>

typedef const native_handle_t* buffer_handle_t;

typedef struct android_native_base_t {
    int magic;
    int version;
    void (*incRef)(struct android_native_base_t* base);
    void (*decRef)(struct android_native_base_t* base);
} android_native_base_t;

/* What a window or a buffer queue's producer answers to query(). */
enum {
    NATIVE_WINDOW_WIDTH = 0,
    NATIVE_WINDOW_HEIGHT = 1,
    NATIVE_WINDOW_FORMAT = 2,
    NATIVE_WINDOW_DEFAULT_DATASPACE = 12,
};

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

/* One buffer of a window or a buffer queue: its geometry and the handle of its
 * memory. */
typedef struct ANativeWindowBuffer {
#ifdef __cplusplus
    ANativeWindowBuffer()
        : common(), width(0), height(0), stride(0), format(0), usage(0), handle(nullptr) {}
    void incStrong(const void* /*id*/) const {
        common.incRef(const_cast<android_native_base_t*>(&common));
    }
    void decStrong(const void* /*id*/) const {
        common.decRef(const_cast<android_native_base_t*>(&common));
    }
#endif
    struct android_native_base_t common;
    int width;
    int height;
    int stride;
    int format;
    int usage;
    buffer_handle_t handle;
} ANativeWindowBuffer_t;
