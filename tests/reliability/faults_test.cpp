// Fault injection: a whole call per case with one fault put in before one of its steps; every
// call keeps its bound, every delivered frame goes back once, the library opens again. The
// table runs on an old-style camera and again on a new-style one (FaultsHal3), which records
// into the library's buffer queue. Each case runs in a process of its own (run_faults.py);
// the test thread is the engine's.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <binder/SimpleMemory.h>
#include <system/camera.h>

#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "call_helpers.h"
#include "reliability/reliability.h"
#include "sim/fake_engine.h"
#include "sim/frames.h"

namespace {

using namespace std::chrono_literals;
using reliability::Clock;
using reliability::kSlack;
using reliability::milliseconds;
using reliability::toMs;

// Past the five-second wait of every caller.
constexpr milliseconds kHang{6000};
constexpr milliseconds kPatience{15000};  // for something another thread is to do
const char kWaitFailure[] = "Failure in [int sem_timedwait(sem_t *):154] result = -1";

enum class Step {
    Open,
    Surface,
    Orientation,
    Settings,
    Preview,
    Record,
    Frames,
    Zoom,
    StopRecording,
    StopPreview,
    Release,
    End
};

class FaultRun;

struct FaultCase {
    FaultCase(std::string name, Step step, std::function<void(FaultRun&)> arm)
        : name(std::move(name)), step(step), arm(std::move(arm)) {}

    std::string name;
    Step step;  // the fault goes in just before this step
    std::function<void(FaultRun&)> arm;
    // How much longer than its own bound a later call may be held up.
    milliseconds held = milliseconds(0);
    int16_t openResult = 0;
    // Straight from the armed step to the release, with recording still on.
    bool releaseNext = false;
    sim::FrameConfig frames = {2, 240, sim::FrameKind::Both, 0};  // 120 a second on each thread
    // How long the frames flow before the call goes on; 0: until 20 have arrived.
    milliseconds framesFor = milliseconds(0);
    // The fault takes the camera service away; it comes back for the second call.
    bool takesServiceAway = false;
    // Runs right after the armed step.
    std::function<void(FaultRun&)> after;
    // Checks of the case's own, after the call.
    std::function<void(FaultRun&)> verify;
    // The device the call runs on.
    sim::Profile profile = sim::Profile::Hal1;
    // The case needs what only an old-style camera does: frames through the
    // camera-client object, or handle frames.
    bool oldStyleOnly = false;
};

// --- The engine's frame callbacks, with a hook the cases set ---------------------

struct FrameHooks {
    std::mutex lock;  // guards hook
    std::function<void(bool handle)> hook;

    void set(std::function<void(bool)> now) {
        std::lock_guard<std::mutex> guard(lock);
        hook = std::move(now);
    }
    void run(bool handle) {
        std::function<void(bool)> current;
        {
            std::lock_guard<std::mutex> guard(lock);
            current = hook;
        }
        if (current) current(handle);
    }
};

FrameHooks gFrameHooks;

void onFrame(nsecs_t timestamp, int32_t msgType, const android::sp<android::IMemory>& data,
             void* reserved) {
    sim::FakeEngine::onFrame(timestamp, msgType, data, reserved);
    gFrameHooks.run(false);
}

void onFrameHandle(nsecs_t timestamp, native_handle_t* handle) {
    sim::FakeEngine::onFrameHandle(timestamp, handle);
    gFrameHooks.run(true);
}

int32_t registerFaultEngine() {
    return registerCallbacks(nullptr, nullptr, &onFrame, &onFrameHandle, &sim::FakeEngine::onEvent);
}

// --- Signals --------------------------------------------------------------------------

std::atomic<uint64_t> gSignalsHandled{0};
void countSignal(int) { gSignalsHandled.fetch_add(1, std::memory_order_relaxed); }

// Sends SIGUSR1 to every other thread of the process, every two milliseconds,
// until it goes. The handler is installed without SA_RESTART, so every wait
// under way is interrupted.
class Signaller {
public:
    Signaller() : mThread([this] { run(); }) {}
    ~Signaller() {
        mRunning.store(false);
        mThread.join();
    }
    Signaller(const Signaller&) = delete;
    Signaller& operator=(const Signaller&) = delete;

    static void installHandler() {
        struct sigaction action {};
        action.sa_handler = &countSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(SIGUSR1, &action, nullptr);
    }

private:
    static std::vector<pid_t> otherThreads() {
        std::vector<pid_t> tids;
        const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
        if (DIR* dir = opendir("/proc/self/task")) {
            while (dirent* entry = readdir(dir)) {
                if (entry->d_name[0] == '.') continue;
                const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
                if (tid != self) tids.push_back(tid);
            }
            closedir(dir);
        }
        return tids;
    }

