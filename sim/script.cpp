// Scripted results and delays. Written by the test thread, read and waited on by
// the threads that call into the simulated service and camera.
#include "sim/script.h"

namespace sim {

using android::binder::Status;

// Holds what a test has scripted for each operation and plays it back to the threads that make the
// calls. Forced results, delays and camera flags sit in one entry per operation under mLock, while
// the call counts and the buffer count are updated outside it. enter() counts a call and then
// holds it for its delay; the result is asked for separately, so a script changed during the delay
// affects the call being held. Changes that can end a wait also notify mChanged.
const char* opName(Op op) {
    switch (op) {
        case Op::GetNumberOfCameras:
            return "getNumberOfCameras";
        case Op::GetCameraInfo:
            return "getCameraInfo";
        case Op::Connect:
            return "connect";
        case Op::ConnectLegacy:
            return "connectLegacy";
        case Op::Disconnect:
            return "disconnect";
        case Op::SetPreviewTarget:
            return "setPreviewTarget";
        case Op::SetPreviewCallbackFlag:
            return "setPreviewCallbackFlag";
        case Op::StartPreview:
            return "startPreview";
        case Op::StopPreview:
            return "stopPreview";
        case Op::StartRecording:
            return "startRecording";
        case Op::StopRecording:
            return "stopRecording";
        case Op::RecordingEnabled:
            return "recordingEnabled";
        case Op::SetVideoBufferMode:
            return "setVideoBufferMode";
        case Op::ReleaseRecordingFrame:
            return "releaseRecordingFrame";
        case Op::ReleaseRecordingFrameHandle:
            return "releaseRecordingFrameHandle";
        case Op::GetParameters:
            return "getParameters";
        case Op::SetParameters:
            return "setParameters";
        case Op::SendCommand:
            return "sendCommand";
        case Op::SetVideoTarget:
            return "setVideoTarget";
        // Count is no operation, so it shares the "unknown" result with values outside the
        // enumeration.
        case Op::Count:
            break;
    }
    return "unknown";
}

void Script::failWith(Op op, const Status& status) {
    MutexLock lock(mLock);
    mEntries[index(op)].forced = Forced{true, false, android::OK, status};
}

// Keeps the plain code: forcedCode() returns it as it is, and forcedStatus() wraps it in a binder
// status.
void Script::failWith(Op op, android::status_t status) {
    MutexLock lock(mLock);
    mEntries[index(op)].forced = Forced{true, true, status, Status()};
}

// Only the forced result goes; the delay and the camera flags of the operation stay.
void Script::succeed(Op op) {
    MutexLock lock(mLock);
    mEntries[index(op)].forced = Forced();
}

void Script::setDelay(Op op, int64_t ms) {
    {
        MutexLock lock(mLock);
        mEntries[index(op)].delayMs = ms;
    }
    // Wakes the waiting calls so that they work out their deadline again; without it a shortened
    // delay would take effect only when the old one ran out.
    mChanged.notifyAll();
}

void Script::setConnectYieldsNoCamera(Op op, bool on) {
    MutexLock lock(mLock);
    mEntries[index(op)].noCamera = on;
}

void Script::setConnectYieldsCameraOnFailure(Op op, bool on) {
    MutexLock lock(mLock);
    mEntries[index(op)].cameraOnFailure = on;
}

bool Script::setProfile(const std::string& name, std::string* error) {
    Profile profile = Profile::Hal1;
    if (!profileNamed(name, &profile)) {
        if (error != nullptr) {
            *error = "no device profile is named \"" + name +
                     "\" (the profiles: " + profileNames() + ")";
        }
        return false;
    }
    // This overload takes mLock itself, and the mutex is not recursive, so the lock must not be
    // held here.
    setProfile(profile);
    return true;
}

void Script::setProfile(Profile profile) {
    MutexLock lock(mLock);
    mProfile = profile;
}

Profile Script::profile() const {
    MutexLock lock(mLock);
    return mProfile;
}

bool Script::setRecordingBuffers(int count, std::string* why) {
    // A refused count leaves the earlier one in force.
    if (count < 1 || count > kMaxRecordingBuffers) {
        if (why != nullptr) {
            *why = "a camera holds 1 to " + std::to_string(kMaxRecordingBuffers) +
                   " recording buffers, not " + std::to_string(count);
        }
        return false;
    }
    mRecordingBuffers.store(count);
    return true;
}

void Script::clear() {
    {
        MutexLock lock(mLock);
        // Resets results, delays and camera flags together. The call counts, the profile, the
        // buffer count and an interruption of delays are left as they were.
        mEntries.fill(Entry());
    }
    mChanged.notifyAll();
}

void Script::interruptDelays() {
    {
        MutexLock lock(mLock);
        // The flag stays set, so calls that enter later skip their delays too.
        mDelaysInterrupted = true;
    }
    mChanged.notifyAll();
}

void Script::enter(Op op) {
    // Counted before the delay, so a test can see that a call has arrived while it is still being
    // held.
    mCalls[index(op)].fetch_add(1);
    waitOutDelay(op);
}

// The deadline is taken from the delay in force at each wake-up, so a test can
// shorten or lift a delay while a call is waiting.
void Script::waitOutDelay(Op op) {
    // Taken once and before the lock, so time spent getting the lock or waking up early counts
    // towards the delay. If a delay of 500 ms is cut to 100 after 200 ms, the new deadline has
    // already passed and the call returns at once.
    const auto start = CondVar::Clock::now();
    MutexLock lock(mLock);
    while (!mDelaysInterrupted) {
        const auto deadline = start + std::chrono::milliseconds(mEntries[index(op)].delayMs);
        if (CondVar::Clock::now() >= deadline) return;
        // The result is not needed, as the loop checks the flag and the clock again after every
        // wake-up.
        mChanged.waitUntil(mLock, deadline);
    }
}

bool Script::hasForcedResult(Op op) const {
    MutexLock lock(mLock);
    return mEntries[index(op)].forced.set;
}

Status Script::forcedStatus(Op op) const {
    MutexLock lock(mLock);
    const Forced& forced = mEntries[index(op)].forced;
    // A forced OK looks the same as no forced result here; hasForcedResult() tells them apart.
    if (!forced.set) return Status::ok();
    return forced.isCode ? Status::fromStatusT(forced.code) : forced.status;
}

android::status_t Script::forcedCode(Op op) const {
    MutexLock lock(mLock);
    const Forced& forced = mEntries[index(op)].forced;
    if (!forced.set) return android::OK;
    if (forced.isCode) return forced.code;
    if (forced.status.isOk()) return android::OK;
    // Exceptions other than the two kinds below carry no code to pass on and end up as
    // UNKNOWN_ERROR.
    android::status_t code = android::UNKNOWN_ERROR;
    if (forced.status.exceptionCode() == Status::EX_SERVICE_SPECIFIC) {
        code = forced.status.serviceSpecificErrorCode();
    } else if (forced.status.exceptionCode() == Status::EX_TRANSACTION_FAILED) {
        code = forced.status.transactionError();
    }
    // A service-specific exception with code 0, for instance, would otherwise read as OK.
    return code != android::OK ? code : android::UNKNOWN_ERROR;  // a failure stays a failure
}

bool Script::yieldsNoCamera(Op op) const {
    MutexLock lock(mLock);
    return mEntries[index(op)].noCamera;
}

bool Script::yieldsCameraOnFailure(Op op) const {
    MutexLock lock(mLock);
    return mEntries[index(op)].cameraOnFailure;
}

}  // namespace sim
