// The simulated camera's ICamera operations and state. The operations run on the
// library's worker thread; the state readers on the test thread.
#include "sim/sim_camera.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <system/camera.h>

#include "sim/journal.h"
#include "sim/names.h"
#include "sim/new_style_parameters.h"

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
using android::hardware::ICamera;
using android::hardware::ICameraClient;

SimCamera::SimCamera(int32_t cameraId, CameraSpec description, const sp<ICameraClient>& client,
                     std::shared_ptr<Script> script, CameraStyle style)
    : mCameraId(cameraId),
      mDescription(std::move(description)),
      mScript(std::move(script)),
      mClientAtConnect(client.get()),
      mStyle(style),
      mLedger(mScript->recordingBuffers()) {
    MutexLock lock(mLock);
    mClient = client;
    mParameters = mDescription.parameters;
    // A new-style camera's text always carries the single rate too, set before the
    // range: the highest rate of its range.
    if (mStyle == CameraStyle::New) {
        const android::CameraParameters own(String8(mParameters.c_str()));
        long low = 0;
        long high = 0;
        const char* range = own.get("preview-fps-range");
        if (own.get("preview-frame-rate") == nullptr && range != nullptr &&
            parseRange(range, &low, &high)) {
            mParameters = "preview-frame-rate=" + std::to_string(high / 1000) + ";" + mParameters;
        }
    }
}

SimCamera::Ending SimCamera::begin(Op op, std::string text, bool frameTraffic) const {
    if (frameTraffic) {
        journal().recordFrame(std::move(text));
    } else {
        journal().record(std::move(text));
    }
    Ending state = ending();
    // A dead service's proxy answers at once.
    if (state != Ending::ServiceDied) {
        mScript->enter(op);
        state = ending();
    }
    if (state == Ending::Disconnect) mCallsAfterDisconnect.fetch_add(1);
    return state;
}

status_t SimCamera::scripted(Op op, status_t otherwise) const {
    if (ending() != Ending::ServiceDied && mScript->hasForcedResult(op)) {
        return mScript->forcedCode(op);
    }
    return otherwise;
}

// A camera whose hardware is gone refuses (the old-style camera checks it first
// in every call; the new-style one sits in its disconnected state). A dead
// service's proxy reads its answer from an empty reply: 0.
status_t SimCamera::endedAnswer(Ending ending) const {
    return ending == Ending::ServiceDied ? android::OK : android::INVALID_OPERATION;
}

void SimCamera::setRecording(bool on) {
    {
        MutexLock lock(mLock);
        mRecording = on;
    }
    mStateChanged.notifyAll();
}

void SimCamera::end(Ending ending) {
    sp<ICameraClient> droppedClient;
    sp<android::IGraphicBufferProducer> droppedTarget;
    std::shared_ptr<VideoTarget> videoTarget;
    {
        MutexLock lock(mLock);
        if (mEnding != Ending::None) return;
        mEnding = ending;
        mConnected = false;
        mPreviewing = false;
        mPreviewWaitsForTarget = false;
        mRecording = false;
        droppedClient = std::move(mClient);
        droppedTarget = std::move(mPreviewTarget);
        // Under the lock, so that no release sees the connection ended before the
        // ledger knows how it ended (the ledger's lock comes after this one).
        mLedger.disconnected(ending == Ending::Disconnect);
        videoTarget = mVideoTarget;  // kept for its counts
    }
    mStateChanged.notifyAll();
    // The camera's streams go: it disconnects from the client's queue.
    if (videoTarget != nullptr) videoTarget->stop();
}  // the references go after the lock

// Disconnect stops frame delivery but leaves joining the frame threads to
// stopFrames() and the destructor: a delivery may be waiting, inside the client,
// for the very thread that called disconnect.
Status SimCamera::disconnect() {
    const Ending state = begin(Op::Disconnect, "camera.disconnect");
    if (state == Ending::ServiceDied) return Status::ok();
    end(Ending::Disconnect);
    return mScript->forcedStatus(Op::Disconnect);
}

