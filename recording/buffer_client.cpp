// BufferClient: each recording frame is passed to the engine's frame callback
// and then handed back to the camera through the worker, one delivery at a
// time under the frame gate; a frame the engine does not get goes back too. The
// buffer-queue consumer's frames follow the same rules. Camera service delivery
// threads and the consumer's thread enter here; the worker frees handle frames.
#include "recording/buffer_client.h"

#include <chrono>
#include <condition_variable>

#include <system/camera.h>

#include "core/channel.h"
#include "recording/status_reports.h"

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

// A frame on its way back to the camera: the command that hands it back, its
// argument, and the camera client the frame came to.
struct FrameHandBack {
    int cmd;
    void* argument;
    const android::hardware::ICameraClient* client;
};

// The hand-back a delivery still owes, kept with the delivery's frame gate so
// that a release called from inside the engine's callback can settle it while
// the camera is still connected.
struct PendingHandBack {
    DeliveredFrame* frame;
    bool done;
};

// A frame the worker did not take: its camera is gone (released) with the
// worker. A memory frame goes with the camera service's reference; a handle
// frame is the library's to free.
void freeFrame(const FrameHandBack& frame) {
    if (frame.cmd == CMD_RELEASE_FRAME_HANDLE) {
        freeHandleFrame(static_cast<native_handle_t*>(frame.argument));
    }
}

// Hands the frame back through the worker, which gives it to the camera of
// its connection or frees it when that camera is gone; frees it here when no
// worker takes it. `logged`: the engine saw the frame.
void handBackThroughWorker(const FrameHandBack& frame, bool logged) {
    if (!executeFrameHandBack(frame.cmd, frame.argument, frame.client, logged)) freeFrame(frame);
}

// A frame is shut out while a recording stops or a release runs, and from
// the moment either waits for the gate.
bool framesShutOut() {
    return stopping.load(std::memory_order_seq_cst) == 1 ||
           gFramesShut.load(std::memory_order_seq_cst) == 1 || FrameGate::stopWaiting();
}

bool forCurrentClient(const android::hardware::ICameraClient* self) {
    return gCurrentClient.load(std::memory_order_acquire) == self;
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

// Inside the frame gate: the frame goes to the engine, then back to its
// camera. False, with nothing done, when the frame is shut out after all.
// `Frame` is the frame's own class, so that the camera client's frames, the
// frame path's bulk, make no virtual calls.
template <typename Frame>
bool deliverHoldingGate(FrameGate* gate, Frame* frame) {
    gDeliveriesInFlight.fetch_add(1, std::memory_order_seq_cst);
    if (framesShutOut() || !frame->fromCurrentSource()) {
        leaveInFlight();
        return false;
    }
    processingCameraFrameCount.fetch_add(1, std::memory_order_relaxed);
    PendingHandBack pending{frame, false};
    FrameGate* held = gate->outermost();
    void* outer = held->kept();
    held->keep(&pending);
    frame->passToEngine();
    held->keep(outer);
    if (!pending.done) frame->handBack(true);
    processingCameraFrameCount.fetch_sub(1, std::memory_order_relaxed);
    leaveInFlight();
    return true;
}

// A memory or handle frame of the camera-client object: handed back through
// the worker, with the release command of its kind. Only frames for the
// current connection's client reach the engine.
template <typename Deliver>
class ClientFrame final : public DeliveredFrame {
public:
    ClientFrame(const FrameHandBack& frame, Deliver deliver) : mFrame(frame), mDeliver(deliver) {}
    bool fromCurrentSource() const override { return forCurrentClient(mFrame.client); }
    void passToEngine() override { mDeliver(); }
    void handBack(bool logged) override { handBackThroughWorker(mFrame, logged); }
    void freeAfterRelease() override { freeFrame(mFrame); }

private:
    const FrameHandBack mFrame;
    Deliver mDeliver;
};

// Every frame that does not reach the engine goes back without a trace, after
// the gate is given up, so that a stop waiting for the gate never waits for it.
// The channel use outlives the gate, so the semaphores exist until both are done.
template <typename Frame>
bool deliverThroughGate(Frame* frame) {
    if (!frame->fromCurrentSource() || framesShutOut()) {
        frame->handBack(false);
        return false;
    }
    ChannelUse use;
    if (!use) {  // the channel is down: the frame arrived after a release
        frame->freeAfterRelease();
        return false;
    }
    {
        FrameGate gate;
        if (deliverHoldingGate(&gate, frame)) return true;
    }
    frame->handBack(false);
    return false;
}

template <typename Deliver>
void deliverClientFrame(const FrameHandBack& frame, Deliver deliver) {
    ClientFrame<Deliver> delivered(frame, deliver);
    deliverThroughGate(&delivered);
}

}  // namespace

bool deliverUnderFrameGate(DeliveredFrame* frame) { return deliverThroughGate(frame); }

void settleOwnHandBack() {
    FrameGate* held = FrameGate::ofThisThread();
    auto* pending = static_cast<PendingHandBack*>(held != nullptr ? held->kept() : nullptr);
    if (pending == nullptr || pending->done) return;
    pending->done = true;
    pending->frame->handBack(true);
}

void freeHandleFrame(native_handle_t* handle) {
    if (handle == nullptr) return;
    native_handle_close(handle);
    native_handle_delete(handle);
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

// A camera error on the current connection means the camera is gone (another
// client took it, or it failed); every other message is only logged.
void BufferClient::notifyCallback(int32_t msgType, int32_t ext1, int32_t /*ext2*/) {
    PELLEX_LOG("our notifyCallback");
    if (msgType == CAMERA_MSG_ERROR && gCurrentClient.load(std::memory_order_acquire) == this) {
        statusCameraLost(ext1);
    }
}

void BufferClient::dataCallback(int32_t /*msgType*/, const android::sp<android::IMemory>& /*data*/,
                                camera_frame_metadata_t* /*metadata*/) {
    PELLEX_LOG("our dataCallback");
}

void BufferClient::dataCallbackTimestamp(nsecs_t timestamp, int32_t msgType,
                                         const android::sp<android::IMemory>& data) {
    statusFrameArrived();
    const FrameHandBack frame{CMD_RELEASE_FRAME, const_cast<android::sp<android::IMemory>*>(&data),
                              this};
    PellexFrameCallback callback = global_pellex_cb.frameCallback.load(std::memory_order_acquire);
    if (callback == nullptr) {
        handBackThroughWorker(frame, false);
        return;
    }
    deliverClientFrame(frame, [&] { callback(timestamp, msgType, data, nullptr); });
}

void BufferClient::recordingFrameHandleCallbackTimestamp(nsecs_t timestamp,
                                                         native_handle_t* handle) {
    statusFrameArrived();
    const FrameHandBack frame{CMD_RELEASE_FRAME_HANDLE, handle, this};
    PellexFrameHandleCallback callback =
        global_pellex_cb.frameHandleCallback.load(std::memory_order_acquire);
    if (callback == nullptr) {
        handBackThroughWorker(frame, false);
        return;
    }
    deliverClientFrame(frame, [&] { callback(timestamp, handle); });
}
