// The engine's view of lib-pellex: every exported function, the callback table,
// the event record and the exported globals, under their unmangled names.
// Engine threads call the functions; the callbacks come back on the library's
// worker thread (events) and on the camera service's threads (frames).
#pragma once

#include <jni.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cstdint>

#include <android/hardware/ICamera.h>
#include <android/hardware/ICameraClient.h>
#include <android/hardware/ICameraService.h>
#include <binder/IMemory.h>
#include <camera/CameraParameters.h>
#include <cutils/native_handle.h>
#include <gui/IGraphicBufferProducer.h>
#include <gui/Surface.h>
#include <system/window.h>
#include <utils/String16.h>
#include <utils/Timers.h>

#define PELLEX_EXPORT __attribute__((visibility("default")))

// Event types, word 0 of a CameraEvent.
enum {
    CAMERA_EVENT_CONFIGURE_PREVIEW = 1,
    CAMERA_EVENT_CLEANUP_ENCODER = 2,
    CAMERA_EVENT_WAIT_BUFFER_CONSUMPTION = 3,
};

// Eight 32-bit words on the 32-bit target. Valid only during the event callback.
struct CameraEvent {
    int32_t type;
    android::CameraParameters* parameters;  // configure: the set the preview will apply
    int32_t orientation;                    // configure: mounting orientation, degrees
    int32_t facing;                         // configure: 1 is front
    int32_t* rotationOffset;                // configure: where the engine may store an offset
    int32_t width;
    int32_t height;
    int32_t fps;
};
#if defined(__arm__) || (defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4)
static_assert(sizeof(CameraEvent) == 32, "CameraEvent is eight 32-bit words on the target");
#endif

// Memory frame: timestamp, message type, the camera service's own reference to
// the frame memory, and a reserved pointer that is always null.
typedef void (*PellexFrameCallback)(nsecs_t timestamp, int32_t msgType,
                                    const android::sp<android::IMemory>& data, void* reserved);
// Handle frame: timestamp and the frame's native handle.
typedef void (*PellexFrameHandleCallback)(nsecs_t timestamp, native_handle_t* handle);
// Event: the address of a CameraEvent.
typedef void (*PellexEventCallback)(CameraEvent* event);

// The callback table: six pointer-sized words. Each word is atomic, so the engine
// may register again while frames arrive; a delivery reads each word once.
struct PellexCallbackTable {
    std::atomic<void*> first;
    std::atomic<void*> second;
    std::atomic<PellexFrameCallback> frameCallback;
    std::atomic<PellexFrameHandleCallback> frameHandleCallback;
    std::atomic<PellexEventCallback> eventCallback;
    std::atomic<void*> unused;
};
static_assert(sizeof(PellexCallbackTable) == 6 * sizeof(void*), "six pointer-sized words");

// Client states, as PellexClient::mState holds them.
enum {
    STATE_IDLE = 0,
    STATE_OPENING = 1,
    STATE_OPEN = 2,
    STATE_RELEASING = 3,
};

// Results of the open functions beyond those of the other functions.
enum {
    // An open while a camera is open, or an open or a release is still under way.
    PELLEX_OPEN_BUSY = -16,
    // The worker did not answer an open within 5 seconds; the open was withdrawn.
    PELLEX_OPEN_TIMED_OUT = -110,
};

