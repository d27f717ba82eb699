// The consumer side of a buffer queue as a recording client uses it: the base
// that keeps each slot's buffer and forwards frame-available calls, the
// buffer-item consumer, and the buffer item. Any thread; mMutex guards the
// slots, the listener has a lock of its own and is called outside both.
#include <gui/BufferItemConsumer.h>

namespace android {

BufferItem::BufferItem()
    : mTransform(0),
      mScalingMode(0),
      mTimestamp(0),
      mIsAutoTimestamp(false),
      mDataSpace(HAL_DATASPACE_UNKNOWN),
      mFrameNumber(0),
      mSlot(INVALID_BUFFER_SLOT),
      mIsDroppable(false),
      mAcquireCalled(false),
      mTransformToDisplayInverse(false),
      mAutoRefresh(false),
      mQueuedBuffer(true),
      mIsStale(false) {}

BufferItem::~BufferItem() = default;

ConsumerBase::ConsumerBase(const sp<IGraphicBufferConsumer>& consumer, bool controlledByApp)
    : mAbandoned(false), mConsumer(consumer) {
    // The queue holds the consumer only weakly, through the proxy.
    wp<ConsumerListener> listener = static_cast<ConsumerListener*>(this);
    sp<IConsumerListener> proxy = new BufferQueue::ProxyConsumerListener(listener);
    if (mConsumer == nullptr || mConsumer->consumerConnect(proxy, controlledByApp) != NO_ERROR) {
        mAbandoned = true;
    }
}

ConsumerBase::~ConsumerBase() = default;

void ConsumerBase::onLastStrongRef(const void* /*id*/) { abandon(); }

void ConsumerBase::abandon() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mAbandoned) abandonLocked();
}

void ConsumerBase::abandonLocked() {
    for (int i = 0; i < BufferQueue::NUM_BUFFER_SLOTS; ++i) freeBufferLocked(i);
    mAbandoned = true;
    if (mConsumer != nullptr) mConsumer->consumerDisconnect();
    mConsumer.clear();
}

bool ConsumerBase::isAbandoned() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mAbandoned;
}

void ConsumerBase::setName(const String8& name) {
    std::lock_guard<std::mutex> lock(mMutex);
    mName = name;
    if (mConsumer != nullptr) mConsumer->setConsumerName(name);
}

void ConsumerBase::setFrameAvailableListener(const wp<FrameAvailableListener>& listener) {
    std::lock_guard<std::mutex> lock(mFrameAvailableMutex);
    mFrameAvailableListener = listener;
}

status_t ConsumerBase::setDefaultBufferSize(uint32_t width, uint32_t height) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mAbandoned) return NO_INIT;
    return mConsumer->setDefaultBufferSize(width, height);
}

status_t ConsumerBase::setDefaultBufferFormat(PixelFormat defaultFormat) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mAbandoned) return NO_INIT;
    return mConsumer->setDefaultBufferFormat(defaultFormat);
}

status_t ConsumerBase::setDefaultBufferDataSpace(android_dataspace defaultDataSpace) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mAbandoned) return NO_INIT;
    return mConsumer->setDefaultBufferDataSpace(defaultDataSpace);
}

void ConsumerBase::onFrameAvailable(const BufferItem& item) {
    sp<FrameAvailableListener> listener;
    {
        std::lock_guard<std::mutex> lock(mFrameAvailableMutex);
        listener = mFrameAvailableListener.promote();
    }
    if (listener != nullptr) listener->onFrameAvailable(item);
}

void ConsumerBase::onFrameReplaced(const BufferItem& item) {
    sp<FrameAvailableListener> listener;
    {
        std::lock_guard<std::mutex> lock(mFrameAvailableMutex);
        listener = mFrameAvailableListener.promote();
    }
    if (listener != nullptr) listener->onFrameReplaced(item);
}

