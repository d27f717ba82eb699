// Stand-in for the platform's service registry, in-process only. The registry
// is guarded by its own lock, so any thread may use it.
#pragma once
#include <binder/IInterface.h>

namespace android {

class IServiceManager : public IInterface {
public:
    // The binder registered under `name`. When there is none it asks again, up to
    // five asks in all, sleeping a second and logging "Waiting for service <name>..."
    // at info priority before each retry; then an empty reference.
    virtual sp<IBinder> getService(const String16& name) const = 0;
    // The binder registered under `name`, or an empty reference, at once.
    virtual sp<IBinder> checkService(const String16& name) const = 0;
    // Registers `service` under `name`, replacing any earlier one; an empty
    // `service` removes the name (the stand-in's way for tests to take a service
    // down). `allowIsolated` has no meaning in-process.
    virtual status_t addService(const String16& name, const sp<IBinder>& service,
                                bool allowIsolated = false) = 0;

protected:
    ~IServiceManager() override = default;
};

sp<IServiceManager> defaultServiceManager();

}  // namespace android
