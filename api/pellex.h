/* The engine's view of lib-pellex: every exported function, the callback table,
 * the event record and the exported globals, under their unmangled names.
 * Engine threads call the functions; the callbacks come back on the library's
 * worker thread (events) and on the camera service's threads (frames).
 *
 * One header for engines in C (C11) and in C++. C++ sees the platform's own types
 * (strong pointers, CameraParameters, String16, std::atomic); C sees types of the
 * same size and layout in the same places, so both reach the same symbols. */
#pragma once

#include <jni.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdint.h>

#include <cutils/native_handle.h>

#ifdef __cplusplus
#include <atomic>

#include <android/hardware/ICamera.h>
#include <android/hardware/ICameraClient.h>
#include <android/hardware/ICameraService.h>
#include <binder/IMemory.h>
#include <camera/CameraParameters.h>
#include <gui/IGraphicBufferProducer.h>
#include <gui/Surface.h>
#include <system/window.h>
#include <utils/String16.h>
#include <utils/Timers.h>
#endif

#define PELLEX_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define PELLEX_ATOMIC(T) std::atomic<T>
#define PELLEX_STRONG_POINTER(T) android::sp<T>
#define PELLEX_STATIC_ASSERT static_assert
typedef android::CameraParameters PellexCameraParameters;
typedef android::String16 PellexString16;
#else
#define PELLEX_ATOMIC(T) _Atomic(T)
/* A strong pointer is one word: the address of the object it holds. C reads it
 * and never stores into it; only the library changes what it holds. */
typedef struct PellexStrongPointer {
    void* object;
} PellexStrongPointer;
#define PELLEX_STRONG_POINTER(T) PellexStrongPointer
#define PELLEX_STATIC_ASSERT _Static_assert
/* Platform objects that C handles only by address. */
typedef struct PellexCameraParameters PellexCameraParameters;
typedef struct PellexString16 PellexString16;
#endif

/* Event types, word 0 of a CameraEvent. */
enum {
    CAMERA_EVENT_CONFIGURE_PREVIEW = 1,
    CAMERA_EVENT_CLEANUP_ENCODER = 2,
    CAMERA_EVENT_WAIT_BUFFER_CONSUMPTION = 3,
};

/* Eight 32-bit words on the 32-bit target. Valid only during the event callback. */
typedef struct CameraEvent {
    int32_t type;
    PellexCameraParameters* parameters; /* configure: the set the preview will apply */
    int32_t orientation;                /* configure: mounting orientation, degrees */
    int32_t facing;                     /* configure: 1 is front */
    int32_t* rotationOffset;            /* configure: where the engine may store an offset */
    int32_t width;
    int32_t height;
    int32_t fps;
} CameraEvent;
#if defined(__arm__) || (defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4)
PELLEX_STATIC_ASSERT(sizeof(CameraEvent) == 32, "CameraEvent is eight 32-bit words on the target");
#endif

/* Memory frame: the camera service's timestamp and message type, its own reference
 * to the frame memory, and a reserved pointer that is always null. The reference
 * travels as an address, so the two views below are one calling convention: C++
 * receives `const android::sp<android::IMemory>&`, C receives `const void*`, the
 * address of that same strong pointer (hand it to C++ code to reach the bytes).
 * Handle frame: the timestamp and the frame's native handle.
 * Either frame goes back to the camera as soon as the callback returns. The
 * timestamp is nsecs_t, which is int64_t, in both views. */
#ifdef __cplusplus
typedef void (*PellexFrameCallback)(nsecs_t timestamp, int32_t msgType,
                                    const android::sp<android::IMemory>& data, void* reserved);
typedef void (*PellexFrameHandleCallback)(nsecs_t timestamp, native_handle_t* handle);
#else
typedef void (*PellexFrameCallback)(int64_t timestamp, int32_t msgType, const void* data,
                                    void* reserved);
typedef void (*PellexFrameHandleCallback)(int64_t timestamp, native_handle_t* handle);
#endif
/* Event: the address of a CameraEvent. */
typedef void (*PellexEventCallback)(CameraEvent* event);

/* The callback table: six pointer-sized words. Each word is atomic, so the engine
 * may register again while frames arrive; a delivery reads each word once. */
