// Descriptors and casts of the camera service, camera object and camera-client
// interfaces. Constant after load; any thread.
#include <android/hardware/ICamera.h>
#include <android/hardware/ICameraClient.h>
#include <android/hardware/ICameraService.h>

namespace android {
namespace hardware {

IMPLEMENT_META_INTERFACE(Camera, "android.hardware.ICamera")
IMPLEMENT_META_INTERFACE(CameraClient, "android.hardware.ICameraClient")
IMPLEMENT_META_INTERFACE(CameraService, "android.hardware.ICameraService")

}  // namespace hardware
}  // namespace android
