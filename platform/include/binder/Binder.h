// Stand-in for the platform's binder object. In-process, the library reaches the
// camera service's objects directly where a device reaches them through proxies,
// so every binder here keeps death links as a proxy does; the simulated service
// ends them with standin::sendObituary (standin/binder_death.h). Any thread; the
// links are guarded by the binder's own lock.
#pragma once
#include <cstddef>
#include <mutex>
#include <vector>

#include <binder/IBinder.h>

namespace android {

namespace standin {
size_t sendObituary(const sp<IBinder>& binder);
}  // namespace standin

class BBinder : public IBinder {
public:
    BBinder();
    const String16& getInterfaceDescriptor() const override;
    bool isBinderAlive() const override;
    status_t pingBinder() override;
    status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie = nullptr,
                         uint32_t flags = 0) override;
    status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie = nullptr,
                           uint32_t flags = 0, wp<DeathRecipient>* outRecipient = nullptr) override;
    BBinder* localBinder() override;

protected:
    ~BBinder() override;

private:
    friend size_t standin::sendObituary(const sp<IBinder>& binder);

    struct Obituary {
        wp<DeathRecipient> recipient;
        void* cookie;
        uint32_t flags;
    };

    // Marks the binder dead and hands back the links to tell, once.
    std::vector<Obituary> takeObituaries();

    mutable std::mutex mDeathLock;      // guards the two below
    bool mDead = false;                 // guarded by mDeathLock
    std::vector<Obituary> mObituaries;  // guarded by mDeathLock
};

}  // namespace android
