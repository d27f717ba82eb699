// lib-pellex.so as the benchmark uses it: loaded with dlopen from the host
// build, as an engine loads it, with the exported functions and globals the
// cases call found by name. Loaded once, on the main thread, before any case.
#pragma once

#include <android/hardware/ICamera.h>
#include <android/hardware/ICameraClient.h>
#include <pthread.h>

#include <chrono>
#include <string>

#include "api/pellex.h"

namespace bench {

struct LoadedLibrary {
    std::string path;
    decltype(&::cameraOpen) cameraOpen;
    decltype(&::cameraRelease) cameraRelease;
    decltype(&::registerCallbacks) registerCallbacks;
    // The no-op command's way in. No engine can post it, so it is not exported:
    // it is found in the library's symbol table, at its address in the loaded code.
    int (*executeCommand)(int cmd, void* first, void* second, void* third);
    // The buffer-queue consumer's start and stop, which the worker runs in a
    // recording start on a new-style camera; found the same way, so that the
    // buffer-queue case measures the consumer without a camera around it.
    android::status_t (*startVideoConsumer)(const android::sp<android::hardware::ICamera>& camera,
                                            int32_t width, int32_t height);
    void (*retireVideoConsumer)();
    void (*joinRetiredVideoConsumers)(std::chrono::steady_clock::time_point deadline);
    // The open connection's camera client, through which a camera delivers frames.
    android::sp<android::hardware::ICameraClient>* client;
    pthread_t* cameraLoopThread;
};

// Loads the library at `path`; prints why and exits with 1 when it cannot.
void loadLibrary(const std::string& path);
const LoadedLibrary& library();
// The line every mode prints first: what is measured, and where it came from.
std::string loadedLine();

}  // namespace bench
