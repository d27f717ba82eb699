// Stand-in for the platform's service registry, in-process only. The registry
// is guarded by its own lock, so any thread may use it.
#pragma once
#include <binder/IInterface.h>

namespace android {

class IServiceManager : public virtual RefBase {
public:
    // The binder registered under `name`, or an empty reference. Does not wait.
    virtual sp<IBinder> getService(const String16& name) const = 0;
    virtual sp<IBinder> checkService(const String16& name) const = 0;
    // Registers `service` under `name`, replacing any earlier one; an empty
    // `service` removes the name (the stand-in's way for tests to take a service down).
    virtual status_t addService(const String16& name, const sp<IBinder>& service) = 0;

protected:
    ~IServiceManager() override = default;
};

sp<IServiceManager> defaultServiceManager();

}  // namespace android
