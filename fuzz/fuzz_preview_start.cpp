// Fuzzes a whole preview start, startCameraPreview() on a simulated front camera
// whose parameter text is the input. libFuzzer's thread drives; the engine's
// event callback here runs on the library's worker.
#include <camera/CameraParameters.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/pellex.h"
#include "core/state.h"
#include "fuzz/fps_model.h"
#include "fuzz/fuzz_support.h"
#include "sim/device_config.h"
#include "sim/journal.h"
#include "sim/sim_camera_service.h"

namespace {

// The rate the engine asks for before every start: the common call rate, so
// that camera texts offering (30000,30000) take the match and others the fallback.
constexpr int32_t kWantedFps = 30;
constexpr char kFpsRangeKey[] = "preview-fps-range";

using android::CameraParameters;

android::sp<sim::SimCameraService> gService;
android::sp<sim::SimCamera> gCamera;

// What the engine was shown during one start.
struct SeenEvents {
    int configureEvents = 0;
    int otherEvents = 0;
    int32_t fps = 0;
    std::optional<std::string> parameters;  // flattened, as the engine received it
};

// Guards gSeen: the worker's event callback writes it, libFuzzer's thread reads it.
std::mutex gSeenLock;
SeenEvents gSeen;

std::string flattened(const CameraParameters& parameters) { return parameters.flatten().c_str(); }

// The engine: notes what it is shown, then turns the recording hint off, which
// the preview start must overrule.
void onEvent(CameraEvent* event) {
    std::lock_guard<std::mutex> lock(gSeenLock);
    if (event->type != CAMERA_EVENT_CONFIGURE_PREVIEW) {
        ++gSeen.otherEvents;
        return;
    }
    ++gSeen.configureEvents;
    gSeen.fps = event->fps;
    if (event->parameters == nullptr) return;
    gSeen.parameters = flattened(*event->parameters);
    event->parameters->set(CameraParameters::KEY_RECORDING_HINT, "false");
}

SeenEvents takeSeen() {
    std::lock_guard<std::mutex> lock(gSeenLock);
    SeenEvents seen = gSeen;
    gSeen = SeenEvents{};
    return seen;
}

std::optional<std::string> valueOf(const CameraParameters& parameters, const char* key) {
    const char* value = parameters.get(key);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void closeCamera() {
    cameraRelease();
    gCamera.clear();
    gService->shutdown();
    sim::uninstall();
    gService.clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    fuzz::silenceLog();
    gService = sim::install(sim::defaultDevice());
    FUZZ_CHECK(registerCallbacks(nullptr, nullptr, nullptr, nullptr, &onEvent) == 0,
               "the callbacks were refused");
    const int16_t opened = cameraOpen(1);
    FUZZ_CHECK(opened == 0, "cameraOpen(1) gave %d", opened);
    gCamera = gService->lastCamera();
    FUZZ_CHECK(gCamera != nullptr, "the open connected no camera");
    std::atexit(&closeCamera);
    return 0;
}

// The engine must be shown the camera's text with the range chosen; the camera must
// receive that text with the recording hint on (the engine turned it off) and
// continuous-video focus where it is offered.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The camera hands its text out as a C string: it ends at the first NUL.
    const char* bytes = reinterpret_cast<const char*>(data);
    const std::string text(bytes, strnlen(bytes, size));
    gCamera->setParametersText(text);
    const int16_t rateSet = setCameraParameter(PARAMETER_FPS, kWantedFps, 0);
    FUZZ_CHECK(rateSet == 0, "setCameraParameter(PARAMETER_FPS, %d, 0) gave %d", kWantedFps,
               rateSet);
    sim::journal().clear();

    const int16_t started = startCameraPreview();

    FUZZ_CHECK(started == 0, "startCameraPreview() gave %d", started);
    FUZZ_CHECK(camera_ret.load() == 0, "the preview start left camera_ret %d", camera_ret.load());
    FUZZ_CHECK(startPreviewCalled.load() == 1, "startPreviewCalled is %d after a start",
               startPreviewCalled.load());

    // The engine is shown the camera's own text with the range chosen, and the rate.
    CameraParameters shown(android::String8(text.c_str()));
    const fuzz::FpsChoice choice = fuzz::chooseRange(
        valueOf(shown, CameraParameters::KEY_SUPPORTED_PREVIEW_FPS_RANGE), kWantedFps);
    if (choice.range) shown.set(kFpsRangeKey, choice.range->c_str());
    const SeenEvents seen = takeSeen();
    FUZZ_CHECK(seen.configureEvents == 1 && seen.otherEvents == 0,
               "%d configuration events and %d others in one start", seen.configureEvents,
               seen.otherEvents);
    FUZZ_CHECK(seen.parameters.has_value(), "the configuration event carried no parameter set");
    FUZZ_CHECK(*seen.parameters == flattened(shown), "the engine was shown \"%s\", expected \"%s\"",
               seen.parameters->c_str(), flattened(shown).c_str());
    FUZZ_CHECK(seen.fps == choice.fps && fps.load() == choice.fps,
               "the event carried fps %d and fps is %d, expected %d", seen.fps, fps.load(),
               choice.fps);

    // The camera receives that text once, with the hint on and the focus chosen.
    const std::string prefix = "camera.setParameters(";
    const std::vector<std::string> sent = sim::journal().texts(prefix);
    FUZZ_CHECK(sent.size() == 1, "the camera was given parameters %zu times", sent.size());
    // As sent: the camera itself turns down a size or range it does not list.
    const std::string received = sent[0].substr(prefix.size(), sent[0].size() - prefix.size() - 1);
    const std::optional<std::string> hint = valueOf(
        CameraParameters(android::String8(received.c_str())), CameraParameters::KEY_RECORDING_HINT);
    FUZZ_CHECK(hint == std::optional<std::string>("true"),
               "the camera received \"recording-hint\" %s in \"%s\"",
               hint ? hint->c_str() : "(none)", received.c_str());
    CameraParameters expected = shown;
    expected.set(CameraParameters::KEY_RECORDING_HINT, CameraParameters::TRUE);
    const char* modes = shown.get(CameraParameters::KEY_SUPPORTED_FOCUS_MODES);
    if (modes != nullptr && std::strstr(modes, CameraParameters::FOCUS_MODE_CONTINUOUS_VIDEO)) {
        expected.set(CameraParameters::KEY_FOCUS_MODE,
                     CameraParameters::FOCUS_MODE_CONTINUOUS_VIDEO);
    }
    FUZZ_CHECK(received == flattened(expected), "the camera received \"%s\", expected \"%s\"",
               received.c_str(), flattened(expected).c_str());

    // So that the run's allocations are all given back: an input that keeps memory
    // makes libFuzzer look for leaks after it, which costs many times the run.
    sim::journal().clear();
    gCamera->clearRefusals();
    return 0;
}
