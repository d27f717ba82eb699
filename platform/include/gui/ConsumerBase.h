// Stand-in for the platform's base of buffer-queue consumers: connects to the
// queue, keeps each slot's buffer, forwards frame-available calls to a listener
// and abandons the queue. Its state sits behind mMutex; frame-available calls
// arrive on the producer's thread.
#pragma once
#include <mutex>

#include <gui/BufferQueue.h>
#include <ui/GraphicBuffer.h>
#include <utils/String8.h>

namespace android {

class ConsumerBase : public virtual RefBase, protected ConsumerListener {
public:
    struct FrameAvailableListener : public virtual RefBase {
        virtual void onFrameAvailable(const BufferItem& item) = 0;
        virtual void onFrameReplaced(const BufferItem& /*item*/) {}
    };

    ~ConsumerBase() override;

    // Frees every buffer and abandons the queue for good: from then on every
    // producer call answers NO_INIT.
    void abandon();
    bool isAbandoned();
    void setName(const String8& name);
    // The listener told of each queued frame, held weakly.
    void setFrameAvailableListener(const wp<FrameAvailableListener>& listener);
    status_t setDefaultBufferSize(uint32_t width, uint32_t height);
    status_t setDefaultBufferFormat(PixelFormat defaultFormat);
    status_t setDefaultBufferDataSpace(android_dataspace defaultDataSpace);

protected:
    explicit ConsumerBase(const sp<IGraphicBufferConsumer>& consumer, bool controlledByApp = false);

    // The last strong reference going abandons the queue, as on the platform.
    void onLastStrongRef(const void* id) override;

    void onFrameAvailable(const BufferItem& item) override;
    void onFrameReplaced(const BufferItem& item) override;
    void onBuffersReleased() override;
    void onSidebandStreamChanged() override;

    virtual void freeBufferLocked(int slotIndex);
    virtual void abandonLocked();
    virtual status_t acquireBufferLocked(BufferItem* item, nsecs_t presentWhen,
                                         uint64_t maxFrameNumber = 0);
    virtual status_t releaseBufferLocked(int slot, const sp<GraphicBuffer> graphicBuffer);
    bool stillTracking(int slot, const sp<GraphicBuffer> graphicBuffer);

    struct Slot {
        sp<GraphicBuffer> mGraphicBuffer;
        sp<Fence> mFence;
        uint64_t mFrameNumber = 0;
    };

    Slot mSlots[BufferQueue::NUM_BUFFER_SLOTS];          // guarded by mMutex
    bool mAbandoned;                                     // guarded by mMutex
    String8 mName;                                       // guarded by mMutex
    wp<FrameAvailableListener> mFrameAvailableListener;  // guarded by mFrameAvailableMutex
    sp<IGraphicBufferConsumer> mConsumer;                // guarded by mMutex
    mutable std::mutex mMutex;
    std::mutex mFrameAvailableMutex;

private:
    ConsumerBase(const ConsumerBase&) = delete;
    void operator=(const ConsumerBase&) = delete;
};

}  // namespace android
