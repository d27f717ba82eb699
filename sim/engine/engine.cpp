// The engine's callbacks: frames on the camera's delivery threads, events on
// the library's worker. Each callback notes its thread and records what it got.
#include "engine.h"

#include <camera/CameraParameters.h>
#include <system/camera.h>

#include "clock.h"
#include "console.h"
#include "log_sink.h"
#include "sim/fake_engine.h"
#include "sim/frames.h"
#include "sim/thread_names.h"
#include "threads.h"
#include "timeline.h"

namespace demo {
namespace {

// What an encoder would do with the frame, in miniature: read every byte. The
// library hands the frame back as soon as the callback returns, so it must be
// finished with it by then.
uint32_t readFrame(const void* bytes, size_t size) {
    uint32_t sum = 0;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i) sum = sum * 31u + p[i];
    return sum;
}

}  // namespace

void Engine::onFrame(nsecs_t timestamp, int32_t /*msgType*/,
                     const android::sp<android::IMemory>& data, void* /*reserved*/) {
    const void* bytes = data != nullptr ? data->pointer() : nullptr;
    const size_t size = data != nullptr && bytes != nullptr ? data->size() : 0;
    engine().frameArrived(sim::idOfMemoryFrame(data), false, timestamp, bytes, size);
}

void Engine::onFrameHandle(nsecs_t timestamp, native_handle_t* handle) {
    const void* bytes = handle != nullptr ? handle->data : nullptr;
    const size_t size =
        handle != nullptr ? sizeof(int) * static_cast<size_t>(handle->numFds + handle->numInts) : 0;
    engine().frameArrived(sim::idOfHandleFrame(handle), true, timestamp, bytes, size);
}

void Engine::onEvent(CameraEvent* event) { engine().eventArrived(event); }

void Engine::frameArrived(uint64_t id, bool handle, nsecs_t timestamp, const void* bytes,
                          size_t size) {
    const int64_t entered = nowNs();
    threadBook().noteSelf(Role::Delivery, sim::threadName());
    const int inFlight = mInFlight.fetch_add(1) + 1;
    int most = mMaxConcurrent.load();
    while (inFlight > most && !mMaxConcurrent.compare_exchange_weak(most, inFlight)) {
    }
    mChecksum.fetch_add(readFrame(bytes, size), std::memory_order_relaxed);
    mInFlight.fetch_sub(1);
    const int64_t left = nowNs();
    mDelivered.fetch_add(1);
    sim::MutexLock lock(mLock);
    mFrames.push_back(FrameRecord{id, handle, currentTid(), timestamp, entered, left});
}

void Engine::eventArrived(CameraEvent* event) {
    const int64_t entered = nowNs();
    threadBook().noteSelf(Role::Worker);
    EventRecord record{*event, std::string(), currentTid(), entered, 0};
    if (event->type == CAMERA_EVENT_CONFIGURE_PREVIEW) {
        android::CameraParameters* parameters = event->parameters;
        if (parameters != nullptr) {
            const char* range = parameters->get("preview-fps-range");
            record.fpsRange = range != nullptr ? range : "";
            // The engine wants the camera's frames in the size it asked for.
            const std::string size =
                std::to_string(event->width) + "x" + std::to_string(event->height);
            parameters->set("preview-size", size.c_str());
            parameters->set("video-size", size.c_str());
        }
        if (event->rotationOffset != nullptr) *event->rotationOffset = mRotationOffset.load();
    }
    // Buffer consumption: the engine holds no frame past its callback, so it is
    // done at once. Encoder clean-up: nothing of the encoder outlives the call here.
    record.leftNs = nowNs();
    timeline().add(TimelineEvent{true,
                                 eventTypeName(event->type),
                                 "event",
                                 entered,
                                 record.leftNs - entered,
                                 record.tid,
                                 {numberArg("type", event->type)}});
    sim::MutexLock lock(mLock);
    mEvents.push_back(record);
}

void Engine::onStatus(int32_t status, int32_t detail) { engine().statusArrived(status, detail); }

void Engine::statusArrived(int32_t status, int32_t detail) {
    const int64_t at = nowNs();
    threadBook().noteSelf(Role::Reporter);
    const int tid = currentTid();
    const std::string shown = std::string("== camera status ") + statusName(status) + ", detail " +
                              std::to_string(detail) + ": " + statusMeaning(status, detail);
    console().line(stampedLine(at, tid, shown));
    timeline().add(TimelineEvent{false,
                                 std::string("status ") + statusName(status),
                                 "status",
                                 at,
                                 0,
                                 tid,
                                 {numberArg("status", status), numberArg("detail", detail)}});
    sim::MutexLock lock(mLock);
    mStatuses.push_back(StatusRecord{status, detail, tid, at});
}

int Engine::eventCount(int32_t type) const {
    sim::MutexLock lock(mLock);
    int count = 0;
    for (const EventRecord& record : mEvents) count += record.event.type == type ? 1 : 0;
    return count;
}

std::vector<FrameRecord> Engine::frames() const {
    sim::MutexLock lock(mLock);
    return mFrames;
}

std::vector<EventRecord> Engine::events() const {
    sim::MutexLock lock(mLock);
    return mEvents;
}

std::vector<StatusRecord> Engine::statuses() const {
    sim::MutexLock lock(mLock);
    return mStatuses;
}

Engine& engine() {
    static Engine* const instance = new Engine();
    return *instance;
}

const char* eventTypeName(int32_t type) {
    switch (type) {
        case CAMERA_EVENT_CONFIGURE_PREVIEW:
            return "CAMERA_EVENT_CONFIGURE_PREVIEW";
        case CAMERA_EVENT_CLEANUP_ENCODER:
            return "CAMERA_EVENT_CLEANUP_ENCODER";
        case CAMERA_EVENT_WAIT_BUFFER_CONSUMPTION:
            return "CAMERA_EVENT_WAIT_BUFFER_CONSUMPTION";
        default:
            return "unknown event";
    }
}

const char* statusName(int32_t status) {
    switch (status) {
        case PELLEX_STATUS_RECORDING_REFUSED:
            return "RECORDING_REFUSED";
        case PELLEX_STATUS_CAMERA_LOST:
            return "CAMERA_LOST";
        case PELLEX_STATUS_FRAMES_STALLED:
            return "FRAMES_STALLED";
        case PELLEX_STATUS_FRAMES_RESUMED:
            return "FRAMES_RESUMED";
        default:
            return "unknown status";
    }
}

std::string statusMeaning(int32_t status, int32_t detail) {
    switch (status) {
        case PELLEX_STATUS_RECORDING_REFUSED:
            return "the camera refused to record (startRecording answered " +
                   std::to_string(detail) + ")";
        case PELLEX_STATUS_CAMERA_LOST:
            if (detail == CAMERA_ERROR_RELEASED) return "another client took the camera";
            if (detail == CAMERA_ERROR_SERVER_DIED) return "the camera service died";
            return "the camera reported error " + std::to_string(detail);
        case PELLEX_STATUS_FRAMES_STALLED:
            return "no frame for " + std::to_string(detail) + " ms";
        case PELLEX_STATUS_FRAMES_RESUMED:
            return "frames come again";
        default:
            return "not a status this engine knows";
    }
}

}  // namespace demo
