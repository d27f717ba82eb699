// The call script. Engine (main) thread.
#include "call.h"

#include <cutils/properties.h>
#include <gui/IGraphicBufferProducer.h>
#include <gui/Surface.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <utility>

#include "clock.h"
#include "console.h"
#include "device.h"
#include "engine.h"
#include "interrupt.h"
#include "log_sink.h"
#include "sim/java_surface.h"
#include "sim/journal.h"
#include "sim/sim_camera_service.h"
#include "sim/thread_names.h"
#include "threads.h"
#include "timeline.h"

namespace demo {
namespace {

constexpr int kSlowMs = 6000;  // longer than the library's five-second wait

// CameraParameters::get gives null for a key the camera does not have, and building a std::string
// from null is undefined, so the null is replaced before the conversion.
std::string textOr(const char* text, const char* otherwise) {
    return text != nullptr ? text : otherwise;
}

// Expects a nonzero result. Zero has no case here and would be worded as a thread-start error, so
// open() asks only after a failure.
std::string openFailure(int32_t result) {
    switch (result) {
        case -1:
            return "connecting gave no camera";
        case -2:
            return "no camera service, or the camera's information was not available";
        case PELLEX_OPEN_BUSY:
            return "a camera is already open, or an open or release is under way";
        case PELLEX_OPEN_TIMED_OUT:
            return "the library's worker did not answer within 5 seconds";
        default:
            return "the library could not start its worker thread (error " +
                   std::to_string(result) + ")";
    }
}

class Call {
public:
    // Only references are kept, so the options and the library must outlive this object.
    Call(const Options& options, const PellexLibrary& library) : mOptions(options), mLib(library) {}

    CallReport run() {
        setUpDevice();
        // A signal during a step that failed asked for the end all the same.
        if (!steps()) noteInterrupt();
        endCall();
        // A frame delivery's waits are the library's too, though no exported call shows them.
        if (timedOutWaits() > 0)
            fail("one of the library's five-second waits ran out during the call");
        takeDownDevice();
        return mReport;
    }

private:
    // Every exported call goes through here: timed, put on the engine's track,
    // and failed when one of the library's five-second waits ran out inside it.
    template <typename Function>
    int32_t invoke(const std::string& label, Function function) {
        // Only the change in the count matters, so an earlier timeout is not charged to this call:
        // 1 before and 1 after passes, 1 before and 2 after fails.
        const int64_t waitsBefore = timedOutWaits();
        const int64_t start = nowNs();
        const int32_t result = static_cast<int32_t>(function());
        const int64_t end = nowNs();
        mReport.calls.push_back(ExportedCall{label, result, start, end - start});
        timeline().add(TimelineEvent{true,
                                     label,
                                     "command",
                                     start,
                                     end - start,
                                     currentTid(),
                                     {numberArg("result", result)}});
        // A wait that ran out fails the call even if the library returned 0. The result is still
        // handed back, so that a caller such as open() can word the failure more exactly.
        if (timedOutWaits() > waitsBefore) {
            fail(label + ": a command was not answered within 5 seconds (the library returned " +
                 std::to_string(result) + ")");
        }
        return result;
    }

    // Records the first failure; false, so a step can `return fail(...)`.
    bool fail(const std::string& why) {
        // Later failures are often consequences of the first, so they do not replace it. open()
        // writes the field directly where it has a better explanation.
        if (mReport.failure.empty()) mReport.failure = why;
        return false;
    }
    bool failed() const { return !mReport.failure.empty(); }

    // The failed() test comes first because invoke(), already run to produce the argument, may
    // have noted a timeout although the result is 0. The step must then stop, and the timeout text
    // must stay.
    bool expectZero(const std::string& label, int32_t result) {
        if (failed()) return false;
        if (result != 0) return fail(label + " returned " + std::to_string(result));
        return true;
    }

