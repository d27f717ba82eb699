// The buffer queue: slots shared by one producer and one consumer, each slot
// free, dequeued by the producer, queued, or acquired by the consumer. Both
// sides may be called from any thread; the core's lock guards every slot and
// count, and the consumer's listener is called after that lock is given up.
#include <gui/BufferQueue.h>
#include <standin/buffer_queue_counts.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <utility>

namespace android {

IMPLEMENT_META_INTERFACE(GraphicBufferConsumer, "android.gui.IGraphicBufferConsumer")
IMPLEMENT_META_INTERFACE(ConsumerListener, "android.gui.IConsumerListener")
IMPLEMENT_META_INTERFACE(GraphicBufferAlloc, "android.ui.IGraphicBufferAlloc")

IMPLEMENT_META_INTERFACE(ProducerListener, "android.gui.IProducerListener")

ConsumerListener::~ConsumerListener() = default;
ProducerListener::~ProducerListener() = default;

namespace {

constexpr int kNoConnectedApi = 0;

enum class SlotState { Free, Dequeued, Queued, Acquired };

struct CoreSlot {
    sp<GraphicBuffer> buffer;
    SlotState state = SlotState::Free;
    uint64_t frameNumber = 0;
    bool acquireCalled = false;
};

class BufferQueueCore : public RefBase {
public:
    std::mutex lock;
    std::condition_variable slotFreed;  // a slot became free, or the queue was abandoned
    CoreSlot slots[BufferQueue::NUM_BUFFER_SLOTS];               // guarded by lock
    std::deque<BufferItem> queue;                                // guarded by lock; oldest first
    sp<IConsumerListener> listener;                              // guarded by lock
    sp<IProducerListener> producerListener;                      // guarded by lock
    bool consumerConnected = false;                              // guarded by lock
    bool abandoned = false;                                      // guarded by lock
    int connectedApi = kNoConnectedApi;                          // guarded by lock
    int maxAcquired = 1;                                         // guarded by lock
    int maxDequeued = 1;                                         // guarded by lock
    uint32_t defaultWidth = 1;                                   // guarded by lock
    uint32_t defaultHeight = 1;                                  // guarded by lock
    PixelFormat defaultFormat = 1;                               // guarded by lock; RGBA_8888
    android_dataspace defaultDataSpace = HAL_DATASPACE_UNKNOWN;  // guarded by lock
    uint32_t consumerUsage = 0;                                  // guarded by lock
    nsecs_t dequeueTimeout = -1;                                 // guarded by lock
    uint64_t frameCounter = 0;                                   // guarded by lock
    String8 consumerName;                                        // guarded by lock
    // Acquisitions not yet released, as (slot, frame number): what the counts
    // call held, whatever the slots became since.
    std::set<std::pair<int, uint64_t>> outstanding;  // guarded by lock
    // Acquisitions a producer disconnect freed: the consumer may still release
    // one that it took before it heard of the disconnect, which comes back stale.
    std::set<std::pair<int, uint64_t>> freedByDisconnect;  // guarded by lock
    standin::BufferQueueCounts counts;                     // guarded by lock
    uint64_t unmatchedReleases = 0;                        // guarded by lock

    int slotCountLocked() const { return maxAcquired + maxDequeued; }

    int countLocked(SlotState state) const {
        int n = 0;
        for (const CoreSlot& slot : slots) n += slot.state == state ? 1 : 0;
        return n;
    }

    bool validSlotLocked(int slot) const {
        return slot >= 0 && slot < BufferQueue::NUM_BUFFER_SLOTS;
    }

    // Frees every slot's buffer; queued buffers go, acquired slots become free
    // with frame number 0, so that their late release is stale.
    void freeAllBuffersLocked() {
        for (CoreSlot& slot : slots) slot = CoreSlot();
        queue.clear();
        slotFreed.notify_all();
    }
};

bool timedOut(std::unique_lock<std::mutex>* lock, std::condition_variable* cv, nsecs_t timeout,
              std::chrono::steady_clock::time_point start) {
    if (timeout < 0) {
        cv->wait(*lock);
        return false;
    }
    return cv->wait_until(*lock, start + std::chrono::nanoseconds(timeout)) ==
           std::cv_status::timeout;
}

class BufferQueueProducer : public BnGraphicBufferProducer {
public:
    explicit BufferQueueProducer(const sp<BufferQueueCore>& core) : mCore(core) {}

