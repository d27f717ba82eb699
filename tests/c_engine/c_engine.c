/* The engine in C: its three callbacks and the call it makes through the
 * library's unmangled interface. The callbacks keep what they saw in atomics:
 * events come on the library's worker, frames on the camera's threads, and the
 * engine's thread reads the counts after the call. */
#include "c_engine.h"

#include <stdatomic.h>
#include <stddef.h>
#include <string.h>

enum { MAX_EVENTS = 8 };

/* Set on the engine's thread before registerCallbacks, read by the callbacks. */
static _Atomic(const CEngineCall*) gCall;

static atomic_int gHandleFrames;
static atomic_int gMemoryFrames;
static atomic_int gBadFrames;
static _Atomic uint64_t gFrameIdSum;
static atomic_int gEventCount;
static _Atomic int32_t gEventTypes[MAX_EVENTS];
static _Atomic int32_t gConfigure[4]; /* width, height, fps, facing */
static atomic_int gConfigureHadParameters;
static atomic_int gStatusReports;
static _Atomic int32_t gLastStatus;
static _Atomic int32_t gLastDetail;

/* The simulated camera's handles carry the frame id as two integers. */
static uint64_t handleFrameId(const native_handle_t* handle) {
    if (handle->numInts < 2) return 0;
    const int* ints = handle->data + handle->numFds;
    return (uint64_t)(uint32_t)ints[0] | ((uint64_t)(uint32_t)ints[1] << 32);
}

/* Camera thread. The handle goes back to the camera when this returns. */
static void onFrameHandle(int64_t timestamp, native_handle_t* handle) {
    (void)timestamp;
    if (handle == NULL || handle->version != (int)sizeof(native_handle_t)) {
        atomic_fetch_add(&gBadFrames, 1);
        return;
    }
    atomic_fetch_add(&gFrameIdSum, handleFrameId(handle));
    atomic_fetch_add(&gHandleFrames, 1);
}

/* Camera thread. `data` is the address of the camera service's strong pointer
 * to the frame memory; only C++ can read through it. */
static void onFrame(int64_t timestamp, int32_t msgType, const void* data, void* reserved) {
    (void)timestamp;
    (void)msgType;
    const CEngineCall* call = atomic_load(&gCall);
    if (data == NULL || reserved != NULL || call == NULL) {
        atomic_fetch_add(&gBadFrames, 1);
        return;
    }
    atomic_fetch_add(&gFrameIdSum, call->memoryFrameId(data));
    atomic_fetch_add(&gMemoryFrames, 1);
}

/* Worker thread, inside the command the engine's thread waits for. */
static void onEvent(CameraEvent* event) {
    const int index = atomic_fetch_add(&gEventCount, 1);
    if (index < MAX_EVENTS) atomic_store(&gEventTypes[index], event->type);
    if (event->type != CAMERA_EVENT_CONFIGURE_PREVIEW) return;
    const CEngineCall* call = atomic_load(&gCall);
    atomic_store(&gConfigure[0], event->width);
    atomic_store(&gConfigure[1], event->height);
    atomic_store(&gConfigure[2], event->fps);
    atomic_store(&gConfigure[3], event->facing);
    atomic_store(&gConfigureHadParameters, event->parameters != NULL);
    if (event->rotationOffset != NULL && call != NULL)
        *event->rotationOffset = call->rotationOffset;
}

/* Reporting thread. The engine only notes the report here; its own thread acts
 * on it (a lost camera is released all the same at the end of the call). */
static void onStatus(int32_t status, int32_t detail) {
    atomic_store(&gLastStatus, status);
    atomic_store(&gLastDetail, detail);
    atomic_fetch_add(&gStatusReports, 1);
}

int cEngineStatusReports(void) { return atomic_load(&gStatusReports); }

