// The surface: a native window over a buffer producer, whose window counting
// reaches the one RefBase count, and the producer with nothing behind it. Any
// thread; the live counter is atomic.
#include <gui/IGraphicBufferProducer.h>
#include <gui/Surface.h>

namespace android {

IMPLEMENT_META_INTERFACE(GraphicBufferProducer, "android.gui.IGraphicBufferProducer")

status_t BnGraphicBufferProducer::requestBuffer(int, sp<GraphicBuffer>*) { return NO_INIT; }
status_t BnGraphicBufferProducer::setMaxDequeuedBufferCount(int) { return NO_INIT; }
status_t BnGraphicBufferProducer::dequeueBuffer(int*, sp<Fence>*, uint32_t, uint32_t, PixelFormat,
                                                uint32_t) {
    return NO_INIT;
}
status_t BnGraphicBufferProducer::queueBuffer(int, const QueueBufferInput&, QueueBufferOutput*) {
    return NO_INIT;
}
status_t BnGraphicBufferProducer::cancelBuffer(int, const sp<Fence>&) { return NO_INIT; }
status_t BnGraphicBufferProducer::connect(const sp<IProducerListener>&, int, bool,
                                          QueueBufferOutput*) {
    return NO_INIT;
}
status_t BnGraphicBufferProducer::disconnect(int, DisconnectMode) { return NO_INIT; }
status_t BnGraphicBufferProducer::setDequeueTimeout(nsecs_t) { return NO_INIT; }
int BnGraphicBufferProducer::query(int, int*) { return NO_INIT; }

namespace {

// '_wnd', the tag that marks a native window.
constexpr int kWindowMagic = ('_' << 24) | ('w' << 16) | ('n' << 8) | 'd';

std::atomic<int32_t> gLiveSurfaces{0};

Surface* surfaceOf(android_native_base_t* base) {
    // `common` is the first member of ANativeWindow, so both share one address.
    return static_cast<Surface*>(reinterpret_cast<ANativeWindow*>(base));
}

}  // namespace

Surface::Surface(const sp<IGraphicBufferProducer>& bufferProducer, bool controlledByApp)
    : mProducer(bufferProducer), mControlledByApp(controlledByApp) {
    common.magic = kWindowMagic;
    common.version = sizeof(ANativeWindow);
    common.incRef = &Surface::hookIncRef;
    common.decRef = &Surface::hookDecRef;
    gLiveSurfaces.fetch_add(1, std::memory_order_relaxed);
}

Surface::~Surface() { gLiveSurfaces.fetch_sub(1, std::memory_order_relaxed); }

sp<IGraphicBufferProducer> Surface::getIGraphicBufferProducer() const { return mProducer; }

int32_t Surface::liveCount() { return gLiveSurfaces.load(std::memory_order_relaxed); }

void Surface::hookIncRef(android_native_base_t* base) {
    Surface* surface = surfaceOf(base);
    surface->incStrong(surface);
}

void Surface::hookDecRef(android_native_base_t* base) {
    Surface* surface = surfaceOf(base);
    surface->decStrong(surface);
}

}  // namespace android
