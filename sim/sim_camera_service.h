// The simulated camera service, registered as "media.camera". The library's
// worker calls its operations; tests install it, script it and look at the
// cameras it handed out from their thread.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <android/hardware/ICameraService.h>

#include "sim/device_config.h"
#include "sim/mutex.h"
#include "sim/script.h"
#include "sim/sim_camera.h"

namespace sim {

class SimCameraService : public android::hardware::BnCameraService {
public:
    explicit SimCameraService(DeviceConfig config);

    // ICameraService: called by the library's worker thread.
    android::binder::Status getNumberOfCameras(int32_t type, int32_t* _aidl_return) override;
    android::binder::Status getCameraInfo(int32_t cameraId,
                                          android::hardware::CameraInfo* _aidl_return) override;
    android::binder::Status connect(const android::sp<android::hardware::ICameraClient>& client,
                                    int32_t cameraId, const android::String16& opPackageName,
                                    int32_t clientUid, int32_t clientPid,
                                    android::sp<android::hardware::ICamera>* _aidl_return) override;
    android::binder::Status connectLegacy(
        const android::sp<android::hardware::ICameraClient>& client, int32_t cameraId,
        int32_t halVersion, const android::String16& opPackageName, int32_t clientUid,
        android::sp<android::hardware::ICamera>* _aidl_return) override;

    // Test side. Any thread.
    Script& script() const { return *mScript; }
    const DeviceConfig& config() const { return mConfig; }
    // The camera most recently handed out by a connect, or empty.
    android::sp<SimCamera> lastCamera() const SIM_EXCLUDES(mLock);
    // Every camera handed out, oldest first. The service keeps them all alive.
    std::vector<android::sp<SimCamera>> cameras() const SIM_EXCLUDES(mLock);
    // Teardown: ends scripted delays and joins the frame threads of every camera.
    void shutdown() SIM_EXCLUDES(mLock);

    // Another client takes camera `cameraId`: the camera of that id still
    // connected is evicted (SimCamera::evict). False when none is connected.
    bool evict(int32_t cameraId) SIM_EXCLUDES(mLock);
    // The service's process dies: from now on every call on the service answers
    // DEAD_OBJECT at once and its cameras answer as dead proxies do
    // (SimCamera::serviceDied); the recipients linked to the service's binder and
    // to each camera's binder are told, on the calling thread, before this
    // returns; "media.camera" no longer names it. A second call does nothing.
    void die() SIM_EXCLUDES(mLock);
    bool isDead() const { return mDead.load(); }
    // The death recipients the death told, of the service's binder and its cameras'.
    size_t recipientsTold() const { return mRecipientsTold.load(); }
    // A new service for the same device and profile, registered under
    // "media.camera" in this one's place, as the platform restarts a dead one.
    android::sp<SimCameraService> restart() const;

protected:
    ~SimCameraService() override;

private:
    android::binder::Status connectCamera(
        Op op, const android::sp<android::hardware::ICameraClient>& client, int32_t cameraId,
        android::sp<android::hardware::ICamera>* out) SIM_EXCLUDES(mLock);
    bool knows(int32_t cameraId) const;
    // Journals a call; false, with `status` DEAD_OBJECT, when the service is dead.
    bool reach(const std::string& call, android::binder::Status* status) const;
    bool reachable(android::binder::Status* status) const;

    const DeviceConfig mConfig;
    const std::shared_ptr<Script>
        mScript;  // shared with the cameras, which may outlive the service

    mutable Mutex mLock;  // guards mCameras
    std::vector<android::sp<SimCamera>> mCameras SIM_GUARDED_BY(mLock);
    std::atomic<bool> mDead{false};          // atomic: set by die(), read by every call
    std::atomic<size_t> mRecipientsTold{0};  // atomic: counted by die(), read by anyone
};

// Registers a new service for `config` under "media.camera", replacing any earlier one.
android::sp<SimCameraService> install(DeviceConfig config = defaultDevice());
// The same for a device of `profile`.
android::sp<SimCameraService> install(DeviceConfig config, Profile profile);
// Takes "media.camera" out of the registry; the service lives on while referenced.
void uninstall();

}  // namespace sim
