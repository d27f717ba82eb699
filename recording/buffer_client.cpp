// BufferClient: each recording frame is passed to the engine's frame callback
// and then handed back to the camera through the worker, one delivery at a
// time under the frame gate. Camera service delivery threads enter here.
#include "recording/buffer_client.h"

#include "core/channel.h"

namespace {

// A frame is shut out while a recording stops or a release runs.
bool framesShutOut() {
    return stopping.load(std::memory_order_acquire) == 1 ||
           gFramesShut.load(std::memory_order_acquire) == 1;
}

// Runs one delivery: `deliver` calls the engine, `handBack` posts the release.
// The channel use outlives the gate, so the semaphores exist until both are done.
template <typename Deliver, typename HandBack>
void deliverFrame(Deliver deliver, HandBack handBack) {
    if (framesShutOut()) return;
    ChannelUse use;
    if (!use) return;  // the channel is down: the frame arrived after a release
    FrameGate gate;
    if (framesShutOut()) return;
    processingCameraFrameCount.fetch_add(1, std::memory_order_relaxed);
    deliver();
    handBack();
    processingCameraFrameCount.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace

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
    deliverFrame([&] { callback(timestamp, msgType, data, nullptr); },
                 [&] {
                     executeCommandInsideChannel(CMD_RELEASE_FRAME,
                                                 const_cast<android::sp<android::IMemory>*>(&data));
                 });
}

void BufferClient::recordingFrameHandleCallbackTimestamp(nsecs_t timestamp,
                                                         native_handle_t* handle) {
    PellexFrameHandleCallback callback =
        global_pellex_cb.frameHandleCallback.load(std::memory_order_acquire);
    if (callback == nullptr) return;
    deliverFrame([&] { callback(timestamp, handle); },
                 [&] { executeCommandInsideChannel(CMD_RELEASE_FRAME_HANDLE, handle); });
}
