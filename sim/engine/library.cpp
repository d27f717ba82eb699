// Loading lib-pellex.so and resolving its exported names. Main thread.
#include "library.h"

#include <dlfcn.h>

namespace demo {
namespace {

// Resolves `name` into `slot`; false, naming it in `missing`, when absent.
template <typename T>
bool resolve(void* handle, const char* name, T* slot, int* count, std::string* missing) {
    dlerror();
    void* address = dlsym(handle, name);
    if (address == nullptr) {
        // Names are gathered rather than stopping at the first, so one error message lists every
        // absent export.
        if (!missing->empty()) *missing += ", ";
        *missing += name;
        return false;
    }
    *slot = reinterpret_cast<T>(address);
    ++*count;
    return true;
}

}  // namespace

bool loadLibrary(const std::string& path, PellexLibrary* library, std::string* error) {
    // RTLD_LOCAL: the engine sees the library only through the names it asks for.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        *error = "cannot load " + path + ": " + (reason != nullptr ? reason : "unknown error");
        return false;
    }
    PellexLibrary loaded;
    loaded.handle = handle;
    loaded.path = path;
    std::string missing;
    int* functions = &loaded.functionsResolved;
    int* globals = &loaded.globalsResolved;
#define PELLEX_RESOLVE(name, counter) resolve(handle, #name, &loaded.name, counter, &missing)
    PELLEX_RESOLVE(cameraOpen, functions);
    PELLEX_RESOLVE(cameraOpen2, functions);
    PELLEX_RESOLVE(cameraRelease, functions);
    PELLEX_RESOLVE(setNearEndSurface, functions);
    PELLEX_RESOLVE(setPreviewDisplayOrientation, functions);
    PELLEX_RESOLVE(startCameraPreview, functions);
    PELLEX_RESOLVE(stopCameraPreview, functions);
    PELLEX_RESOLVE(startCameraRecording, functions);
    PELLEX_RESOLVE(stopCameraRecording, functions);
    PELLEX_RESOLVE(setCameraParameter, functions);
    PELLEX_RESOLVE(getMaxZoom, functions);
    PELLEX_RESOLVE(isZoomSupported, functions);
    PELLEX_RESOLVE(setZoom, functions);
    PELLEX_RESOLVE(registerCallbacks, functions);
    PELLEX_RESOLVE(getCameraParameter, functions);
    PELLEX_RESOLVE(startSmoothZoom, functions);
    PELLEX_RESOLVE(stopSmoothZoom, functions);
    PELLEX_RESOLVE(registerCameraCallbacks, functions);
    PELLEX_RESOLVE(registerCameraStatusCallback, functions);
    PELLEX_RESOLVE(setCameraStallLimit, functions);
    PELLEX_RESOLVE(cameraId, globals);
    PELLEX_RESOLVE(facing, globals);
    PELLEX_RESOLVE(fps, globals);
    PELLEX_RESOLVE(previewTransform, globals);
    PELLEX_RESOLVE(previewRotationOffset, globals);
    PELLEX_RESOLVE(mNumberOfCameras, globals);
#undef PELLEX_RESOLVE
    if (!missing.empty()) {
        dlclose(handle);
        *error = path + " does not export " + missing;
        return false;
    }
    *library = loaded;
    return true;
}

void unloadLibrary(PellexLibrary* library) {
    // Resolved pointers copied elsewhere must not be used after this. The reset below clears the
    // handle, so a second call, or one on a structure never loaded, closes nothing.
    if (library->handle != nullptr) dlclose(library->handle);
    *library = PellexLibrary();
}

}  // namespace demo