void SimCamera::evict() {
    sp<ICameraClient> told = client();
    if (told == nullptr) return;
    journal().record("camera.evicted(" + std::to_string(mCameraId) + ")");
    told->notifyCallback(CAMERA_MSG_ERROR, CAMERA_ERROR_RELEASED, 0);
    end(Ending::Evicted);
}

void SimCamera::serviceDied() { end(Ending::ServiceDied); }

// An old-style camera keeps a null target as no window at all; a new-style one
// swaps its preview stream, and will not while it records.
status_t SimCamera::setPreviewTarget(const sp<android::IGraphicBufferProducer>& bufferProducer) {
    const Ending state = begin(Op::SetPreviewTarget,
                               "camera.setPreviewTarget(" + nameOf(bufferProducer.get()) + ")");
    if (state != Ending::None) return scripted(Op::SetPreviewTarget, endedAnswer(state));
    const status_t forced = scripted(Op::SetPreviewTarget, android::OK);
    if (forced != android::OK) return forced;
    MutexLock lock(mLock);
    if (bufferProducer == mPreviewTarget) return android::OK;
    if (mStyle == CameraStyle::New && mRecording) {
        mRefusals.push_back("setPreviewTarget: the camera is recording");
        return android::INVALID_OPERATION;
    }
    mPreviewTarget = bufferProducer;
    if (mStyle == CameraStyle::New) {
        if (bufferProducer == nullptr && mPreviewing) {
            mPreviewing = false;
            mPreviewWaitsForTarget = true;
        } else if (bufferProducer != nullptr && mPreviewWaitsForTarget) {
            mPreviewWaitsForTarget = false;
            mPreviewing = true;
        }
    }
    return android::OK;
}

void SimCamera::setPreviewCallbackFlag(int flag) {
    if (begin(Op::SetPreviewCallbackFlag,
              "camera.setPreviewCallbackFlag(" + std::to_string(flag) + ")") != Ending::None) {
        return;
    }
    MutexLock lock(mLock);
    mPreviewCallbackFlag = flag;
}

// An old-style camera previews without a target too; a new-style one waits for it.
status_t SimCamera::startPreview() {
    const Ending state = begin(Op::StartPreview, "camera.startPreview");
    if (state != Ending::None) return scripted(Op::StartPreview, endedAnswer(state));
    const status_t result = scripted(Op::StartPreview, android::OK);
    if (result != android::OK) return result;
    MutexLock lock(mLock);
    if (mStyle == CameraStyle::New && mPreviewTarget == nullptr && !mPreviewing) {
        mPreviewWaitsForTarget = true;
    } else {
        mPreviewing = true;
    }
    return result;
}

void SimCamera::stopPreview() {
    if (begin(Op::StopPreview, "camera.stopPreview") != Ending::None) return;
    {
        MutexLock lock(mLock);
        mPreviewing = false;
        mPreviewWaitsForTarget = false;
        // A new-style camera ends a recording with its preview.
        if (mStyle == CameraStyle::New) mRecording = false;
    }
    mStateChanged.notifyAll();
}

status_t SimCamera::startRecording() {
    const Ending state = begin(Op::StartRecording, "camera.startRecording");
    if (state != Ending::None) return scripted(Op::StartRecording, endedAnswer(state));
    if (mScript->hasForcedResult(Op::StartRecording)) {
        const status_t forced = mScript->forcedCode(Op::StartRecording);
        if (forced == android::OK) setRecording(true);
        return forced;
    }
    return mStyle == CameraStyle::New ? startRecordingNew() : startRecordingOld();
}

// The old-style camera refuses only without a preview target; with one, it starts
// the preview itself when none runs.
status_t SimCamera::startRecordingOld() {
    {
        MutexLock lock(mLock);
        if (mPreviewTarget == nullptr) {
            mRefusals.push_back("startRecording: no preview target");
            return android::INVALID_OPERATION;
        }
        mPreviewing = true;
        mRecording = true;
    }
    mStateChanged.notifyAll();
    return android::OK;
}

