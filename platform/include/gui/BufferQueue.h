// Stand-in for the platform's buffer queue: a pool of buffer slots shared by one
// producer and one consumer, made with createBufferQueue. Its state sits behind a
// lock of its own, so both sides may be used from any thread.
#pragma once
#include <gui/BufferItem.h>
#include <gui/IConsumerListener.h>
#include <gui/IGraphicBufferAlloc.h>
#include <gui/IGraphicBufferConsumer.h>
#include <gui/IGraphicBufferProducer.h>

namespace android {

class BufferQueue {
public:
    enum { NUM_BUFFER_SLOTS = 64 };
    enum { INVALID_BUFFER_SLOT = BufferItem::INVALID_BUFFER_SLOT };
    enum {
        NO_BUFFER_AVAILABLE = IGraphicBufferConsumer::NO_BUFFER_AVAILABLE,
        PRESENT_LATER = IGraphicBufferConsumer::PRESENT_LATER,
    };
    enum { MAX_MAX_ACQUIRED_BUFFERS = NUM_BUFFER_SLOTS - 2 };

    typedef ::android::ConsumerListener ConsumerListener;

    // Passes the queue's calls on to a consumer it holds only weakly, so the
    // queue and its consumer never keep each other alive.
    class ProxyConsumerListener : public BnConsumerListener {
    public:
        explicit ProxyConsumerListener(const wp<ConsumerListener>& consumerListener);
        ~ProxyConsumerListener() override;
        void onFrameAvailable(const BufferItem& item) override;
        void onFrameReplaced(const BufferItem& item) override;
        void onBuffersReleased() override;
        void onSidebandStreamChanged() override;

    private:
        wp<ConsumerListener> mConsumerListener;
    };

    // A new queue: its producer and its consumer. The stand-in allocates its
    // buffers itself; `allocator` is not used.
    static void createBufferQueue(sp<IGraphicBufferProducer>* outProducer,
                                  sp<IGraphicBufferConsumer>* outConsumer,
                                  const sp<IGraphicBufferAlloc>& allocator = nullptr);

private:
    BufferQueue();
};

}  // namespace android
