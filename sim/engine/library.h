// lib-pellex.so as the engine reaches it: loaded with dlopen, every exported
// function and the globals the engine reads resolved by name with dlsym. The
// types come from api/pellex.h; nothing of the library is linked in. Loaded and
// unloaded on the engine's (main) thread; the functions are called from there.
#pragma once
#include <string>

#include "api/pellex.h"

namespace demo {

struct PellexLibrary {
    void* handle = nullptr;
    std::string path;

    decltype(&::cameraOpen) cameraOpen = nullptr;
    decltype(&::cameraOpen2) cameraOpen2 = nullptr;
    decltype(&::cameraRelease) cameraRelease = nullptr;
    decltype(&::setNearEndSurface) setNearEndSurface = nullptr;
    decltype(&::setPreviewDisplayOrientation) setPreviewDisplayOrientation = nullptr;
    decltype(&::startCameraPreview) startCameraPreview = nullptr;
    decltype(&::stopCameraPreview) stopCameraPreview = nullptr;
    decltype(&::startCameraRecording) startCameraRecording = nullptr;
    decltype(&::stopCameraRecording) stopCameraRecording = nullptr;
    decltype(&::setCameraParameter) setCameraParameter = nullptr;
    decltype(&::getMaxZoom) getMaxZoom = nullptr;
    decltype(&::isZoomSupported) isZoomSupported = nullptr;
    decltype(&::setZoom) setZoom = nullptr;
    decltype(&::registerCallbacks) registerCallbacks = nullptr;
    decltype(&::getCameraParameter) getCameraParameter = nullptr;
    decltype(&::startSmoothZoom) startSmoothZoom = nullptr;
    decltype(&::stopSmoothZoom) stopSmoothZoom = nullptr;
    decltype(&::registerCameraCallbacks) registerCameraCallbacks = nullptr;
    decltype(&::registerCameraStatusCallback) registerCameraStatusCallback = nullptr;
    decltype(&::setCameraStallLimit) setCameraStallLimit = nullptr;

    // Exported state the engine reads after a call.
    std::atomic<int32_t>* cameraId = nullptr;
    std::atomic<int32_t>* facing = nullptr;
    std::atomic<int32_t>* fps = nullptr;
    std::atomic<int32_t>* previewTransform = nullptr;
    std::atomic<int32_t>* previewRotationOffset = nullptr;
    std::atomic<int32_t>* mNumberOfCameras = nullptr;

    int functionsResolved = 0;
    int globalsResolved = 0;
};

// Loads the library and resolves every name; false, with `error` saying which
// step failed, when the file cannot be loaded or a name is missing.
bool loadLibrary(const std::string& path, PellexLibrary* library, std::string* error);

// Unloads the library; the library's own teardown runs here.
void unloadLibrary(PellexLibrary* library);

}  // namespace demo