    void run() {
        const pid_t process = getpid();
        while (mRunning.load()) {
            for (pid_t tid : otherThreads()) syscall(SYS_tgkill, process, tid, SIGUSR1);
            std::this_thread::sleep_for(2ms);
        }
    }

    std::atomic<bool> mRunning{true};
    std::thread mThread;
};

// --- One run of a case -------------------------------------------------------------------

class FaultRun {
public:
    FaultRun(const FaultCase& c, sim::LogCapture& logs, std::function<sim::Script&()> script,
             std::function<android::sp<sim::SimCameraService>()> service,
             std::function<void()> noService, pellex_test::NearSurface& surface)
        : c(c),
          mLogs(logs),
          mScript(std::move(script)),
          mService(std::move(service)),
          mNoService(std::move(noService)),
          mSurface(surface),
          mWatchdog(std::chrono::seconds(120), c.name.c_str()) {
        mServices.push_back(mService());
    }

    ~FaultRun() { stopHelpers(); }

    const FaultCase& c;

    sim::Script& script() { return mScript(); }
    sim::LogCapture& logs() { return mLogs; }
    android::sp<sim::SimCameraService> service() { return mService(); }
    android::sp<sim::SimCamera> camera() { return mService()->lastCamera(); }
    void noService() { mNoService(); }

    // Times one exported call and checks it against its bound: one command,
    // the frame gate when the call takes it, and, once the fault is in, what
    // it may hold the call up by. The first call of the step the fault went in
    // before meets nothing held up yet, so it keeps the plain bound. Any thread.
    template <typename Function>
    auto timed(const char* name, bool gated, Function function) -> decltype(function()) {
        const bool first = mFirstAfterArm.exchange(false);
        const Clock::duration held = mArmed.load() && !first ? c.held : milliseconds(0);
        mWatchdog.at(name);
        const auto start = Clock::now();
        auto result = function();
        const Clock::duration took = Clock::now() - start;
        const Clock::duration bound = reliability::kCommandBound +
                                      (gated ? reliability::kGateBound : Clock::duration(0)) +
                                      held + kSlack;
        EXPECT_LE(toMs(took), toMs(bound)) << name << " outlasted its bound";
        std::lock_guard<std::mutex> lock(mDurationsLock);
        Clock::duration& longest = mDurations[name];
        if (took > longest) longest = took;
        return result;
    }

    Clock::duration longest(const std::string& name) {
        std::lock_guard<std::mutex> lock(mDurationsLock);
        return mDurations[name];
    }

    // `op` returns only after kHang, once: later calls of it are not delayed.
    void hang(sim::Op op) {
        sim::Script& hanging = script();
        hanging.setDelay(op, kHang.count());
        mHelpers.emplace_back([&hanging, op] {
            std::this_thread::sleep_for(kHang);
            hanging.setDelay(op, 0);
        });
    }

    // A helper thread of the case, joined before the frames are counted.
    void spawn(std::function<void()> work) { mHelpers.emplace_back(std::move(work)); }

    void startSignals() {
        Signaller::installHandler();
        mSignaller = std::make_unique<Signaller>();
    }