void ConsumerBase::onBuffersReleased() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mAbandoned) return;
    // The producer freed every buffer: the ones kept here are stale.
    for (int i = 0; i < BufferQueue::NUM_BUFFER_SLOTS; ++i) freeBufferLocked(i);
}

void ConsumerBase::onSidebandStreamChanged() {}

void ConsumerBase::freeBufferLocked(int slotIndex) {
    mSlots[slotIndex].mGraphicBuffer.clear();
    mSlots[slotIndex].mFence = Fence::NO_FENCE;
    mSlots[slotIndex].mFrameNumber = 0;
}

status_t ConsumerBase::acquireBufferLocked(BufferItem* item, nsecs_t presentWhen,
                                           uint64_t maxFrameNumber) {
    if (mAbandoned) return NO_INIT;
    status_t err = mConsumer->acquireBuffer(item, presentWhen, maxFrameNumber);
    if (err != NO_ERROR) return err;
    if (item->mGraphicBuffer != nullptr) {
        freeBufferLocked(item->mSlot);
        mSlots[item->mSlot].mGraphicBuffer = item->mGraphicBuffer;
    }
    mSlots[item->mSlot].mFrameNumber = item->mFrameNumber;
    mSlots[item->mSlot].mFence = item->mFence;
    return NO_ERROR;
}

bool ConsumerBase::stillTracking(int slot, const sp<GraphicBuffer> graphicBuffer) {
    if (slot < 0 || slot >= BufferQueue::NUM_BUFFER_SLOTS) return false;
    return mSlots[slot].mGraphicBuffer != nullptr &&
           mSlots[slot].mGraphicBuffer->handle == graphicBuffer->handle;
}

status_t ConsumerBase::releaseBufferLocked(int slot, const sp<GraphicBuffer> graphicBuffer) {
    if (mAbandoned || mConsumer == nullptr) return NO_INIT;
    // A buffer the producer freed meanwhile is no longer the queue's either.
    if (!stillTracking(slot, graphicBuffer)) return NO_ERROR;
    status_t err = mConsumer->releaseBuffer(slot, mSlots[slot].mFrameNumber, mSlots[slot].mFence);
    if (err == IGraphicBufferConsumer::STALE_BUFFER_SLOT) freeBufferLocked(slot);
    mSlots[slot].mFence = Fence::NO_FENCE;
    return err;
}

BufferItemConsumer::BufferItemConsumer(const sp<IGraphicBufferConsumer>& consumer,
                                       uint32_t consumerUsage, int bufferCount,
                                       bool controlledByApp)
    : ConsumerBase(consumer, controlledByApp) {
    if (mConsumer == nullptr) return;
    mConsumer->setConsumerUsageBits(consumerUsage);
    if (bufferCount != DEFAULT_MAX_BUFFERS) mConsumer->setMaxAcquiredBufferCount(bufferCount);
}

BufferItemConsumer::~BufferItemConsumer() = default;

void BufferItemConsumer::setName(const String8& name) { ConsumerBase::setName(name); }

status_t BufferItemConsumer::acquireBuffer(BufferItem* item, nsecs_t presentWhen,
                                           bool /*waitForFence*/) {
    if (item == nullptr) return BAD_VALUE;
    std::lock_guard<std::mutex> lock(mMutex);
    status_t err = acquireBufferLocked(item, presentWhen);
    if (err != NO_ERROR) return err;
    if (item->mGraphicBuffer == nullptr) item->mGraphicBuffer = mSlots[item->mSlot].mGraphicBuffer;
    return NO_ERROR;
}

status_t BufferItemConsumer::releaseBuffer(const BufferItem& item, const sp<Fence>& releaseFence) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (item.mSlot < 0 || item.mSlot >= BufferQueue::NUM_BUFFER_SLOTS) return BAD_VALUE;
    mSlots[item.mSlot].mFence = releaseFence;
    return releaseBufferLocked(item.mSlot, item.mGraphicBuffer);
}

}  // namespace android
