// The simulated camera object that a connect hands out. The library's worker
// calls its ICamera operations; its own frame threads deliver recording frames to
// the client it was given; tests read its state and drive frames from their thread.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <android/hardware/ICamera.h>
#include <android/hardware/ICameraClient.h>
#include <camera/CameraParameters.h>

#include "sim/device_config.h"
#include "sim/frame_ledger.h"
#include "sim/frames.h"
#include "sim/mutex.h"
#include "sim/script.h"
#include "sim/video_target.h"

namespace sim {

struct FrameConfig {
    int threads = 1;
    // Over all threads together: they share one schedule of absolute deadlines and
    // each takes the next due frame. 0 = as fast as the client takes them.
    int framesPerSecond = 0;
    FrameKind kind = FrameKind::Memory;
    int maxFrames = 0;  // over all threads of one startFrames(); 0 = unlimited
};

class SimCamera : public android::hardware::BnCamera {
public:
    // `style` is the kind of camera the connect gave (Old for an old-style camera
    // that stores metadata on request).
    SimCamera(int32_t cameraId, CameraSpec description,
              const android::sp<android::hardware::ICameraClient>& client,
              std::shared_ptr<Script> script, CameraStyle style = CameraStyle::Old);

    // How the connection ended, if it did.
    enum class Ending {
        None,         // connected
        Disconnect,   // the client called disconnect
        Evicted,      // the service gave the camera to another client
        ServiceDied,  // the camera service's process died
    };

    // ICamera: called by the library's worker thread.
    android::binder::Status disconnect() override;
    android::status_t setPreviewTarget(
        const android::sp<android::IGraphicBufferProducer>& bufferProducer) override;
    void setPreviewCallbackFlag(int flag) override;
    android::status_t startPreview() override;
    void stopPreview() override;
    android::status_t startRecording() override;
    void stopRecording() override;
    bool recordingEnabled() override;
    android::status_t setVideoBufferMode(int32_t videoBufferMode) override;
    void releaseRecordingFrame(const android::sp<android::IMemory>& mem) override;
    void releaseRecordingFrameHandle(native_handle_t* handle) override;
    android::String8 getParameters() const override;
    android::status_t setParameters(const android::String8& params) override;
    android::status_t sendCommand(int32_t cmd, int32_t arg1, int32_t arg2) override;
    android::status_t setVideoTarget(
        const android::sp<android::IGraphicBufferProducer>& bufferProducer) override;

    // State, for tests. Any thread.
    int32_t cameraId() const { return mCameraId; }
    const CameraSpec& description() const { return mDescription; }
    CameraStyle style() const { return mStyle; }
    // The client given at connect while connected; empty after disconnect.
    android::sp<android::hardware::ICameraClient> client() const SIM_EXCLUDES(mLock);
    // Identity of the client given at connect, kept after disconnect; never dereference.
    const void* clientGivenAtConnect() const { return mClientAtConnect; }
    bool isConnected() const SIM_EXCLUDES(mLock);
    Ending ending() const SIM_EXCLUDES(mLock);
    bool isPreviewing() const SIM_EXCLUDES(mLock);
    bool isRecording() const SIM_EXCLUDES(mLock);
    bool isStreaming() const SIM_EXCLUDES(mLock);  // previewing or recording
    android::sp<android::IGraphicBufferProducer> previewTarget() const SIM_EXCLUDES(mLock);
    int previewCallbackFlag() const SIM_EXCLUDES(mLock);     // -1 until set
    int32_t videoBufferMode() const SIM_EXCLUDES(mLock);     // -1 until set
    int32_t displayOrientation() const SIM_EXCLUDES(mLock);  // -1 until sendCommand(3, ...)
    std::string parametersText() const SIM_EXCLUDES(mLock);
    android::CameraParameters currentParameters() const SIM_EXCLUDES(mLock);
    // Replaces the parameter text without a journal entry, as the device itself might.
    void setParametersText(std::string text) SIM_EXCLUDES(mLock);
    // What passed through the video targets a new-style camera was given, summed
    // (buffers queued and skipped, acquired and released by the client); all zero
    // before the first. Kept after the camera ends.
    VideoTargetCounts videoTargetCounts() const SIM_EXCLUDES(mLock);
    // The dataspace the current video target's stream records in; 0 without one.
    int videoTargetDataSpace() const SIM_EXCLUDES(mLock);
    // Camera calls that arrived after the client's own disconnect.
    int callsAfterDisconnect() const { return mCallsAfterDisconnect.load(); }
    // What the camera turned down as a real one does, oldest first: a setParameters
    // with a preview size or frame-rate range it does not list (BAD_VALUE), a
    // startRecording without a preview target (INVALID_OPERATION), a display
    // orientation that is no right angle (BAD_VALUE), and on a new-style camera a
    // video mode other than the buffer queue and a recording without one. Each
    // entry names the call and why, e.g. "setParameters: preview-size 800x600 is
    // not listed".
    std::vector<std::string> refusals() const SIM_EXCLUDES(mLock);
    void clearRefusals() SIM_EXCLUDES(mLock);