    const sp<BufferQueueCore>& core() const { return mCore; }

    status_t requestBuffer(int slot, sp<GraphicBuffer>* buf) override {
        std::lock_guard<std::mutex> lock(mCore->lock);
        if (mCore->abandoned) return NO_INIT;
        if (mCore->connectedApi == kNoConnectedApi) return NO_INIT;
        if (!mCore->validSlotLocked(slot) || mCore->slots[slot].state != SlotState::Dequeued) {
            return BAD_VALUE;
        }
        if (buf == nullptr) return BAD_VALUE;
        *buf = mCore->slots[slot].buffer;
        return NO_ERROR;
    }

    status_t setMaxDequeuedBufferCount(int maxDequeuedBuffers) override {
        std::lock_guard<std::mutex> lock(mCore->lock);
        if (mCore->abandoned) return NO_INIT;
        if (maxDequeuedBuffers < 1 ||
            maxDequeuedBuffers + mCore->maxAcquired > BufferQueue::NUM_BUFFER_SLOTS) {
            return BAD_VALUE;
        }
        if (mCore->countLocked(SlotState::Dequeued) > maxDequeuedBuffers) return BAD_VALUE;
        mCore->maxDequeued = maxDequeuedBuffers;
        return NO_ERROR;
    }

    status_t dequeueBuffer(int* outSlot, sp<Fence>* outFence, uint32_t width, uint32_t height,
                           PixelFormat format, uint32_t usage) override {
        if (outSlot == nullptr || outFence == nullptr) return BAD_VALUE;
        if ((width == 0) != (height == 0)) return BAD_VALUE;
        const auto start = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(mCore->lock);
        int found = BufferQueue::INVALID_BUFFER_SLOT;
        for (;;) {
            if (mCore->abandoned || mCore->connectedApi == kNoConnectedApi) return NO_INIT;
            if (mCore->countLocked(SlotState::Dequeued) >= mCore->maxDequeued) {
                return INVALID_OPERATION;
            }
            found = freeSlotLocked();
            if (found != BufferQueue::INVALID_BUFFER_SLOT) break;
            if (mCore->dequeueTimeout == 0) return WOULD_BLOCK;
            if (timedOut(&lock, &mCore->slotFreed, mCore->dequeueTimeout, start)) return TIMED_OUT;
        }
        if (width == 0) {
            width = mCore->defaultWidth;
            height = mCore->defaultHeight;
        }
        if (format == 0) format = mCore->defaultFormat;
        usage |= mCore->consumerUsage;
        CoreSlot& slot = mCore->slots[found];
        slot.state = SlotState::Dequeued;
        status_t flags = NO_ERROR;
        if (slot.buffer == nullptr || slot.buffer->getWidth() != width ||
            slot.buffer->getHeight() != height || slot.buffer->getPixelFormat() != format ||
            (slot.buffer->getUsage() & usage) != usage) {
            slot.buffer = new GraphicBuffer(width, height, format, usage);
            slot.acquireCalled = false;
            slot.frameNumber = 0;
            flags |= BUFFER_NEEDS_REALLOCATION;
        }
        *outSlot = found;
        *outFence = Fence::NO_FENCE;
        return flags;
    }

