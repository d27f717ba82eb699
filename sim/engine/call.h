// The call itself, as an engine makes it through the library's exported
// interface: register the callbacks, open, bind the near-end surface, set
// orientation, size and rate, start the preview, record for a while with the
// camera delivering frames, zoom, stop and release. It also sets up and takes
// down the simulated camera service around the call. Runs on the engine's
// (main) thread; the engine's callbacks run where the library calls them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "library.h"
#include "options.h"
#include "sim/device_config.h"
#include "sim/frame_ledger.h"
#include "sim/video_target.h"

namespace demo {

struct ExportedCall {
    std::string label;  // the call as made, e.g. "cameraOpen(1)"
    int32_t result;
    int64_t startNs;
    int64_t durationNs;
};

struct CallReport {
    std::string failure;  // empty when the call went through
    bool opened = false;
    bool released = false;        // cameraRelease returned 0 at the end of the call
    bool endWentThrough = false;  // the end's recording stop, preview stop and release gave 0
    int32_t cameraUsed = -1;      // the library's cameraId after the open
    int32_t numberOfCameras = 0;
    int32_t facing = -1;       // the library's facing after the open
    int32_t mountedAt = 0;     // from the configuration event
    int32_t fpsSettled = 0;    // the library's fps after the preview start: the camera's rate
    std::string fpsRange;      // "preview-fps-range" the library chose
    int32_t offsetStored = 0;  // previewRotationOffset after the preview start
    int32_t transform = -1;    // previewTransform after the preview start
    bool zoomTried = false;
    int32_t zoomSupported = 0;
    int32_t maxZoom = 0;
    int32_t zoomSet = 0;
    std::string cameraSize;   // "preview-size" the camera runs with after the preview start
    std::string cameraRange;  // "preview-fps-range" the camera runs with
    int64_t recordStartNs = 0;
    int64_t recordEndNs = 0;
    int interruptSignal = 0;            // the signal that ended the call early, or 0
    bool interruptedRecording = false;  // it came while the camera recorded
    // What the camera turned down, as SimCamera::refusals() words it.
    std::vector<std::string> refusals;
    std::vector<ExportedCall> calls;
    std::vector<std::string> jniCalls;
    int jniLocalReferencesLeft = 0;
    sim::FrameCounts frames;
    uint64_t offeredHandles = 0;  // of frames.offered
    int recordingBuffers = 0;     // the camera's pool
    int openDescriptors = 0;      // of the camera's, left open after the call
    // A new-style camera's recording window: the buffers it queued into the
    // library's buffer queue and what became of them.
    sim::VideoTargetCounts video;
    sim::CameraStyle cameraStyle = sim::CameraStyle::Old;  // of the camera the open connected to
    bool cameraRecorded = false;  // the camera recorded once startCameraRecording returned
    // A fault that took the camera away (--fault evict, service-dies): when it came,
    // as time into the recording; frames offered by then; the camera and service
    // calls the library made after it, in order; the death recipients told.
    bool cameraTakenAway = false;
    int64_t faultAtNs = 0;
    uint64_t offeredAtFault = 0;
    std::vector<std::string> callsAfterFault;
    size_t recipientsTold = 0;
};

// Makes the call described by `options` with `library`; never throws. The
// returned report says how far it got and why it stopped, if it did. A SIGINT
// or SIGTERM (interrupt.h) cuts the recording short, or skips the steps not yet
// made; then, as after a failed step, the call ends as usual once the camera was
// opened: recording and preview stopped, camera released.
CallReport makeCall(const Options& options, const PellexLibrary& library);

}  // namespace demo
