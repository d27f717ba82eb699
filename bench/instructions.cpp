// Instruction-count mode: every section warms up, zeroes callgrind's counters,
// runs its operations and dumps the counters under its name. Callgrind counts
// every thread, so the partner or worker half of each hand-off is included.
// The main thread drives; the library's worker and the floors' threads answer.
#include <binder/SimpleMemory.h>
#include <system/camera.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "bench/cases.h"
#include "bench/cv_frame_queue.h"
#include "bench/library_session.h"
#include "bench/loaded_library.h"
#include "bench/modes.h"
#include "bench/noop_camera.h"
#include "bench/semaphore_floors.h"

namespace bench {
namespace {

constexpr int kNoOpCommand = 10;
constexpr int kReleaseFrameCommand = 13;
// Upper limit on the warm-up; a section with a smaller count warms up with that count.
constexpr uint64_t kWarmUp = 1000;

// Set by runInstructionCount() before the first section; null runs them all.
const char* gOnlySection = nullptr;  // main thread only

// The name must match exactly. A section that is filtered out runs no warm-up either, so it
// delivers no frames at all.
void countSection(const char* name, uint64_t count, const std::function<void()>& operation) {
    if (gOnlySection != nullptr && std::strcmp(gOnlySection, name) != 0) return;
    // The warm-up resolves the lazy bindings and fills the caches of the first calls.
    for (uint64_t i = 0; i < std::min(count, kWarmUp); ++i) operation();
    // Zeroing after the warm-up drops its cost along with whatever ran since the previous dump,
    // such as that section's printf.
    CALLGRIND_ZERO_STATS;
    // The call through std::function is part of every operation's count, in the library sections
    // and the floors alike.
    for (uint64_t i = 0; i < count; ++i) operation();
    CALLGRIND_DUMP_STATS_AT(name);
    std::printf("section %s: %llu operations\n", name, static_cast<unsigned long long>(count));
}

}  // namespace

int runInstructionCount(uint64_t count, const char* onlySection) {
    gOnlySection = onlySection;
    if (RUNNING_ON_VALGRIND == 0) {
        std::fprintf(stderr, "not running under callgrind: the sections run, nothing is counted\n");
    }
    if (!openLibraryCamera()) return 1;
    uint64_t handedBackBefore = framesHandedBack();
    {
        android::sp<android::hardware::ICameraClient> deliverer =
            *library().client;  // the open connection's client
        android::sp<android::IMemory> frame = new android::SimpleMemory(kFrameBytes);
        native_handle_t* handle = native_handle_create(0, 1);
        handle->data[0] = 0;  // native_handle_create leaves it undefined
        nsecs_t timestamp = 0;
        int floorFrame = 0;
        BareMailbox mailbox;
        PingPong pingPong;
        CvFrameQueue queue(&consumeNothing);

        CALLGRIND_START_INSTRUMENTATION;
        countSection("library_command", count,
                     [] { library().executeCommand(kNoOpCommand, nullptr, nullptr, nullptr); });
        countSection("library_memory_frame", count, [&] {
            deliverer->dataCallbackTimestamp(++timestamp, CAMERA_MSG_VIDEO_FRAME, frame);
        });
        countSection("library_handle_frame", count, [&] {
            deliverer->recordingFrameHandleCallbackTimestamp(++timestamp, handle);
        });
        countSection("baseline2_mailbox", count, [&] { mailbox.roundTrip(kNoOpCommand, nullptr); });
        countSection("baseline2b_mailbox_gate", count,
                     [&] { mailbox.gatedRoundTrip(kReleaseFrameCommand, &floorFrame); });
        countSection("baseline2L_mailbox_log", count,
                     [&] { mailbox.loggedRoundTrip(kNoOpCommand, nullptr); });
        countSection("baseline2W_mailbox_log_write", count,
                     [&] { mailbox.writtenLogRoundTrip(kNoOpCommand, nullptr); });
        countSection("baseline2bW_mailbox_gate_log_write", count,
                     [&] { mailbox.writtenLogGatedRoundTrip(kReleaseFrameCommand, &floorFrame); });
        countSection("baseline2bL_mailbox_gate_log", count,
                     [&] { mailbox.loggedGatedRoundTrip(kReleaseFrameCommand, &floorFrame); });
        countSection("baseline2f_mailbox_fifo", count,
                     [&] { mailbox.fifoRoundTrip(kNoOpCommand, nullptr); });
        countSection("baseline1_ping_pong", count, [&] { pingPong.roundTrip(); });
        countSection("baseline3_cv_frame_queue", count, [&] { queue.deliver(&floorFrame); });
        CALLGRIND_STOP_INSTRUMENTATION;
        native_handle_delete(handle);
    }
    uint64_t handedBack = framesHandedBack() - handedBackBefore;
    releaseLibraryCamera();
    uint64_t perSection = count + std::min(count, kWarmUp);
    uint64_t expected = 0;
    for (const char* name : {"library_memory_frame", "library_handle_frame"}) {
        if (onlySection == nullptr || std::strcmp(onlySection, name) == 0) expected += perSection;
    }
    std::printf("frames handed back to the camera: %llu of %llu\n",
                static_cast<unsigned long long>(handedBack),
                static_cast<unsigned long long>(expected));
    return handedBack == expected ? 0 : 1;
}

}  // namespace bench
