// Stand-in for the platform's camera object (the legacy parameter-string camera).
#pragma once
#include <binder/IInterface.h>
#include <binder/IMemory.h>
#include <binder/Status.h>
#include <cutils/native_handle.h>
#include <gui/IGraphicBufferProducer.h>
#include <utils/String8.h>

namespace android {
namespace hardware {

class ICamera : public IInterface {
public:
    DECLARE_META_INTERFACE(Camera)

    enum {
        // Frames as YUV data in memory frames, through dataCallbackTimestamp.
        VIDEO_BUFFER_MODE_DATA_CALLBACK_YUV = 0,
        // Frames as metadata (a native handle), through dataCallbackTimestamp or
        // recordingFrameHandleCallbackTimestamp.
        VIDEO_BUFFER_MODE_DATA_CALLBACK_METADATA = 1,
        // Frames through the buffer queue whose producer setVideoTarget gave.
        VIDEO_BUFFER_MODE_BUFFER_QUEUE = 2,
    };

    virtual binder::Status disconnect() = 0;
    virtual status_t setPreviewTarget(const sp<IGraphicBufferProducer>& bufferProducer) = 0;
    virtual void setPreviewCallbackFlag(int flag) = 0;
    virtual status_t startPreview() = 0;
    virtual void stopPreview() = 0;
    virtual status_t startRecording() = 0;
    virtual void stopRecording() = 0;
    virtual bool recordingEnabled() = 0;
    virtual status_t setVideoBufferMode(int32_t videoBufferMode) = 0;
    virtual void releaseRecordingFrame(const sp<IMemory>& mem) = 0;
    virtual void releaseRecordingFrameHandle(native_handle_t* handle) = 0;
    virtual String8 getParameters() const = 0;
    virtual status_t setParameters(const String8& params) = 0;
    virtual status_t sendCommand(int32_t cmd, int32_t arg1, int32_t arg2) = 0;
    // The producer the camera fills in VIDEO_BUFFER_MODE_BUFFER_QUEUE; set before
    // startRecording.
    virtual status_t setVideoTarget(const sp<IGraphicBufferProducer>& bufferProducer) = 0;
};

class BnCamera : public BnInterface<ICamera> {
protected:
    // Protected because references own the object: code outside the class hierarchy can neither
    // delete it nor place it on the stack.
    ~BnCamera() override = default;
};

}  // namespace hardware
}  // namespace android
