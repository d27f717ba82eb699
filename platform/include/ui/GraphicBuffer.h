// Stand-in for the platform's graphic buffer: a native window buffer over plain
// memory, with a native handle of its own that carries the buffer's id. The
// buffer owns the memory and the handle; both live as long as the last
// reference. Any thread; lock and unlock are the caller's own business.
#pragma once
#include <cstdint>
#include <memory>

#include <system/window.h>
#include <utils/Errors.h>
#include <utils/RefBase.h>

namespace android {

typedef int32_t PixelFormat;

class GraphicBuffer : public ANativeWindowBuffer, public RefBase {
public:
    enum {
        USAGE_SW_READ_OFTEN = 0x00000003,
        USAGE_SW_WRITE_OFTEN = 0x00000030,
        USAGE_HW_VIDEO_ENCODER = 0x00010000,
    };

    GraphicBuffer();
    // Allocates a buffer of the size and format asked for (the stand-in keeps
    // 4 bytes a pixel whatever the format).
    GraphicBuffer(uint32_t inWidth, uint32_t inHeight, PixelFormat inFormat, uint32_t inUsage);

    using RefBase::decStrong;
    using RefBase::incStrong;

    status_t initCheck() const { return mPixels != nullptr ? NO_ERROR : NO_MEMORY; }
    uint32_t getWidth() const { return static_cast<uint32_t>(width); }
    uint32_t getHeight() const { return static_cast<uint32_t>(height); }
    uint32_t getStride() const { return static_cast<uint32_t>(stride); }
    uint32_t getUsage() const { return static_cast<uint32_t>(usage); }
    PixelFormat getPixelFormat() const { return format; }
    // Process-wide unique, as the platform's is.
    uint64_t getId() const { return mId; }

    status_t lock(uint32_t inUsage, void** vaddr);
    status_t unlock();

    ANativeWindowBuffer* getNativeBuffer() const;

    // Number of GraphicBuffer objects alive in the process, for leak checks.
    static int32_t liveCount();

protected:
    ~GraphicBuffer() override;

private:
    GraphicBuffer(const GraphicBuffer&) = delete;
    GraphicBuffer& operator=(const GraphicBuffer&) = delete;

    static void hookIncRef(android_native_base_t* base);
    static void hookDecRef(android_native_base_t* base);

    const uint64_t mId;
    std::unique_ptr<unsigned char[]> mPixels;
    native_handle_t* mHandle;
};

}  // namespace android
