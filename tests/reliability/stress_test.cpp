// Stress: engine threads make random exported calls while the camera's frame threads deliver
// frames and recording starts and stops, in legal orders, or with open and release racing every
// other call on two threads of their own while another client takes the camera and the camera
// service dies now and then; invariants are checked at the end. Entered by the engine,
// connection and fault threads, the camera's frame threads, the library's worker and its
// reporting thread.
#include <algorithm>
#include <cinttypes>
#include <condition_variable>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include <standin/service_wait.h>
#include <system/camera.h>

#include "call_helpers.h"
#include "reliability/reliability.h"
#include "sim/fake_engine.h"
#include "status_recorder.h"

#ifndef PELLEX_STRESS_SECONDS
#define PELLEX_STRESS_SECONDS 8
#endif
#ifndef PELLEX_STRESS_ENGINE_THREADS
#define PELLEX_STRESS_ENGINE_THREADS 8
#endif
#ifndef PELLEX_STRESS_FRAME_THREADS
#define PELLEX_STRESS_FRAME_THREADS 4
#endif

namespace {

using reliability::Clock;

constexpr int kFramesPerSecond = 240;  // each frame thread, as a camera at full rate
constexpr int kMaxZoom = 99;           // what the simulated camera's parameters say

// --- Calls and their bounds ---------------------------------------------------

enum Call {
    kOpen,
    kRelease,
    kSurface,
    kOrientation,
    kSetParameter,
    kStartPreview,
    kStopPreview,
    kStartRecording,
    kStopRecording,
    kGetMaxZoom,
    kIsZoomSupported,
    kSetZoom,
    kRegister,
    kEmpty,
    kCallKinds
};

const char* const kCallNames[kCallKinds] = {"cameraOpen",          "cameraRelease",
                                            "setNearEndSurface",   "setPreviewDisplayOrientation",
                                            "setCameraParameter",  "startCameraPreview",
                                            "stopCameraPreview",   "startCameraRecording",
                                            "stopCameraRecording", "getMaxZoom",
                                            "isZoomSupported",     "setZoom",
                                            "registerCallbacks",   "an empty function"};

// The recording stop takes the frame gate before its command; so does the
// release, which shuts deliveries out before it disconnects. A release racing
// another may first wait for that one.
Clock::duration boundOf(Call call, bool racing) {
    const bool gated = call == kStopRecording || call == kRelease;
    const Clock::duration one =
        reliability::kCommandBound + (gated ? reliability::kGateBound : Clock::duration(0));
    return racing && call == kRelease ? 2 * one : one;
}

// What a call that an open or a release overtook may return besides its
// result while open: what it returns while the camera is not open (setZoom:
// the state itself), and for an open, that another open or a release is under way.
// While the camera service dies now and then, an open may also find no service
// (-2) or connect to one that has just died (-1).
template <typename Result>
bool notOpenResult(Call call, Result result, bool serviceDies) {
    switch (call) {
        case kOpen:
            return result == PELLEX_OPEN_BUSY || (serviceDies && (result == -1 || result == -2));
        case kIsZoomSupported:
            return result == 0;
        case kSetZoom:
            return result == STATE_IDLE || result == STATE_OPENING || result == STATE_RELEASING;
        case kRegister:
        case kEmpty:
            return false;
        default:
            return result == -1;
    }
}

// Counts, longest time and bound breaches of every kind of call. Engine threads.
class CallStats {
public:
    void record(Call call, Clock::duration took, bool racing) {
        const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(took).count();
        mCount[call].fetch_add(1, std::memory_order_relaxed);
        int64_t seen = mLongest[call].load(std::memory_order_relaxed);
        while (ns > seen && !mLongest[call].compare_exchange_weak(seen, ns)) {
        }
        if (took > boundOf(call, racing)) mOverBound[call].fetch_add(1);
    }
    void wrongResult(Call call) { mWrong[call].fetch_add(1); }