    void setUpDevice() {
        if (mOptions.fault == Fault::NoService) {
            sim::uninstall();
            return;
        }
        mService = sim::install(demoDevice(), mOptions.device);
        sim::Script& script = mService->script();
        script.setRecordingBuffers(mOptions.buffers);  // in range: the options checked it
        switch (mOptions.fault) {
            case Fault::NoCamera:
                script.setConnectYieldsNoCamera(sim::Op::ConnectLegacy, true);
                script.setConnectYieldsNoCamera(sim::Op::Connect, true);
                break;
            case Fault::SlowOpen:
                script.setDelay(sim::Op::ConnectLegacy, kSlowMs);
                break;
            case Fault::SlowPreview:
                script.setDelay(sim::Op::GetParameters, kSlowMs);
                break;
            case Fault::None:
            case Fault::NoService:
            case Fault::Evict:        // a third into the recording
            case Fault::ServiceDies:  // the same
                break;
        }
    }

    // The steps up to the recording stop, as long as no signal asks the call to
    // end and none fails; false when one failed.
    bool steps() {
        using Step = bool (Call::*)();
        static constexpr Step kSteps[] = {
            &Call::registerEngine, &Call::open,    &Call::bindSurface, &Call::orient,
            &Call::settings,       &Call::preview, &Call::record};
        for (Step step : kSteps) {
            if (noteInterrupt()) break;
            if (!(this->*step)()) return false;
        }
        return true;
    }

    // Keeps the first signal seen, so a later one does not change what the report says ended the
    // call.
    bool noteInterrupt() {
        if (mReport.interruptSignal == 0) mReport.interruptSignal = interruptSignal();
        return mReport.interruptSignal != 0;
    }

    bool registerEngine() {
        engine().setAnswer(EngineAnswer{mOptions.offset});
        if (mOptions.setBackCamera) {
            property_set("persist.radio.ims.backcamera", mOptions.backCameraProperty.c_str());
        }
        const int32_t result = invoke("registerCallbacks", [&] {
            return mLib.registerCallbacks(nullptr, nullptr, &Engine::onFrame,
                                          &Engine::onFrameHandle, &Engine::onEvent);
        });
        if (!expectZero("registerCallbacks", result)) return false;
        // The engine hears what becomes of the camera: each report is printed as it comes.
        const int32_t reports = invoke("registerCameraStatusCallback", [&] {
            return mLib.registerCameraStatusCallback(&Engine::onStatus);
        });
        return expectZero("registerCameraStatusCallback", reports);
    }

    bool open() {
        const std::string label = "cameraOpen(" + std::to_string(mOptions.camera) + ")";
        const int32_t result = invoke(label, [&] { return mLib.cameraOpen(mOptions.camera); });
        if (result != 0) {
            // Says more than the timed-out wait that invoke() may have noted.
            mReport.failure =
                label + " returned " + std::to_string(result) + ": " + openFailure(result);
            return false;
        }
        mReport.opened = true;
        mReport.cameraUsed = mLib.cameraId->load();
        mReport.numberOfCameras = mLib.mNumberOfCameras->load();
        mReport.facing = mLib.facing->load();
        mCamera = mService != nullptr ? mService->lastCamera() : nullptr;
        if (mCamera == nullptr)
            return fail(label + " succeeded but the camera service handed out no camera");
        mReport.cameraStyle = mCamera->style();
        return !failed();
    }

    // The engine's view: a Java surface whose native object is a platform
    // surface over the display's buffer producer.
    bool bindSurface() {
        // Held in a local so that the same producer can be compared with the camera's preview
        // target after the call.
        android::sp<android::IGraphicBufferProducer> producer =
            new android::BnGraphicBufferProducer();
        // A member rather than a local, so the Java surface and its native object last beyond this
        // step, while the preview and the recording run.
        mJni.reset(new sim::JavaSurface(new android::Surface(producer, true)));
        const int32_t result = invoke("setNearEndSurface(env, surface)", [&] {
            return mLib.setNearEndSurface(mJni->env(), mJni->surface());
        });
        // Copied before the result is checked, so that the report has the JNI calls and leftover
        // references of a failed bind too.
        mReport.jniCalls = mJni->calls();
        mReport.jniLocalReferencesLeft = mJni->localReferences();
        if (!expectZero("setNearEndSurface", result)) return false;
        if (mCamera->previewTarget() != producer) {
            return fail("setNearEndSurface did not make the surface the camera's preview target");
        }
        return true;
    }

