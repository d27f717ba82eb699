// The fake video-telephony engine: the three callbacks the library is given, and
// what they saw. Frame callbacks come on the camera's delivery threads, event
// callbacks on the library's worker; tests read the records and set the hooks.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "api/pellex.h"
#include "sim/mutex.h"

namespace sim {

struct EngineFrame {
    uint64_t id;  // the id the simulated camera gave the frame
    bool handle;  // a handle frame rather than a memory frame
    int thread;   // threadNumber() of the delivering thread
    std::string threadName;
    bool forbidden;  // arrived while frames were forbidden
    nsecs_t timestamp;
    int32_t msgType;        // memory frames only
    const void* frame;      // the IMemory object or the native handle
    const void* reference;  // memory frames: address of the sp<IMemory> passed in
    bool reservedNull;      // memory frames: the fourth argument was null
};

struct EngineEvent {
    CameraEvent event;           // a byte copy of the record as received
    std::string parametersText;  // type 1: the parameter set flattened, as received
    int thread;
    std::string threadName;
};

class FakeEngine {
public:
    // The callbacks, with the library's callback signatures.
    static void onFrame(nsecs_t timestamp, int32_t msgType,
                        const android::sp<android::IMemory>& data, void* reserved);
    static void onFrameHandle(nsecs_t timestamp, native_handle_t* handle);
    static void onEvent(CameraEvent* event);

    // Forgets every record, count and hook.
    void reset() SIM_EXCLUDES(mLock);

    // Hooks run inside the callback, after it is recorded, outside the engine's lock.
    void setEventHook(std::function<void(CameraEvent*)> hook) SIM_EXCLUDES(mLock);
    void setFrameHook(std::function<void()> hook) SIM_EXCLUDES(mLock);
    // While set, arriving frames are marked forbidden and counted.
    void setFramesForbidden(bool on) { mFramesForbidden.store(on); }

    int memoryFrames() const { return mMemoryFrames.load(); }
    int handleFrames() const { return mHandleFrames.load(); }
    int frames() const { return memoryFrames() + handleFrames(); }
    int framesWhileForbidden() const { return mFramesWhileForbidden.load(); }
    // Most frame callbacks that ran at the same time.
    int maxConcurrentFrames() const { return mMaxConcurrentFrames.load(); }
    int eventCount(int32_t type) const SIM_EXCLUDES(mLock);

    // Frame records are kept while the journal records frames; counts always.
    std::vector<EngineFrame> frameRecords() const SIM_EXCLUDES(mLock);
    std::set<int> frameThreads() const SIM_EXCLUDES(mLock);
    std::vector<EngineEvent> events() const SIM_EXCLUDES(mLock);
    std::optional<EngineEvent> lastEvent(int32_t type) const SIM_EXCLUDES(mLock);

    // False when `timeout` ran out first.
    bool waitForFrames(int count, std::chrono::milliseconds timeout) const SIM_EXCLUDES(mLock);
    bool waitForEvents(int32_t type, int count, std::chrono::milliseconds timeout) const
        SIM_EXCLUDES(mLock);

private:
    void frameArrived(EngineFrame frame) SIM_EXCLUDES(mLock);
    void eventArrived(CameraEvent* event) SIM_EXCLUDES(mLock);
    int eventCountLocked(int32_t type) const SIM_REQUIRES(mLock);

    mutable Mutex mLock;
    mutable CondVar mChanged;  // notified on every frame and event
    std::vector<EngineFrame> mFrames SIM_GUARDED_BY(mLock);
    std::set<int> mFrameThreads SIM_GUARDED_BY(mLock);
    std::vector<EngineEvent> mEvents SIM_GUARDED_BY(mLock);
    std::function<void(CameraEvent*)> mEventHook SIM_GUARDED_BY(mLock);
    std::function<void()> mFrameHook SIM_GUARDED_BY(mLock);

    // Atomic so tests can read them at any time.
    std::atomic<bool> mFramesForbidden{false};
    std::atomic<int> mMemoryFrames{0};
    std::atomic<int> mHandleFrames{0};
    std::atomic<int> mFramesWhileForbidden{0};
    std::atomic<int> mFramesInFlight{0};
    std::atomic<int> mMaxConcurrentFrames{0};
};

// The simulated camera's id of a frame as the engine receives it: a memory or
// handle frame of a camera client, or a buffer of a video target (its metadata,
// or its handle); 0 when it carries none.
uint64_t idOfMemoryFrame(const android::sp<android::IMemory>& data);
uint64_t idOfHandleFrame(const native_handle_t* handle);

// The process-wide fake engine. Never destroyed, so late callbacks find it.
FakeEngine& engine();

}  // namespace sim