    uint64_t calls() const { return sum(mCount); }
    uint64_t overBound() const { return sum(mOverBound); }
    uint64_t wrongResults() const { return sum(mWrong); }
    uint64_t count(Call call) const { return mCount[call].load(); }
    Call slowest() const {
        int best = 0;
        for (int c = 1; c < kCallKinds; ++c) {
            if (mLongest[c].load() > mLongest[best].load()) best = c;
        }
        return static_cast<Call>(best);
    }
    double longestMs() const { return mLongest[slowest()].load() / 1e6; }
    // "name: count" of the kinds with a non-zero figure, for a failure message.
    std::string describe(const std::atomic<uint64_t> (&figures)[kCallKinds]) const {
        std::string text;
        for (int c = 0; c < kCallKinds; ++c) {
            if (figures[c].load() == 0) continue;
            text += std::string(text.empty() ? "" : ", ") + kCallNames[c] + ": " +
                    std::to_string(figures[c].load());
        }
        return text;
    }
    std::string describeWrong() const { return describe(mWrong); }
    std::string describeOverBound() const { return describe(mOverBound); }

private:
    static uint64_t sum(const std::atomic<uint64_t> (&figures)[kCallKinds]) {
        uint64_t total = 0;
        for (const auto& figure : figures) total += figure.load();
        return total;
    }
    std::atomic<uint64_t> mCount[kCallKinds] = {};
    std::atomic<int64_t> mLongest[kCallKinds] = {};
    std::atomic<uint64_t> mOverBound[kCallKinds] = {};
    std::atomic<uint64_t> mWrong[kCallKinds] = {};
};

// --- Legal orders ---------------------------------------------------------------

// Open and release run only while no other exported call does: every other call
// holds the gate shared, open and release hold it alone. A waiting open or
// release keeps new calls out, so it is never starved.
class OpenReleaseGate {
public:
    void enterCall() {
        std::unique_lock<std::mutex> lock(mLock);
        mChanged.wait(lock, [this] { return !mAlone && mAloneWaiting == 0; });
        ++mCalls;
    }
    void leaveCall() {
        std::lock_guard<std::mutex> lock(mLock);
        if (--mCalls == 0) mChanged.notify_all();
    }
    void enterAlone() {
        std::unique_lock<std::mutex> lock(mLock);
        ++mAloneWaiting;
        mChanged.wait(lock, [this] { return !mAlone && mCalls == 0; });
        --mAloneWaiting;
        mAlone = true;
    }
    void leaveAlone() {
        std::lock_guard<std::mutex> lock(mLock);
        mAlone = false;
        mChanged.notify_all();
    }

private:
    std::mutex mLock;  // guards the three counts below
    std::condition_variable mChanged;
    int mCalls = 0;
    int mAloneWaiting = 0;
    bool mAlone = false;
};

// --- The engine's callbacks -------------------------------------------------------

// What the engine checks inside its callbacks, on the frame threads and the worker.
struct EngineChecks {
    std::atomic<int> inCallback{0};
    std::atomic<uint64_t> whileStopping{0};
    std::atomic<uint64_t> afterDisconnect{0};
    std::atomic<uint64_t> insideAtConsumption{0};  // frames in a callback at a type-3 event
    std::atomic<uint64_t> recordingStops{0};       // type-2 events

    std::mutex cameraLock;  // guards camera: swapped while nothing else runs
    android::sp<sim::SimCamera> camera;

