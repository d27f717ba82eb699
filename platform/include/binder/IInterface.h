// Stand-in for the platform's binder interface base, BnInterface and
// interface_cast. In-process only. Any thread.
#pragma once
#include <binder/Binder.h>

namespace android {

// Ties interfaces to the binder objects that stand for them, within one process. asBinder leads
// from an interface to its binder, and interface_cast leads back by asking the binder for the
// descriptor of the wanted interface. BnInterface joins both sides in one object, whose single
// virtual RefBase gives the two views one shared reference count.
class IInterface : public virtual RefBase {
public:
    IInterface();
    static sp<IBinder> asBinder(const IInterface* iface);
    static sp<IBinder> asBinder(const sp<IInterface>& iface);

protected:
    ~IInterface() override;
    virtual IBinder* onAsBinder() = 0;
};

template <typename INTERFACE>
inline sp<INTERFACE> interface_cast(const sp<IBinder>& obj) {
    // The macro-defined asInterface gives an empty reference for a null binder, and also for one
    // whose queryLocalInterface does not know the descriptor, so callers must test the result.
    return INTERFACE::asInterface(obj);
}

// The receiving side of an interface: the object is both the interface and its binder.
template <typename INTERFACE>
class BnInterface : public INTERFACE, public BBinder {
public:
    sp<IInterface> queryLocalInterface(const String16& descriptor) override {
        // The descriptor match is what makes the later static_cast in asInterface valid: the
        // pointer returned here really is an INTERFACE. Two interfaces sharing one descriptor text
        // would break that.
        if (descriptor == INTERFACE::descriptor)
            return sp<IInterface>(static_cast<INTERFACE*>(this));
        // A mismatch ends as an empty reference in asInterface, since casting a null pointer gives
        // null.
        return nullptr;
    }
    // Overrides the function of the same name inherited from both bases, so either view of the
    // object reports the same descriptor.
    const String16& getInterfaceDescriptor() const override { return INTERFACE::descriptor; }

protected:
    ~BnInterface() override = default;
    // Converts to the IBinder part of this same object; nothing is allocated.
    IBinder* onAsBinder() override { return this; }
};

}  // namespace android

// Declares the descriptor, asInterface and getInterfaceDescriptor of I##INTERFACE.
#define DECLARE_META_INTERFACE(INTERFACE)                                                         \
public:                                                                                           \
    static const ::android::String16 descriptor;                                                  \
    static ::android::sp<I##INTERFACE> asInterface(const ::android::sp<::android::IBinder>& obj); \
    virtual const ::android::String16& getInterfaceDescriptor() const;                            \
    I##INTERFACE();                                                                               \
    ~I##INTERFACE() override;

// Defines what DECLARE_META_INTERFACE declared, with NAME as the descriptor.
#define IMPLEMENT_META_INTERFACE(INTERFACE, NAME)                                                  \
    const ::android::String16 I##INTERFACE::descriptor(NAME);                                      \
    ::android::sp<I##INTERFACE> I##INTERFACE::asInterface(                                         \
        const ::android::sp<::android::IBinder>& obj) {                                            \
        if (obj == nullptr) return nullptr;                                                        \
        ::android::sp<::android::IInterface> local = obj->queryLocalInterface(descriptor);         \
        return ::android::sp<I##INTERFACE>(static_cast<I##INTERFACE*>(local.get()));               \
    }                                                                                              \
    const ::android::String16& I##INTERFACE::getInterfaceDescriptor() const { return descriptor; } \
    I##INTERFACE::I##INTERFACE() {}                                                                \
    I##INTERFACE::~I##INTERFACE() {}
