// BufferClient: each recording frame is passed to the engine's frame callback
// and then handed back to the camera through the worker, one delivery at a
// time under the frame gate. Camera service delivery threads enter here.
#include "recording/buffer_client.h"

#include <chrono>
#include <condition_variable>

#include "core/channel.h"

std::atomic<const android::hardware::ICameraClient*> gCurrentClient{nullptr};

namespace {

// Deliveries between the frame gate and their hand-back, counted so that a
// release can wait for one that went on without the gate (its gate wait ran
// out). Sequentially consistent with gFramesShut: a delivery counts itself and
// then looks at the flag, a release sets the flag and then looks at the count,
// so one of the two always sees the other.
std::atomic<int32_t> gDeliveriesInFlight{0};
std::atomic<bool> gReleaseWaiting{false};
std::mutex gInFlightLock;  // guards nothing but the wait below
std::condition_variable gInFlightDone;

// The hand-back a delivery still owes, kept with the delivery's frame gate so
// that a release called from inside the engine's callback can settle it while
// the camera is still connected.
struct PendingHandBack {
    int cmd;
    void* argument;
    bool done;
};

// A frame is shut out while a recording stops or a release runs, and from
// the moment either waits for the gate.
bool framesShutOut() {
    return stopping.load(std::memory_order_seq_cst) == 1 ||
           gFramesShut.load(std::memory_order_seq_cst) == 1 || FrameGate::stopWaiting();
}

// Every leave wakes a waiting release: it may wait for a count above 0 (its
// own delivery still in flight).
void leaveInFlight() {
    gDeliveriesInFlight.fetch_sub(1, std::memory_order_seq_cst);
    if (gReleaseWaiting.load(std::memory_order_seq_cst)) {
        std::lock_guard<std::mutex> lock(gInFlightLock);
        gInFlightDone.notify_all();
    }
}

// Runs one delivery: `deliver` calls the engine, then the frame goes back to
// the camera with `cmd`. Only frames for the current connection's client get
// through: a late call on the object of an earlier connection is dropped. The
// channel use outlives the gate, so the semaphores exist until both are done.
template <typename Deliver>
void deliverFrame(const android::hardware::ICameraClient* self, Deliver deliver, int cmd,
                  void* argument) {
    if (gCurrentClient.load(std::memory_order_acquire) != self || framesShutOut()) return;
    ChannelUse use;
    if (!use) return;  // the channel is down: the frame arrived after a release
    FrameGate gate;
    gDeliveriesInFlight.fetch_add(1, std::memory_order_seq_cst);
    if (framesShutOut() || gCurrentClient.load(std::memory_order_acquire) != self) {
        leaveInFlight();
        return;
    }
    processingCameraFrameCount.fetch_add(1, std::memory_order_relaxed);
    PendingHandBack pending{cmd, argument, false};
    FrameGate* held = gate.outermost();
    void* outer = held->kept();
    held->keep(&pending);
    deliver();
    held->keep(outer);
    if (!pending.done) executeCommandInsideChannel(cmd, argument);
    processingCameraFrameCount.fetch_sub(1, std::memory_order_relaxed);
    leaveInFlight();
}

}  // namespace

void settleOwnHandBack() {
    FrameGate* held = FrameGate::ofThisThread();
    auto* pending = static_cast<PendingHandBack*>(held != nullptr ? held->kept() : nullptr);
    if (pending == nullptr || pending->done) return;
    pending->done = true;
    executeCommandInsideChannel(pending->cmd, pending->argument);
}

bool waitForDeliveriesInFlight(int32_t own) {
    std::unique_lock<std::mutex> lock(gInFlightLock);
    gReleaseWaiting.store(true, std::memory_order_seq_cst);
    bool done = gInFlightDone.wait_for(lock, std::chrono::seconds(5), [own] {
        return gDeliveriesInFlight.load(std::memory_order_seq_cst) <= own;
    });
    gReleaseWaiting.store(false, std::memory_order_seq_cst);
    return done;
}

BufferClient::~BufferClient() { PELLEX_LOG("~BufferClient"); }

void BufferClient::notifyCallback(int32_t /*msgType*/, int32_t /*ext1*/, int32_t /*ext2*/) {
    PELLEX_LOG("our notifyCallback");
}

void BufferClient::dataCallback(int32_t /*msgType*/, const android::sp<android::IMemory>& /*data*/,
                                camera_frame_metadata_t* /*metadata*/) {
    PELLEX_LOG("our dataCallback");
}

void BufferClient::dataCallbackTimestamp(nsecs_t timestamp, int32_t msgType,
                                         const android::sp<android::IMemory>& data) {
    PellexFrameCallback callback = global_pellex_cb.frameCallback.load(std::memory_order_acquire);
    if (callback == nullptr) return;
    deliverFrame(
        this, [&] { callback(timestamp, msgType, data, nullptr); }, CMD_RELEASE_FRAME,
        const_cast<android::sp<android::IMemory>*>(&data));
}

void BufferClient::recordingFrameHandleCallbackTimestamp(nsecs_t timestamp,
                                                         native_handle_t* handle) {
    PellexFrameHandleCallback callback =
        global_pellex_cb.frameHandleCallback.load(std::memory_order_acquire);
    if (callback == nullptr) return;
    deliverFrame(
        this, [&] { callback(timestamp, handle); }, CMD_RELEASE_FRAME_HANDLE, handle);
}
