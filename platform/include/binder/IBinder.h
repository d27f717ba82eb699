// Stand-in for the platform's binder object interface, in-process only: no
// parcels and no transactions; a local object is reached through
// queryLocalInterface. Death notices follow the platform's proxies: a recipient
// linked to a binder is told once, when the binder's process dies. Any thread.
#pragma once
#include <utils/Errors.h>
#include <utils/RefBase.h>
#include <utils/String16.h>

namespace android {

class BBinder;
class IInterface;

class IBinder : public virtual RefBase {
public:
    // The interface object behind this binder when it implements `descriptor`.
    virtual sp<IInterface> queryLocalInterface(const String16& descriptor);
    virtual const String16& getInterfaceDescriptor() const = 0;

    virtual bool isBinderAlive() const = 0;
    virtual status_t pingBinder() = 0;

    class DeathRecipient : public virtual RefBase {
    public:
        virtual void binderDied(const wp<IBinder>& who) = 0;
    };

    // Tells `recipient` (held weakly) when this binder dies: OK, or DEAD_OBJECT
    // once it has died. A recipient may be linked several times, with different
    // cookies or flags.
    virtual status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie = nullptr,
                                 uint32_t flags = 0) = 0;
    // Removes the first link of `recipient` (or, for a null recipient, the first
    // link with `cookie`) with these flags: OK, NAME_NOT_FOUND when there is none,
    // DEAD_OBJECT once the binder has died.
    virtual status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie = nullptr,
                                   uint32_t flags = 0,
                                   wp<DeathRecipient>* outRecipient = nullptr) = 0;

    virtual BBinder* localBinder();

protected:
    IBinder();
    ~IBinder() override;
};

}  // namespace android