// The new-style camera starts a stopped preview first, then records only into a
// buffer queue: the buffer-queue video mode and a recording window.
status_t SimCamera::startRecordingNew() {
    std::shared_ptr<VideoTarget> target;
    {
        MutexLock lock(mLock);
        if (!mPreviewing && !mPreviewWaitsForTarget) {
            if (mPreviewTarget != nullptr) {
                mPreviewing = true;
            } else {
                mPreviewWaitsForTarget = true;
            }
        }
        if (mVideoBufferMode != ICamera::VIDEO_BUFFER_MODE_BUFFER_QUEUE) {
            mRefusals.push_back("startRecording: video buffer mode " +
                                std::to_string(mVideoBufferMode) + " is not the buffer queue");
            return android::INVALID_OPERATION;
        }
        if (!hasVideoTargetLocked()) {
            mRefusals.push_back("startRecording: no recording window");
            return android::INVALID_OPERATION;
        }
        if (mRecording) return android::OK;
        target = mVideoTarget;
    }
    // The recording stream connects to the window; an abandoned one refuses.
    int width = 0;
    int height = 0;
    videoSize(&width, &height);
    const status_t connected = target->start(width, height, kVideoBufferWait);
    if (connected != android::OK) {
        noteRefusal("startRecording: the recording window refused its stream (" +
                    std::to_string(connected) + ")");
        return connected;
    }
    setRecording(true);
    return android::OK;
}

// The size a new-style camera records at: its "video-size", else its preview size.
void SimCamera::videoSize(int* width, int* height) const {
    const android::CameraParameters parameters = currentParameters();
    for (const char* key : {"video-size", "preview-size"}) {
        const char* size = parameters.get(key);
        if (size != nullptr && std::sscanf(size, "%dx%d", width, height) == 2 && *width > 0 &&
            *height > 0) {
            return;
        }
    }
    *width = 640;
    *height = 480;
}

// The recording window a new-style camera takes for the buffer-queue mode, in
// any state but recording; the same window again changes nothing, a new one
// replaces the old one's stream.
status_t SimCamera::setVideoTarget(const sp<android::IGraphicBufferProducer>& bufferProducer) {
    const Ending state =
        begin(Op::SetVideoTarget, "camera.setVideoTarget(" + nameOf(bufferProducer.get()) + ")");
    if (state != Ending::None) return scripted(Op::SetVideoTarget, endedAnswer(state));
    const status_t forced = scripted(Op::SetVideoTarget, android::OK);
    if (forced != android::OK) return forced;
    if (mStyle != CameraStyle::New) {
        noteRefusal("setVideoTarget: an old-style camera takes no video target");
        return android::INVALID_OPERATION;
    }
    {
        MutexLock lock(mLock);
        if (mVideoTarget != nullptr && mVideoTarget->producer() == bufferProducer) {
            return android::OK;
        }
    }
    // The camera reads the window's format and dataspace for its recording stream.
    auto given = std::make_shared<VideoTarget>(bufferProducer);
    const status_t read = given->readWindowFormat();
    if (read != android::OK) {
        noteRefusal("setVideoTarget: the window answered no format (" + std::to_string(read) + ")");
        return read;
    }
    std::shared_ptr<VideoTarget> replaced;
    {
        MutexLock lock(mLock);
        if (mRecording) {
            mRefusals.push_back("setVideoTarget: the camera is recording");
            return android::INVALID_OPERATION;
        }
        replaced = std::move(mVideoTarget);
        if (bufferProducer != nullptr) {
            mVideoTarget = std::move(given);
            mVideoTargets.push_back(mVideoTarget);
        }
    }
    if (replaced != nullptr) replaced->stop();
    return android::OK;
}

VideoTargetCounts SimCamera::videoTargetCounts() const {
    std::vector<std::shared_ptr<VideoTarget>> targets;
    {
        MutexLock lock(mLock);
        targets = mVideoTargets;
    }
    VideoTargetCounts sum;
    for (const std::shared_ptr<VideoTarget>& target : targets) {
        const VideoTargetCounts counts = target->counts();
        sum.queued += counts.queued;
        sum.skipped += counts.skipped;
        sum.acquired += counts.acquired;
        sum.released += counts.released;
        sum.freed += counts.freed;
        sum.held += counts.held;
        sum.badReleases += counts.badReleases;
        sum.abandoned = counts.abandoned;  // the last one's
    }
    return sum;
}

