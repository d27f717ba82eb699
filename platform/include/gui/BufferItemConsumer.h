// Stand-in for the platform's buffer-item consumer: acquires whole buffer items
// from a buffer queue and releases them back. Any thread; the state is that of
// ConsumerBase, behind its lock.
#pragma once
#include <gui/ConsumerBase.h>
#include <ui/GraphicBuffer.h>
#include <utils/String8.h>

namespace android {

class BufferItemConsumer : public ConsumerBase {
public:
    typedef ConsumerBase::FrameAvailableListener FrameAvailableListener;

    enum { DEFAULT_MAX_BUFFERS = -1 };
    enum { INVALID_BUFFER_SLOT = BufferQueue::INVALID_BUFFER_SLOT };
    enum { NO_BUFFER_AVAILABLE = BufferQueue::NO_BUFFER_AVAILABLE };

    // `bufferCount` is the most buffers the consumer holds at once.
    BufferItemConsumer(const sp<IGraphicBufferConsumer>& consumer, uint32_t consumerUsage,
                       int bufferCount = DEFAULT_MAX_BUFFERS, bool controlledByApp = false);
    ~BufferItemConsumer() override;

    void setName(const String8& name);
    // The next queued buffer, its mGraphicBuffer always set: NO_BUFFER_AVAILABLE
    // when none is queued, INVALID_OPERATION when too many are held, NO_INIT once
    // abandoned. There are no pending fences, so `waitForFence` changes nothing.
    status_t acquireBuffer(BufferItem* item, nsecs_t presentWhen, bool waitForFence = true);
    // Gives an acquired buffer back to the queue; NO_INIT once abandoned.
    status_t releaseBuffer(const BufferItem& item, const sp<Fence>& releaseFence = Fence::NO_FENCE);
};

}  // namespace android
