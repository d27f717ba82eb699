/* The simulated camera for an engine written in C: install and shut down the
 * simulated camera service, start and stop the frames of the camera the library
 * connected to, read the camera's account of its frames, and make a Java surface
 * without a Java VM for setNearEndSurface. It lives in libpellex_sim_c.so, which
 * carries the C++ inside it, so a C engine links it with a C compiler.
 * Engine threads call these; the service answers the library on its own threads.
 * One service at a time, installed before the engine's first exported call. */
#pragma once

#include <jni.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PELLEX_SIM_EXPORT __attribute__((visibility("default")))

/* The simulated camera service, registered as "media.camera". */
typedef struct PellexSimService PellexSimService;
/* A Java android/view/Surface over a platform surface, with a JNI environment
 * that answers the look-ups setNearEndSurface makes. */
typedef struct PellexSimSurface PellexSimSurface;

typedef enum PellexSimFrameKind {
    PELLEX_SIM_MEMORY_FRAMES = 0, /* to frameCallback */
    PELLEX_SIM_HANDLE_FRAMES = 1, /* to frameHandleCallback */
    PELLEX_SIM_BOTH_KINDS = 2,    /* one of each in turn */
} PellexSimFrameKind;

typedef struct PellexSimFrameConfig {
    int threads;         /* delivery threads, at least 1 */
    int framesPerSecond; /* over all the threads together; 0: as fast as they are taken */
    PellexSimFrameKind kind;
    int maxFrames; /* 0: no limit */
} PellexSimFrameConfig;

/* The camera's account of its frames. */
typedef struct PellexSimFrameCounts {
    uint64_t offered;     /* given to the library */
    uint64_t handedBack;  /* given back once */
    uint64_t outstanding; /* offered and not handed back */
} PellexSimFrameCounts;

/* Registers a new simulated device (back camera 0 mounted at 90 degrees, front
 * camera 1 at 270) as "media.camera", replacing any earlier one. */
PELLEX_SIM_EXPORT PellexSimService* pellexSimInstall(void);
/* Stops every camera's frames, takes the service out of the registry and frees
 * it. Call it after cameraRelease. A null service is ignored. */
PELLEX_SIM_EXPORT void pellexSimShutdown(PellexSimService* service);

/* Starts the delivery threads of the camera the library last connected to (so
 * after cameraOpen), replacing earlier ones. They wait while the camera does not
 * record, so they may start before startCameraRecording. 0, or -1 when no camera
 * is connected yet or the config is out of range. */
PELLEX_SIM_EXPORT int pellexSimStartFrames(PellexSimService* service,
                                           const PellexSimFrameConfig* config);
/* Joins the delivery threads; frames in flight are handed back first. */
PELLEX_SIM_EXPORT void pellexSimStopFrames(PellexSimService* service);
/* The last connected camera's account; 0, or -1 (counts zero) with no camera. */
PELLEX_SIM_EXPORT int pellexSimFrameCounts(const PellexSimService* service,
                                           PellexSimFrameCounts* counts);

/* A Java surface over a platform surface of its own. Its environment belongs to
 * the thread that calls setNearEndSurface with it. */
PELLEX_SIM_EXPORT PellexSimSurface* pellexSimSurfaceCreate(void);
PELLEX_SIM_EXPORT JNIEnv* pellexSimSurfaceEnv(PellexSimSurface* surface);
PELLEX_SIM_EXPORT jobject pellexSimSurfaceObject(PellexSimSurface* surface);
/* Local references the library took through the environment and did not delete. */
PELLEX_SIM_EXPORT int pellexSimSurfaceLocalReferences(const PellexSimSurface* surface);
PELLEX_SIM_EXPORT void pellexSimSurfaceDestroy(PellexSimSurface* surface);

#ifdef __cplusplus
} /* extern "C" */
#endif
