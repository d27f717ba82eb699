// The camera-client object the camera service calls back on: recording frames
// go to the engine and back to the camera. Entered on the camera service's
// delivery threads.
#pragma once

#include "core/state.h"

class BufferClient : public android::hardware::BnCameraClient {
public:
    BufferClient() = default;

    void notifyCallback(int32_t msgType, int32_t ext1, int32_t ext2) override;
    void dataCallback(int32_t msgType, const android::sp<android::IMemory>& data,
                      camera_frame_metadata_t* metadata) override;
    void dataCallbackTimestamp(nsecs_t timestamp, int32_t msgType,
                               const android::sp<android::IMemory>& data) override;
    void recordingFrameHandleCallbackTimestamp(nsecs_t timestamp, native_handle_t* handle) override;

protected:
    ~BufferClient() override;
};

// The client of the current connection: set by the open command, cleared by
// the release before it disconnects. Frames reaching any other object are dropped.
extern std::atomic<const android::hardware::ICameraClient*> gCurrentClient;

// A frame on its way to the engine and back: a camera-client frame, or a
// buffer of the buffer-queue consumer.
class DeliveredFrame {
public:
    // False for a frame of an earlier connection or an earlier queue.
    virtual bool fromCurrentSource() const = 0;
    // Calls the engine's callback.
    virtual void passToEngine() = 0;
    // Gives the frame back to the camera or its queue; `logged`: the engine saw it.
    virtual void handBack(bool logged) = 0;
    // Gives up a frame that arrived after a release: its camera is gone.
    virtual void freeAfterRelease() = 0;

protected:
    virtual ~DeliveredFrame() = default;
};

// One delivery, under the frame gate. Every frame goes back exactly once: a
// frame shut out (a recording stop or a release waits or runs) or of an earlier
// source goes back without reaching the engine, after the gate is given up; one
// that reached the engine goes back when the callback returns, or earlier by a
// release from inside it. True when it reached the engine. Delivery threads.
bool deliverUnderFrameGate(DeliveredFrame* frame);

// Called by a release from inside a frame callback: hands that delivery's frame
// back now, while the camera is still connected. Delivery thread only.
void settleOwnHandBack();

// Closes and deletes a handle frame whose camera is gone, as the platform's
// camera proxy does with a handle it has handed back. Delivery threads and the worker.
void freeHandleFrame(native_handle_t* handle);

// Waits, at most five seconds, until no more than `own` deliveries are between
// the frame gate and their hand-back; false when the time ran out.
bool waitForDeliveriesInFlight(int32_t own);