    status_t queueBuffer(int slot, const QueueBufferInput& input,
                         QueueBufferOutput* output) override {
        sp<IConsumerListener> listener;
        BufferItem item;
        {
            std::lock_guard<std::mutex> lock(mCore->lock);
            if (mCore->abandoned || mCore->connectedApi == kNoConnectedApi) return NO_INIT;
            if (!mCore->validSlotLocked(slot) || mCore->slots[slot].state != SlotState::Dequeued) {
                return BAD_VALUE;
            }
            CoreSlot& queued = mCore->slots[slot];
            queued.state = SlotState::Queued;
            queued.frameNumber = ++mCore->frameCounter;
            item.mSlot = slot;
            item.mFrameNumber = queued.frameNumber;
            item.mTimestamp = input.timestamp;
            item.mIsAutoTimestamp = input.isAutoTimestamp != 0;
            item.mDataSpace = input.dataSpace;
            item.mTransform = input.transform;
            item.mScalingMode = static_cast<uint32_t>(input.scalingMode);
            item.mFence = input.fence;
            item.mQueuedBuffer = true;
            mCore->queue.push_back(item);
            ++mCore->counts.queued;
            listener = mCore->listener;
            if (output != nullptr) {
                output->width = mCore->defaultWidth;
                output->height = mCore->defaultHeight;
                output->numPendingBuffers = static_cast<uint32_t>(mCore->queue.size());
                output->nextFrameNumber = mCore->frameCounter + 1;
            }
        }
        if (listener != nullptr) listener->onFrameAvailable(item);
        return NO_ERROR;
    }

    status_t cancelBuffer(int slot, const sp<Fence>& /*fence*/) override {
        std::lock_guard<std::mutex> lock(mCore->lock);
        if (mCore->abandoned || mCore->connectedApi == kNoConnectedApi) return NO_INIT;
        if (!mCore->validSlotLocked(slot) || mCore->slots[slot].state != SlotState::Dequeued) {
            return BAD_VALUE;
        }
        mCore->slots[slot].state = SlotState::Free;
        mCore->slotFreed.notify_all();
        return NO_ERROR;
    }

    status_t connect(const sp<IProducerListener>& listener, int api,
                     bool /*producerControlledByApp*/, QueueBufferOutput* output) override {
        std::lock_guard<std::mutex> lock(mCore->lock);
        if (mCore->abandoned || !mCore->consumerConnected) return NO_INIT;
        if (mCore->connectedApi != kNoConnectedApi) return BAD_VALUE;
        if (api <= kNoConnectedApi) return BAD_VALUE;
        mCore->connectedApi = api;
        mCore->producerListener = listener;
        if (output != nullptr) {
            output->width = mCore->defaultWidth;
            output->height = mCore->defaultHeight;
            output->nextFrameNumber = mCore->frameCounter + 1;
        }
        return NO_ERROR;
    }

    // As on the platform, a disconnect frees every buffer: one the consumer
    // still holds comes back stale.
    status_t disconnect(int api, DisconnectMode /*mode*/) override {
        sp<IConsumerListener> listener;
        sp<IProducerListener> producerListener;
        {
            std::lock_guard<std::mutex> lock(mCore->lock);
            if (mCore->abandoned) return NO_ERROR;  // the platform's answer to a late disconnect
            if (api != mCore->connectedApi) return BAD_VALUE;
            mCore->connectedApi = kNoConnectedApi;
            producerListener = std::move(mCore->producerListener);
            mCore->freeAllBuffersLocked();
            // What the consumer held is the queue's no more; its release is not needed.
            mCore->counts.freed += mCore->outstanding.size();
            mCore->freedByDisconnect.insert(mCore->outstanding.begin(), mCore->outstanding.end());
            mCore->outstanding.clear();
            listener = mCore->listener;
        }
        if (listener != nullptr) listener->onBuffersReleased();
        return NO_ERROR;
    }

    status_t setDequeueTimeout(nsecs_t timeout) override {
        std::lock_guard<std::mutex> lock(mCore->lock);
        mCore->dequeueTimeout = timeout;
        return NO_ERROR;
    }

