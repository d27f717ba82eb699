// Stand-in for the platform's producer listener, which a producer may hand its
// queue at connect to hear of released buffers. The stand-in's queues never call
// it. Any thread.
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

}  // namespace android
