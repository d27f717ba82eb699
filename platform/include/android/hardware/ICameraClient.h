// Stand-in for the platform's camera-client interface: what the camera service
// calls back on, from threads of its own that stand in for binder threads.
#pragma once
#include <binder/IInterface.h>
#include <binder/IMemory.h>
#include <cutils/native_handle.h>
#include <system/camera.h>
#include <utils/Timers.h>

namespace android {
namespace hardware {

class ICameraClient : public IInterface {
public:
    DECLARE_META_INTERFACE(CameraClient)

    virtual void notifyCallback(int32_t msgType, int32_t ext1, int32_t ext2) = 0;
    virtual void dataCallback(int32_t msgType, const sp<IMemory>& data,
                              camera_frame_metadata_t* metadata) = 0;
    virtual void dataCallbackTimestamp(nsecs_t timestamp, int32_t msgType,
                                       const sp<IMemory>& data) = 0;
    virtual void recordingFrameHandleCallbackTimestamp(nsecs_t timestamp,
                                                       native_handle_t* handle) = 0;
};

class BnCameraClient : public BnInterface<ICameraClient> {
protected:
    ~BnCameraClient() override = default;
};

}  // namespace hardware
}  // namespace android
