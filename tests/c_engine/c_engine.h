/* An engine written in C, as an integrator in C writes one against api/pellex.h:
 * the call it makes, what its callbacks saw, and the layout C gives the exported
 * types. The test harness (C++) calls it on its own thread; the callbacks run on
 * the library's worker (events), on the camera's threads (frames) and on the
 * library's reporting thread (status reports). */
#pragma once

/* First, so that every build checks the engine header stands alone in C. */
#include "api/pellex.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What the engine is given for one call. */
typedef struct CEngineCall {
    int32_t camera;
    int32_t rotationOffset; /* stored through the configuration event */
    int32_t width, height, fps;
    JNIEnv* env; /* the Java side of the near-end surface */
    jobject surface;
    /* Runs while the call records, on the engine's thread. */
    void (*whileRecording)(void* context);
    /* Reads the id of a memory frame from the address the frame callback got:
     * C reaches the frame memory only through C++. */
    uint64_t (*memoryFrameId)(const void* memoryReference);
    void* context;
} CEngineCall;

/* Results of the exported calls in call order, and what the callbacks saw. */
typedef struct CEngineReport {
    int32_t registerResult, openResult, surfaceResult, orientationResult;
    int32_t sizeResult, fpsResult, previewResult, recordResult;
    int32_t stopRecordResult, stopPreviewResult, releaseResult, statusResult;
    int32_t cameraIdAfterOpen;  /* the exported global, read in C */
    int32_t offsetAfterPreview; /* previewRotationOffset after the preview start */
    int32_t configureWidth, configureHeight, configureFps, configureFacing;
    int configureHadParameters; /* the event carried a parameter set */
    int32_t eventTypes[8];      /* in the order they came */
    int eventCount;
    int handleFrames, memoryFrames;
    int badFrames;       /* a null handle, a wrong version or a non-null reserved word */
    uint64_t frameIdSum; /* the ids the frames carried, added up */
    int statusReports;   /* status reports, and the last one's status and detail */
    int32_t lastStatus, lastDetail;
} CEngineReport;

/* Makes the whole call and fills `report`; 0 when every step went through. */
int cEngineRunCall(const CEngineCall* call, CEngineReport* report);

/* Status reports so far in the current call; any thread. */
int cEngineStatusReports(void);

/* Sizes and offsets of the exported types and globals as C sees them. */
typedef struct CEngineLayout {
    size_t cameraEvent, eventParameters, eventRotationOffset, eventFps;
    size_t callbackTable, tableFrameCallback, tableEventCallback;
    size_t int32Global, pointerGlobal, strongPointerGlobal, cameraIdText;
} CEngineLayout;

CEngineLayout cEngineLayout(void);

#ifdef __cplusplus
}
#endif