typedef struct PellexCallbackTable {
    PELLEX_ATOMIC(void*) first;
    PELLEX_ATOMIC(void*) second;
    PELLEX_ATOMIC(PellexFrameCallback) frameCallback;
    PELLEX_ATOMIC(PellexFrameHandleCallback) frameHandleCallback;
    PELLEX_ATOMIC(PellexEventCallback) eventCallback;
    PELLEX_ATOMIC(void*) unused;
} PellexCallbackTable;
PELLEX_STATIC_ASSERT(sizeof(PellexCallbackTable) == 6 * sizeof(void*), "six pointer-sized words");
PELLEX_STATIC_ASSERT(sizeof(PELLEX_ATOMIC(int32_t)) == sizeof(int32_t),
                     "exported 32-bit values keep the layout of int32_t");
PELLEX_STATIC_ASSERT(sizeof(PELLEX_STRONG_POINTER(ANativeWindow)) == sizeof(void*),
                     "a strong pointer is one pointer");

/* Client states, as PellexClient::mState holds them; setZoom returns them when the
 * camera is not open. */
enum {
    STATE_IDLE = 0,
    STATE_OPENING = 1,
    STATE_OPEN = 2,
    STATE_RELEASING = 3,
};

/* Results of the open functions beyond those of the other functions. */
enum {
    /* An open while a camera is open, or an open or a release is still under way. */
    PELLEX_OPEN_BUSY = -16,
    /* The worker did not answer an open within 5 seconds; the open was withdrawn. */
    PELLEX_OPEN_TIMED_OUT = -110,
};

/* Camera status reports, off until the engine registers a status callback. Each
 * comes once per occurrence, on the library's reporting thread ("pellexStatus"),
 * never on the worker and never while the library holds a lock of its own, so the
 * callback may call any exported function, cameraRelease included. None comes
 * once cameraRelease has begun, until the next open. */
enum {
    /* The camera refused to record. detail: what startRecording answered (0 when it
     * answered OK and recordingEnabled then said the camera was not recording). */
    PELLEX_STATUS_RECORDING_REFUSED = 1,
    /* The camera is gone: release it. detail: CAMERA_ERROR_RELEASED (2) when another
     * client took the camera, CAMERA_ERROR_SERVER_DIED (100) when the camera service
     * died, otherwise the error code the camera sent (system/camera.h). */
    PELLEX_STATUS_CAMERA_LOST = 2,
    /* Recording runs and no frame has come for the stall limit. detail: milliseconds
     * since the last frame (or since recording started). */
    PELLEX_STATUS_FRAMES_STALLED = 3,
    /* Frames come again after a stall. detail: 0. */
    PELLEX_STATUS_FRAMES_RESUMED = 4,
};

/* The stall limit until setCameraStallLimit changes it. */
enum { PELLEX_DEFAULT_STALL_LIMIT_MS = 4000 };

typedef void (*PellexStatusCallback)(int32_t status, int32_t detail);

