// The simulated camera's ICamera operations and state. The operations run on the
// library's worker thread; the state readers on the test thread.
#include "sim/sim_camera.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "sim/journal.h"
#include "sim/names.h"

namespace sim {
namespace {

// "1280x720,640x480" lists "640x480". A camera that lists no sizes takes any.
bool listsSize(const char* list, const std::string& size) {
    // Whole items are compared, so "640x48" does not match "640x480". In "1280x720,640x480" the
    // first comma is at 8, so begin becomes 9; the next search finds none and min() gives 16, the
    // length, which makes the last item 7 characters long. Without a match begin becomes 17 and
    // the loop ends.
    if (list == nullptr) return true;
    const std::string text = list;
    size_t begin = 0;
    while (begin <= text.size()) {
        const size_t comma = std::min(text.find(',', begin), text.size());
        if (text.compare(begin, comma - begin, size) == 0) return true;
        begin = comma + 1;
    }
    return false;
}

// "low,high" as two numbers; false when the text is not that.
bool parseRange(const std::string& text, long* low, long* high) {
    // The spaces in the format let blanks stand around the numbers, so "15000, 30000" reads the
    // same as "15000,30000".
    return std::sscanf(text.c_str(), " %ld , %ld", low, high) == 2;
}

// "(15000,30000),(30000,30000)" lists "30000,30000". A camera that lists no
// ranges takes any; a range whose text is no pair of numbers is not listed.
bool listsRange(const char* list, const std::string& range) {
    if (list == nullptr) return true;
    long low = 0;
    long high = 0;
    // The wanted range is parsed once, before the list is read. Comparing numbers instead of text
    // makes differences in spacing irrelevant.
    if (!parseRange(range, &low, &high)) return false;
    const std::string text = list;
    for (size_t open = text.find('('); open != std::string::npos; open = text.find('(', open + 1)) {
        const size_t close = text.find(')', open);
        // An opening bracket that is never closed ends the search, as no complete range can follow
        // it.
        if (close == std::string::npos) break;
        long listedLow = 0;
        long listedHigh = 0;
        if (parseRange(text.substr(open + 1, close - open - 1), &listedLow, &listedHigh) &&
            listedLow == low && listedHigh == high) {
            return true;
        }
    }
    return false;
}

}  // namespace

using android::sp;
using android::status_t;
using android::String8;
using android::binder::Status;
using android::hardware::ICameraClient;

SimCamera::SimCamera(int32_t cameraId, CameraSpec description, const sp<ICameraClient>& client,
                     std::shared_ptr<Script> script)
    : mCameraId(cameraId),
      mDescription(std::move(description)),
      mScript(std::move(script)),
      mClientAtConnect(client.get()) {
    // mParameters starts as a copy of the description's text; setParameters() later changes the
    // copy and leaves mDescription alone.
    MutexLock lock(mLock);
    mClient = client;
    mParameters = mDescription.parameters;
}

// The shared entry of the camera operations. The journal entry comes first, so a call shows up
// while its delay still runs. The connection is checked after the delay, so a call that is
// overtaken by a disconnect while waiting counts as one made after it.
bool SimCamera::begin(Op op, std::string text, bool frameTraffic) const {
    if (frameTraffic) {
        journal().recordFrame(std::move(text));
    } else {
        journal().record(std::move(text));
    }
    mScript->enter(op);
    const bool connected = isConnected();
    if (!connected) mCallsAfterDisconnect.fetch_add(1);
    return connected;
}

// A forced result outranks the connection state: with OK forced, even a disconnected camera
// answers OK and the operation changes its state as usual.
status_t SimCamera::resultOf(Op op, bool connected) const {
    if (mScript->hasForcedResult(op)) return mScript->forcedCode(op);
    return connected ? android::OK : android::NO_INIT;
}

void SimCamera::setRecording(bool on) {
    {
        MutexLock lock(mLock);
        mRecording = on;
    }
    mStateChanged.notifyAll();
}

// Disconnect stops frame delivery but leaves joining the frame threads to
// stopFrames() and the destructor: a delivery may be waiting, inside the client,
// for the very thread that called disconnect.
Status SimCamera::disconnect() {
    // The answer is not needed, because a repeated disconnect only clears what is already clear.
    // The first one is not counted in mCallsAfterDisconnect, since mConnected is still true here;
    // a second one is.
    begin(Op::Disconnect, "camera.disconnect");
    // Declared outside the locked block so that the last reference is never dropped under mLock.
    // Dropping it can run a destructor, and one that called back into this camera would block for
    // good on the non-recursive mutex.
    sp<ICameraClient> droppedClient;
    sp<android::IGraphicBufferProducer> droppedTarget;
    {
        MutexLock lock(mLock);
        mConnected = false;
        mPreviewing = false;
        mRecording = false;
        droppedClient = std::move(mClient);
        droppedTarget = std::move(mPreviewTarget);
    }
    mStateChanged.notifyAll();
    return mScript->forcedStatus(Op::Disconnect);  // the references go after the lock
}

status_t SimCamera::setPreviewTarget(const sp<android::IGraphicBufferProducer>& bufferProducer) {
    const bool connected = begin(Op::SetPreviewTarget,
                                 "camera.setPreviewTarget(" + nameOf(bufferProducer.get()) + ")");
    const status_t result = resultOf(Op::SetPreviewTarget, connected);
    // On a failure the earlier target stays. A null producer is accepted, journaled as "null", and
    // clears the target.
    if (result == android::OK) {
        MutexLock lock(mLock);
        mPreviewTarget = bufferProducer;
    }
    return result;
}

void SimCamera::setPreviewCallbackFlag(int flag) {
    // There is no status to return, so a forced result has no effect here; only a missing
    // connection keeps the flag from changing.
    if (!begin(Op::SetPreviewCallbackFlag,
               "camera.setPreviewCallbackFlag(" + std::to_string(flag) + ")")) {
        return;
    }
    MutexLock lock(mLock);
    mPreviewCallbackFlag = flag;
}

status_t SimCamera::startPreview() {
    const status_t result =
        resultOf(Op::StartPreview, begin(Op::StartPreview, "camera.startPreview"));
    if (result == android::OK) {
        MutexLock lock(mLock);
        mPreviewing = true;
    }
    return result;
}

void SimCamera::stopPreview() {
    if (!begin(Op::StopPreview, "camera.stopPreview")) return;
    MutexLock lock(mLock);
    mPreviewing = false;
}

// A camera records only what its preview streams.
status_t SimCamera::startRecording() {
    status_t result =
        resultOf(Op::StartRecording, begin(Op::StartRecording, "camera.startRecording"));
    // The preview check applies only to a success that was not forced, so a script that forces OK
    // can start a recording without a preview. A disconnected camera already has NO_INIT here and
    // notes no refusal.
    if (result == android::OK && !mScript->hasForcedResult(Op::StartRecording) && !isPreviewing()) {
        noteRefusal("startRecording: no preview started");
        result = android::INVALID_OPERATION;
    }
    if (result == android::OK) setRecording(true);
    return result;
}

void SimCamera::stopRecording() {
    if (begin(Op::StopRecording, "camera.stopRecording")) setRecording(false);
}

bool SimCamera::recordingEnabled() {
    // The connection needs no check of its own, since disconnect() has already cleared mRecording.
    // A forced result answers false even when it is OK.
    begin(Op::RecordingEnabled, "camera.recordingEnabled");
    if (mScript->hasForcedResult(Op::RecordingEnabled)) return false;
    return isRecording();
}

status_t SimCamera::setVideoBufferMode(int32_t videoBufferMode) {
    const bool connected = begin(Op::SetVideoBufferMode, "camera.setVideoBufferMode(" +
                                                             std::to_string(videoBufferMode) + ")");
    const status_t result = resultOf(Op::SetVideoBufferMode, connected);
    if (result == android::OK) {
        MutexLock lock(mLock);
        mVideoBufferMode = videoBufferMode;
    }
    return result;
}

void SimCamera::releaseRecordingFrame(const sp<android::IMemory>& mem) {
    const bool connected =
        begin(Op::ReleaseRecordingFrame,
              "camera.releaseRecordingFrame(#" + std::to_string(frameIdOf(mem)) + ")", true);
    mLedger.releaseMemory(mem, connected);
}

void SimCamera::releaseRecordingFrameHandle(native_handle_t* handle) {
    // The id is looked up before the release because the journal text needs it. An id of 0 is
    // shown as "?".
    const uint64_t id = mLedger.idOfHandle(handle);
    const std::string shown = id != 0 ? std::to_string(id) : std::string("?");
    const bool connected = begin(Op::ReleaseRecordingFrameHandle,
                                 "camera.releaseRecordingFrameHandle(#" + shown + ")", true);
    mLedger.releaseHandle(handle, connected);
}

String8 SimCamera::getParameters() const {
    // The text is returned whatever the connection state or the forced result; the call is still
    // journaled, delayed and counted.
    begin(Op::GetParameters, "camera.getParameters");
    return String8(parametersText().c_str());
}

// A camera takes only the preview sizes and frame-rate ranges it lists, and then
// keeps its settings as they were.
status_t SimCamera::setParameters(const String8& params) {
    const bool connected =
        begin(Op::SetParameters, std::string("camera.setParameters(") + params.c_str() + ")");
    status_t result = resultOf(Op::SetParameters, connected);
    // A forced OK skips the check against the lists, so a test can make the camera take an
    // unlisted size. Otherwise "800x600" against "1280x720,640x480" notes a refusal and returns
    // BAD_VALUE, with mParameters untouched.
    if (result == android::OK && !mScript->hasForcedResult(Op::SetParameters)) {
        std::string why = unlistedSetting(params);
        if (!why.empty()) {
            noteRefusal("setParameters: " + why);
            result = android::BAD_VALUE;
        }
    }
    // The new text replaces the old one whole, with no merging. If it leaves out
    // "preview-size-values", the camera lists no sizes from then on and the next call may ask for
    // any.
    if (result == android::OK) setParametersText(params.c_str());
    return result;
}

status_t SimCamera::sendCommand(int32_t cmd, int32_t arg1, int32_t arg2) {
    const bool connected =
        begin(Op::SendCommand, "camera.sendCommand(" + std::to_string(cmd) + "," +
                                   std::to_string(arg1) + "," + std::to_string(arg2) + ")");
    const status_t result = resultOf(Op::SendCommand, connected);
    // Other commands are journaled and answered but change no state. The orientation is stored as
    // given in arg1, without a range check.
    if (result == android::OK && cmd == CAMERA_CMD_SET_DISPLAY_ORIENTATION) {
        MutexLock lock(mLock);
        mDisplayOrientation = arg1;
    }
    return result;
}

std::vector<std::string> SimCamera::refusals() const {
    MutexLock lock(mLock);
    return mRefusals;
}

void SimCamera::clearRefusals() {
    MutexLock lock(mLock);
    mRefusals.clear();
    // clear() alone keeps the vector's capacity; this asks for the storage to be given back as
    // well.
    mRefusals.shrink_to_fit();
}

void SimCamera::noteRefusal(std::string why) {
    MutexLock lock(mLock);
    mRefusals.push_back(std::move(why));
}

// Returns the reason for the first unlisted setting, or an empty string when there is none. The
// size is checked before the range, so if both are unlisted only the size is reported. A setting
// absent from params is not checked.
std::string SimCamera::unlistedSetting(const String8& params) const {
    const android::CameraParameters wanted(params);
    const android::CameraParameters own = currentParameters();
    const char* size = wanted.get("preview-size");
    if (size != nullptr && !listsSize(own.get("preview-size-values"), size)) {
        return std::string("preview-size ") + size + " is not listed";
    }
    const char* range = wanted.get("preview-fps-range");
    if (range != nullptr && !listsRange(own.get("preview-fps-range-values"), range)) {
        return std::string("preview-fps-range ") + range + " is not listed";
    }
    return std::string();
}

// Returns a strong reference, so the client stays alive for the caller even if disconnect() drops
// the camera's own reference meanwhile.
sp<ICameraClient> SimCamera::client() const {
    MutexLock lock(mLock);
    return mClient;
}

// The answer holds only for the moment of the lock; another thread may disconnect right after it.
// The other state readers work the same way.
bool SimCamera::isConnected() const {
    MutexLock lock(mLock);
    return mConnected;
}

bool SimCamera::isPreviewing() const {
    MutexLock lock(mLock);
    return mPreviewing;
}

bool SimCamera::isRecording() const {
    MutexLock lock(mLock);
    return mRecording;
}

sp<android::IGraphicBufferProducer> SimCamera::previewTarget() const {
    MutexLock lock(mLock);
    return mPreviewTarget;
}

int SimCamera::previewCallbackFlag() const {
    MutexLock lock(mLock);
    return mPreviewCallbackFlag;
}

int32_t SimCamera::videoBufferMode() const {
    MutexLock lock(mLock);
    return mVideoBufferMode;
}

int32_t SimCamera::displayOrientation() const {
    MutexLock lock(mLock);
    return mDisplayOrientation;
}

std::string SimCamera::parametersText() const {
    MutexLock lock(mLock);
    return mParameters;
}

android::CameraParameters SimCamera::currentParameters() const {
    // Only the copying of the text happens under mLock; the parsing works on that copy, so it
    // holds up no other thread.
    return android::CameraParameters(String8(parametersText().c_str()));
}

void SimCamera::setParametersText(std::string text) {
    MutexLock lock(mLock);
    mParameters = std::move(text);
}

}  // namespace sim
