// Parsing of the demo's command line. Main thread.
#include "options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace demo {
namespace {

// Turns argv into an Options value in one getopt_long loop, and holds the names and the help text
// that go with those options. parseOptions sets the default library path, then hands each code to
// applyOption, which converts the argument with one of the small parse functions and writes
// straight into the caller's struct. Those functions only answer true or false; the loop words the
// failure from optionName and allowedValues. After an error the struct keeps whatever was applied
// before it. The long-only codes start at 1000 so that they cannot meet the character codes 'c',
// 'q', 'h', '?' and ':'.
enum LongOnly {
    kRotation = 1000,
    kOffset,
    kSize,
    kFps,
    kSeconds,
    kBackCamera,
    kFrames,
    kDeliveryThreads,
    kBuffers,
    kTrace,
    kFault,
    kLibrary,
    kFrameLog,
    kDevice,
};

// Takes the text only when all of it is a base-10 number from low to high, both ends included. On
// failure *out is left alone, so the option keeps its earlier value.
bool parseInt(const char* text, long low, long high, int* out) {
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // end == text catches text without a number, such as "" or "abc", and *end catches a tail, as
    // in "30fps". The range is checked while the value is still a long, so the cast to int below
    // cannot cut it as long as the bounds fit an int.
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high) return false;
    *out = static_cast<int>(value);
    return true;
}

bool parseSeconds(const char* text, double* out) {
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // isfinite is needed for "nan", which strtod accepts: comparisons with NaN are false, so
    // neither value <= 0 nor value > 3600 would turn it down.
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value) || value <= 0 ||
        value > 3600) {
        return false;
    }
    *out = value;
    return true;
}

// Splits at the first 'x': "640x480" becomes "640" and "480". Each half must pass parseInt's
// whole-text test, so "640x" and "640x480x2" are refused. The width is stored before the height is
// looked at, so a bad height can leave a new width behind a false result.
bool parseSize(const char* text, int* width, int* height) {
    const char* x = std::strchr(text, 'x');
    if (x == nullptr) return false;
    // The width needs a string of its own: parsed in place, the number would end at the 'x' and be
    // refused for its tail.
    const std::string w(text, static_cast<size_t>(x - text));
    return parseInt(w.c_str(), 1, 8192, width) && parseInt(x + 1, 1, 8192, height);
}

bool parseFrameKind(const char* text, sim::FrameKind* kind) {
    if (std::strcmp(text, "memory") == 0) {
        *kind = sim::FrameKind::Memory;
    } else if (std::strcmp(text, "handle") == 0) {
        *kind = sim::FrameKind::Handle;
    } else if (std::strcmp(text, "both") == 0) {
        *kind = sim::FrameKind::Both;
    } else {
        return false;
    }
    return true;
}

// Matches against faultName, so the command line accepts the same spellings the summary prints. A
// new Fault has to be added to this list too, or its name is not recognised.
bool parseFault(const char* text, Fault* fault) {
    for (Fault candidate : {Fault::None, Fault::NoService, Fault::NoCamera, Fault::SlowOpen,
                            Fault::SlowPreview, Fault::Evict, Fault::ServiceDies}) {
        if (std::strcmp(text, faultName(candidate)) == 0) {
            *fault = candidate;
            return true;
        }
    }
    return false;
}

// Applies one parsed option; false when its argument is not valid.
bool applyOption(int code, const char* arg, Options* options) {
    // arg is null for the options that take no value, so the kFrameLog and 'q' cases must not read
    // it.
    switch (code) {
        case 'c':
            return parseInt(arg, -1000, 1000, &options->camera);
        case kRotation:
            return parseInt(arg, -100000, 100000, &options->rotation);
        case kOffset:
            return parseInt(arg, -100000, 100000, &options->offset);
        case kSize:
            return parseSize(arg, &options->width, &options->height);
        case kFps:
            return parseInt(arg, 1, 240, &options->fps);
        case kSeconds:
            return parseSeconds(arg, &options->seconds);
        case kBackCamera:
            // The flag is kept apart from the text because an empty value is accepted:
            // --back-camera= sets the flag with an empty string, which differs from not giving the
            // option.
            options->setBackCamera = true;
            options->backCameraProperty = arg;
            // Android's PROP_VALUE_MAX is 92 with the terminating zero, which leaves 91 characters
            // for the value.
            return options->backCameraProperty.size() < 92;
        case kFrames:
            return parseFrameKind(arg, &options->frames);
        case kDeliveryThreads:
            return parseInt(arg, 1, 16, &options->deliveryThreads);
        case kBuffers:
            // The upper bound is the simulator's constant, while allowedValues and the usage text
            // spell it out as 64, so the three have to change together.
            return parseInt(arg, 1, sim::kMaxRecordingBuffers, &options->buffers);
        case kTrace:
            options->tracePath = arg;
            // An empty path means "no trace" in Options, so --trace= is refused here instead of
            // quietly writing nothing.
            return !options->tracePath.empty();
        case kFault:
            return parseFault(arg, &options->fault);
        case kDevice:
            return sim::profileNamed(arg, &options->device);
        case kLibrary:
            options->library = arg;
            return !options->library.empty();
        case kFrameLog:
            options->frameLog = true;
            return true;
        case 'q':
            options->quiet = true;
            return true;
        // parseOptions deals with 'h', '?' and ':' before calling this, so a code lands here when
        // it has a row in kOptions but no case above; it is then reported as a bad value.
        default:
            return false;
    }
}

