// Stand-in for the platform's producer listener, which a producer may hand its
// queue at connect: the queue tells it of each buffer the consumer releases, on
// the consumer's thread, outside the queue's lock.
#pragma once
#include <binder/IInterface.h>
#include <utils/RefBase.h>

namespace android {

class ProducerListener : public virtual RefBase {
public:
    ProducerListener() = default;
    ~ProducerListener() override;
    virtual void onBufferReleased() = 0;
    virtual bool needsReleaseNotify() { return true; }
};

class IProducerListener : public ProducerListener, public IInterface {
public:
    DECLARE_META_INTERFACE(ProducerListener)
};

class BnProducerListener : public BnInterface<IProducerListener> {
protected:
    ~BnProducerListener() override = default;
};

}  // namespace android
