// Stand-in for the platform's buffer producer: the side of a buffer queue that
// fills buffers (a camera's preview or video target). The producer of a buffer
// queue (gui/BufferQueue.h) implements the operations; BnGraphicBufferProducer
// is a producer with nothing behind it, whose identity alone matters. Any thread.
#pragma once
#include <cstdint>

#include <binder/IInterface.h>
#include <gui/IProducerListener.h>
#include <system/graphics.h>
#include <ui/Fence.h>
#include <ui/GraphicBuffer.h>
#include <ui/Rect.h>
#include <utils/Timers.h>

namespace android {

class IGraphicBufferProducer : public IInterface {
public:
    DECLARE_META_INTERFACE(GraphicBufferProducer)

    enum {
        // Flags in the result of dequeueBuffer.
        BUFFER_NEEDS_REALLOCATION = 0x1,
        RELEASE_ALL_BUFFERS = 0x2,
    };

    struct QueueBufferInput {
        QueueBufferInput(int64_t timestamp, bool isAutoTimestamp, android_dataspace dataSpace,
                         const Rect& crop, int scalingMode, uint32_t transform,
                         const sp<Fence>& fence, uint32_t sticky = 0)
            : timestamp(timestamp),
              isAutoTimestamp(isAutoTimestamp),
              dataSpace(dataSpace),
              crop(crop),
              scalingMode(scalingMode),
              transform(transform),
              stickyTransform(sticky),
              fence(fence) {}

        int64_t timestamp;
        int isAutoTimestamp;
        android_dataspace dataSpace;
        Rect crop;
        int scalingMode;
        uint32_t transform;
        uint32_t stickyTransform;
        sp<Fence> fence;
    };

    struct QueueBufferOutput {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t transformHint = 0;
        uint32_t numPendingBuffers = 0;
        uint64_t nextFrameNumber = 0;
    };

    enum class DisconnectMode { Api, AllLocal };

    // The buffer behind a slot that dequeueBuffer handed out.
    virtual status_t requestBuffer(int slot, sp<GraphicBuffer>* buf) = 0;
    virtual status_t setMaxDequeuedBufferCount(int maxDequeuedBuffers) = 0;
    // A free slot for the producer to fill, waiting for one (up to the dequeue
    // timeout) when every slot is taken: its index in *slot, with the flags above,
    // WOULD_BLOCK, TIMED_OUT, or NO_INIT once the queue is abandoned or unconnected.
    virtual status_t dequeueBuffer(int* slot, sp<Fence>* fence, uint32_t w, uint32_t h,
                                   PixelFormat format, uint32_t usage) = 0;
    // Hands a filled slot to the consumer.
    virtual status_t queueBuffer(int slot, const QueueBufferInput& input,
                                 QueueBufferOutput* output) = 0;
    // Gives a dequeued slot back unfilled.
    virtual status_t cancelBuffer(int slot, const sp<Fence>& fence) = 0;
    virtual status_t connect(const sp<IProducerListener>& listener, int api,
                             bool producerControlledByApp, QueueBufferOutput* output) = 0;
    virtual status_t disconnect(int api, DisconnectMode mode = DisconnectMode::Api) = 0;
    // How long dequeueBuffer waits for a free slot; -1 (the default) is without limit.
    virtual status_t setDequeueTimeout(nsecs_t timeout) = 0;
    // The queue's defaults a producer reads (NATIVE_WINDOW_WIDTH, _HEIGHT, _FORMAT,
    // _DEFAULT_DATASPACE): NO_INIT once abandoned, BAD_VALUE for anything else.
    virtual int query(int what, int* value) = 0;

protected:
    IBinder* onAsBinder() override { return nullptr; }
};

// A producer with nothing behind it, for tests and the simulator: every buffer
// operation answers NO_INIT, as an unconnected queue does.
class BnGraphicBufferProducer : public BnInterface<IGraphicBufferProducer> {
public:
    BnGraphicBufferProducer() = default;

    status_t requestBuffer(int slot, sp<GraphicBuffer>* buf) override;
    status_t setMaxDequeuedBufferCount(int maxDequeuedBuffers) override;
    status_t dequeueBuffer(int* slot, sp<Fence>* fence, uint32_t w, uint32_t h, PixelFormat format,
                           uint32_t usage) override;
    status_t queueBuffer(int slot, const QueueBufferInput& input,
                         QueueBufferOutput* output) override;
    status_t cancelBuffer(int slot, const sp<Fence>& fence) override;
    status_t connect(const sp<IProducerListener>& listener, int api, bool producerControlledByApp,
                     QueueBufferOutput* output) override;
    status_t disconnect(int api, DisconnectMode mode = DisconnectMode::Api) override;
    status_t setDequeueTimeout(nsecs_t timeout) override;
    int query(int what, int* value) override;

protected:
    ~BnGraphicBufferProducer() override = default;
};

}  // namespace android
