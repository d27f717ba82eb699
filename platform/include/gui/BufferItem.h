// Stand-in for the platform's buffer item: one buffer as the consumer of a
// buffer queue acquires it. A value type.
#pragma once
#include <cstdint>

#include <system/graphics.h>
#include <ui/Fence.h>
#include <ui/GraphicBuffer.h>
#include <utils/StrongPointer.h>

namespace android {

class BufferItem {
public:
    enum { INVALID_BUFFER_SLOT = -1 };

    BufferItem();
    ~BufferItem();

    // The slot's buffer, or null when this slot was acquired before (the
    // consumer then keeps it; BufferItemConsumer fills it in).
    sp<GraphicBuffer> mGraphicBuffer;
    sp<Fence> mFence;
    uint32_t mTransform;
    uint32_t mScalingMode;
    // Set by the producer's queueBuffer, increasing with each newly acquired buffer.
    int64_t mTimestamp;
    bool mIsAutoTimestamp;
    android_dataspace mDataSpace;
    uint64_t mFrameNumber;
    int mSlot;
    bool mIsDroppable;
    bool mAcquireCalled;
    bool mTransformToDisplayInverse;
    bool mAutoRefresh;
    bool mQueuedBuffer;
    bool mIsStale;
};

}  // namespace android
