// The no-op camera service and camera: every operation succeeds and does
// nothing but count the frames handed back. Their operations run on the
// library's worker thread; registration runs once on the benchmark's thread.
#include "bench/noop_camera.h"

#include <android/hardware/ICamera.h>
#include <android/hardware/ICameraService.h>
#include <binder/IServiceManager.h>

#include <atomic>
#include <mutex>

namespace bench {
namespace {

using android::sp;
using android::status_t;
using android::String16;
using android::String8;
using android::binder::Status;
using android::hardware::ICamera;
using android::hardware::ICameraClient;

// Written only by the worker thread (a plain increment, no locked operation, so
// the count costs the frame path nothing measurable); read by the benchmark.
std::atomic<uint64_t> gHandedBack{0};

void countHandBack() {
    gHandedBack.store(gHandedBack.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

class NoopCamera : public android::hardware::BnCamera {
public:
    Status disconnect() override { return Status::ok(); }
    status_t setPreviewTarget(const sp<android::IGraphicBufferProducer>&) override {
        return android::OK;
    }
    void setPreviewCallbackFlag(int) override {}
    status_t startPreview() override { return android::OK; }
    void stopPreview() override {}
    status_t startRecording() override { return android::OK; }
    void stopRecording() override {}
    bool recordingEnabled() override { return false; }
    status_t setVideoBufferMode(int32_t) override { return android::OK; }
    void releaseRecordingFrame(const sp<android::IMemory>&) override { countHandBack(); }
    void releaseRecordingFrameHandle(native_handle_t*) override { countHandBack(); }
    String8 getParameters() const override { return String8(); }
    status_t setParameters(const String8&) override { return android::OK; }
    status_t sendCommand(int32_t, int32_t, int32_t) override { return android::OK; }
    status_t setVideoTarget(const sp<android::IGraphicBufferProducer>&) override {
        return android::INVALID_OPERATION;
    }
};

class NoopCameraService : public android::hardware::BnCameraService {
public:
    Status getNumberOfCameras(int32_t, int32_t* count) override {
        *count = 1;
        return Status::ok();
    }
    Status getCameraInfo(int32_t, android::hardware::CameraInfo* info) override {
        info->facing = 0;
        info->orientation = 90;
        return Status::ok();
    }
    Status connect(const sp<ICameraClient>&, int32_t, const String16&, int32_t, int32_t,
                   sp<ICamera>* camera) override {
        *camera = new NoopCamera();
        return Status::ok();
    }
    Status connectLegacy(const sp<ICameraClient>&, int32_t, int32_t, const String16&, int32_t,
                         sp<ICamera>* camera) override {
        *camera = new NoopCamera();
        return Status::ok();
    }
};

}  // namespace

void registerNoopCameraService() {
    static std::once_flag once;
    std::call_once(once, [] {
        sp<NoopCameraService> service = new NoopCameraService();
        android::defaultServiceManager()->addService(String16("media.camera"),
                                                     android::IInterface::asBinder(service.get()));
    });
}

uint64_t framesHandedBack() { return gHandedBack.load(std::memory_order_acquire); }

}  // namespace bench