    // The rotation goes through as given; a value the library turns down shows up as a nonzero
    // result.
    bool orient() {
        const std::string label =
            "setPreviewDisplayOrientation(" + std::to_string(mOptions.rotation) + ")";
        return expectZero(label, invoke(label, [&] {
                              return mLib.setPreviewDisplayOrientation(mOptions.rotation);
                          }));
    }

    bool settings() {
        const std::string sizeLabel = "setCameraParameter(PARAMETER_SIZE, " +
                                      std::to_string(mOptions.width) + ", " +
                                      std::to_string(mOptions.height) + ")";
        if (!expectZero(sizeLabel, invoke(sizeLabel, [&] {
                            // The first argument picks the parameter: 2 takes width and height, 1
                            // takes the rate with 0 in the last place.
                            return mLib.setCameraParameter(2, mOptions.width, mOptions.height);
                        }))) {
            return false;
        }
        const std::string fpsLabel =
            "setCameraParameter(PARAMETER_FPS, " + std::to_string(mOptions.fps) + ", 0)";
        // The rate asked for here need not be the one used; preview() reads the settled rate back
        // once the preview has started.
        return expectZero(fpsLabel, invoke(fpsLabel, [&] {
                              return mLib.setCameraParameter(1, mOptions.fps, 0);
                          }));
    }

    bool preview() {
        if (!expectZero("startCameraPreview",
                        invoke("startCameraPreview", [&] { return mLib.startCameraPreview(); }))) {
            return false;
        }
        // A copy of the list, so the iterator found below stays valid even if another event is
        // recorded meanwhile.
        const std::vector<EventRecord> events = engine().events();
        auto configure = std::find_if(events.begin(), events.end(), [](const EventRecord& e) {
            return e.event.type == CAMERA_EVENT_CONFIGURE_PREVIEW;
        });
        if (configure == events.end()) {
            return fail("startCameraPreview sent no preview configuration event");
        }
        // These values are read only after the start has succeeded, because starting the preview
        // is what settles them. The event shows what the engine was told, the library's variables
        // what it kept, and the camera's parameters what it really runs with.
        mReport.mountedAt = configure->event.orientation;
        mReport.fpsSettled = mLib.fps->load();
        mReport.fpsRange = configure->fpsRange;
        mReport.offsetStored = mLib.previewRotationOffset->load();
        mReport.transform = mLib.previewTransform->load();
        const android::CameraParameters running = mCamera->currentParameters();
        mReport.cameraSize = textOr(running.get("preview-size"), "none");
        mReport.cameraRange = textOr(running.get("preview-fps-range"), "none");
        if (!mCamera->isPreviewing()) return fail("startCameraPreview did not start the preview");
        // The engine sets itself up from the event alone, so the event has to agree with the
        // library's own state.
        if (configure->event.facing != mReport.facing ||
            configure->event.fps != mReport.fpsSettled) {
            return fail("the configuration event's facing and fps differ from the library's");
        }
        // record() uses this rate as the camera's frames per second, so zero or less must not get
        // that far.
        if (mReport.fpsSettled <= 0) {
            return fail("the preview started with no frame rate (" +
                        std::to_string(mReport.fpsSettled) + ")");
        }
        return true;
    }

