// The simulated camera service's operations (on the library's worker thread) and
// its registration (on the test thread).
#include "sim/sim_camera_service.h"

#include <string>
#include <utility>

#include <binder/IServiceManager.h>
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

namespace {

const char kServiceName[] = "media.camera";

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

// A failed call leaves its out-value untouched, as a failed binder call does.
Status SimCameraService::getNumberOfCameras(int32_t type, int32_t* _aidl_return) {
    // Journaled ahead of the script and the argument checks, so a call that is then made to fail
    // is on record too.
    journal().record("service.getNumberOfCameras(" + std::to_string(type) + ")");
    mScript->enter(Op::GetNumberOfCameras);
    if (mScript->hasForcedResult(Op::GetNumberOfCameras)) {
        return mScript->forcedStatus(Op::GetNumberOfCameras);
    }
    if (_aidl_return == nullptr) return Status::fromExceptionCode(Status::EX_NULL_POINTER);
    *_aidl_return = static_cast<int32_t>(mConfig.size());
    return Status::ok();
}

Status SimCameraService::getCameraInfo(int32_t cameraId, CameraInfo* _aidl_return) {
    journal().record("service.getCameraInfo(" + std::to_string(cameraId) + ")");
    mScript->enter(Op::GetCameraInfo);
    if (mScript->hasForcedResult(Op::GetCameraInfo))
        return mScript->forcedStatus(Op::GetCameraInfo);
    // The id is checked before the pointer, so an unknown id together with a null out-value
    // reports EX_ILLEGAL_ARGUMENT.
    if (!knows(cameraId)) return Status::fromExceptionCode(Status::EX_ILLEGAL_ARGUMENT);
    if (_aidl_return == nullptr) return Status::fromExceptionCode(Status::EX_NULL_POINTER);
    _aidl_return->facing = mConfig[static_cast<size_t>(cameraId)].facing;
    _aidl_return->orientation = mConfig[static_cast<size_t>(cameraId)].orientation;
    return Status::ok();
}

Status SimCameraService::connect(const sp<ICameraClient>& client, int32_t cameraId,
                                 const String16& opPackageName, int32_t clientUid,
                                 int32_t clientPid, sp<ICamera>* _aidl_return) {
    journal().record("service.connect(" + std::to_string(cameraId) + "," + text(opPackageName) +
                     "," + std::to_string(clientUid) + "," + std::to_string(clientPid) + ")");
    mScript->enter(Op::Connect);
    return connectCamera(Op::Connect, client, cameraId, _aidl_return);
}

Status SimCameraService::connectLegacy(const sp<ICameraClient>& client, int32_t cameraId,
                                       int32_t halVersion, const String16& opPackageName,
                                       int32_t clientUid, sp<ICamera>* _aidl_return) {
    journal().record("service.connectLegacy(" + std::to_string(cameraId) + "," +
                     std::to_string(halVersion) + "," + text(opPackageName) + "," +
                     std::to_string(clientUid) + ")");
    mScript->enter(Op::ConnectLegacy);
    return connectCamera(Op::ConnectLegacy, client, cameraId, _aidl_return);
}

// Shared end of both connect calls; `op` selects which scripted behaviour applies. The scripted
// status is carried through to the last return, so a failing status can come back together with a
// camera, and an ok status with none.
Status SimCameraService::connectCamera(Op op, const sp<ICameraClient>& client, int32_t cameraId,
                                       sp<ICamera>* out) {
    const Status status = mScript->forcedStatus(op);
    // A failing status normally ends the call here. When the script also asks for a camera, the
    // call goes on through the same checks and returns that status at the end.
    if (!status.isOk() && !mScript->yieldsCameraOnFailure(op)) return status;
    if (!knows(cameraId)) return Status::fromExceptionCode(Status::EX_ILLEGAL_ARGUMENT);
    if (out == nullptr) return Status::fromExceptionCode(Status::EX_NULL_POINTER);
    // The out-value is set to null and nothing is added to mCameras, so lastCamera() still gives
    // the camera of an earlier connect.
    if (mScript->yieldsNoCamera(op)) {
        *out = nullptr;
        return status;
    }
    sp<SimCamera> camera =
        new SimCamera(cameraId, mConfig[static_cast<size_t>(cameraId)], client, mScript);
    {
        // The camera is listed before the caller receives it, so whoever sees the connect return
        // can already find it with lastCamera().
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

sp<SimCameraService> install(DeviceConfig config) {
    // Held by a strong reference before the raw pointer goes to asBinder(), so that a passing
    // reference there cannot be the last one and delete the service.
    sp<SimCameraService> service = new SimCameraService(std::move(config));
    android::defaultServiceManager()->addService(String16(kServiceName),
                                                 android::IInterface::asBinder(service.get()));
    return service;
}

// Registers a null binder under the same name. This does not itself call shutdown(), so frame
// threads may run on while the service is referenced elsewhere.
void uninstall() { android::defaultServiceManager()->addService(String16(kServiceName), nullptr); }

}  // namespace sim