    // A camera reads the format and dataspace its stream is to have from here.
    int query(int what, int* value) override {
        if (value == nullptr) return BAD_VALUE;
        std::lock_guard<std::mutex> lock(mCore->lock);
        if (mCore->abandoned) return NO_INIT;
        switch (what) {
            case NATIVE_WINDOW_WIDTH:
                *value = static_cast<int>(mCore->defaultWidth);
                return NO_ERROR;
            case NATIVE_WINDOW_HEIGHT:
                *value = static_cast<int>(mCore->defaultHeight);
                return NO_ERROR;
            case NATIVE_WINDOW_FORMAT:
                *value = static_cast<int>(mCore->defaultFormat);
                return NO_ERROR;
            case NATIVE_WINDOW_DEFAULT_DATASPACE:
                *value = static_cast<int>(mCore->defaultDataSpace);
                return NO_ERROR;
            default:
                return BAD_VALUE;
        }
    }

protected:
    ~BufferQueueProducer() override = default;

private:
    int freeSlotLocked() const {
        for (int i = 0; i < mCore->slotCountLocked(); ++i) {
            if (mCore->slots[i].state == SlotState::Free) return i;
        }
        return BufferQueue::INVALID_BUFFER_SLOT;
    }

    const sp<BufferQueueCore> mCore;
};

class BufferQueueConsumer : public BnGraphicBufferConsumer {
public:
    explicit BufferQueueConsumer(const sp<BufferQueueCore>& core) : mCore(core) {}

    status_t acquireBuffer(BufferItem* outBuffer, nsecs_t /*presentWhen*/,
                           uint64_t /*maxFrameNumber*/) override {
        if (outBuffer == nullptr) return BAD_VALUE;
        std::lock_guard<std::mutex> lock(mCore->lock);
        // One more than the maximum, so a consumer can take the new buffer
        // before it gives the old one back.
        if (mCore->countLocked(SlotState::Acquired) >= mCore->maxAcquired + 1) {
            return INVALID_OPERATION;
        }
        if (mCore->queue.empty()) return NO_BUFFER_AVAILABLE;
        BufferItem item = mCore->queue.front();
        mCore->queue.pop_front();
        CoreSlot& slot = mCore->slots[item.mSlot];
        item.mGraphicBuffer = slot.acquireCalled ? nullptr : slot.buffer;
        item.mAcquireCalled = slot.acquireCalled;
        slot.acquireCalled = true;
        slot.state = SlotState::Acquired;
        mCore->outstanding.insert({item.mSlot, item.mFrameNumber});
        ++mCore->counts.acquired;
        *outBuffer = item;
        return NO_ERROR;
    }

    status_t releaseBuffer(int buf, uint64_t frameNumber, const sp<Fence>& fence) override {
        sp<IProducerListener> listener;
        const status_t result = releaseSlot(buf, frameNumber, fence, &listener);
        if (listener != nullptr) listener->onBufferReleased();
        return result;
    }

    status_t releaseSlot(int buf, uint64_t frameNumber, const sp<Fence>& /*fence*/,
                         sp<IProducerListener>* listener) {
        std::lock_guard<std::mutex> lock(mCore->lock);
        if (!mCore->validSlotLocked(buf)) return BAD_VALUE;
        if (mCore->outstanding.erase({buf, frameNumber}) == 1) {
            ++mCore->counts.released;
        } else if (mCore->freedByDisconnect.erase({buf, frameNumber}) == 0) {
            ++mCore->unmatchedReleases;
        }
        CoreSlot& slot = mCore->slots[buf];
        if (frameNumber != slot.frameNumber) return STALE_BUFFER_SLOT;
        if (slot.state != SlotState::Acquired) return BAD_VALUE;
        slot.state = SlotState::Free;
        mCore->slotFreed.notify_all();
        *listener = mCore->producerListener;
        return NO_ERROR;
    }

    status_t consumerConnect(const sp<IConsumerListener>& consumer,
                             bool /*controlledByApp*/) override {
        std::lock_guard<std::mutex> lock(mCore->lock);
        if (mCore->abandoned) return NO_INIT;
        if (consumer == nullptr) return BAD_VALUE;
        mCore->listener = consumer;
        mCore->consumerConnected = true;
        return NO_ERROR;
    }

    status_t consumerDisconnect() override {
        sp<IConsumerListener> listener;
        {
            std::lock_guard<std::mutex> lock(mCore->lock);
            if (!mCore->consumerConnected) return BAD_VALUE;
            mCore->consumerConnected = false;
            mCore->abandoned = true;
            mCore->counts.abandoned = true;
            listener = std::move(mCore->listener);
            mCore->freeAllBuffersLocked();
        }
        return NO_ERROR;  // the listener goes after the lock
    }

