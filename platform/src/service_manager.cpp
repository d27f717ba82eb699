// The process-wide service registry: names to binders, in memory. Any thread;
// the registry's lock guards the map, and no binder is released under it.
#include <binder/IServiceManager.h>

#include <map>
#include <mutex>
#include <utility>

namespace android {
namespace {

class ServiceRegistry : public IServiceManager {
public:
    sp<IBinder> getService(const String16& name) const override { return find(name); }
    sp<IBinder> checkService(const String16& name) const override { return find(name); }

    status_t addService(const String16& name, const sp<IBinder>& service) override {
        sp<IBinder> replaced;
        {
            std::lock_guard<std::mutex> hold(mLock);
            auto it = mServices.find(name);
            if (it != mServices.end()) {
                replaced = std::move(it->second);
                mServices.erase(it);
            }
            if (service != nullptr) mServices.emplace(name, service);
        }
        // `replaced` drops here, outside the lock: its destructor may reach the registry.
        return OK;
    }

private:
    ~ServiceRegistry() override = default;

    sp<IBinder> find(const String16& name) const {
        std::lock_guard<std::mutex> hold(mLock);
        auto it = mServices.find(name);
        return it == mServices.end() ? nullptr : it->second;
    }

    mutable std::mutex mLock;                   // guards mServices
    std::map<String16, sp<IBinder>> mServices;  // guarded by mLock
};

// The registry lives as long as the process: threads still running while the
// process exits may look services up, so it is never destroyed.
ServiceRegistry* makeRegistry() {
    auto* registry = new ServiceRegistry();
    registry->incStrong(registry);
    return registry;
}

}  // namespace

sp<IServiceManager> defaultServiceManager() {
    static ServiceRegistry* const registry = makeRegistry();
    return registry;
}

}  // namespace android