// Walks the table up to its closing row, whose name is null. -c shares its code with --camera, so
// a bad -c is reported as --camera.
const char* optionName(const option* options, int code) {
    for (; options->name != nullptr; ++options) {
        if (options->val == code) return options->name;
    }
    return "?";
}

// What an option takes, for the message about a bad value; the usage text says the same.
const char* allowedValues(int code) {
    switch (code) {
        case 'c':
            return "a whole number from -1000 to 1000";
        case kRotation:
        case kOffset:
            return "whole degrees from -100000 to 100000";
        case kSize:
            return "WxH, each from 1 to 8192";
        case kFps:
            return "a whole number from 1 to 240";
        case kSeconds:
            return "more than 0 and up to 3600";
        case kBackCamera:
            return "up to 91 characters";
        case kFrames:
            return "memory, handle or both";
        case kDeliveryThreads:
            return "a whole number from 1 to 16";
        case kBuffers:
            return "a whole number from 1 to 64";
        case kFault:
            return "none, no-service, no-camera, slow-open, slow-preview, evict or service-dies";
        case kDevice:
            return "one of the profiles: hal1, hal1-yuv, hal3";
        // Covers --trace and --library, whose one rule is that the text is not empty.
        default:
            return "not empty";
    }
}

}  // namespace