    status_t setDefaultBufferSize(uint32_t width, uint32_t height) override {
        if (width == 0 || height == 0) return BAD_VALUE;
        std::lock_guard<std::mutex> lock(mCore->lock);
        mCore->defaultWidth = width;
        mCore->defaultHeight = height;
        return NO_ERROR;
    }

    status_t setMaxAcquiredBufferCount(int maxAcquiredBuffers) override {
        if (maxAcquiredBuffers < 1 || maxAcquiredBuffers > BufferQueue::MAX_MAX_ACQUIRED_BUFFERS) {
            return BAD_VALUE;
        }
        std::lock_guard<std::mutex> lock(mCore->lock);
        if (mCore->connectedApi != kNoConnectedApi) return INVALID_OPERATION;
        mCore->maxAcquired = maxAcquiredBuffers;
        return NO_ERROR;
    }

    void setConsumerName(const String8& name) override {
        std::lock_guard<std::mutex> lock(mCore->lock);
        mCore->consumerName = name;
    }

    status_t setDefaultBufferFormat(PixelFormat defaultFormat) override {
        std::lock_guard<std::mutex> lock(mCore->lock);
        mCore->defaultFormat = defaultFormat;
        return NO_ERROR;
    }

    status_t setDefaultBufferDataSpace(android_dataspace defaultDataSpace) override {
        std::lock_guard<std::mutex> lock(mCore->lock);
        mCore->defaultDataSpace = defaultDataSpace;
        return NO_ERROR;
    }

    status_t setConsumerUsageBits(uint32_t usage) override {
        std::lock_guard<std::mutex> lock(mCore->lock);
        mCore->consumerUsage = usage;
        return NO_ERROR;
    }

protected:
    ~BufferQueueConsumer() override = default;

private:
    const sp<BufferQueueCore> mCore;
};

}  // namespace

BufferQueue::ProxyConsumerListener::ProxyConsumerListener(
    const wp<ConsumerListener>& consumerListener)
    : mConsumerListener(consumerListener) {}

BufferQueue::ProxyConsumerListener::~ProxyConsumerListener() = default;

void BufferQueue::ProxyConsumerListener::onFrameAvailable(const BufferItem& item) {
    sp<ConsumerListener> listener(mConsumerListener.promote());
    if (listener != nullptr) listener->onFrameAvailable(item);
}

void BufferQueue::ProxyConsumerListener::onFrameReplaced(const BufferItem& item) {
    sp<ConsumerListener> listener(mConsumerListener.promote());
    if (listener != nullptr) listener->onFrameReplaced(item);
}

void BufferQueue::ProxyConsumerListener::onBuffersReleased() {
    sp<ConsumerListener> listener(mConsumerListener.promote());
    if (listener != nullptr) listener->onBuffersReleased();
}

void BufferQueue::ProxyConsumerListener::onSidebandStreamChanged() {
    sp<ConsumerListener> listener(mConsumerListener.promote());
    if (listener != nullptr) listener->onSidebandStreamChanged();
}

void BufferQueue::createBufferQueue(sp<IGraphicBufferProducer>* outProducer,
                                    sp<IGraphicBufferConsumer>* outConsumer,
                                    const sp<IGraphicBufferAlloc>& /*allocator*/) {
    if (outProducer == nullptr || outConsumer == nullptr) return;
    sp<BufferQueueCore> core(new BufferQueueCore());
    *outProducer = new BufferQueueProducer(core);
    *outConsumer = new BufferQueueConsumer(core);
}

namespace standin {

BufferQueueCounts countsOf(const sp<IGraphicBufferProducer>& producer) {
    const auto* own = dynamic_cast<const BufferQueueProducer*>(producer.get());
    if (own == nullptr) return BufferQueueCounts();
    std::lock_guard<std::mutex> lock(own->core()->lock);
    BufferQueueCounts counts = own->core()->counts;
    counts.held = own->core()->outstanding.size();
    counts.badReleases = own->core()->unmatchedReleases;
    return counts;
}

}  // namespace standin
}  // namespace android
