// Binder objects of the in-process stand-in: the binder base, the local binder
// with its death links, and the interface base. Any thread; a binder's links are
// guarded by its own lock, and no recipient is called under it.
#include <binder/Binder.h>
#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <standin/binder_death.h>

#include <android/log.h>

#include <cstdlib>
#include <utility>

namespace android {

IBinder::IBinder() = default;

IBinder::~IBinder() = default;

sp<IInterface> IBinder::queryLocalInterface(const String16& /*descriptor*/) { return nullptr; }

BBinder* IBinder::localBinder() { return nullptr; }

BBinder::BBinder() = default;

BBinder::~BBinder() = default;

const String16& BBinder::getInterfaceDescriptor() const {
    static const String16 kNoDescriptor;
    return kNoDescriptor;
}

bool BBinder::isBinderAlive() const {
    std::lock_guard<std::mutex> hold(mDeathLock);
    return !mDead;
}

status_t BBinder::pingBinder() { return isBinderAlive() ? OK : DEAD_OBJECT; }

status_t BBinder::linkToDeath(const sp<DeathRecipient>& recipient, void* cookie, uint32_t flags) {
    if (recipient == nullptr) {
        // As on the platform: a link without a recipient is a fault of the caller.
        __android_log_print(ANDROID_LOG_FATAL, "", "linkToDeath(): recipient must be non-NULL");
        abort();
    }
    std::lock_guard<std::mutex> hold(mDeathLock);
    if (mDead) return DEAD_OBJECT;
    mObituaries.push_back(Obituary{recipient, cookie, flags});
    return OK;
}

status_t BBinder::unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie, uint32_t flags,
                                wp<DeathRecipient>* outRecipient) {
    std::lock_guard<std::mutex> hold(mDeathLock);
    if (mDead) return DEAD_OBJECT;
    for (auto it = mObituaries.begin(); it != mObituaries.end(); ++it) {
        const bool sameRecipient =
            it->recipient == recipient || (recipient == nullptr && it->cookie == cookie);
        if (!sameRecipient || it->flags != flags) continue;
        if (outRecipient != nullptr) *outRecipient = it->recipient;
        mObituaries.erase(it);
        return OK;
    }
    return NAME_NOT_FOUND;
}

std::vector<BBinder::Obituary> BBinder::takeObituaries() {
    std::lock_guard<std::mutex> hold(mDeathLock);
    if (mDead) return {};
    mDead = true;
    return std::move(mObituaries);
}

BBinder* BBinder::localBinder() { return this; }

IInterface::IInterface() = default;

IInterface::~IInterface() = default;

sp<IBinder> IInterface::asBinder(const IInterface* iface) {
    if (iface == nullptr) return nullptr;
    return const_cast<IInterface*>(iface)->onAsBinder();
}

sp<IBinder> IInterface::asBinder(const sp<IInterface>& iface) { return asBinder(iface.get()); }

namespace standin {

size_t sendObituary(const sp<IBinder>& binder) {
    BBinder* local = binder != nullptr ? binder->localBinder() : nullptr;
    if (local == nullptr) return 0;
    const wp<IBinder> who = binder;
    size_t told = 0;
    for (const BBinder::Obituary& obituary : local->takeObituaries()) {
        sp<IBinder::DeathRecipient> recipient = obituary.recipient.promote();
        if (recipient == nullptr) continue;
        recipient->binderDied(who);
        ++told;
    }
    return told;
}

}  // namespace standin
}  // namespace android
