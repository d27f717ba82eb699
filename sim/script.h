// The script of a simulated device: its profile; per operation a forced result, a
// delay before the operation returns, and what a connect hands out; plus the count
// of calls.
// Tests set it from their thread at any time; the service and its cameras read
// it on the library's worker thread.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include <binder/Status.h>
#include <utils/Errors.h>

#include "sim/device_config.h"
#include "sim/mutex.h"

namespace sim {

enum class Op {
    // camera service
    GetNumberOfCameras,
    GetCameraInfo,
    Connect,
    ConnectLegacy,
    // camera
    Disconnect,
    SetPreviewTarget,
    SetPreviewCallbackFlag,
    StartPreview,
    StopPreview,
    StartRecording,
    StopRecording,
    RecordingEnabled,
    SetVideoBufferMode,
    ReleaseRecordingFrame,
    ReleaseRecordingFrameHandle,
    GetParameters,
    SetParameters,
    SendCommand,
    SetVideoTarget,
    Count
};
constexpr size_t kOpCount = static_cast<size_t>(Op::Count);

const char* opName(Op op);

// A camera holds 1 to 64 recording buffers, 8 unless its script says otherwise.
constexpr int kDefaultRecordingBuffers = 8;
constexpr int kMaxRecordingBuffers = 64;

class Script {
public:
    // A forced result. Service operations and disconnect return a binder::Status, the
    // other camera operations a status_t; either form converts to the other. A forced
    // result on recordingEnabled makes it answer false; operations without a result
    // ignore it.
    void failWith(Op op, const android::binder::Status& status) SIM_EXCLUDES(mLock);
    void failWith(Op op, android::status_t status) SIM_EXCLUDES(mLock);
    // Drops the forced result of `op`.
    void succeed(Op op) SIM_EXCLUDES(mLock);

    // The operation returns only after `ms` milliseconds. Changing the delay, or
    // interruptDelays(), also affects calls already waiting.
    void setDelay(Op op, int64_t ms) SIM_EXCLUDES(mLock);

    // Connect (or ConnectLegacy) answers with its status but hands out no camera.
    void setConnectYieldsNoCamera(Op op, bool on) SIM_EXCLUDES(mLock);
    // A connect whose result is forced to fail still hands out a camera.
    void setConnectYieldsCameraOnFailure(Op op, bool on) SIM_EXCLUDES(mLock);

    // The profile that cameras connected from now on follow (hal1 until set); a
    // camera keeps the one in force at its connect. A name that is no profile is
    // refused: false, with `error` saying why and naming the profiles.
    bool setProfile(const std::string& name, std::string* error) SIM_EXCLUDES(mLock);
    void setProfile(Profile profile) SIM_EXCLUDES(mLock);
    Profile profile() const SIM_EXCLUDES(mLock);

    // The recording buffers of each camera connected from now on, 1 to 64
    // (kMaxRecordingBuffers). Any other count is refused: false, the script
    // unchanged, and *why (when given) says what a camera holds.
    bool setRecordingBuffers(int count, std::string* why = nullptr);
    int recordingBuffers() const { return mRecordingBuffers.load(); }

    // Back to plain success everywhere, with no delays (the call counts, the
    // profile and the recording buffers stay).
    void clear() SIM_EXCLUDES(mLock);

    // Teardown: ends every delay under way and skips all later ones, so no call
    // into the simulator outlasts the test.
    void interruptDelays() SIM_EXCLUDES(mLock);

    int calls(Op op) const { return mCalls[index(op)].load(); }

    // Service and camera side: counts the call, then waits out its delay.
    void enter(Op op) SIM_EXCLUDES(mLock);
    bool hasForcedResult(Op op) const SIM_EXCLUDES(mLock);
    android::binder::Status forcedStatus(Op op) const SIM_EXCLUDES(mLock);  // ok when none
    android::status_t forcedCode(Op op) const SIM_EXCLUDES(mLock);          // OK when none
    bool yieldsNoCamera(Op op) const SIM_EXCLUDES(mLock);
    bool yieldsCameraOnFailure(Op op) const SIM_EXCLUDES(mLock);

private:
    struct Forced {
        bool set = false;
        bool isCode = false;  // given as a status_t rather than a binder::Status
        android::status_t code = android::OK;
        android::binder::Status status;
    };
    struct Entry {
        Forced forced;
        int64_t delayMs = 0;
        bool noCamera = false;
        bool cameraOnFailure = false;
    };

    static size_t index(Op op) { return static_cast<size_t>(op); }
    void waitOutDelay(Op op) SIM_EXCLUDES(mLock);

    mutable Mutex mLock;
    CondVar mChanged;  // notified when a delay changes or delays are interrupted
    std::array<Entry, kOpCount> mEntries SIM_GUARDED_BY(mLock);
    bool mDelaysInterrupted SIM_GUARDED_BY(mLock) = false;
    Profile mProfile SIM_GUARDED_BY(mLock) = Profile::Hal1;
    std::array<std::atomic<int>, kOpCount> mCalls{};  // atomic: counted by callers, read by tests
    std::atomic<int> mRecordingBuffers{
        kDefaultRecordingBuffers};  // atomic: set by tests, read at each connect
};

}  // namespace sim
