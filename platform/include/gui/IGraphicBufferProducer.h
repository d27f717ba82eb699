// Stand-in for the platform's buffer producer: only its identity matters here,
// so it can be created as it is. Any thread.
#pragma once
#include <binder/IInterface.h>

namespace android {

class IGraphicBufferProducer : public IInterface {
public:
    DECLARE_META_INTERFACE(GraphicBufferProducer)

protected:
    IBinder* onAsBinder() override { return nullptr; }
};

// A producer with nothing behind it, for tests and the simulator.
class BnGraphicBufferProducer : public BnInterface<IGraphicBufferProducer> {
public:
    BnGraphicBufferProducer() = default;

protected:
    ~BnGraphicBufferProducer() override = default;
};

}  // namespace android