    // Waits until `done` holds; false when kPatience ran out first.
    static bool waitUntil(const std::function<bool()>& done) {
        const auto deadline = Clock::now() + kPatience;
        while (!done()) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    // The whole call, the fault put in before its step.
    void runCall() {
        for (int s = 0; s < static_cast<int>(Step::End); ++s) {
            Step step = static_cast<Step>(s);
            if (step == c.step) {
                if (c.arm) c.arm(*this);
                mArmed.store(true);
                mFirstAfterArm.store(step != Step::Frames);
            }
            runStep(step);
            if (step == c.step && c.after) c.after(*this);
            if (step == c.step && c.releaseNext && step < Step::Release) {
                runStep(Step::Release);
                break;
            }
        }
    }

    void runStep(Step step) {
        switch (step) {
            case Step::Open:
                EXPECT_EQ(0, registerFaultEngine());
                mOpenResult = timed("cameraOpen", false, [] { return cameraOpen(1); });
                EXPECT_EQ(c.openResult, mOpenResult);
                if (mOpenResult == 0 && camera() != nullptr) camera()->startFrames(c.frames);
                break;
            case Step::Surface:
                timed("setNearEndSurface", false, [this] { return mSurface.bind(); });
                break;
            case Step::Orientation:
                timed("setPreviewDisplayOrientation", false,
                      [] { return setPreviewDisplayOrientation(90); });
                break;
            case Step::Settings:
                timed("setCameraParameter", false,
                      [] { return setCameraParameter(PARAMETER_SIZE, 640, 480); });
                timed("setCameraParameter", false,
                      [] { return setCameraParameter(PARAMETER_FPS, 30, 0); });
                break;
            case Step::Preview:
                timed("startCameraPreview", false, [] { return startCameraPreview(); });
                break;
            case Step::Record:
                timed("startCameraRecording", false, [] { return startCameraRecording(); });
                break;
            case Step::Frames:
                mWatchdog.at("frames");
                if (c.framesFor > milliseconds(0)) {
                    std::this_thread::sleep_for(c.framesFor);
                } else {
                    if (mOpenResult == 0) {
                        sim::engine().waitForFrames(sim::engine().frames() + 20, 3000ms);
                    }
                }
                break;
            case Step::Zoom:
                timed("isZoomSupported", false, [] { return isZoomSupported(); });
                timed("getMaxZoom", false, [] { return getMaxZoom(); });
                timed("setZoom", false, [] { return setZoom(10); });
                break;
            case Step::StopRecording:
                timed("stopCameraRecording", true, [] { return stopCameraRecording(); });
                break;
            case Step::StopPreview:
                timed("stopCameraPreview", false, [] { return stopCameraPreview(); });
                break;
            case Step::Release:
                mReleaseResult = timed("cameraRelease", true, [] { return cameraRelease(); });
                mFramesAtRelease = sim::engine().frames();
                stopAllFrames();
                break;
            case Step::End:
                break;
        }
    }

    void stopAllFrames() {
        mWatchdog.at("stopping the frame threads");
        for (const android::sp<sim::SimCameraService>& service : mServices) {
            for (const android::sp<sim::SimCamera>& each : service->cameras()) each->stopFrames();
        }
    }

    reliability::FrameTotals totals() {
        return reliability::frameTotals(mServices, static_cast<uint64_t>(sim::engine().frames()));
    }

    // With the fault gone: the library opens again (once any worker of an
    // open that gave up has ended) and a call runs with its frames handed back.
    void openAgainAndCall(const std::function<void()>& reinstall) {
        stopHelpers();
        script().clear();
        gFrameHooks.set(nullptr);
        sim::engine().setEventHook(nullptr);
        mArmed.store(false);
        if (c.takesServiceAway) {
            reinstall();
            mServices.push_back(mService());
        }
        ASSERT_EQ(0, registerFaultEngine());

        // Calls after a failed open may have made a client object while the
        // service was away; an open that fails for that looks the service up
        // again on the next call.
        int lookupsLeft = c.takesServiceAway ? 1 : 0;
        int16_t opened = PELLEX_OPEN_BUSY;
        const auto deadline = Clock::now() + kPatience;
        while (Clock::now() < deadline) {
            opened = timed("cameraOpen again", false, [] { return cameraOpen(1); });
            if (opened == -2 && lookupsLeft-- > 0) continue;
            if (opened != PELLEX_OPEN_BUSY) break;
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_EQ(0, opened);
        android::sp<sim::SimCamera> again = camera();
        ASSERT_NE(nullptr, again);
        again->startFrames({2, 480, sim::FrameKind::Both, 0});  // 240 a second on each thread
        EXPECT_EQ(0, timed("setNearEndSurface again", false, [this] { return mSurface.bind(); }));
        EXPECT_EQ(0, timed("startCameraPreview again", false, [] { return startCameraPreview(); }));
        EXPECT_EQ(
            0, timed("startCameraRecording again", false, [] { return startCameraRecording(); }));
        EXPECT_TRUE(sim::engine().waitForFrames(sim::engine().frames() + 20, kPatience));
        EXPECT_EQ(99, timed("getMaxZoom again", false, [] { return getMaxZoom(); }));
        EXPECT_EQ(0,
                  timed("stopCameraRecording again", true, [] { return stopCameraRecording(); }));
        EXPECT_EQ(0, timed("stopCameraPreview again", false, [] { return stopCameraPreview(); }));
        EXPECT_EQ(0, timed("cameraRelease again", true, [] { return cameraRelease(); }));
        stopAllFrames();
    }

    void stopHelpers() {
        mSignaller.reset();
        for (std::thread& helper : mHelpers) helper.join();
        mHelpers.clear();
    }

    int16_t openResult() const { return mOpenResult; }
    int16_t releaseResult() const { return mReleaseResult; }
    int framesAtRelease() const { return mFramesAtRelease; }
    reliability::Watchdog& watchdog() { return mWatchdog; }

    // Free for the cases' own use.
    android::sp<android::hardware::ICameraClient> oldClient;
    std::atomic<int> once{0};
    std::atomic<int> inner{1};
    std::atomic<bool> begun{false};
    std::atomic<int> seen{0};
    std::atomic<bool> holdFirst{true};
    std::atomic<bool> holdSecond{true};

private:
    sim::LogCapture& mLogs;
    std::function<sim::Script&()> mScript;
    std::function<android::sp<sim::SimCameraService>()> mService;
    std::function<void()> mNoService;
    pellex_test::NearSurface& mSurface;
    std::vector<android::sp<sim::SimCameraService>> mServices;
    reliability::Watchdog mWatchdog;
    // Guards mDurations: the engine thread and the frame threads time calls.
    std::mutex mDurationsLock;
    std::map<std::string, Clock::duration> mDurations;
    std::vector<std::thread> mHelpers;
    std::unique_ptr<Signaller> mSignaller;
    int16_t mOpenResult = 0;
    int16_t mReleaseResult = 0;
    int mFramesAtRelease = 0;
    std::atomic<bool> mArmed{false};
    std::atomic<bool> mFirstAfterArm{false};
};

// --- The table -----------------------------------------------------------------------------

// Where each camera or service call is first reached in a call.
Step stepReaching(sim::Op op) {
    switch (op) {
        case sim::Op::GetNumberOfCameras:
        case sim::Op::GetCameraInfo:
        case sim::Op::Connect:
        case sim::Op::ConnectLegacy:
            return Step::Open;
        case sim::Op::SetPreviewTarget:
            return Step::Surface;
        case sim::Op::SendCommand:
            return Step::Orientation;
        case sim::Op::StartPreview:
        case sim::Op::SetParameters:
            return Step::Preview;
        case sim::Op::StartRecording:
        case sim::Op::RecordingEnabled:
        case sim::Op::SetVideoBufferMode:
        case sim::Op::SetVideoTarget:
            return Step::Record;
        case sim::Op::ReleaseRecordingFrame:
        case sim::Op::ReleaseRecordingFrameHandle:
            return Step::Frames;
        case sim::Op::GetParameters:
            return Step::Zoom;
        case sim::Op::StopRecording:
            return Step::StopRecording;
        case sim::Op::StopPreview:
            return Step::StopPreview;
        case sim::Op::Disconnect:
        case sim::Op::SetPreviewCallbackFlag:
        case sim::Op::Count:
            break;
    }
    return Step::Release;
}

void failLegacyConnect(FaultRun& run) {
    run.script().failWith(sim::Op::ConnectLegacy,
                          android::binder::Status::fromServiceSpecificError(-EBUSY));
}

std::string nameOf(const char* prefix, sim::Op op) {
    std::string name = sim::opName(op);
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return prefix + name;
}

FaultCase hangCase(sim::Op op) {
    FaultCase c{nameOf("Hang", op), stepReaching(op), nullptr};
    c.held = kHang;
    const bool atOpen = c.step == Step::Open;
    c.openResult = atOpen ? PELLEX_OPEN_TIMED_OUT : 0;
    c.arm = [op](FaultRun& run) {
        if (op == sim::Op::Connect) failLegacyConnect(run);
        run.hang(op);
    };
    if (op == sim::Op::ReleaseRecordingFrame || op == sim::Op::ReleaseRecordingFrameHandle) {
        c.frames.kind =
            op == sim::Op::ReleaseRecordingFrame ? sim::FrameKind::Memory : sim::FrameKind::Handle;
    }
    return c;
}

FaultCase failCase(sim::Op op, int16_t openResult) {
    FaultCase c{nameOf("Fail", op), stepReaching(op), nullptr};
    c.openResult = openResult;
    c.arm = [op](FaultRun& run) {
        if (op == sim::Op::Connect) failLegacyConnect(run);
        run.script().failWith(op, android::binder::Status::fromServiceSpecificError(-EIO));
    };
    return c;
}

// The engine's event callback takes kHang over the first event of `type`.
std::function<void(FaultRun&)> slowEvent(int32_t type) {
    return [type](FaultRun& run) {
        sim::engine().setEventHook([&run, type](CameraEvent* event) {
            int expected = 0;
            if (event->type == type && run.once.compare_exchange_strong(expected, 1)) {
                std::this_thread::sleep_for(kHang);
            }
        });
    };
}

// The engine's frame callback takes kHang over the first frame of a kind; the
// call goes on once that frame is inside the callback.
std::function<void(FaultRun&)> slowFrame(bool handleFrame) {
    return [handleFrame](FaultRun& run) {
        gFrameHooks.set([&run, handleFrame](bool handle) {
            int expected = 0;
            if (handle == handleFrame && run.once.compare_exchange_strong(expected, 1)) {
                run.begun.store(true);
                std::this_thread::sleep_for(kHang);
            }
        });
        EXPECT_TRUE(FaultRun::waitUntil([&run] { return run.begun.load(); }));
    };
}

// Frames on `threads` threads straight into `client`, as late binder calls would
// bring them; none may reach the engine. Each handle is the library's once given.
void deliverLateFrames(const android::sp<android::hardware::ICameraClient>& client, int threads) {
    std::vector<std::thread> deliveries;
    for (int t = 0; t < threads; ++t) {
        deliveries.emplace_back([client] {
            for (int i = 0; i < 100; ++i) {
                const uint64_t id = sim::nextFrameId();
                client->dataCallbackTimestamp(systemTime(), CAMERA_MSG_VIDEO_FRAME,
                                              sim::makeMemoryFrame(id));
                client->recordingFrameHandleCallbackTimestamp(
                    systemTime(), sim::makeHandleFrame(sim::nextFrameId()));
            }
        });
    }
    for (std::thread& delivery : deliveries) delivery.join();
}

// The table: every camera and service call hanging past five seconds, and failing; no service,
// no camera information, connects that yield no camera; slow engine callbacks; signals at every
// wait; callbacks changing while frames arrive; releases around frames in flight, from inside the
// callbacks, and frames arriving after a release; evictions and the service's death.
void addCameraTakenAway(std::vector<FaultCase>* table);

std::vector<FaultCase> faultTable() {
    std::vector<FaultCase> table;
    for (size_t i = 0; i < sim::kOpCount; ++i) table.push_back(hangCase(static_cast<sim::Op>(i)));

    // Every call that answers with a status fails once; the open results are
    // what each failure means for the connection.
    const std::pair<sim::Op, int16_t> failures[] = {
        {sim::Op::GetNumberOfCameras, 0}, {sim::Op::GetCameraInfo, -2},
        {sim::Op::ConnectLegacy, 0},      {sim::Op::Connect, -1},
        {sim::Op::Disconnect, 0},         {sim::Op::SetPreviewTarget, 0},
        {sim::Op::StartPreview, 0},       {sim::Op::StartRecording, 0},
        {sim::Op::RecordingEnabled, 0},   {sim::Op::SetVideoBufferMode, 0},
        {sim::Op::SetParameters, 0},      {sim::Op::SendCommand, 0},
        {sim::Op::SetVideoTarget, 0},
    };
    for (const auto& [op, openResult] : failures) table.push_back(failCase(op, openResult));

    FaultCase c{"NoService", Step::Open, [](FaultRun& run) { run.noService(); }};
    c.openResult = -2;
    c.takesServiceAway = true;
    table.push_back(c);

    c = FaultCase{"CameraInformationUnavailableAtPreview", Step::Preview, [](FaultRun& run) {
                      run.script().failWith(
                          sim::Op::GetCameraInfo,
                          android::binder::Status::fromServiceSpecificError(-EINVAL));
                  }};
    table.push_back(c);

    c = FaultCase{"ConnectYieldsNoCamera", Step::Open, [](FaultRun& run) {
                      run.script().setConnectYieldsNoCamera(sim::Op::ConnectLegacy, true);
                  }};
    c.openResult = -1;
    c.oldStyleOnly = true;  // a new-style camera's module refuses the legacy connect anyway
    table.push_back(c);

    c = FaultCase{"FallbackConnectYieldsNoCamera", Step::Open, [](FaultRun& run) {
                      failLegacyConnect(run);
                      run.script().setConnectYieldsNoCamera(sim::Op::Connect, true);
                  }};
    c.openResult = -1;
    table.push_back(c);

    c = FaultCase{"SlowConfigureEvent", Step::Preview, slowEvent(CAMERA_EVENT_CONFIGURE_PREVIEW)};
    c.held = kHang;
    table.push_back(c);
    c = FaultCase{"SlowBufferConsumptionEvent", Step::StopRecording,
                  slowEvent(CAMERA_EVENT_WAIT_BUFFER_CONSUMPTION)};
    c.held = kHang;
    table.push_back(c);
    c = FaultCase{"SlowCleanUpEvent", Step::StopRecording, slowEvent(CAMERA_EVENT_CLEANUP_ENCODER)};
    c.held = kHang;
    table.push_back(c);
    c = FaultCase{"SlowBufferConsumptionEventDuringRelease", Step::Frames,
                  slowEvent(CAMERA_EVENT_WAIT_BUFFER_CONSUMPTION)};
    c.held = kHang;
    c.releaseNext = true;
    table.push_back(c);

    c = FaultCase{"SlowMemoryFrameCallback", Step::Frames, slowFrame(false)};
    c.held = kHang;
    table.push_back(c);
    c = FaultCase{"SlowHandleFrameCallback", Step::Frames, slowFrame(true)};
    c.held = kHang;
    c.oldStyleOnly = true;
    table.push_back(c);

    // Every wait of the call is interrupted by signals again and again: each
    // camera call takes 10 ms, so every wait lasts long enough to be hit. None
    // may end early, so no five-second wait may be seen to run out.
    c = FaultCase{"SignalsAtEveryWait", Step::Open, [](FaultRun& run) {
                      for (size_t op = 0; op < sim::kOpCount; ++op) {
                          run.script().setDelay(static_cast<sim::Op>(op), 10);
                      }
                      run.startSignals();
                  }};
    c.frames = {3, 240, sim::FrameKind::Both, 0};
    c.framesFor = 1500ms;
    c.verify = [](FaultRun& run) {
        EXPECT_GT(gSignalsHandled.load(), 100u);
        EXPECT_FALSE(run.logs().contains(kWaitFailure));
    };
    table.push_back(c);

    // A five-second wait that runs out with signals arriving still lasts five seconds.
    c = FaultCase{"SignalsDuringAWaitThatRunsOut", Step::Zoom, [](FaultRun& run) {
                      run.startSignals();
                      run.hang(sim::Op::GetParameters);
                  }};
    c.held = kHang;
    c.frames.threads = 0;
    c.verify = [](FaultRun& run) {
        EXPECT_GT(gSignalsHandled.load(), 100u);
        EXPECT_GE(toMs(run.longest("isZoomSupported")), toMs(reliability::kCommandBound - 50ms))
            << "the wait ended early";
    };
    table.push_back(c);

    c = FaultCase{"CallbacksChangeWhileFramesArrive", Step::Frames, [](FaultRun&) {
                      std::mt19937 random(7);
                      for (int i = 0; i < 3000; ++i) {
                          registerCallbacks(nullptr, nullptr, random() % 2 ? &onFrame : nullptr,
                                            random() % 2 ? &onFrameHandle : nullptr,
                                            random() % 2 ? &sim::FakeEngine::onEvent : nullptr);
                          if (i % 100 == 0) std::this_thread::sleep_for(1ms);
                      }
                      EXPECT_EQ(0, registerFaultEngine());
                  }};
    c.frames = {4, 0, sim::FrameKind::Both, 0};
    table.push_back(c);

    c = FaultCase{"ReleaseWhileFramesAreInFlight", Step::Frames, nullptr};
    c.frames = {4, 0, sim::FrameKind::Both, 0};
    c.releaseNext = true;
    c.verify = [](FaultRun& run) {
        EXPECT_EQ(0, run.releaseResult());
        EXPECT_EQ(run.framesAtRelease(), sim::engine().frames())
            << "frames reached the engine after the release returned";
    };
    table.push_back(c);

    // A delivery whose wait for the frame gate ran out (the delivery before it
    // sat in the engine's callback for more than five seconds) goes on without
    // the gate; a release that takes the gate meanwhile must still let it hand
    // its frame back before the camera goes. Frames are delivered by hand here.
    c = FaultCase{
        "ReleaseWhileADeliveryGoesOnWithoutTheGate", Step::Frames, [](FaultRun& run) {
            gFrameHooks.set([&run](bool) {
                const int n = run.seen.fetch_add(1);
                std::atomic<bool>& hold = n == 0 ? run.holdFirst : run.holdSecond;
                while (n < 2 && hold.load()) std::this_thread::sleep_for(1ms);
            });
            android::sp<sim::SimCamera> cam = run.camera();
            ASSERT_NE(nullptr, cam);
            run.spawn([cam] { cam->deliverMemoryFrame(); });
            ASSERT_TRUE(FaultRun::waitUntil([&run] { return run.seen.load() >= 1; }));
            run.spawn([cam] { cam->deliverMemoryFrame(); });
            // The second delivery's gate wait runs out after five seconds.
            ASSERT_TRUE(FaultRun::waitUntil([&run] { return run.seen.load() >= 2; }));
            run.holdFirst = false;
            ASSERT_TRUE(FaultRun::waitUntil([cam] { return cam->frames().handedBack >= 1; }));
            run.spawn([&run] {
                std::this_thread::sleep_for(300ms);
                run.holdSecond = false;
            });
        }};
    c.frames.threads = 0;
    c.framesFor = 1ms;
    c.releaseNext = true;
    c.oldStyleOnly = true;
    table.push_back(c);

    c = FaultCase{"ReleaseFromInsideAFrameCallback", Step::Frames, [](FaultRun& run) {
                      gFrameHooks.set([&run](bool handle) {
                          int expected = 0;
                          if (handle || !run.once.compare_exchange_strong(expected, 1)) return;
                          run.inner = run.timed("cameraRelease in a frame callback", true,
                                                [] { return cameraRelease(); });
                      });
                      EXPECT_TRUE(FaultRun::waitUntil([] { return channelIsDown(); }));
                  }};
    c.framesFor = 1ms;
    c.verify = [](FaultRun& run) { EXPECT_EQ(0, run.inner.load()); };
    table.push_back(c);

    // From inside a handle frame's callback on an old-style camera, from inside a
    // buffer's on a new-style one (whose frames come as memory frames).
    for (bool handleFrame : {true, false}) {
        c = FaultCase{
            handleFrame ? "StopRecordingFromInsideAFrameCallback"
                        : "StopRecordingFromInsideABufferCallback",
            Step::Frames, [handleFrame](FaultRun& run) {
                gFrameHooks.set([&run, handleFrame](bool handle) {
                    int expected = 0;
                    if (handle != handleFrame || !run.once.compare_exchange_strong(expected, 1)) {
                        return;
                    }
                    run.inner = run.timed("stopCameraRecording in a frame callback", false,
                                          [] { return stopCameraRecording(); });
                });
                EXPECT_TRUE(FaultRun::waitUntil([&run] { return run.once.load() == 1; }));
            }};
        c.verify = [](FaultRun& run) { EXPECT_EQ(0, run.inner.load()); };
        c.oldStyleOnly = handleFrame;
        if (!handleFrame) c.profile = sim::Profile::Hal3;  // only there, below
        table.push_back(c);
    }

    // Calls the worker cannot carry out while it runs the engine's event
    // callback: each must come back at once.
    c = FaultCase{"ReleaseFromInsideTheEventCallback", Step::StopRecording, [](FaultRun& run) {
                      sim::engine().setEventHook([&run](CameraEvent* event) {
                          if (event->type != CAMERA_EVENT_WAIT_BUFFER_CONSUMPTION) return;
                          run.inner = run.timed("cameraRelease in the event callback", false,
                                                [] { return cameraRelease(); });
                      });
                  }};
    c.verify = [](FaultRun& run) {
        EXPECT_EQ(-1, run.inner.load());
        EXPECT_LT(toMs(run.longest("cameraRelease in the event callback")), toMs(kSlack));
    };
    table.push_back(c);

    c = FaultCase{"CommandFromInsideTheEventCallback", Step::Preview, [](FaultRun& run) {
                      sim::engine().setEventHook([&run](CameraEvent* event) {
                          if (event->type != CAMERA_EVENT_CONFIGURE_PREVIEW) return;
                          run.timed("getMaxZoom in the event callback", false,
                                    [] { return getMaxZoom(); });
                      });
                  }};
    c.verify = [](FaultRun& run) {
        EXPECT_LT(toMs(run.longest("getMaxZoom in the event callback")), toMs(kSlack));
    };
    table.push_back(c);

    // Frames the old camera-client object still receives once the camera was released.
    c = FaultCase{"FramesAfterTheRelease", Step::Release,
                  [](FaultRun& run) { run.oldClient = run.camera()->client(); }};
    c.after = [](FaultRun& run) {
        ASSERT_NE(nullptr, run.oldClient);
        const int before = sim::engine().frames();
        deliverLateFrames(run.oldClient, 3);
        EXPECT_EQ(before, sim::engine().frames()) << "late frames reached the engine";
    };
    table.push_back(c);

    // The same, once the camera has been opened again and records: the frames
    // belong to the camera released before, which can no longer take them back.
    c = FaultCase{"FramesAtTheOldClientAfterANewOpen", Step::Release,
                  [](FaultRun& run) { run.oldClient = run.camera()->client(); }};
    c.after = [](FaultRun& run) {
        ASSERT_NE(nullptr, run.oldClient);
        ASSERT_EQ(0, run.timed("cameraOpen", false, [] { return cameraOpen(1); }));
        EXPECT_EQ(0,
                  run.timed("startCameraRecording", false, [] { return startCameraRecording(); }));
        const int before = sim::engine().frames();
        deliverLateFrames(run.oldClient, 2);
        EXPECT_EQ(before, sim::engine().frames()) << "the old camera's frames reached the engine";
        EXPECT_EQ(0, run.timed("stopCameraRecording", true, [] { return stopCameraRecording(); }));
        EXPECT_EQ(0, run.timed("cameraRelease", true, [] { return cameraRelease(); }));
    };
    table.push_back(c);

    addCameraTakenAway(&table);
    return table;
}

// Once the service died its name is gone until the next call installs one: a
// client object made meanwhile asks once instead of waiting four seconds for it.
void shortenTheLookUp() { android::standin::setServiceWait(1, 0ms); }

// Another client takes the camera, or the camera service dies, while the camera
// records or while the library is inside a camera call.
void addCameraTakenAway(std::vector<FaultCase>* table) {
    FaultCase c{"EvictedMidRecording", Step::Frames,
                [](FaultRun& run) { EXPECT_TRUE(run.service()->evict(run.camera()->cameraId())); }};
    c.framesFor = 100ms;
    c.verify = [](FaultRun& run) {
        EXPECT_EQ(sim::SimCamera::Ending::Evicted, run.camera()->ending());
        EXPECT_TRUE(run.logs().contains("our notifyCallback"));
    };
    table->push_back(c);

    // Inside the recording stop, while the worker runs the engine's event callback.
    c = FaultCase{"EvictedDuringTheRecordingStop", Step::StopRecording, [](FaultRun& run) {
                      sim::engine().setEventHook([&run](CameraEvent* event) {
                          int expected = 0;
                          if (event->type == CAMERA_EVENT_WAIT_BUFFER_CONSUMPTION &&
                              run.once.compare_exchange_strong(expected, 1)) {
                              run.service()->evict(run.camera()->cameraId());
                          }
                      });
                  }};
    c.verify = [](FaultRun& run) {
        EXPECT_EQ(sim::SimCamera::Ending::Evicted, run.camera()->ending());
    };
    table->push_back(c);

    c = FaultCase{"ServiceDiesMidRecording", Step::Frames, [](FaultRun& run) {
                      shortenTheLookUp();
                      run.service()->die();
                  }};
    c.framesFor = 100ms;
    c.takesServiceAway = true;
    c.verify = [](FaultRun& run) {
        EXPECT_EQ(sim::SimCamera::Ending::ServiceDied, run.camera()->ending());
    };
    table->push_back(c);

    // The service dies while a camera call of the library's waits inside it: the
    // call answers at once.
    c = FaultCase{"ServiceDiesDuringACameraCall", Step::StopRecording, [](FaultRun& run) {
                      shortenTheLookUp();
                      run.script().setDelay(sim::Op::StopRecording, kHang.count());
                      android::sp<sim::SimCameraService> service = run.service();
                      run.spawn([service] {
                          FaultRun::waitUntil([&service] {
                              return service->script().calls(sim::Op::StopRecording) > 0;
                          });
                          service->die();
                      });
                  }};
    c.takesServiceAway = true;
    c.verify = [](FaultRun& run) {
        EXPECT_LT(toMs(run.longest("stopCameraRecording")), toMs(reliability::kCommandBound));
    };
    table->push_back(c);

    // The service dies while the open's connectLegacy waits inside it: both
    // connects answer DEAD_OBJECT and the open gives no camera.
    c = FaultCase{"ServiceDiesDuringTheOpen", Step::Open, [](FaultRun& run) {
                      shortenTheLookUp();
                      run.script().setDelay(sim::Op::ConnectLegacy, kHang.count());
                      android::sp<sim::SimCameraService> service = run.service();
                      run.spawn([service] {
                          FaultRun::waitUntil([&service] {
                              return service->script().calls(sim::Op::ConnectLegacy) > 0;
                          });
                          service->die();
                      });
                  }};
    c.openResult = -1;
    c.takesServiceAway = true;
    c.verify = [](FaultRun& run) {
        EXPECT_TRUE(
            run.logs().contains("cameraHandleLoop::connectLegacy failed. falling back to connect"));
        EXPECT_TRUE(run.service()->cameras().empty());
    };
    table->push_back(c);
}

// The table on a new-style camera, which records into the library's buffer
// queue: every case but those only an old-style camera can play.
std::vector<FaultCase> newStyleFaultTable() {
    std::vector<FaultCase> table;
    for (FaultCase c : faultTable()) {
        if (c.oldStyleOnly) continue;
        c.profile = sim::Profile::Hal3;
        table.push_back(c);
    }
    return table;
}

// The old-style table: the cases written for it.
std::vector<FaultCase> oldStyleFaultTable() {
    std::vector<FaultCase> table;
    for (const FaultCase& c : faultTable()) {
        if (c.profile == sim::Profile::Hal1) table.push_back(c);
    }
    return table;
}

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class FaultTest : public pellex_test::CallTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    void TearDown() override {
        gFrameHooks.set(nullptr);
        sim::engine().setEventHook(nullptr);
        CallTest::TearDown();
    }
};

TEST_P(FaultTest, EveryCallReturnsInTimeNothingIsLostAndTheLibraryOpensAgain) {
    const FaultCase& c = GetParam();
    script().setProfile(c.profile);
    pellex_test::baselineThreadCount();
    sim::journal().setRecordFrames(false);
    FaultRun run(
        c, logs(), [this]() -> sim::Script& { return script(); }, [this] { return service_; },
        [this] { noService(); }, surface_);
    const int threadsBefore = reliability::steadyThreadCount();

    run.runCall();
    run.stopHelpers();
    run.stopAllFrames();
    EXPECT_TRUE(reliability::everyFrameBackOrFreed(run.totals())) << "during the faulty call";
    if (c.verify) c.verify(run);

    run.watchdog().at("opening again");
    run.openAgainAndCall([this, &c] {
        installDevice(sim::defaultDevice());
        script().setProfile(c.profile);
    });
    EXPECT_TRUE(reliability::everyFrameBackOrFreed(run.totals())) << "after opening again";
    EXPECT_TRUE(channelIsDown());
    EXPECT_EQ(threadsBefore, reliability::threadsSettledAt(threadsBefore));
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, ::testing::ValuesIn(oldStyleFaultTable()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });
INSTANTIATE_TEST_SUITE_P(FaultsHal3, FaultTest, ::testing::ValuesIn(newStyleFaultTable()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