    // The service's side of an ending, on the calling thread, which stands in for
    // the service's. Eviction: the client is told
    // notifyCallback(CAMERA_MSG_ERROR, CAMERA_ERROR_RELEASED, 0), then the camera is
    // disconnected; its later calls answer as a disconnected camera's do. A death
    // (SimCameraService::die) ends the camera at once and its proxy answers every
    // later call with what an empty reply reads as: 0, false or an empty text.
    // Either ends frame delivery and drops the client; an ended camera stays ended.
    void evict() SIM_EXCLUDES(mLock);
    void serviceDied() SIM_EXCLUDES(mLock);

    // Frame delivery. startFrames() replaces any earlier frame threads; the threads
    // deliver only while the camera is connected and recording. stopFrames() joins
    // them. Test thread.
    void startFrames(const FrameConfig& config) SIM_EXCLUDES(mThreadsLock, mLock);
    void stopFrames() SIM_EXCLUDES(mThreadsLock, mLock);
    // One frame, delivered on the calling thread whatever the recording state; the
    // frame's id, or 0 when there is no client to deliver to or every recording
    // buffer is out (the frame is skipped).
    uint64_t deliverMemoryFrame() SIM_EXCLUDES(mLock);
    uint64_t deliverHandleFrame() SIM_EXCLUDES(mLock);
    // Frame threads waiting for recording to start (or resume).
    int parkedFrameThreads() const SIM_EXCLUDES(mLock);
    bool waitUntilParked(int threads, std::chrono::milliseconds timeout) const SIM_EXCLUDES(mLock);

    FrameCounts frames() const { return mLedger.counts(); }
    const FrameLedger& ledger() const { return mLedger; }

protected:
    ~SimCamera() override;

private:
    // Journals the call, counts it and, unless the service died, waits out its
    // scripted delay; then tells how the connection stands.
    Ending begin(Op op, std::string text, bool frameTraffic = false) const SIM_EXCLUDES(mLock);
    // The scripted result of a status_t operation, if one is forced while the
    // service lives; else `otherwise`.
    android::status_t scripted(Op op, android::status_t otherwise) const;
    // What a status_t operation answers once the connection ended: the camera's
    // refusal after a disconnect or an eviction, 0 after the service died.
    android::status_t endedAnswer(Ending ending) const;
    // Ends the connection: no preview, no recording, no client, frames stop.
    void end(Ending ending) SIM_EXCLUDES(mLock);
    void setRecording(bool on) SIM_EXCLUDES(mLock);
    // The old-style and new-style cameras' rules for the calls that differ.
    android::status_t startRecordingOld() SIM_EXCLUDES(mLock);
    android::status_t startRecordingNew() SIM_EXCLUDES(mLock);
    android::status_t setVideoBufferModeOld(int32_t mode) SIM_EXCLUDES(mLock);
    android::status_t setVideoBufferModeNew(int32_t mode) SIM_EXCLUDES(mLock);
    // Whether a recording window was given for the buffer-queue video mode.
    bool hasVideoTargetLocked() const SIM_REQUIRES(mLock);
    void videoSize(int* width, int* height) const SIM_EXCLUDES(mLock);
    // How long a frame waits for a free buffer of the video target, as a camera
    // stream does before it drops the frame.
    static constexpr nsecs_t kVideoBufferWait = 50000000;  // 50 ms
    // A recording frame's memory: metadata in metadata mode, else the preview's
    // YUV data (NV21, 12 bits a pixel).
    android::sp<android::IMemory> makeVideoMemory(uint64_t id) const SIM_EXCLUDES(mLock);
    // The kind of frame the camera sends in its current video mode, given the kind asked for.
    FrameKind videoFrameKindLocked(FrameKind asked) const SIM_REQUIRES(mLock);
    // Why the camera would turn `params` down; empty when it takes them.
    std::string unlistedSetting(const android::String8& params) const SIM_EXCLUDES(mLock);
    void noteRefusal(std::string why) SIM_EXCLUDES(mLock);

