// The client object and its singleton. getInstance is called on every thread
// (each exported call goes through it); creation and deletion happen under one
// lock, so two first calls at once still build a single object.
#include <binder/IServiceManager.h>

#include "core/state.h"

namespace {

std::mutex gInstanceLock;                       // guards creation and deletion of the object
std::atomic<PellexClient*> sInstance{nullptr};  // atomic: the gate reads it without the lock

}  // namespace

PellexClient* PellexClient::getInstance() {
    PellexClient* instance = sInstance.load(std::memory_order_acquire);
    if (instance != nullptr) return instance;
    std::lock_guard<std::mutex> lock(gInstanceLock);
    instance = sInstance.load(std::memory_order_relaxed);
    if (instance == nullptr) {
        instance = new PellexClient();
        sInstance.store(instance, std::memory_order_release);
    }
    return instance;
}

void deleteClientInstance() {
    std::lock_guard<std::mutex> lock(gInstanceLock);
    PellexClient* instance = sInstance.exchange(nullptr, std::memory_order_acq_rel);
    delete instance;
}

PellexClient::PellexClient() : mState(STATE_IDLE) {
    PELLEX_LOG("pellex::PellexClient %p", static_cast<void*>(this));
    android::sp<android::IServiceManager> registry = android::defaultServiceManager();
    android::sp<android::IBinder> binder = registry->getService(android::String16("media.camera"));
    android::sp<android::hardware::ICameraService> service =
        android::hardware::ICameraService::asInterface(binder);
    replaceCameraService(&service);
}

PellexClient::~PellexClient() { mCamera.clear(); }

int PellexClient::init(void* /*arg*/) { return 0; }

int PellexClient::release() { return 0; }