    bool record() {
        sim::FrameConfig frames;
        frames.threads = mOptions.deliveryThreads;
        // The camera delivers at the rate the preview was set to, over all its threads.
        frames.framesPerSecond = mReport.fpsSettled;
        frames.kind = mOptions.frames;
        mCamera->startFrames(frames);  // the threads wait until recording starts
        if (!expectZero("startCameraRecording", invoke("startCameraRecording", [&] {
                            return mLib.startCameraRecording();
                        }))) {
            return false;
        }
        // A camera that refused to record sends nothing: the call still lasts its
        // time, as it would for an engine the library told it had started.
        mReport.cameraRecorded = mCamera->isRecording();
        mReport.recordStartNs = nowNs();
        const bool zoomed = recordFor(mOptions.seconds);
        mReport.recordEndNs = nowNs();
        if (!mReport.cameraRecorded) {
            fail("startCameraRecording returned 0, but the camera did not record: no frame came");
        }
        timeline().add(TimelineEvent{true,
                                     "recording",
                                     "call",
                                     mReport.recordStartNs,
                                     mReport.recordEndNs - mReport.recordStartNs,
                                     currentTid(),
                                     {}});
        return zoomed && !failed();
    }

    // Lets the frames flow for `seconds`, with a fault that takes the camera away
    // a third of the way and a zoom half-way, and a live progress line on a
    // terminal; a signal ends it early.
    bool recordFor(double seconds) {
        const int64_t length = static_cast<int64_t>(seconds * 1e9);
        bool faulted = !takesTheCameraAway(mOptions.fault);
        bool zoomed = false;
        bool ok = true;
        for (;;) {
            const int64_t elapsed = nowNs() - mReport.recordStartNs;
            showProgress(elapsed, length);
            if (elapsed >= length) break;
            if (!faulted && elapsed >= length / 3) {
                faulted = true;
                takeTheCameraAway(elapsed);
            }
            if (!zoomed && elapsed >= length / 2) {
                zoomed = true;
                ok = zoom();
                if (!ok) break;
            }
            const int64_t next = !faulted ? length / 3 : !zoomed ? length / 2 : length;
            const int64_t left = next - elapsed;
            if (sleepUnlessInterrupted(std::min<int64_t>(left, 100000000))) {
                mReport.interruptedRecording = noteInterrupt();
                break;
            }
        }
        console().endProgress();
        return ok;
    }

    // The fault's marker in the journal, after which the library's calls are the
    // ones it made to a camera that was gone.
    static const char* faultMarker(Fault fault) {
        return fault == Fault::Evict ? "camera.evicted(" : "service.died";
    }

    void takeTheCameraAway(int64_t elapsedNs) {
        mReport.faultAtNs = elapsedNs;
        // On a thread of its own, as the service's calls into the engine's process
        // come on a binder thread there.
        std::thread service([this] {
            sim::setThreadName("service");
            threadBook().noteSelf(Role::Other, "service");
            if (mOptions.fault == Fault::Evict) {
                mService->evict(mCamera->cameraId());
            } else {
                mService->die();
            }
        });
        service.join();
        // Counted once the camera is gone: a frame thread may still offer one while
        // the fault is under way, before the camera is disconnected.
        mReport.offeredAtFault = mCamera->frames().offered;
        mReport.recipientsTold = mService->recipientsTold();
        mReport.cameraTakenAway = true;
        timeline().add(
            TimelineEvent{false, faultName(mOptions.fault), "call", nowNs(), 0, currentTid(), {}});
    }

    // The camera and service calls after the fault's marker, frame hand-backs aside.
    std::vector<std::string> callsAfterFault() const {
        std::vector<std::string> calls;
        bool after = false;
        for (const std::string& text : sim::journal().texts()) {
            if (!after) {
                after = text.rfind(faultMarker(mOptions.fault), 0) == 0;
                continue;
            }
            if (text.rfind("camera.releaseRecordingFrame", 0) == 0) continue;
            if (text.rfind("camera.", 0) == 0 || text.rfind("service.", 0) == 0) {
                calls.push_back(text);
            }
        }
        return calls;
    }

