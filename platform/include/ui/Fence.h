// Stand-in for the platform's sync fence. Nothing here draws asynchronously, so
// every fence is already signalled: NO_FENCE, with no descriptor. Any thread.
#pragma once
#include <utils/RefBase.h>
#include <utils/StrongPointer.h>

namespace android {

class Fence : public LightRefBase<Fence> {
public:
    static const sp<Fence> NO_FENCE;

    Fence() = default;
    // The fence's descriptor; -1, as for a fence that has no sync point.
    int getFd() const { return -1; }
    bool isValid() const { return false; }
};

}  // namespace android
