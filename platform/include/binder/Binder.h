// Stand-in for the platform's local binder object. Any thread.
#pragma once
#include <binder/IBinder.h>

namespace android {

class BBinder : public IBinder {
public:
    BBinder();
    const String16& getInterfaceDescriptor() const override;
    BBinder* localBinder() override;

protected:
    ~BBinder() override;
};

}  // namespace android