    void showProgress(int64_t elapsedNs, int64_t lengthNs) {
        if (!console().showsProgress()) return;
        // Capped at the length, so a late last turn shows 10.0/10.0 and not 10.1/10.0.
        const double elapsed = static_cast<double>(std::min(elapsedNs, lengthNs)) / 1e9;
        const int64_t frames = engine().delivered();
        char text[128];
        // The rate is the average since recording began, not the momentary one; at zero elapsed
        // time it prints 0.0 instead of dividing by zero.
        std::snprintf(text, sizeof(text), "  recording %.1f/%.1f s   frames %lld   %.1f fps",
                      elapsed, static_cast<double>(lengthNs) / 1e9, static_cast<long long>(frames),
                      elapsed > 0 ? static_cast<double>(frames) / elapsed : 0.0);
        console().progress(text);
    }

    bool zoom() {
        mReport.zoomTried = true;
        mReport.zoomSupported = invoke("isZoomSupported", [&] { return mLib.isZoomSupported(); });
        if (failed()) return false;
        // A camera without zoom is no failure: the step ends well and the recording goes on. Only
        // a timeout, caught by failed() above, or a bad result further down stops the call.
        if (mReport.zoomSupported != 1) return true;
        mReport.maxZoom = invoke("getMaxZoom", [&] { return mLib.getMaxZoom(); });
        if (failed()) return false;
        if (mReport.maxZoom < 0)
            return fail("getMaxZoom returned " + std::to_string(mReport.maxZoom));
        // Integer half of the maximum: 60 gives 30, 99 gives 49, and 0 gives 0, which is still
        // set.
        mReport.zoomSet = mReport.maxZoom / 2;
        const std::string label = "setZoom(" + std::to_string(mReport.zoomSet) + ")";
        return expectZero(label, invoke(label, [&] { return mLib.setZoom(mReport.zoomSet); }));
    }

    // The end of every call that opened the camera, whatever came before: a
    // signal, a failed step or none. An engine that meets a failure still stops
    // and hands the camera back; scripted delays are cut short first, so the end
    // need not wait them out. Each call is made even when the one before failed.
    void endCall() {
        if (failed() && mService != nullptr) mService->script().interruptDelays();
        if (!mReport.opened) return;
        const bool recordingStopped =
            endStep("stopCameraRecording", [&] { return mLib.stopCameraRecording(); });
        const bool previewStopped =
            endStep("stopCameraPreview", [&] { return mLib.stopCameraPreview(); });
        mReport.released = endStep("cameraRelease", [&] { return mLib.cameraRelease(); });
        mReport.endWentThrough = recordingStopped && previewStopped && mReport.released;
    }

    template <typename Function>
    bool endStep(const std::string& label, Function function) {
        const int32_t result = invoke(label, function);
        if (result == 0) return true;
        fail(label + " returned " + std::to_string(result));
        return false;
    }

    void takeDownDevice() {
        if (mCamera != nullptr) {
            mCamera->stopFrames();
            mReport.frames = mCamera->frames();
            mReport.offeredHandles = mCamera->ledger().offeredHandles();
            mReport.recordingBuffers = mCamera->ledger().buffers();
            mReport.openDescriptors = mCamera->ledger().openDescriptors();
            mReport.video = mCamera->videoTargetCounts();
            mReport.refusals = mCamera->refusals();
        }
        if (mReport.cameraTakenAway) mReport.callsAfterFault = callsAfterFault();
        if (mService != nullptr) {
            mService->shutdown();
            sim::uninstall();
        }
        mCamera.clear();
        mService.clear();
    }

    const Options& mOptions;
    const PellexLibrary& mLib;
    CallReport mReport;
    android::sp<sim::SimCameraService> mService;
    // Null until open() succeeds, and null again after take-down.
    android::sp<sim::SimCamera> mCamera;
    std::unique_ptr<sim::JavaSurface> mJni;
};

}  // namespace

// The Call lasts just for this expression; the report is copied out of it.
CallReport makeCall(const Options& options, const PellexLibrary& library) {
    return Call(options, library).run();
}

}  // namespace demo