// Stops at the first option that decides the outcome: "--help --fps 0" gives Help, "--fps 0
// --help" gives Error. *error is written only when the result is Error.
ParseResult parseOptions(int argc, char** argv, Options* options, std::string* error) {
    // The null flag column makes getopt_long return the code in the last column. The all-zero row
    // ends the table for getopt_long and for optionName.
    static const option kOptions[] = {
        {"camera", required_argument, nullptr, 'c'},
        {"rotation", required_argument, nullptr, kRotation},
        {"offset", required_argument, nullptr, kOffset},
        {"size", required_argument, nullptr, kSize},
        {"fps", required_argument, nullptr, kFps},
        {"seconds", required_argument, nullptr, kSeconds},
        {"back-camera", required_argument, nullptr, kBackCamera},
        {"frames", required_argument, nullptr, kFrames},
        {"delivery-threads", required_argument, nullptr, kDeliveryThreads},
        {"buffers", required_argument, nullptr, kBuffers},
        {"trace", required_argument, nullptr, kTrace},
        {"fault", required_argument, nullptr, kFault},
        {"device", required_argument, nullptr, kDevice},
        {"library", required_argument, nullptr, kLibrary},
        {"frame-log", no_argument, nullptr, kFrameLog},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    // Set before the loop so that --library replaces it.
    options->library = PELLEX_DEMO_LIBRARY;
    // Keeps getopt_long from printing its own message; the text goes to the caller through *error.
    opterr = 0;
    optind = 1;
    for (;;) {
        int index = 0;
        // The leading ':' makes a missing value come back as ':' and not as '?', which lets the
        // two get different messages.
        const int code = getopt_long(argc, argv, ":c:qh", kOptions, &index);
        if (code == -1) break;
        if (code == 'h') return ParseResult::Help;
        if (code == '?') {
            *error = std::string("unknown option ") + argv[optind - 1];
            return ParseResult::Error;
        }
        // A value is missing only when the option is the last argument, so optind has already
        // moved past it and argv[optind - 1] is the option itself.
        if (code == ':') {
            *error = std::string("option ") + argv[optind - 1] + " needs a value";
            return ParseResult::Error;
        }
        // For example, --fps 0 gives "bad value for --fps: 0 (a whole number from 1 to 240)".
        if (!applyOption(code, optarg, options)) {
            *error = std::string("bad value for --") + optionName(kOptions, code) +
                     (optarg != nullptr ? std::string(": ") + optarg : std::string()) + " (" +
                     allowedValues(code) + ")";
            return ParseResult::Error;
        }
    }
    // By default getopt_long moves plain words behind the options, so after the loop optind is at
    // the first of them; that one is named.
    if (optind < argc) {
        *error = std::string("unexpected argument ") + argv[optind];
        return ParseResult::Error;
    }
    return ParseResult::Run;
}

// The defaults and limits in this text are typed in by hand. They have to follow the initialisers
// in Options and the ranges in applyOption.
std::string usage(const char* program) {
    return std::string("usage: ") + program +
           " [options]\n"
           "Plays a video-telephony engine against the simulated camera service: loads\n"
           "lib-pellex.so, makes one call through its exported interface and prints the\n"
           "library's log and a summary.\n"
           "\n"
           "  -c, --camera N         camera index given to cameraOpen: 0 back, 1 front;\n"
           "                         -1000 to 1000, so a wrong index can be tried (1)\n"
           "      --rotation DEG     display rotation given to setPreviewDisplayOrientation;\n"
           "                         -100000 to 100000 (0)\n"
           "      --offset DEG       rotation offset the engine stores when the library sends\n"
           "                         the preview configuration event; -100000 to 100000 (90)\n"
           "      --size WxH         frame size given to setCameraParameter; each side 1 to\n"
           "                         8192 (640x480). The camera lists 1920x1080, 1280x720,\n"
           "                         640x480, 352x288, 320x240 and 176x144 and turns others down\n"
           "      --fps N            frame rate given to setCameraParameter; 1 to 240 (30)\n"
           "      --seconds S        how long the call records; more than 0, up to 3600 (3)\n"
           "      --back-camera V    set persist.radio.ims.backcamera to V (up to 91\n"
           "                         characters) before registerCallbacks; \"1\" makes every\n"
           "                         open use camera 0 (not set)\n"
           "      --frames KIND      recording frames as memory, handle or both; both: the\n"
           "                         camera offers memory and handle frames in turn (memory)\n"
           "      --delivery-threads N\n"
           "                         camera threads delivering frames, 1 to 16; together they\n"
           "                         deliver the preview's rate (1)\n"
           "      --buffers N        recording buffers of the camera, 1 to 64; with all of\n"
           "                         them out it skips frames (8)\n"
           "      --trace FILE       write the call as a Chrome trace-event JSON file (opens\n"
           "                         in Perfetto and chrome://tracing); checked before the call\n"
           "      --fault KIND       make the simulated device fail: none, no-service,\n"
           "                         no-camera, slow-open, slow-preview, evict (another\n"
           "                         client takes the camera) or service-dies (the camera\n"
           "                         service dies), the last two a third into the recording\n"
           "                         (none)\n"
           "      --device PROFILE   the kind of camera module: hal1 (old-style cameras that\n"
           "                         store metadata), hal1-yuv (old-style cameras that send\n"
           "                         YUV memory frames) or hal3 (no legacy open: connect gives\n"
           "                         new-style cameras, which record into a buffer queue only)\n"
           "                         (hal1)\n"
           "      --library PATH     the lib-pellex.so to load (the one built with this program)\n"
           "      --frame-log        also print the log line each frame writes\n"
           "  -q, --quiet            print none of the library's log lines\n"
           "  -h, --help             this text\n"
           "\n"
           "Ctrl-C (SIGINT) or SIGTERM during the call ends it cleanly: recording and\n"
           "preview stopped, camera released, summary and trace written; a second one ends\n"
           "the program at once.\n"
           "\n"
           "Exit status: 0 when the call went through and every delivered frame was handed\n"
           "back; 1 when a library call failed or timed out, or the camera did not record;\n"
           "2 for a bad command line or a trace file that cannot be written; 3 when the\n"
           "library could not be loaded; 4 when the camera was taken away during the call\n"
           "(--fault evict or service-dies) and nothing else failed; 130 when a signal\n"
           "ended the call.\n";
}

const char* frameKindName(sim::FrameKind kind) {
    switch (kind) {
        case sim::FrameKind::Memory:
            return "memory";
        case sim::FrameKind::Handle:
            return "handle";
        case sim::FrameKind::Both:
            return "both";
    }
    return "?";
}

// parseFault compares the command line with these strings, so changing one changes what --fault
// accepts as well as what is printed.
const char* faultName(Fault fault) {
    switch (fault) {
        case Fault::None:
            return "none";
        case Fault::NoService:
            return "no-service";
        case Fault::NoCamera:
            return "no-camera";
        case Fault::SlowOpen:
            return "slow-open";
        case Fault::SlowPreview:
            return "slow-preview";
        case Fault::Evict:
            return "evict";
        case Fault::ServiceDies:
            return "service-dies";
    }
    return "?";
}

bool takesTheCameraAway(Fault fault) {
    return fault == Fault::Evict || fault == Fault::ServiceDies;
}

}  // namespace demo
