// Stand-in for the platform's buffer consumer: the side of a buffer queue that
// takes filled buffers and gives them back. The stand-in has no EGL, so the
// release takes no display or EGL fence. Any thread.
#pragma once
#include <cstdint>

#include <binder/IInterface.h>
#include <gui/BufferItem.h>
#include <gui/IConsumerListener.h>
#include <system/graphics.h>
#include <ui/Fence.h>
#include <ui/GraphicBuffer.h>
#include <utils/String8.h>
#include <utils/Timers.h>

namespace android {

class IGraphicBufferConsumer : public IInterface {
public:
    DECLARE_META_INTERFACE(GraphicBufferConsumer)

    enum {
        // Results of acquireBuffer and releaseBuffer beyond the status codes.
        STALE_BUFFER_SLOT = 1,
        NO_BUFFER_AVAILABLE,
        PRESENT_LATER,
    };

    // The oldest queued buffer: NO_BUFFER_AVAILABLE when none is queued,
    // INVALID_OPERATION when the consumer already holds one more than its
    // maximum of acquired buffers.
    virtual status_t acquireBuffer(BufferItem* buffer, nsecs_t presentWhen,
                                   uint64_t maxFrameNumber = 0) = 0;
    // Gives an acquired slot back: STALE_BUFFER_SLOT when the slot was freed or
    // filled anew since (frameNumber no longer matches), BAD_VALUE when it is not
    // acquired.
    virtual status_t releaseBuffer(int buf, uint64_t frameNumber,
                                   const sp<Fence>& releaseFence) = 0;
    virtual status_t consumerConnect(const sp<IConsumerListener>& consumer,
                                     bool controlledByApp) = 0;
    // Abandons the queue: every slot is freed and every producer call answers NO_INIT.
    virtual status_t consumerDisconnect() = 0;
    virtual status_t setDefaultBufferSize(uint32_t w, uint32_t h) = 0;
    virtual status_t setMaxAcquiredBufferCount(int maxAcquiredBuffers) = 0;
    virtual void setConsumerName(const String8& name) = 0;
    virtual status_t setDefaultBufferFormat(PixelFormat defaultFormat) = 0;
    virtual status_t setDefaultBufferDataSpace(android_dataspace defaultDataSpace) = 0;
    virtual status_t setConsumerUsageBits(uint32_t usage) = 0;

protected:
    IBinder* onAsBinder() override { return nullptr; }
};

class BnGraphicBufferConsumer : public BnInterface<IGraphicBufferConsumer> {
protected:
    ~BnGraphicBufferConsumer() override = default;
};

}  // namespace android
