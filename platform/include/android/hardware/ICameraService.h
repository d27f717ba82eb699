// Stand-in for the platform's camera service interface, registered as "media.camera".
#pragma once
#include <android/hardware/ICamera.h>
#include <android/hardware/ICameraClient.h>
#include <binder/IInterface.h>
#include <binder/Status.h>
#include <camera/CameraBase.h>
#include <utils/String16.h>

namespace android {
namespace hardware {

class ICameraService : public IInterface {
public:
    DECLARE_META_INTERFACE(CameraService)

    enum {
        ERROR_PERMISSION_DENIED = 1,
        ERROR_ALREADY_EXISTS = 2,
        ERROR_ILLEGAL_ARGUMENT = 3,
        ERROR_DISCONNECTED = 4,
        ERROR_TIMED_OUT = 5,
        ERROR_DISABLED = 6,
        ERROR_CAMERA_IN_USE = 7,
        ERROR_MAX_CAMERAS_IN_USE = 8,
        ERROR_DEPRECATED_HAL = 9,
        ERROR_INVALID_OPERATION = 10,
    };
    enum { CAMERA_TYPE_BACKWARD_COMPATIBLE = 0, CAMERA_TYPE_ALL = 1 };
    // Both names equal -1, so only the argument's position tells a uid from a pid.
    enum { USE_CALLING_UID = -1, USE_CALLING_PID = -1 };

    virtual binder::Status getNumberOfCameras(int32_t type, int32_t* _aidl_return) = 0;
    virtual binder::Status getCameraInfo(int32_t cameraId, CameraInfo* _aidl_return) = 0;
    virtual binder::Status connect(const sp<ICameraClient>& client, int32_t cameraId,
                                   const String16& opPackageName, int32_t clientUid,
                                   int32_t clientPid, sp<ICamera>* _aidl_return) = 0;
    virtual binder::Status connectLegacy(const sp<ICameraClient>& client, int32_t cameraId,
                                         int32_t halVersion, const String16& opPackageName,
                                         int32_t clientUid, sp<ICamera>* _aidl_return) = 0;
};

class BnCameraService : public BnInterface<ICameraService> {
protected:
    ~BnCameraService() override = default;
};

}  // namespace hardware
}  // namespace android
