// Open and release of the library for the benchmark cases, and the engine's
// no-op callbacks. Open and release run on the benchmark's main thread; the
// callbacks run on the delivering threads and on the library's worker.
#include "bench/library_session.h"

#include <android/log.h>

#include <atomic>
#include <cstdio>

#include "bench/loaded_library.h"
#include "bench/noop_camera.h"
#include "bench/placement.h"

namespace bench {
namespace {

std::atomic<bool> gOpen{false};  // atomic: read by delivering threads of the contention cases

void discardLine(const __android_logger_data* /*data*/, const char* /*message*/) {}

void ignoreFrame(nsecs_t /*timestamp*/, int32_t /*msgType*/,
                 const android::sp<android::IMemory>& /*data*/, void* /*reserved*/) {}
void ignoreFrameHandle(nsecs_t /*timestamp*/, native_handle_t* /*handle*/) {}
void ignoreEvent(CameraEvent* /*event*/) {}

}  // namespace

void prepareLibraryProcess() {
    __android_log_set_logger(&discardLine);
    registerNoopCameraService();
}

bool openLibraryCamera() {
    prepareLibraryProcess();
    library().registerCallbacks(nullptr, nullptr, &ignoreFrame, &ignoreFrameHandle, &ignoreEvent);
    int16_t result = library().cameraOpen(0);
    if (result != 0) std::fprintf(stderr, "cameraOpen(0) returned %d\n", result);
    if (result == 0) placeAnswerer(*library().cameraLoopThread);
    gOpen.store(result == 0, std::memory_order_release);
    return result == 0;
}

void releaseLibraryCamera() {
    if (!gOpen.exchange(false, std::memory_order_acq_rel)) return;
    int16_t result = library().cameraRelease();
    if (result != 0) std::fprintf(stderr, "cameraRelease() returned %d\n", result);
}

bool libraryCameraIsOpen() { return gOpen.load(std::memory_order_acquire); }

void openForBenchmark(const benchmark::State& /*state*/) { openLibraryCamera(); }

void releaseForBenchmark(const benchmark::State& /*state*/) { releaseLibraryCamera(); }

}  // namespace bench
