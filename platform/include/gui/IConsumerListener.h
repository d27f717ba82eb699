// Stand-in for the platform's consumer listener: how a buffer queue tells its
// consumer that a frame is ready. Called on the producer's thread, outside the
// queue's lock.
#pragma once
#include <binder/IInterface.h>
#include <utils/RefBase.h>

namespace android {

class BufferItem;

class ConsumerListener : public virtual RefBase {
public:
    ConsumerListener() = default;
    ~ConsumerListener() override;

    // A buffer was queued and may be acquired.
    virtual void onFrameAvailable(const BufferItem& item) = 0;
    // A queued buffer that was never acquired was replaced by a newer one.
    virtual void onFrameReplaced(const BufferItem& /*item*/) {}
    virtual void onBuffersReleased() = 0;
    virtual void onSidebandStreamChanged() = 0;
};

class IConsumerListener : public ConsumerListener, public IInterface {
public:
    DECLARE_META_INTERFACE(ConsumerListener)
};

class BnConsumerListener : public BnInterface<IConsumerListener> {
protected:
    ~BnConsumerListener() override = default;
};

}  // namespace android
