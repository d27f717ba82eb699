// Graphic buffers over plain memory, each with a native handle of its own, and
// the fence that is always signalled. Any thread; the live counter is atomic.
#include <ui/Fence.h>
#include <ui/GraphicBuffer.h>

#include <atomic>

namespace android {

const sp<Fence> Fence::NO_FENCE = sp<Fence>(new Fence());

namespace {

// '_bfr', the tag that marks a native window buffer.
constexpr int kBufferMagic = ('_' << 24) | ('b' << 16) | ('f' << 8) | 'r';
constexpr uint32_t kBytesPerPixel = 4;

std::atomic<uint64_t> gNextBufferId{1};
std::atomic<int32_t> gLiveBuffers{0};

GraphicBuffer* bufferOf(android_native_base_t* base) {
    // `common` is the first member of ANativeWindowBuffer, so both share one address.
    return static_cast<GraphicBuffer*>(reinterpret_cast<ANativeWindowBuffer*>(base));
}

// No descriptors, two integers: the low and high 32 bits of the buffer's id.
native_handle_t* makeHandle(uint64_t id) {
    native_handle_t* handle = native_handle_create(0, 2);
    if (handle == nullptr) return nullptr;
    handle->data[0] = static_cast<int>(id & 0xffffffffu);
    handle->data[1] = static_cast<int>(id >> 32);
    return handle;
}

}  // namespace

GraphicBuffer::GraphicBuffer() : mId(gNextBufferId.fetch_add(1)), mHandle(nullptr) {
    common.magic = kBufferMagic;
    common.version = sizeof(ANativeWindowBuffer);
    common.incRef = &GraphicBuffer::hookIncRef;
    common.decRef = &GraphicBuffer::hookDecRef;
    gLiveBuffers.fetch_add(1, std::memory_order_relaxed);
}

GraphicBuffer::GraphicBuffer(uint32_t inWidth, uint32_t inHeight, PixelFormat inFormat,
                             uint32_t inUsage)
    : GraphicBuffer() {
    width = static_cast<int>(inWidth);
    height = static_cast<int>(inHeight);
    stride = static_cast<int>(inWidth);
    format = inFormat;
    usage = static_cast<int>(inUsage);
    mPixels.reset(new unsigned char[static_cast<size_t>(inWidth) * inHeight * kBytesPerPixel]());
    mHandle = makeHandle(mId);
    handle = mHandle;
}

GraphicBuffer::~GraphicBuffer() {
    if (mHandle != nullptr) native_handle_delete(mHandle);
    gLiveBuffers.fetch_sub(1, std::memory_order_relaxed);
}

status_t GraphicBuffer::lock(uint32_t /*inUsage*/, void** vaddr) {
    if (vaddr == nullptr) return BAD_VALUE;
    *vaddr = mPixels.get();
    return mPixels != nullptr ? NO_ERROR : NO_MEMORY;
}

status_t GraphicBuffer::unlock() { return NO_ERROR; }

ANativeWindowBuffer* GraphicBuffer::getNativeBuffer() const {
    return static_cast<ANativeWindowBuffer*>(const_cast<GraphicBuffer*>(this));
}

int32_t GraphicBuffer::liveCount() { return gLiveBuffers.load(std::memory_order_relaxed); }

void GraphicBuffer::hookIncRef(android_native_base_t* base) {
    GraphicBuffer* buffer = bufferOf(base);
    buffer->incStrong(buffer);
}

void GraphicBuffer::hookDecRef(android_native_base_t* base) {
    GraphicBuffer* buffer = bufferOf(base);
    buffer->decStrong(buffer);
}

}  // namespace android
