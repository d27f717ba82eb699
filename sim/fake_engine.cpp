// The fake engine's callbacks and records. Frame callbacks run on the camera's
// delivery threads, any number at a time; event callbacks on the library's worker.
#include "sim/fake_engine.h"

#include <media/hardware/HardwareAPI.h>

#include <cstring>
#include <utility>

#include "sim/frames.h"
#include "sim/journal.h"
#include "sim/thread_names.h"
#include "sim/video_target.h"

namespace sim {

// Records what arrives through the three callbacks and lets a test wait for it. The static
// callbacks reach the single engine through engine() and pass to frameArrived or eventArrived,
// which record under mLock, notify mChanged and then run the hook with the lock released. The wait
// methods sleep on mChanged and recheck the counts under the same lock, so the counts they wait
// for must be raised with mLock held.
FakeEngine& engine() {
    static FakeEngine* const instance = new FakeEngine();
    return *instance;
}

void FakeEngine::onFrame(nsecs_t timestamp, int32_t msgType,
                         const android::sp<android::IMemory>& data, void* reserved) {
    engine().frameArrived(EngineFrame{idOfMemoryFrame(data), false, threadNumber(), threadName(),
                                      false, timestamp, msgType, data.get(), &data,
                                      reserved == nullptr});
}

void FakeEngine::onFrameHandle(nsecs_t timestamp, native_handle_t* handle) {
    engine().frameArrived(EngineFrame{idOfHandleFrame(handle), true, threadNumber(), threadName(),
                                      false, timestamp, 0, handle, nullptr, true});
}

void FakeEngine::onEvent(CameraEvent* event) { engine().eventArrived(event); }

// A buffer of a video target comes as a VideoNativeMetadata of an ANativeWindowBuffer.
uint64_t idOfMemoryFrame(const android::sp<android::IMemory>& data) {
    if (data != nullptr && data->size() == sizeof(android::VideoNativeMetadata) &&
        data->pointer() != nullptr) {
        android::VideoNativeMetadata metadata;
        std::memcpy(&metadata, data->pointer(), sizeof(metadata));
        if (metadata.eType == android::kMetadataBufferTypeANWBuffer) {
            return frameIdOfVideoBuffer(metadata.pBuffer);
        }
    }
    return frameIdOf(data);
}

uint64_t idOfHandleFrame(const native_handle_t* handle) {
    const uint64_t video = frameIdOfVideoHandle(handle);
    return video != 0 ? video : frameIdOf(handle);
}

void FakeEngine::frameArrived(EngineFrame frame) {
    const int inFlight = mFramesInFlight.fetch_add(1) + 1;
    int seen = mMaxConcurrentFrames.load();
    // Raises the maximum without a lock. A failed exchange reloads `seen`: with 3 in flight and 2
    // seen, another thread storing 4 makes the next test 3 > 4, and the loop ends without lowering
    // it.
    while (inFlight > seen && !mMaxConcurrentFrames.compare_exchange_weak(seen, inFlight)) {
    }
    frame.forbidden = mFramesForbidden.load();
    journal().recordFrame(std::string(frame.handle ? "engine.frameHandle(#" : "engine.frame(#") +
                          std::to_string(frame.id) + ")");
    std::function<void()> hook;
    {
        MutexLock lock(mLock);
        (frame.handle ? mHandleFrames : mMemoryFrames).fetch_add(1);
        if (frame.forbidden) mFramesWhileForbidden.fetch_add(1);
        mFrameThreads.insert(frame.thread);
        // The frame may be moved from here, so its fields must be read above this line.
        if (journal().recordsFrames()) mFrames.push_back(std::move(frame));
        hook = mFrameHook;
    }
    mChanged.notifyAll();
    // Runs on a copy and without mLock, so the hook can call engine methods that take the lock.
    // The frame counts as in flight until the hook returns.
    if (hook) hook();
    mFramesInFlight.fetch_sub(1);
}

void FakeEngine::eventArrived(CameraEvent* event) {
    EngineEvent record{};
    std::memcpy(&record.event, event, sizeof(CameraEvent));  // type 3 fills only its type
    // The byte copy holds only a pointer to the parameters, so their text is taken now, during the
    // callback.
    if (record.event.type == CAMERA_EVENT_CONFIGURE_PREVIEW && record.event.parameters != nullptr) {
        record.parametersText = record.event.parameters->flatten().c_str();
    }
    record.thread = threadNumber();
    record.threadName = threadName();
    journal().record("engine.event(" + std::to_string(record.event.type) + ")");
    std::function<void(CameraEvent*)> hook;
    {
        MutexLock lock(mLock);
        mEvents.push_back(std::move(record));
        hook = mEventHook;
    }
    mChanged.notifyAll();
    if (hook) hook(event);
}

// mFramesInFlight is left alone: a callback still running subtracts its 1 later, which would take
// a zeroed count to -1.
void FakeEngine::reset() {
    {
        MutexLock lock(mLock);
        mFrames.clear();
        mFrameThreads.clear();
        mEvents.clear();
        mEventHook = nullptr;
        mFrameHook = nullptr;
        mFramesForbidden.store(false);
        mMemoryFrames.store(0);
        mHandleFrames.store(0);
        mFramesWhileForbidden.store(0);
        mMaxConcurrentFrames.store(0);
    }
    mChanged.notifyAll();
}

// A callback that has already copied the old hook still runs it after this returns.
void FakeEngine::setEventHook(std::function<void(CameraEvent*)> hook) {
    MutexLock lock(mLock);
    mEventHook = std::move(hook);
}

void FakeEngine::setFrameHook(std::function<void()> hook) {
    MutexLock lock(mLock);
    mFrameHook = std::move(hook);
}

int FakeEngine::eventCountLocked(int32_t type) const {
    int count = 0;
    for (const EngineEvent& record : mEvents) count += record.event.type == type ? 1 : 0;
    return count;
}

int FakeEngine::eventCount(int32_t type) const {
    MutexLock lock(mLock);
    return eventCountLocked(type);
}

std::vector<EngineFrame> FakeEngine::frameRecords() const {
    MutexLock lock(mLock);
    return mFrames;
}

std::set<int> FakeEngine::frameThreads() const {
    MutexLock lock(mLock);
    return mFrameThreads;
}

std::vector<EngineEvent> FakeEngine::events() const {
    MutexLock lock(mLock);
    return mEvents;
}

std::optional<EngineEvent> FakeEngine::lastEvent(int32_t type) const {
    MutexLock lock(mLock);
    for (auto it = mEvents.rbegin(); it != mEvents.rend(); ++it) {
        if (it->event.type == type) return *it;
    }
    return std::nullopt;
}

// The deadline is fixed once, so wake-ups for other changes do not extend the wait. After a
// timeout the count is tested a last time, for a frame that came just as time ran out.
bool FakeEngine::waitForFrames(int count, std::chrono::milliseconds timeout) const {
    const auto deadline = CondVar::Clock::now() + timeout;
    MutexLock lock(mLock);
    while (frames() < count) {
        if (!mChanged.waitUntil(mLock, deadline)) return frames() >= count;
    }
    return true;
}

bool FakeEngine::waitForEvents(int32_t type, int count, std::chrono::milliseconds timeout) const {
    const auto deadline = CondVar::Clock::now() + timeout;
    MutexLock lock(mLock);
    while (eventCountLocked(type) < count) {
        if (!mChanged.waitUntil(mLock, deadline)) return eventCountLocked(type) >= count;
    }
    return true;
}

}  // namespace sim
