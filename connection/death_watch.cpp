// The death watch of the connected camera: linked on the worker when an open
// succeeds, unlinked on the worker by the release; binderDied comes on the
// platform's thread and only queues a report.
#include "connection/death_watch.h"

#include <system/camera.h>

#include "recording/status_reports.h"

namespace {

class CameraDeathWatch : public android::IBinder::DeathRecipient {
public:
    explicit CameraDeathWatch(uint32_t connection) : mConnection(connection) {}

    // A late death of an earlier connection's camera is not this one's.
    void binderDied(const android::wp<android::IBinder>& /*who*/) override {
        statusCameraLost(CAMERA_ERROR_SERVER_DIED, mConnection);
    }

private:
    const uint32_t mConnection;
};

// The watched binder and its recipient. Worker thread only; never destroyed,
// so that a camera left open at exit is not let go while the platform goes down.
android::sp<android::IBinder>& gWatchedBinder = *new android::sp<android::IBinder>();
android::sp<android::IBinder::DeathRecipient>& gDeathWatch =
    *new android::sp<android::IBinder::DeathRecipient>();

}  // namespace

void connectionWatchBegins(const android::sp<android::hardware::ICamera>& camera) {
    const uint32_t connection = statusConnectionOpened();
    android::sp<android::IBinder> binder = android::IInterface::asBinder(camera);
    if (binder == nullptr) return;
    android::sp<android::IBinder::DeathRecipient> watch = new CameraDeathWatch(connection);
    const android::status_t linked = binder->linkToDeath(watch);
    if (linked == android::DEAD_OBJECT) {
        // The service died between the connect and now.
        statusCameraLost(CAMERA_ERROR_SERVER_DIED, connection);
        return;
    }
    if (linked != android::OK) return;  // a camera in this very process cannot die apart from it
    gWatchedBinder = binder;
    gDeathWatch = watch;
}

void connectionWatchEnds() {
    if (gWatchedBinder != nullptr) gWatchedBinder->unlinkToDeath(gDeathWatch);
    gWatchedBinder.clear();
    gDeathWatch.clear();
}