int SimCamera::videoTargetDataSpace() const {
    std::shared_ptr<VideoTarget> target;
    {
        MutexLock lock(mLock);
        target = mVideoTarget;
    }
    return target != nullptr ? target->dataSpace() : 0;
}

bool SimCamera::hasVideoTargetLocked() const { return mVideoTarget != nullptr; }

// The buffers the client still holds come back to the camera with the stop.
void SimCamera::stopRecording() {
    if (begin(Op::StopRecording, "camera.stopRecording") != Ending::None) return;
    setRecording(false);
    mLedger.reclaimBuffers();
}

bool SimCamera::recordingEnabled() {
    if (begin(Op::RecordingEnabled, "camera.recordingEnabled") != Ending::None) return false;
    if (mScript->hasForcedResult(Op::RecordingEnabled)) return false;
    return isRecording();
}

status_t SimCamera::setVideoBufferMode(int32_t videoBufferMode) {
    const Ending state = begin(Op::SetVideoBufferMode, "camera.setVideoBufferMode(" +
                                                           std::to_string(videoBufferMode) + ")");
    if (state == Ending::ServiceDied) return android::OK;
    if (mScript->hasForcedResult(Op::SetVideoBufferMode)) {
        const status_t forced = mScript->forcedCode(Op::SetVideoBufferMode);
        if (forced == android::OK && state == Ending::None) {
            MutexLock lock(mLock);
            mVideoBufferMode = videoBufferMode;
        }
        return forced;
    }
    return mStyle == CameraStyle::New ? setVideoBufferModeNew(videoBufferMode)
                                      : setVideoBufferModeOld(videoBufferMode);
}

// The old-style camera checks the mode before its hardware: an unknown mode is
// BAD_VALUE, a known one on a camera whose hardware is gone UNKNOWN_ERROR. A
// camera that cannot store metadata refuses the metadata mode.
status_t SimCamera::setVideoBufferModeOld(int32_t mode) {
    if (mode != ICamera::VIDEO_BUFFER_MODE_DATA_CALLBACK_YUV &&
        mode != ICamera::VIDEO_BUFFER_MODE_DATA_CALLBACK_METADATA) {
        noteRefusal("setVideoBufferMode: mode " + std::to_string(mode) + " is not supported");
        return android::BAD_VALUE;
    }
    MutexLock lock(mLock);
    if (mEnding != Ending::None) return android::UNKNOWN_ERROR;
    if (mode == ICamera::VIDEO_BUFFER_MODE_DATA_CALLBACK_METADATA &&
        mStyle == CameraStyle::OldWithoutMetadata) {
        mRefusals.push_back("setVideoBufferMode: the camera cannot store metadata");
        return android::INVALID_OPERATION;
    }
    mVideoBufferMode = mode;
    return android::OK;
}

// The new-style camera takes the buffer-queue mode only, and no mode while it records.
status_t SimCamera::setVideoBufferModeNew(int32_t mode) {
    MutexLock lock(mLock);
    if (mRecording) {
        mRefusals.push_back("setVideoBufferMode: the camera is recording");
        return android::INVALID_OPERATION;
    }
    if (mode != ICamera::VIDEO_BUFFER_MODE_BUFFER_QUEUE) {
        mRefusals.push_back("setVideoBufferMode: only the buffer queue is supported");
        return android::BAD_VALUE;
    }
    mVideoBufferMode = mode;
    return android::OK;
}

// A new-style camera's frames travel through the buffer queue: both release calls do nothing.
void SimCamera::releaseRecordingFrame(const sp<android::IMemory>& mem) {
    const Ending state =
        begin(Op::ReleaseRecordingFrame,
              "camera.releaseRecordingFrame(#" + std::to_string(frameIdOf(mem)) + ")", true);
    if (mStyle == CameraStyle::New) return;
    mLedger.releaseMemory(mem, state == Ending::None);
}

void SimCamera::releaseRecordingFrameHandle(native_handle_t* handle) {
    const uint64_t id = mLedger.idOfHandle(handle);
    const std::string shown = id != 0 ? std::to_string(id) : std::string("?");
    const Ending state = begin(Op::ReleaseRecordingFrameHandle,
                               "camera.releaseRecordingFrameHandle(#" + shown + ")", true);
    if (mStyle == CameraStyle::New) return;
    mLedger.releaseHandle(handle, state == Ending::None);
}

