// Memory check: a million frames, each a new frame object, delivered one after
// the other on the main thread and handed back by the library's worker; the
// resident set size is read from /proc/self/statm along the way.
#include <binder/SimpleMemory.h>
#include <system/camera.h>
#include <unistd.h>

#include <cstdio>

#include "bench/cases.h"
#include "bench/library_session.h"
#include "bench/loaded_library.h"
#include "bench/modes.h"
#include "bench/noop_camera.h"
#include "bench/placement.h"

namespace bench {
namespace {

constexpr uint64_t kWarmUpFrames = 10000;
constexpr int kCheckpoints = 4;
// Flat: within a few pages of the allocator's slack; one byte kept per frame
// would be two megabytes over two million frames.
constexpr long kFlatKiB = 64;

// Resident set size in KiB, from the second field of /proc/self/statm.
long residentKiB() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return -1;
    long size = 0;
    long resident = 0;
    int read = std::fscanf(statm, "%ld %ld", &size, &resident);
    std::fclose(statm);
    if (read != 2) return -1;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void printResident(const char* when, uint64_t frames) {
    std::printf("  rss %-28s %9llu frames: %8ld KiB\n", when,
                static_cast<unsigned long long>(frames), residentKiB());
}

// Delivers `count` new memory frames; returns how many were still referenced
// by someone other than the caller once their delivery had returned.
uint64_t deliverMemoryFrames(const android::sp<android::hardware::ICameraClient>& deliverer,
                             uint64_t count, nsecs_t* timestamp) {
    uint64_t stillHeld = 0;
    for (uint64_t i = 0; i < count; ++i) {
        android::sp<android::IMemory> frame = new android::SimpleMemory(kFrameBytes);
        deliverer->dataCallbackTimestamp(++*timestamp, CAMERA_MSG_VIDEO_FRAME, frame);
        if (frame->getStrongCount() != 1) ++stillHeld;
    }
    return stillHeld;
}

void deliverHandleFrames(const android::sp<android::hardware::ICameraClient>& deliverer,
                         uint64_t count, nsecs_t* timestamp) {
    for (uint64_t i = 0; i < count; ++i) {
        native_handle_t* handle = native_handle_create(0, 1);
        handle->data[0] = 0;  // native_handle_create leaves it undefined
        deliverer->recordingFrameHandleCallbackTimestamp(++*timestamp, handle);
        native_handle_delete(handle);
    }
}

}  // namespace

int runMemoryCheck(uint64_t frames) {
    long atStart = residentKiB();
    placeCaller();
    if (!openLibraryCamera()) return 1;
    android::sp<android::hardware::ICameraClient> deliverer =
        *library().client;  // the open connection's client
    nsecs_t timestamp = 0;
    deliverMemoryFrames(deliverer, kWarmUpFrames, &timestamp);
    deliverHandleFrames(deliverer, kWarmUpFrames, &timestamp);

    std::printf("== memory check: %llu memory frames, then %llu handle frames, each a new frame\n",
                static_cast<unsigned long long>(frames), static_cast<unsigned long long>(frames));
    std::printf("  rss %-28s %9s        : %8ld KiB\n", "at start", "", atStart);
    long before = residentKiB();
    printResident("after the warm-up of", 2 * kWarmUpFrames);
    uint64_t handedBackBefore = framesHandedBack();
    uint64_t stillHeld = 0;
    uint64_t step = frames / kCheckpoints;
    for (int i = 1; i <= kCheckpoints; ++i) {
        uint64_t count = i < kCheckpoints ? step : frames - step * (kCheckpoints - 1);
        stillHeld += deliverMemoryFrames(deliverer, count, &timestamp);
        printResident("after memory frames:", i < kCheckpoints ? step * i : frames);
    }
    long afterMemory = residentKiB();
    for (int i = 1; i <= kCheckpoints; ++i) {
        uint64_t count = i < kCheckpoints ? step : frames - step * (kCheckpoints - 1);
        deliverHandleFrames(deliverer, count, &timestamp);
        printResident("after handle frames:", i < kCheckpoints ? step * i : frames);
    }
    long after = residentKiB();
    uint64_t handedBack = framesHandedBack() - handedBackBefore;
    deliverer.clear();
    releaseLibraryCamera();

    std::printf(
        "  frames handed back: %llu of %llu; memory frames still referenced after "
        "delivery: %llu\n",
        static_cast<unsigned long long>(handedBack), static_cast<unsigned long long>(2 * frames),
        static_cast<unsigned long long>(stillHeld));
    std::printf(
        "  rss before %ld KiB, after the memory frames %ld KiB, after all %ld KiB: "
        "growth %+ld KiB\n",
        before, afterMemory, after, after - before);
    std::printf("  goal: rss flat over %llu frames (growth <= %ld KiB): %s\n",
                static_cast<unsigned long long>(2 * frames), kFlatKiB,
                after - before <= kFlatKiB ? "met" : "MISSED");
    return handedBack == 2 * frames && stillHeld == 0 ? 0 : 1;
}

}  // namespace bench