    void runFrames(int index, FrameConfig config) SIM_EXCLUDES(mLock);
    // Parks until frames may flow; false when the thread is to end.
    bool waitForFlowLocked() SIM_REQUIRES(mLock);
    // Takes the next frame of the shared schedule; false when it is not due yet,
    // after waiting for it or for a change of state.
    bool claimDueFrameLocked(std::chrono::nanoseconds period) SIM_REQUIRES(mLock);
    uint64_t offerFrame(const android::sp<android::hardware::ICameraClient>& client,
                        FrameKind kind);

    const int32_t mCameraId;
    const CameraSpec mDescription;
    const std::shared_ptr<Script> mScript;
    const void* const mClientAtConnect;
    const CameraStyle mStyle;

    // Guards the camera's state below; the threads list has its own lock, always
    // taken first. Never held while calling the client.
    mutable Mutex mLock;
    mutable CondVar mStateChanged;  // connection, recording, frame stop and parking changes
    android::sp<android::hardware::ICameraClient> mClient SIM_GUARDED_BY(mLock);
    bool mConnected SIM_GUARDED_BY(mLock) = true;  // mEnding is None
    Ending mEnding SIM_GUARDED_BY(mLock) = Ending::None;
    bool mPreviewing SIM_GUARDED_BY(mLock) = false;
    // A new-style camera asked to preview without a target starts once it gets one.
    bool mPreviewWaitsForTarget SIM_GUARDED_BY(mLock) = false;
    bool mRecording SIM_GUARDED_BY(mLock) = false;
    android::sp<android::IGraphicBufferProducer> mPreviewTarget SIM_GUARDED_BY(mLock);
    int mPreviewCallbackFlag SIM_GUARDED_BY(mLock) = -1;
    int32_t mVideoBufferMode SIM_GUARDED_BY(mLock) = -1;
    // A new-style camera's recording window, filled by the frame threads.
    std::shared_ptr<VideoTarget> mVideoTarget SIM_GUARDED_BY(mLock);
    std::vector<std::shared_ptr<VideoTarget>> mVideoTargets
        SIM_GUARDED_BY(mLock);  // every one given
    int32_t mDisplayOrientation SIM_GUARDED_BY(mLock) = -1;
    std::string mParameters SIM_GUARDED_BY(mLock);
    bool mFramesStopped SIM_GUARDED_BY(mLock) = false;
    int mFramesIssued SIM_GUARDED_BY(mLock) = 0;  // by the current frame threads
    int mParkedThreads SIM_GUARDED_BY(mLock) = 0;
    CondVar::Clock::time_point mNextFrameAt SIM_GUARDED_BY(mLock);  // the frame threads' schedule
    std::vector<std::string> mRefusals SIM_GUARDED_BY(mLock);

    Mutex mThreadsLock SIM_ACQUIRED_BEFORE(mLock);  // guards mThreads; test thread
    std::vector<std::thread> mThreads SIM_GUARDED_BY(mThreadsLock);

    mutable std::atomic<int> mCallsAfterDisconnect{0};  // atomic: worker counts, tests read
    FrameLedger mLedger;
};

}  // namespace sim