extern "C" {

PELLEX_EXPORT int16_t cameraOpen(int32_t cameraIndex);
PELLEX_EXPORT int16_t cameraOpen2(int32_t cameraIndex, const android::String16* packageName);
PELLEX_EXPORT int16_t cameraRelease();
PELLEX_EXPORT int16_t setNearEndSurface(JNIEnv* env, jobject surface);
PELLEX_EXPORT int16_t setPreviewDisplayOrientation(int32_t degrees);
PELLEX_EXPORT int16_t startCameraPreview();
PELLEX_EXPORT int16_t stopCameraPreview();
PELLEX_EXPORT int16_t startCameraRecording();
PELLEX_EXPORT int16_t stopCameraRecording();
PELLEX_EXPORT int16_t setCameraParameter(int32_t kind, int32_t value, int32_t value2);
PELLEX_EXPORT int16_t getMaxZoom();
PELLEX_EXPORT int16_t isZoomSupported();
PELLEX_EXPORT int32_t setZoom(int32_t zoom);
PELLEX_EXPORT int32_t registerCallbacks(void* first, void* second,
                                        PellexFrameCallback frameCallback,
                                        PellexFrameHandleCallback frameHandleCallback,
                                        PellexEventCallback eventCallback);
// Kept for the engine's symbol table; each returns at once and changes nothing.
PELLEX_EXPORT void getCameraParameter();
PELLEX_EXPORT void startSmoothZoom();
PELLEX_EXPORT void stopSmoothZoom();
PELLEX_EXPORT void registerCameraCallbacks();

// Exported state. The 32-bit values are atomics with the layout of int32_t.
PELLEX_EXPORT extern std::atomic<int32_t> cameraId;
PELLEX_EXPORT extern std::atomic<int32_t> facing;
PELLEX_EXPORT extern std::atomic<int32_t> width;
PELLEX_EXPORT extern std::atomic<int32_t> height;
PELLEX_EXPORT extern std::atomic<int32_t> fps;
PELLEX_EXPORT extern std::atomic<int32_t> previewRotationAngle;
PELLEX_EXPORT extern std::atomic<int32_t> previewRotationOffset;
PELLEX_EXPORT extern std::atomic<int32_t> previewTransform;
PELLEX_EXPORT extern std::atomic<int32_t> mNumberOfCameras;
PELLEX_EXPORT extern std::atomic<int32_t> gotPreviewSurface;
PELLEX_EXPORT extern std::atomic<int32_t> startPreviewCalled;
PELLEX_EXPORT extern std::atomic<int32_t> startRecordingCalled;
PELLEX_EXPORT extern std::atomic<int32_t> stopping;
PELLEX_EXPORT extern std::atomic<int32_t> processingCameraFrameCount;
PELLEX_EXPORT extern std::atomic<int32_t> processFrameCount;
PELLEX_EXPORT extern std::atomic<int32_t> processFrameIndex;
PELLEX_EXPORT extern char CameraID[92];
PELLEX_EXPORT extern pthread_t cameraLoopThread;
PELLEX_EXPORT extern sem_t cameraEventSem;
PELLEX_EXPORT extern sem_t cameraEventIntSem;
PELLEX_EXPORT extern sem_t cameraEventLoopSem;
PELLEX_EXPORT extern sem_t cameraEventReleaseSem;
PELLEX_EXPORT extern std::atomic<int32_t> camera_cmd;
PELLEX_EXPORT extern std::atomic<void*> cam_arg1;
PELLEX_EXPORT extern std::atomic<void*> cam_arg2;
PELLEX_EXPORT extern std::atomic<void*> cam_arg3;
PELLEX_EXPORT extern std::atomic<int32_t> camera_ret;
PELLEX_EXPORT extern android::sp<android::hardware::ICameraService> camera_service;
PELLEX_EXPORT extern android::sp<android::hardware::ICameraClient> client;
PELLEX_EXPORT extern android::sp<android::Surface> surfaceNear;
PELLEX_EXPORT extern android::sp<android::IGraphicBufferProducer> gproducer;
PELLEX_EXPORT extern android::sp<ANativeWindow> mPreviewNativeWindow;
PELLEX_EXPORT extern PellexCallbackTable global_pellex_cb;
PELLEX_EXPORT extern int32_t camera;
PELLEX_EXPORT extern int32_t hw;
PELLEX_EXPORT extern char device_name[10];
PELLEX_EXPORT extern char framePointer[20];

}  // extern "C"

// Mangled exports: the two recording-stop event senders (worker thread only).
PELLEX_EXPORT void waitForBufferConsumption();
PELLEX_EXPORT void cleanUpEncoderNotification();
