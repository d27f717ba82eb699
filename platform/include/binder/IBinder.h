// Stand-in for the platform's binder object interface, in-process only: no
// parcels and no transactions; a local object is reached through
// queryLocalInterface. Any thread.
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
    virtual BBinder* localBinder();

protected:
    IBinder();
    ~IBinder() override;
};

}  // namespace android