#ifdef __cplusplus
extern "C" {
#endif

PELLEX_EXPORT int16_t cameraOpen(int32_t cameraIndex);
/* The package name is copied; the caller keeps its string. */
PELLEX_EXPORT int16_t cameraOpen2(int32_t cameraIndex, const PellexString16* packageName);
PELLEX_EXPORT int16_t cameraRelease(void);
PELLEX_EXPORT int16_t setNearEndSurface(JNIEnv* env, jobject surface);
PELLEX_EXPORT int16_t setPreviewDisplayOrientation(int32_t degrees);
PELLEX_EXPORT int16_t startCameraPreview(void);
PELLEX_EXPORT int16_t stopCameraPreview(void);
PELLEX_EXPORT int16_t startCameraRecording(void);
PELLEX_EXPORT int16_t stopCameraRecording(void);
PELLEX_EXPORT int16_t setCameraParameter(int32_t kind, int32_t value, int32_t value2);
PELLEX_EXPORT int16_t getMaxZoom(void);
PELLEX_EXPORT int16_t isZoomSupported(void);
PELLEX_EXPORT int32_t setZoom(int32_t zoom);
PELLEX_EXPORT int32_t registerCallbacks(void* first, void* second,
                                        PellexFrameCallback frameCallback,
                                        PellexFrameHandleCallback frameHandleCallback,
                                        PellexEventCallback eventCallback);
/* Null turns the reports off (the default). A callback registered or cleared while
 * a report is being delivered takes effect for the next report. Returns 0, or the
 * error number when the reporting thread could not be started. */
PELLEX_EXPORT int32_t registerCameraStatusCallback(PellexStatusCallback callback);
/* Milliseconds without a frame, while recording runs, before a stall is reported;
 * 0 turns stall reports off. Returns 0, or -1 for a negative value (nothing changes). */
PELLEX_EXPORT int32_t setCameraStallLimit(int32_t ms);
/* Kept for the engine's symbol table; each returns at once and changes nothing. */
PELLEX_EXPORT void getCameraParameter(void);
PELLEX_EXPORT void startSmoothZoom(void);
PELLEX_EXPORT void stopSmoothZoom(void);
PELLEX_EXPORT void registerCameraCallbacks(void);

/* Exported state. The 32-bit values are atomics with the layout of int32_t; the
 * engine reads them, and writes only previewRotationOffset, through event 1. */
PELLEX_EXPORT extern PELLEX_ATOMIC(int32_t) cameraId;
PELLEX_EXPORT extern PELLEX_ATOMIC(int32_t) facing;
PELLEX_EXPORT extern PELLEX_ATOMIC(int32_t) width;
PELLEX_EXPORT extern PELLEX_ATOMIC(int32_t) height;
PELLEX_EXPORT extern PELLEX_ATOMIC(int32_t) fps;
PELLEX_EXPORT extern PELLEX_ATOMIC(int32_t) previewRotationAngle;
PELLEX_EXPORT extern PELLEX_ATOMIC(int32_t) previewRotationOffset;
PELLEX_EXPORT extern PELLEX_ATOMIC(int32_t) previewTransform;
PELLEX_EXPORT extern PELLEX_ATOMIC(int32_t) mNumberOfCameras;
PELLEX_EXPORT extern PELLEX_ATOMIC(int32_t) gotPreviewSurface;
PELLEX_EXPORT extern PELLEX_ATOMIC(int32_t) startPreviewCalled;
PELLEX_EXPORT extern PELLEX_ATOMIC(int32_t) startRecordingCalled;
PELLEX_EXPORT extern PELLEX_ATOMIC(int32_t) stopping;
PELLEX_EXPORT extern PELLEX_ATOMIC(int32_t) processingCameraFrameCount;
PELLEX_EXPORT extern PELLEX_ATOMIC(int32_t) processFrameCount;
PELLEX_EXPORT extern PELLEX_ATOMIC(int32_t) processFrameIndex;
PELLEX_EXPORT extern char CameraID[92];
PELLEX_EXPORT extern pthread_t cameraLoopThread;
PELLEX_EXPORT extern sem_t cameraEventSem;
PELLEX_EXPORT extern sem_t cameraEventIntSem;
PELLEX_EXPORT extern sem_t cameraEventLoopSem;
PELLEX_EXPORT extern sem_t cameraEventReleaseSem;
PELLEX_EXPORT extern PELLEX_ATOMIC(int32_t) camera_cmd;
PELLEX_EXPORT extern PELLEX_ATOMIC(void*) cam_arg1;
PELLEX_EXPORT extern PELLEX_ATOMIC(void*) cam_arg2;
PELLEX_EXPORT extern PELLEX_ATOMIC(void*) cam_arg3;
PELLEX_EXPORT extern PELLEX_ATOMIC(int32_t) camera_ret;
PELLEX_EXPORT extern PELLEX_STRONG_POINTER(android::hardware::ICameraService) camera_service;
PELLEX_EXPORT extern PELLEX_STRONG_POINTER(android::hardware::ICameraClient) client;
PELLEX_EXPORT extern PELLEX_STRONG_POINTER(android::Surface) surfaceNear;
PELLEX_EXPORT extern PELLEX_STRONG_POINTER(android::IGraphicBufferProducer) gproducer;
PELLEX_EXPORT extern PELLEX_STRONG_POINTER(ANativeWindow) mPreviewNativeWindow;
PELLEX_EXPORT extern PellexCallbackTable global_pellex_cb;
PELLEX_EXPORT extern int32_t camera;
PELLEX_EXPORT extern int32_t hw;
PELLEX_EXPORT extern char device_name[10];
PELLEX_EXPORT extern char framePointer[20];

#ifdef __cplusplus
}  // extern "C"
#endif

/* The library exports three more things under C++ names, none of them for the
 * engine, which never calls them:
 * - the class PellexClient (getInstance, init, release, its constructor and
 *   destructor, vtable and typeinfo): the client object the library keeps;
 *   init and release return 0 and do nothing;
 * - waitForBufferConsumption() and cleanUpEncoderNotification(): the senders of
 *   events 3 and 2, which the worker thread calls during every recording stop.
 * The two senders are declared here for C++; PellexClient stays with the library. */
#ifdef __cplusplus
PELLEX_EXPORT void waitForBufferConsumption();
PELLEX_EXPORT void cleanUpEncoderNotification();
#endif
