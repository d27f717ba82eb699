// The simulated camera service's operations (on the library's worker thread), its
// registration, and the evictions and the death that tests and the demo script
// (on their own thread).
#include "sim/sim_camera_service.h"

#include <string>
#include <utility>

#include <binder/IServiceManager.h>
#include <standin/binder_death.h>
#include <system/camera.h>
#include <utils/String8.h>

#include "sim/journal.h"

namespace sim {

using android::sp;
using android::String16;
using android::String8;
using android::binder::Status;
using android::hardware::CameraInfo;
using android::hardware::ICamera;
using android::hardware::ICameraClient;
using android::hardware::ICameraService;

namespace {

const char kServiceName[] = "media.camera";
// halVersion of a connectLegacy that asks for no particular device version.
constexpr int32_t kHalVersionUnspecified = -1;

// The std::string copies the characters before the temporary String8 that owns them is destroyed
// at the end of the statement.
std::string text(const String16& s) { return String8(s).c_str(); }

}  // namespace

SimCameraService::SimCameraService(DeviceConfig config)
    : mConfig(std::move(config)), mScript(std::make_shared<Script>()) {}

// Shutdown runs while mCameras still holds its references, so frame threads are stopped before the
// service lets go of its cameras.
SimCameraService::~SimCameraService() { shutdown(); }

// Camera ids are indexes into mConfig: with two entries 0 and 1 are known, 2 and -1 are not.
// Callers check this before they index the list.
bool SimCameraService::knows(int32_t cameraId) const {
    return cameraId >= 0 && static_cast<size_t>(cameraId) < mConfig.size();
}

bool SimCameraService::reach(const std::string& call, Status* status) const {
    journal().record(call);
    return reachable(status);
}

bool SimCameraService::reachable(Status* status) const {
    if (!mDead.load()) return true;
    *status = Status::fromStatusT(android::DEAD_OBJECT);
    return false;
}

// A failed call leaves its out-value untouched, as a failed binder call does.
Status SimCameraService::getNumberOfCameras(int32_t type, int32_t* _aidl_return) {
    Status dead;
    if (!reach("service.getNumberOfCameras(" + std::to_string(type) + ")", &dead)) return dead;
    mScript->enter(Op::GetNumberOfCameras);
    if (!reachable(&dead)) return dead;
    if (mScript->hasForcedResult(Op::GetNumberOfCameras)) {
        return mScript->forcedStatus(Op::GetNumberOfCameras);
    }
    if (_aidl_return == nullptr) return Status::fromExceptionCode(Status::EX_NULL_POINTER);
    *_aidl_return = static_cast<int32_t>(mConfig.size());
    return Status::ok();
}

Status SimCameraService::getCameraInfo(int32_t cameraId, CameraInfo* _aidl_return) {
    Status dead;
    if (!reach("service.getCameraInfo(" + std::to_string(cameraId) + ")", &dead)) return dead;
    mScript->enter(Op::GetCameraInfo);
    if (!reachable(&dead)) return dead;
    if (mScript->hasForcedResult(Op::GetCameraInfo))
        return mScript->forcedStatus(Op::GetCameraInfo);
    if (!knows(cameraId)) {
        return Status::fromServiceSpecificError(ICameraService::ERROR_ILLEGAL_ARGUMENT,
                                                String8("CameraId is not valid"));
    }
    if (_aidl_return == nullptr) return Status::fromExceptionCode(Status::EX_NULL_POINTER);
    const CameraSpec& camera = mConfig[static_cast<size_t>(cameraId)];
    // The old camera interface knows no external facing: it reports such a camera as front.
    _aidl_return->facing =
        camera.facing == CAMERA_FACING_EXTERNAL ? CAMERA_FACING_FRONT : camera.facing;
    _aidl_return->orientation = camera.orientation;
    return Status::ok();
}

Status SimCameraService::connect(const sp<ICameraClient>& client, int32_t cameraId,
                                 const String16& opPackageName, int32_t clientUid,
                                 int32_t clientPid, sp<ICamera>* _aidl_return) {
    Status dead;
    if (!reach("service.connect(" + std::to_string(cameraId) + "," + text(opPackageName) + "," +
                   std::to_string(clientUid) + "," + std::to_string(clientPid) + ")",
               &dead)) {
        return dead;
    }
    mScript->enter(Op::Connect);
    return connectCamera(Op::Connect, client, cameraId, _aidl_return);
}

// A module without legacy open turns down a request for a particular device
// version before it looks at anything else.
Status SimCameraService::connectLegacy(const sp<ICameraClient>& client, int32_t cameraId,
                                       int32_t halVersion, const String16& opPackageName,
                                       int32_t clientUid, sp<ICamera>* _aidl_return) {
    Status dead;
    if (!reach("service.connectLegacy(" + std::to_string(cameraId) + "," +
                   std::to_string(halVersion) + "," + text(opPackageName) + "," +
                   std::to_string(clientUid) + ")",
               &dead)) {
        return dead;
    }
    mScript->enter(Op::ConnectLegacy);
    if (!mScript->hasForcedResult(Op::ConnectLegacy) && mScript->profile() == Profile::Hal3 &&
        halVersion != kHalVersionUnspecified) {
        return Status::fromServiceSpecificError(
            ICameraService::ERROR_ILLEGAL_ARGUMENT,
            String8("Camera HAL module version 202 too old for connectLegacy!"));
    }
    return connectCamera(Op::ConnectLegacy, client, cameraId, _aidl_return);
}

Status SimCameraService::connectCamera(Op op, const sp<ICameraClient>& client, int32_t cameraId,
                                       sp<ICamera>* out) {
    Status dead;
    if (!reachable(&dead)) return dead;  // it died during the call's delay
    const Status status = mScript->forcedStatus(op);
    if (!status.isOk() && !mScript->yieldsCameraOnFailure(op)) return status;
    if (!knows(cameraId)) {
        return Status::fromServiceSpecificError(
            ICameraService::ERROR_DISCONNECTED,
            String8::format("No camera device with ID \"%d\" available", cameraId));
    }
    if (out == nullptr) return Status::fromExceptionCode(Status::EX_NULL_POINTER);
    if (mScript->yieldsNoCamera(op)) {
        *out = nullptr;
        return status;
    }
    sp<SimCamera> camera = new SimCamera(cameraId, mConfig[static_cast<size_t>(cameraId)], client,
                                         mScript, styleOf(mScript->profile()));
    {
        MutexLock lock(mLock);
        mCameras.push_back(camera);
    }
    *out = camera;
    return status;
}

sp<SimCamera> SimCameraService::lastCamera() const {
    MutexLock lock(mLock);
    return mCameras.empty() ? nullptr : mCameras.back();
}

std::vector<sp<SimCamera>> SimCameraService::cameras() const {
    // The copy holds its own references, so callers can walk it without the lock while further
    // connects add cameras.
    MutexLock lock(mLock);
    return mCameras;
}

void SimCameraService::shutdown() {
    // Delays end first: stopFrames() joins threads, and one held in a scripted delay by way of a
    // client callback would keep the join waiting.
    mScript->interruptDelays();
    // Walks a copy, so mLock is free during the joins and a client callback on a frame thread can
    // still call lastCamera() or cameras().
    for (const sp<SimCamera>& camera : cameras()) camera->stopFrames();
}

bool SimCameraService::evict(int32_t cameraId) {
    for (const sp<SimCamera>& camera : cameras()) {
        if (camera->cameraId() == cameraId && camera->isConnected()) {
            camera->evict();
            return true;
        }
    }
    return false;
}

// The service's cameras die with it and answer at once from then on; only then
// are the recipients told, so that whatever they call finds everything dead.
void SimCameraService::die() {
    if (mDead.exchange(true)) return;
    journal().record("service.died");
    const sp<android::IBinder> self = android::IInterface::asBinder(this);
    const sp<android::IBinder> registered =
        android::defaultServiceManager()->checkService(String16(kServiceName));
    if (registered == self) uninstall();
    mScript->interruptDelays();
    const std::vector<sp<SimCamera>> ended = cameras();
    for (const sp<SimCamera>& camera : ended) camera->serviceDied();
    size_t told = android::standin::sendObituary(self);
    for (const sp<SimCamera>& camera : ended) {
        told += android::standin::sendObituary(android::IInterface::asBinder(camera.get()));
    }
    mRecipientsTold.store(told);
}

sp<SimCameraService> SimCameraService::restart() const {
    journal().record("service.restarted");
    return install(mConfig, mScript->profile());
}

sp<SimCameraService> install(DeviceConfig config) {
    return install(std::move(config), Profile::Hal1);
}

sp<SimCameraService> install(DeviceConfig config, Profile profile) {
    sp<SimCameraService> service = new SimCameraService(std::move(config));
    service->script().setProfile(profile);
    android::defaultServiceManager()->addService(String16(kServiceName),
                                                 android::IInterface::asBinder(service.get()));
    return service;
}

// Registers a null binder under the same name. This does not itself call shutdown(), so frame
// threads may run on while the service is referenced elsewhere.
void uninstall() { android::defaultServiceManager()->addService(String16(kServiceName), nullptr); }

}  // namespace sim
