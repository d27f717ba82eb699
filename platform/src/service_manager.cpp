// The process-wide service registry: names to binders, in memory, and the wait of
// getService for a service not yet registered. Any thread; the registry's lock
// guards the map, and no binder is released under it.
#include <binder/IServiceManager.h>

#include <android/log.h>
#include <standin/service_wait.h>
#include <utils/String8.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace android {
namespace {

constexpr int kPlatformAsks = 5;
constexpr std::chrono::milliseconds kPlatformRetryDelay{1000};

std::atomic<int> gAsks{kPlatformAsks};                              // atomic: any thread
std::atomic<long long> gRetryDelayMs{kPlatformRetryDelay.count()};  // atomic: any thread

class ServiceRegistry : public IServiceManager {
public:
    sp<IBinder> getService(const String16& name) const override {
        const int asks = gAsks.load();
        for (int ask = 1;; ++ask) {
            sp<IBinder> service = find(name);
            if (service != nullptr || ask >= asks) return service;
            __android_log_print(ANDROID_LOG_INFO, "ServiceManager", "Waiting for service %s...",
                                String8(name).string());
            std::this_thread::sleep_for(std::chrono::milliseconds(gRetryDelayMs.load()));
        }
    }

    sp<IBinder> checkService(const String16& name) const override { return find(name); }

    status_t addService(const String16& name, const sp<IBinder>& service,
                        bool /*allowIsolated*/) override {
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

protected:
    // In-process only: the registry is reached through defaultServiceManager, not a binder.
    IBinder* onAsBinder() override { return nullptr; }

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

namespace standin {

void setServiceWait(int asks, std::chrono::milliseconds retryDelay) {
    gAsks.store(asks < 1 ? 1 : asks);
    gRetryDelayMs.store(retryDelay.count() < 0 ? 0 : retryDelay.count());
}

void resetServiceWait() { setServiceWait(kPlatformAsks, kPlatformRetryDelay); }

}  // namespace standin
}  // namespace android