    android::sp<sim::SimCamera> currentCamera() {
        std::lock_guard<std::mutex> lock(cameraLock);
        return camera;
    }
    void setCamera(const android::sp<sim::SimCamera>& now) {
        std::lock_guard<std::mutex> lock(cameraLock);
        camera = now;
    }
};

EngineChecks gChecks;

// A camera taken away from the library (evicted, or its service died) rather
// than disconnected by it.
bool cameraWasTakenAway(const sim::SimCamera& camera) {
    const sim::SimCamera::Ending ending = camera.ending();
    return ending == sim::SimCamera::Ending::Evicted ||
           ending == sim::SimCamera::Ending::ServiceDied;
}

// A frame in an engine callback: no recording stop may be shutting deliveries
// out, and the camera must still be connected to take the frame back, unless it
// was taken away meanwhile, which the library cannot know beforehand.
class FrameInCallback {
public:
    FrameInCallback() {
        gChecks.inCallback.fetch_add(1);
        if (stopping.load() == 1) gChecks.whileStopping.fetch_add(1);
        android::sp<sim::SimCamera> camera = gChecks.currentCamera();
        if (camera == nullptr || (!camera->isConnected() && !cameraWasTakenAway(*camera))) {
            gChecks.afterDisconnect.fetch_add(1);
        }
    }
    ~FrameInCallback() { gChecks.inCallback.fetch_sub(1); }
    FrameInCallback(const FrameInCallback&) = delete;
    FrameInCallback& operator=(const FrameInCallback&) = delete;
};

void onFrame(nsecs_t timestamp, int32_t msgType, const android::sp<android::IMemory>& data,
             void* reserved) {
    FrameInCallback frame;
    sim::FakeEngine::onFrame(timestamp, msgType, data, reserved);
}

void onFrameHandle(nsecs_t timestamp, native_handle_t* handle) {
    FrameInCallback frame;
    sim::FakeEngine::onFrameHandle(timestamp, handle);
}

// Between the buffer-consumption and the clean-up event of a stop, frames are
// forbidden; the fake engine counts any that still arrive.
void onEvent(CameraEvent* event) {
    if (event->type == CAMERA_EVENT_WAIT_BUFFER_CONSUMPTION) {
        if (gChecks.inCallback.load() != 0) gChecks.insideAtConsumption.fetch_add(1);
        sim::engine().setFramesForbidden(true);
    }
    sim::FakeEngine::onEvent(event);
    if (event->type == CAMERA_EVENT_CLEANUP_ENCODER) {
        sim::engine().setFramesForbidden(false);
        gChecks.recordingStops.fetch_add(1);
    }
}

int32_t registerStressEngine() {
    return registerCallbacks(nullptr, nullptr, &onFrame, &onFrameHandle, &onEvent);
}

// The status reports of a racing run, on the library's reporting thread: a lost
// camera's detail must name what happened to it.
std::atomic<uint64_t> gLostReports{0};
std::atomic<uint64_t> gWrongReports{0};

void onStatus(int32_t status, int32_t detail) {
    if (status != PELLEX_STATUS_CAMERA_LOST) return;
    gLostReports.fetch_add(1);
    if (detail != CAMERA_ERROR_RELEASED && detail != CAMERA_ERROR_SERVER_DIED) {
        gWrongReports.fetch_add(1);
    }
}

// --- The run ------------------------------------------------------------------------

class StressTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::setThreadName("test");
        sim::journal().clear();
        sim::journal().setRecordFrames(false);
        sim::engine().reset();
        mService = sim::install(sim::defaultDevice());
        mServices.push_back(mService);
        mService->script().setProfile(mProfile);
    }
    void TearDown() override {
        for (const android::sp<sim::SimCameraService>& service : services()) service->shutdown();
        sim::uninstall();
    }

    // The service under "media.camera" now, and every one the run had.
    android::sp<sim::SimCameraService> currentService() {
        std::lock_guard<std::mutex> lock(mServicesLock);
        return mService;
    }
    std::vector<android::sp<sim::SimCameraService>> services() {
        std::lock_guard<std::mutex> lock(mServicesLock);
        return mServices;
    }

    // Times one exported call and checks its result; `expected` null takes any.
    // While open and release race, a not-open result is right too. The result.
    template <typename Result, typename Function>
    Result call(Call kind, Function function, const Result* expected) {
        const auto start = Clock::now();
        const Result result = function();
        mStats.record(kind, Clock::now() - start, mRacing);
        if (expected != nullptr && result != *expected &&
            !(mRacing && notOpenResult(kind, result, mFaults))) {
            mStats.wrongResult(kind);
        }
        return result;
    }
    void call16(Call kind, int16_t (*function)(), int16_t expected) {
        call<int16_t>(kind, function, &expected);
    }

    // Opens a camera and lets its frame threads run; nothing else runs meanwhile.
    // `afterServiceDeaths`: a racing call may have made the client object while
    // the camera service was away or just before it died, so the first open may
    // find no service (-2) or a dead one (-1); that failed open lets the object
    // go, and the next looks the service up anew and opens.
    void open(int32_t index, pellex_test::NearSurface& surface, bool afterServiceDeaths = false) {
        const int16_t ok = 0;
        const int16_t first = call<int16_t>(
            kOpen, [index] { return cameraOpen(index); }, afterServiceDeaths ? nullptr : &ok);
        if (afterServiceDeaths && first != 0) {
            EXPECT_TRUE(first == -1 || first == -2)
                << "an open after the faults returned " << first;
            call<int16_t>(
                kOpen, [index] { return cameraOpen(index); }, &ok);
        }
        android::sp<sim::SimCamera> camera = currentService()->lastCamera();
        gChecks.setCamera(camera);
        if (camera != nullptr) {
            camera->startFrames({PELLEX_STRESS_FRAME_THREADS,
                                 kFramesPerSecond * PELLEX_STRESS_FRAME_THREADS,
                                 sim::FrameKind::Both, 0});
        }
        call<int16_t>(
            kSurface, [&surface] { return surface.bind(); }, &ok);
    }

    // Releases the camera, with or without stopping first; frames may be in flight.
    void release(bool stopFirst) {
        if (stopFirst) {
            call16(kStopRecording, &stopCameraRecording, 0);
            call16(kStopPreview, &stopCameraPreview, 0);
        }
        call16(kRelease, &cameraRelease, 0);
        android::sp<sim::SimCamera> camera = gChecks.currentCamera();
        if (camera != nullptr) camera->stopFrames();
    }

    void reopen(std::mt19937& random, pellex_test::NearSurface& surface) {
        mGate.enterAlone();
        release(random() % 2 == 0);
        open(static_cast<int32_t>(random() % 2), surface);
        mReopens.fetch_add(1);
        mGate.leaveAlone();
    }

    // One random call other than open and release.
    void randomCall(std::mt19937& random, pellex_test::NearSurface& surface) {
        const int16_t ok = 0;
        switch (random() % 13) {
            case 0: {
                const int32_t degrees = static_cast<int32_t>(random() % 4) * 90;
                call<int16_t>(
                    kOrientation, [degrees] { return setPreviewDisplayOrientation(degrees); }, &ok);
                break;
            }
            case 1:
                call16(kStartPreview, &startCameraPreview, 0);
                break;
            case 2: {
                // A preview stop ends a recording without the frame gate, so the
                // engine stops its recording first, and lets no start in between.
                std::lock_guard<std::mutex> lock(mRecordingControl);
                call16(kStopRecording, &stopCameraRecording, 0);
                call16(kStopPreview, &stopCameraPreview, 0);
                break;
            }
            case 3:
            case 4: {
                std::lock_guard<std::mutex> lock(mRecordingControl);
                call16(kStartRecording, &startCameraRecording, 0);
                break;
            }
            case 5:
                call16(kStopRecording, &stopCameraRecording, 0);
                break;
            case 6: {
                const bool size = random() % 2 == 0;
                const int32_t value = size ? 640 : static_cast<int32_t>(15 + random() % 16);
                call<int16_t>(
                    kSetParameter,
                    [size, value] {
                        return setCameraParameter(size ? PARAMETER_SIZE : PARAMETER_FPS, value,
                                                  size ? 480 : 0);
                    },
                    &ok);
                break;
            }
            case 7:
                call16(kGetMaxZoom, &getMaxZoom, kMaxZoom);
                break;
            case 8:
                call16(kIsZoomSupported, &isZoomSupported, 1);
                break;
            case 9: {
                const int32_t zoom = static_cast<int32_t>(random() % (kMaxZoom + 1));
                const int32_t zero = 0;
                call<int32_t>(
                    kSetZoom, [zoom] { return setZoom(zoom); }, &zero);
                break;
            }
            case 10:
                call<int16_t>(
                    kSurface, [&surface] { return surface.bind(); }, &ok);
                break;
            case 11: {
                const int32_t zero = 0;
                call<int32_t>(kRegister, &registerStressEngine, &zero);
                break;
            }
            default:
                call<int>(
                    kEmpty,
                    [] {
                        getCameraParameter();
                        startSmoothZoom();
                        stopSmoothZoom();
                        registerCameraCallbacks();
                        return 0;
                    },
                    nullptr);
                break;
        }
    }

    void engineThread(int index, Clock::time_point end) {
        sim::setThreadName("engine-" + std::to_string(index + 1));
        std::mt19937 random(static_cast<uint32_t>(mSeed + index));
        pellex_test::NearSurface surface;  // its fake JNI environment serves one thread
        while (Clock::now() < end) {
            if (mRacing) {
                randomCall(random, surface);
            } else if (random() % 400 == 0) {
                reopen(random, surface);
                continue;
            } else {
                mGate.enterCall();
                randomCall(random, surface);
                mGate.leaveCall();
            }
            // Racing calls come thick and fast, so that many meet an open or a release.
            std::this_thread::sleep_for(
                std::chrono::microseconds(random() % (mRacing ? 100 : 1000)));
        }
    }

    // The frames follow the camera last connected: its frame threads start, and
    // those of the camera before it end. Connection threads, holding mThreadStarts.
    void followLastCamera() {
        std::lock_guard<std::mutex> lock(mFramesLock);
        android::sp<sim::SimCamera> camera = currentService()->lastCamera();
        if (camera == nullptr || camera == mFramesCamera) return;
        if (mFramesCamera != nullptr) mFramesCamera->stopFrames();
        gChecks.setCamera(camera);
        camera->startFrames({PELLEX_STRESS_FRAME_THREADS,
                             kFramesPerSecond * PELLEX_STRESS_FRAME_THREADS, sim::FrameKind::Both,
                             0});
        mFramesCamera = camera;
    }

    // An open that fails before its worker takes a command: a null package
    // name, or a thread creation refused. It races the other calls like any
    // open; while thread creation is refused, nothing else starts a thread.
    void failAnOpen(std::mt19937& random) {
        const int32_t camera = static_cast<int32_t>(random() % 2);
        mFailedOpens.fetch_add(1);
        if (random() % 2 == 0) {
            const int16_t invalid = -2;
            call<int16_t>(
                kOpen, [camera] { return cameraOpen2(camera, nullptr); }, &invalid);
            return;
        }
        std::unique_lock<std::shared_mutex> lock(mThreadStarts);
        pellex_test::RefusedThreadCreation refusal;
        const int16_t refused = static_cast<int16_t>(refusal.error());
        call<int16_t>(
            kOpen, [camera] { return cameraOpen(camera); }, refusal.refused() ? &refused : nullptr);
    }

    // Opens and releases at random, beside the engine threads and the other
    // connection thread; an open goes on to bind the surface and record, so
    // that frames flow, and a release sometimes stops recording and preview
    // first. Some opens fail early (failAnOpen).
    void connectionThread(int index, Clock::time_point end) {
        sim::setThreadName("connection-" + std::to_string(index + 1));
        std::mt19937 random(static_cast<uint32_t>(mSeed + 1000 + index));
        pellex_test::NearSurface surface;
        const int16_t ok = 0;
        while (Clock::now() < end) {
            if (random() % 6 == 0) {
                failAnOpen(random);
            } else if (random() % 2 == 0) {
                const int32_t camera = static_cast<int32_t>(random() % 2);
                bool opened = false;
                {
                    std::shared_lock<std::shared_mutex> threadStarts(mThreadStarts);
                    opened = call<int16_t>(
                                 kOpen, [camera] { return cameraOpen(camera); }, &ok) == 0;
                    if (opened) followLastCamera();
                }
                if (opened) {
                    mReopens.fetch_add(1);
                    call<int16_t>(
                        kSurface, [&surface] { return surface.bind(); }, &ok);
                    {
                        std::lock_guard<std::mutex> lock(mRecordingControl);
                        call16(kStartRecording, &startCameraRecording, 0);
                    }
                    // Lets a few frames through before the next release may come.
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 5000));
                }
            } else if (random() % 2 == 0) {
                call16(kRelease, &cameraRelease, 0);
            } else {
                std::lock_guard<std::mutex> lock(mRecordingControl);
                call16(kStopRecording, &stopCameraRecording, 0);
                call16(kStopPreview, &stopCameraPreview, 0);
                call16(kRelease, &cameraRelease, 0);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 1000));
        }
    }

    // Another client takes whichever camera is connected, trying for up to 50 ms.
    bool evictSome(Clock::time_point end) {
        const auto giveUp = std::min(end, Clock::now() + std::chrono::milliseconds(50));
        while (Clock::now() < giveUp) {
            const android::sp<sim::SimCameraService> service = currentService();
            if (service->evict(0) || service->evict(1)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Another client takes the camera (two times in three), or the camera
    // service dies and the platform starts a new one, every 50 to 200 ms.
    void faultThread(Clock::time_point end) {
        sim::setThreadName("faults");
        std::mt19937 random(static_cast<uint32_t>(mSeed + 2000));
        while (Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 150));
            if (random() % 3 != 0) {
                if (evictSome(end)) mEvictions.fetch_add(1);
                continue;
            }
            android::sp<sim::SimCameraService> dying = currentService();
            dying->die();
            android::sp<sim::SimCameraService> next = dying->restart();
            std::lock_guard<std::mutex> lock(mServicesLock);
            mService = next;
            mServices.push_back(next);
            mDeaths.fetch_add(1);
        }
    }

    // On a new-style camera the racing calls may stop every recording before its
    // consumer thread has passed a buffer on (a sanitizer makes thread starts slow),
    // so the run ends with one recording left alone until a buffer went through
    // the library's queue to the engine, at most five seconds: a buffer only
    // acquired may still be shut out by the final release. Only the test thread
    // runs then.
    void recordUntilABufferFlows(pellex_test::NearSurface& surface) {
        if (clientState() == STATE_OPEN) {
            followLastCamera();
            // A camera taken away stays the library's until it is released.
            android::sp<sim::SimCamera> held = gChecks.currentCamera();
            if (held == nullptr || held->ending() != sim::SimCamera::Ending::None) release(true);
        }
        if (clientState() != STATE_OPEN) open(1, surface, mFaults);
        android::sp<sim::SimCamera> camera = gChecks.currentCamera();
        if (camera == nullptr) return;
        const int before = sim::engine().frames();
        call16(kStartPreview, &startCameraPreview, 0);
        call16(kStartRecording, &startCameraRecording, 0);
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (sim::engine().frames() == before && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Runs the engine threads (and, while racing, the two connection threads
    // and the fault thread) until `seconds` have passed, then releases and ends
    // every frame thread.
    void run(int seconds, int engineThreads, reliability::Watchdog* watchdog) {
        pellex_test::NearSurface surface;
        open(1, surface);
        ASSERT_NE(nullptr, gChecks.currentCamera());
        mFramesCamera = gChecks.currentCamera();
        watchdog->at("engine threads");

        const auto end = Clock::now() + std::chrono::seconds(seconds);
        std::vector<std::thread> threads;
        for (int i = 0; i < engineThreads; ++i) {
            threads.emplace_back([this, i, end] { engineThread(i, end); });
        }
        for (int i = 0; mRacing && i < 2; ++i) {
            threads.emplace_back([this, i, end] { connectionThread(i, end); });
        }
        if (mFaults) threads.emplace_back([this, end] { faultThread(end); });
        for (std::thread& thread : threads) thread.join();
        mRacing = false;
        if (mProfile == sim::Profile::Hal3) {
            watchdog->at("a settled recording");
            recordUntilABufferFlows(surface);
        }
        watchdog->at("final release");
        if (clientState() == STATE_OPEN) release(true);
        for (const android::sp<sim::SimCameraService>& service : services()) {
            for (const android::sp<sim::SimCamera>& camera : service->cameras()) {
                camera->stopFrames();
            }
        }
    }

    // The summary line: calls, frames and the slowest call.
    void publish(const char* part, const char* title, int engineThreads,
                 const reliability::FrameTotals& totals) {
        // A run on another profile than the default says which, and writes a part of its own.
        const bool hal1 = mProfile == sim::Profile::Hal1;
        const std::string name =
            hal1 ? title : std::string(title) + " " + sim::profileName(mProfile);
        const std::string file = hal1 ? part : std::string(part) + "_" + sim::profileName(mProfile);
        char line[640];
        std::snprintf(
            line, sizeof(line),
            "%s: %" PRIu64 " calls, %d threads, %" PRIu64 " frames offered, %" PRIu64
            " delivered, %" PRIu64 " handed back, %" PRIu64 " freed, %" PRIu64 " lost, %" PRIu64
            " twice, %" PRIu64 " after disconnect, %" PRIu64
            " skipped%s, max call %.1f ms (%s), %d %s, %" PRIu64 " recording stops",
            name.c_str(), mStats.calls(), engineThreads, totals.offered, totals.delivered,
            totals.handedBack, totals.freed, totals.lost(), totals.twice, totals.afterDisconnect,
            totals.skipped, reliability::bufferFigures(totals).c_str(), mStats.longestMs(),
            kCallNames[mStats.slowest()], mReopens.load(),
            part == std::string("stress") ? "reopens" : "opens", gChecks.recordingStops.load());
        std::string text = line;
        if (mFaults) {
            char faults[128];
            std::snprintf(faults, sizeof(faults),
                          ", %d evictions, %d service deaths, %" PRIu64 " lost-camera reports",
                          mEvictions.load(), mDeaths.load(), gLostReports.load());
            text += faults;
        }
        reliability::publishSummary(file.c_str(), text.c_str());
    }

    // What every run must keep.
    void expectInvariants(const reliability::FrameTotals& totals) {
        EXPECT_TRUE(reliability::everyFrameBackOrFreed(totals));
        EXPECT_EQ(0u, gChecks.whileStopping.load())
            << "frames reached the engine while stopping was 1";
        EXPECT_EQ(0, sim::engine().framesWhileForbidden())
            << "frames reached the engine between the two events of a stop";
        EXPECT_EQ(0u, gChecks.insideAtConsumption.load())
            << "a frame was inside its callback at the buffer-consumption event";
        EXPECT_EQ(0u, gChecks.afterDisconnect.load())
            << "frames reached the engine from a disconnected camera";
        EXPECT_EQ(1, sim::engine().maxConcurrentFrames());
        EXPECT_EQ(0u, mStats.overBound()) << mStats.describeOverBound();
        EXPECT_EQ(0u, reliability::CountingLog::waitFailures()) << "five-second waits ran out";
        EXPECT_EQ(0u, mStats.wrongResults()) << mStats.describeWrong();
        EXPECT_TRUE(channelIsDown());
        // The run did what it is for: frames flowed, recordings stopped, the camera was reopened.
        // A new-style camera's buffers flowed: under an emulator the racing run may
        // shut out every one of them before it reaches the engine.
        if (mProfile == sim::Profile::Hal3) {
            EXPECT_GT(totals.acquired, 0u);
        } else {
            EXPECT_GT(totals.delivered, 0u);
        }
        EXPECT_GT(gChecks.recordingStops.load(), 0u);
        EXPECT_GT(mStats.count(kOpen), 1u);
    }

    android::sp<sim::SimCameraService> mService;
    CallStats mStats;
    OpenReleaseGate mGate;
    std::mutex
        mRecordingControl;  // held across a recording start, and a stop followed by a preview stop
    std::atomic<int> mReopens{0};
    // Set before the threads start and cleared after they were joined.
    bool mRacing = false;
    std::mutex mFramesLock;  // guards mFramesCamera
    // Held shared by the connection threads across what starts threads (an
    // open, the frame threads), and alone across an open with thread creation refused.
    std::shared_mutex mThreadStarts;
    std::atomic<int> mFailedOpens{0};
    android::sp<sim::SimCamera> mFramesCamera;
    // Set before the threads start: another client takes the camera and the service dies.
    bool mFaults = false;
    std::mutex mServicesLock;  // guards mService and mServices: the fault thread replaces mService
    std::vector<android::sp<sim::SimCameraService>> mServices;
    std::atomic<int> mEvictions{0};
    std::atomic<int> mDeaths{0};
    const int mSeed = reliability::envInt("PELLEX_STRESS_SEED", 20240611);
    const sim::Profile mProfile = reliability::runProfile();
};

TEST_F(StressTest, EngineThreadsAndFramesKeepEveryInvariant) {
    const int seconds = reliability::envInt("PELLEX_STRESS_SECONDS", PELLEX_STRESS_SECONDS);
    const int engineThreads =
        reliability::envInt("PELLEX_STRESS_ENGINE_THREADS", PELLEX_STRESS_ENGINE_THREADS);
    reliability::Watchdog watchdog(std::chrono::seconds(seconds + 60), "stress");
    reliability::CountingLog log;

    ASSERT_EQ(0, registerStressEngine());
    ASSERT_NO_FATAL_FAILURE(run(seconds, engineThreads, &watchdog));

    const reliability::FrameTotals totals =
        reliability::frameTotals({mService}, static_cast<uint64_t>(sim::engine().frames()));
    publish("stress", "stress", engineThreads, totals);
    expectInvariants(totals);
}

// Open and release on two threads of their own race every other call while
// frames flow, some of the opens fail before their worker runs, and another
// client takes the camera and the camera service dies and comes back: no call
// touches freed memory or waits out a bound, each returns either its result
// while open or its result while not open (or the camera's answer once it was
// taken away), every frame the engine got went back, and each lost camera the
// engine heard of was named.
TEST_F(StressTest, OpenAndReleaseRacingEveryOtherCallKeepEveryInvariant) {
    const int seconds = reliability::envInt("PELLEX_STRESS_SECONDS", PELLEX_STRESS_SECONDS);
    const int engineThreads =
        reliability::envInt("PELLEX_STRESS_ENGINE_THREADS", PELLEX_STRESS_ENGINE_THREADS);
    reliability::Watchdog watchdog(std::chrono::seconds(seconds + 60), "stress racing");
    reliability::CountingLog log;

    ASSERT_EQ(0, registerStressEngine());
    ASSERT_EQ(0, registerCameraStatusCallback(&onStatus));
    // A service dies and comes back at once; a look-up in between finds none at once.
    android::standin::setServiceWait(1, std::chrono::milliseconds(0));
    mRacing = true;
    mFaults = true;
    ASSERT_NO_FATAL_FAILURE(run(seconds, engineThreads, &watchdog));
    ASSERT_EQ(0, registerCameraStatusCallback(nullptr));

    const reliability::FrameTotals totals =
        reliability::frameTotals(services(), static_cast<uint64_t>(sim::engine().frames()));
    publish("stress_racing", "stress racing", engineThreads, totals);
    expectInvariants(totals);
    EXPECT_GT(mFailedOpens.load(), 0) << "no open failed early";
    EXPECT_GT(mEvictions.load(), 0);
    EXPECT_GT(mDeaths.load(), 0);
    EXPECT_GT(gLostReports.load(), 0u);
    // Each eviction and each death takes one connection's camera away at most.
    EXPECT_LE(gLostReports.load(), static_cast<uint64_t>(mEvictions.load() + mDeaths.load()));
    EXPECT_EQ(0u, gWrongReports.load()) << "a lost camera's report named no known cause";
}

}  // namespace
