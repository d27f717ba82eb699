// Stand-in for the platform's shared-memory interface, used for recording frames.
// Any thread.
#pragma once
#include <cstddef>

#include <binder/IInterface.h>

namespace android {

class IMemory : public IInterface {
public:
    DECLARE_META_INTERFACE(Memory)
    virtual void* pointer() const = 0;
    void* unsecurePointer() const { return pointer(); }
    virtual size_t size() const = 0;
};

class BnMemory : public BnInterface<IMemory> {
protected:
    ~BnMemory() override = default;
};

}  // namespace android