// The old-style camera gives no text once its hardware is gone; the new-style one
// still gives its last; a dead service's proxy reads an empty one.
String8 SimCamera::getParameters() const {
    const Ending state = begin(Op::GetParameters, "camera.getParameters");
    if (state == Ending::ServiceDied) return String8();
    if (state != Ending::None && mStyle != CameraStyle::New) return String8();
    return String8(parametersText().c_str());
}

// A camera takes only the preview sizes and frame-rate ranges it lists, and then
// keeps its settings as they were; a new-style camera checks as its parameter
// model does.
status_t SimCamera::setParameters(const String8& params) {
    const Ending state =
        begin(Op::SetParameters, std::string("camera.setParameters(") + params.c_str() + ")");
    if (state != Ending::None) return scripted(Op::SetParameters, endedAnswer(state));
    if (mScript->hasForcedResult(Op::SetParameters)) {
        const status_t forced = mScript->forcedCode(Op::SetParameters);
        if (forced == android::OK) setParametersText(params.c_str());
        return forced;
    }
    if (mStyle == CameraStyle::New) {
        const ParameterVerdict verdict =
            applyNewStyleParameters(parametersText(), params.c_str(), isStreaming());
        if (verdict.result != android::OK) {
            noteRefusal("setParameters: " + verdict.why);
            return verdict.result;
        }
        setParametersText(verdict.kept);
        return android::OK;
    }
    std::string why = unlistedSetting(params);
    if (!why.empty()) {
        noteRefusal("setParameters: " + why);
        return android::BAD_VALUE;
    }
    setParametersText(params.c_str());
    return android::OK;
}

// Both kinds of camera take a display orientation of 0, 90, 180 or 270 degrees
// only, and keep the one they had otherwise.
status_t SimCamera::sendCommand(int32_t cmd, int32_t arg1, int32_t arg2) {
    const Ending state =
        begin(Op::SendCommand, "camera.sendCommand(" + std::to_string(cmd) + "," +
                                   std::to_string(arg1) + "," + std::to_string(arg2) + ")");
    if (state != Ending::None) return scripted(Op::SendCommand, endedAnswer(state));
    const status_t result = scripted(Op::SendCommand, android::OK);
    if (result != android::OK || cmd != CAMERA_CMD_SET_DISPLAY_ORIENTATION) return result;
    if (arg1 != 0 && arg1 != 90 && arg1 != 180 && arg1 != 270) {
        noteRefusal("sendCommand: display orientation " + std::to_string(arg1) +
                    " is no right angle");
        return android::BAD_VALUE;
    }
    MutexLock lock(mLock);
    mDisplayOrientation = arg1;
    return android::OK;
}

FrameKind SimCamera::videoFrameKindLocked(FrameKind asked) const {
    return mVideoBufferMode == ICamera::VIDEO_BUFFER_MODE_DATA_CALLBACK_METADATA
               ? asked
               : FrameKind::Memory;
}

sp<android::IMemory> SimCamera::makeVideoMemory(uint64_t id) const {
    {
        MutexLock lock(mLock);
        if (mVideoBufferMode == ICamera::VIDEO_BUFFER_MODE_DATA_CALLBACK_METADATA) {
            return makeMemoryFrame(id);
        }
    }
    int width = 0;
    int height = 0;
    const char* size = currentParameters().get("preview-size");
    if (size == nullptr || std::sscanf(size, "%dx%d", &width, &height) != 2 || width <= 0 ||
        height <= 0) {
        return makeMemoryFrame(id);
    }
    return makeMemoryFrame(id, static_cast<size_t>(width) * static_cast<size_t>(height) * 3 / 2);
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

SimCamera::Ending SimCamera::ending() const {
    MutexLock lock(mLock);
    return mEnding;
}

bool SimCamera::isPreviewing() const {
    MutexLock lock(mLock);
    return mPreviewing;
}

bool SimCamera::isStreaming() const {
    MutexLock lock(mLock);
    return mPreviewing || mRecording;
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