static void clearRecords(void) {
    atomic_store(&gHandleFrames, 0);
    atomic_store(&gMemoryFrames, 0);
    atomic_store(&gBadFrames, 0);
    atomic_store(&gFrameIdSum, 0);
    atomic_store(&gEventCount, 0);
    atomic_store(&gConfigureHadParameters, 0);
    atomic_store(&gStatusReports, 0);
    atomic_store(&gLastStatus, 0);
    atomic_store(&gLastDetail, 0);
}

static void takeRecords(CEngineReport* report) {
    report->handleFrames = atomic_load(&gHandleFrames);
    report->memoryFrames = atomic_load(&gMemoryFrames);
    report->badFrames = atomic_load(&gBadFrames);
    report->frameIdSum = atomic_load(&gFrameIdSum);
    report->eventCount = atomic_load(&gEventCount);
    for (int i = 0; i < MAX_EVENTS && i < report->eventCount; ++i) {
        report->eventTypes[i] = atomic_load(&gEventTypes[i]);
    }
    report->configureWidth = atomic_load(&gConfigure[0]);
    report->configureHeight = atomic_load(&gConfigure[1]);
    report->configureFps = atomic_load(&gConfigure[2]);
    report->configureFacing = atomic_load(&gConfigure[3]);
    report->configureHadParameters = atomic_load(&gConfigureHadParameters);
    report->statusReports = atomic_load(&gStatusReports);
    report->lastStatus = atomic_load(&gLastStatus);
    report->lastDetail = atomic_load(&gLastDetail);
}

int cEngineRunCall(const CEngineCall* call, CEngineReport* report) {
    memset(report, 0, sizeof(*report));
    clearRecords();
    atomic_store(&gCall, call);

    report->registerResult = registerCallbacks(NULL, NULL, onFrame, onFrameHandle, onEvent);
    report->statusResult = registerCameraStatusCallback(onStatus);
    report->openResult = cameraOpen(call->camera);
    if (report->openResult != 0) return -1;
    report->cameraIdAfterOpen = cameraId; /* an atomic load */
    report->surfaceResult = setNearEndSurface(call->env, call->surface);
    report->orientationResult = setPreviewDisplayOrientation(0);
    report->sizeResult = setCameraParameter(2, call->width, call->height);
    report->fpsResult = setCameraParameter(1, call->fps, 0);
    report->previewResult = startCameraPreview();
    report->offsetAfterPreview = previewRotationOffset;
    report->recordResult = startCameraRecording();
    call->whileRecording(call->context);
    report->stopRecordResult = stopCameraRecording();
    report->stopPreviewResult = stopCameraPreview();
    report->releaseResult = cameraRelease();

    takeRecords(report);
    registerCameraStatusCallback(NULL);
    atomic_store(&gCall, NULL);
    const int32_t results[] = {
        report->registerResult,    report->statusResult, report->surfaceResult,
        report->orientationResult, report->sizeResult,   report->fpsResult,
        report->previewResult,     report->recordResult, report->stopRecordResult,
        report->stopPreviewResult, report->releaseResult};
    for (size_t i = 0; i < sizeof(results) / sizeof(results[0]); ++i) {
        if (results[i] != 0) return -1;
    }
    return 0;
}

CEngineLayout cEngineLayout(void) {
    CEngineLayout layout;
    layout.cameraEvent = sizeof(CameraEvent);
    layout.eventParameters = offsetof(CameraEvent, parameters);
    layout.eventRotationOffset = offsetof(CameraEvent, rotationOffset);
    layout.eventFps = offsetof(CameraEvent, fps);
    layout.callbackTable = sizeof(PellexCallbackTable);
    layout.tableFrameCallback = offsetof(PellexCallbackTable, frameCallback);
    layout.tableEventCallback = offsetof(PellexCallbackTable, eventCallback);
    layout.int32Global = sizeof(previewRotationOffset);
    layout.pointerGlobal = sizeof(cam_arg1);
    layout.strongPointerGlobal = sizeof(camera_service);
    layout.cameraIdText = sizeof(CameraID);
    return layout;
}
