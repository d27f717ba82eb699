// Stand-in for the platform's graphic-buffer allocator interface, which
// createBufferQueue may be given. The stand-in's queues allocate their buffers
// themselves, so nothing implements it. Any thread.
#pragma once
#include <binder/IInterface.h>

namespace android {

class IGraphicBufferAlloc : public IInterface {
public:
    DECLARE_META_INTERFACE(GraphicBufferAlloc)
};

}  // namespace android
