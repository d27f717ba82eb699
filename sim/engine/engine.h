// The engine's side of the call: the callbacks it registers with the library
// and what they saw. The frame callbacks run on the camera's delivery threads,
// one at a time under the library's frame gate; the event callback runs on the
// library's worker; the status callback on the library's reporting thread. The call script reads
// the records from the engine's thread. The callbacks are plain functions, so the state is
// process-wide.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "api/pellex.h"
#include "sim/mutex.h"

namespace demo {

struct FrameRecord {
    uint64_t id;        // the id the simulated camera gave the frame
    bool handle;        // a handle frame rather than a memory frame
    int tid;            // delivering thread
    int64_t offeredNs;  // the frame's timestamp: when the camera offered it
    int64_t enteredNs;  // the engine's callback began
    int64_t leftNs;     // the engine's callback returned
};

struct EventRecord {
    CameraEvent event;     // a copy of the record as received
    std::string fpsRange;  // type 1: "preview-fps-range" of the parameter set, as received
    int tid;
    int64_t enteredNs;
    int64_t leftNs;
};

struct StatusRecord {
    int32_t status;  // PELLEX_STATUS_*
    int32_t detail;
    int tid;
    int64_t atNs;
};

// How the engine answers the preview configuration event.
struct EngineAnswer {
    int32_t rotationOffset;  // stored through the event's rotationOffset
};

class Engine {
public:
    static void onFrame(nsecs_t timestamp, int32_t msgType,
                        const android::sp<android::IMemory>& data, void* reserved);
    static void onFrameHandle(nsecs_t timestamp, native_handle_t* handle);
    static void onEvent(CameraEvent* event);
    // Prints the report with its time as it comes, and keeps it.
    static void onStatus(int32_t status, int32_t detail);

    // Set before the callbacks are registered.
    void setAnswer(EngineAnswer answer) { mRotationOffset.store(answer.rotationOffset); }

    int64_t delivered() const { return mDelivered.load(); }
    int maxConcurrentFrames() const { return mMaxConcurrent.load(); }
    int eventCount(int32_t type) const SIM_EXCLUDES(mLock);
    std::vector<FrameRecord> frames() const SIM_EXCLUDES(mLock);
    std::vector<EventRecord> events() const SIM_EXCLUDES(mLock);
    std::vector<StatusRecord> statuses() const SIM_EXCLUDES(mLock);

private:
    void frameArrived(uint64_t id, bool handle, nsecs_t timestamp, const void* bytes, size_t size)
        SIM_EXCLUDES(mLock);
    void eventArrived(CameraEvent* event) SIM_EXCLUDES(mLock);
    void statusArrived(int32_t status, int32_t detail) SIM_EXCLUDES(mLock);

    mutable sim::Mutex mLock;  // guards the records
    std::vector<FrameRecord> mFrames SIM_GUARDED_BY(mLock);
    std::vector<EventRecord> mEvents SIM_GUARDED_BY(mLock);
    std::vector<StatusRecord> mStatuses SIM_GUARDED_BY(mLock);

    // Atomic: the callbacks write them, the engine's thread reads them any time.
    std::atomic<int32_t> mRotationOffset{0};
    std::atomic<int64_t> mDelivered{0};
    std::atomic<int> mInFlight{0};
    std::atomic<int> mMaxConcurrent{0};
    std::atomic<uint32_t> mChecksum{0};  // what "encoding" the frames gave
};

// The process-wide engine. Never destroyed, so a late callback finds it.
Engine& engine();

const char* eventTypeName(int32_t type);
// "CAMERA_LOST" for PELLEX_STATUS_CAMERA_LOST, and so on.
const char* statusName(int32_t status);
// What a report says, in words: "another client took the camera", ...
std::string statusMeaning(int32_t status, int32_t detail);

}  // namespace demo
