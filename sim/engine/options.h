// The demo's command line: what call to make and how to show it. Parsed once on
// the engine's (main) thread.
#pragma once
#include <string>

#include "sim/device_config.h"
#include "sim/frames.h"
#include "sim/script.h"

namespace demo {

// Ways the simulated device can be made to fail, to show how the engine sees a
// failing library call.
enum class Fault {
    None,
    NoService,    // no camera service registered: the open fails with -2
    NoCamera,     // the connect hands out no camera: the open fails with -1
    SlowOpen,     // the connect takes 6 seconds: the open gives up after 5
    SlowPreview,  // reading the parameters takes 6 seconds: the preview start times out
    Evict,        // a third into the recording, another client takes the camera
    ServiceDies,  // a third into the recording, the camera service dies
};

// Whether the fault takes the camera away during the call.
bool takesTheCameraAway(Fault fault);

struct Options {
    int camera = 1;    // camera index given to cameraOpen
    int rotation = 0;  // degrees given to setPreviewDisplayOrientation
    int offset = 90;   // degrees the engine stores through the configuration event
    int width = 640;   // frame size given to setCameraParameter
    int height = 480;
    int fps = 30;                    // frame rate given to setCameraParameter
    double seconds = 3.0;            // how long the call records
    bool setBackCamera = false;      // whether backCameraProperty is set before registering
    std::string backCameraProperty;  // value of "persist.radio.ims.backcamera"
    sim::FrameKind frames = sim::FrameKind::Memory;
    int deliveryThreads = 1;                      // camera threads that deliver frames
    int buffers = sim::kDefaultRecordingBuffers;  // the camera's recording buffers
    std::string tracePath;                        // empty: no trace
    std::string library;                          // lib-pellex.so to load
    Fault fault = Fault::None;
    sim::Profile device = sim::Profile::Hal1;  // the kind of camera module
    bool quiet = false;                        // no log lines
    bool frameLog = false;                     // also the one log line each frame writes
};

enum class ParseResult { Run, Help, Error };

// Fills `options` from argv; on Error, `error` says what was wrong.
ParseResult parseOptions(int argc, char** argv, Options* options, std::string* error);

// The usage text.
std::string usage(const char* program);

const char* frameKindName(sim::FrameKind kind);
const char* faultName(Fault fault);

}  // namespace demo
