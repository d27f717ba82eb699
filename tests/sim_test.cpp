// Tests of the simulator's own logic: the journal, the scripted service and
// camera, frame accounting and frame threads, the fake engine, the Java surface
// and the log capture.
// The library takes no part; a small camera client below plays the library's side.
#include <fcntl.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <android/hardware/ICameraService.h>
#include <android/log.h>
#include <binder/IServiceManager.h>
#include <binder/SimpleMemory.h>
#include <gui/Surface.h>
#include <hardware/camera_common.h>
#include <system/camera.h>

#include "fixture.h"
#include "sim/frames.h"
#include "sim/java_surface.h"
#include "sim/subsequence.h"

namespace sim {
// Lets gtest print frame counts in failure messages.
inline std::ostream& operator<<(std::ostream& out, const FrameCounts& c) {
    // The counters are printed in the order in which counts() takes them, so a failed comparison
    // can be read against the expected call.
    return out << "{offered " << c.offered << ", handedBack " << c.handedBack
               << ", handedBackTwice " << c.handedBackTwice << ", unknown " << c.unknownReleases
               << ", afterDisconnect " << c.releasedAfterDisconnect << ", outstanding "
               << c.outstanding << "}";
}
}  // namespace sim

namespace {

using android::IMemory;
using android::sp;
using android::String16;
using android::binder::Status;
using android::hardware::ICamera;
using android::hardware::ICameraService;
using pellex_test::kWait;
using sim::FrameConfig;
using sim::FrameCounts;
using sim::FrameKind;
using sim::Op;
using sim::SimCamera;

// Plays the library's camera client: keeps every frame it is given and, when told
// to, hands each back to the camera inside the call, as the library does.
class TestClient : public android::hardware::BnCameraClient {
public:
    // `destroyed` is shared, so a client that outlives its test still has a flag to set.
    explicit TestClient(std::shared_ptr<std::atomic<bool>> destroyed = nullptr)
        : mDestroyed(std::move(destroyed)) {}

    void notifyCallback(int32_t msgType, int32_t ext1, int32_t ext2) override {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(mLock);
            mNotifies.push_back({msgType, ext1, ext2});
            hook = mOnNotify;
        }
        if (hook) hook();
    }
    void dataCallback(int32_t, const sp<IMemory>&, camera_frame_metadata_t*) override {}

    // Runs on the thread that delivers the frame, in three steps: record it, count it and run the
    // hook, then hand it back. The hook therefore sees the frame while it is still outstanding.
    void dataCallbackTimestamp(nsecs_t, int32_t msgType, const sp<IMemory>& data) override {
        {
            // The lock covers the records only. The hook and the release call back into the camera
            // or may block, and must not do so while a test thread waits to read the records.
            std::lock_guard<std::mutex> lock(mLock);
            // Storing the strong pointer keeps the block alive, so a test can release the very
            // same block later, or release it twice.
            mMemory.push_back(data);
            mMsgTypes.insert(msgType);
            mThreadNames.insert(sim::threadName());
        }
        frameArrived();
        // Loaded once, so the null test and the call use the same pointer.
        SimCamera* camera = mHandBackTo.load();
        if (camera != nullptr) camera->releaseRecordingFrame(data);
    }

    void recordingFrameHandleCallbackTimestamp(nsecs_t, native_handle_t* handle) override {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mHandles.push_back(handle);
            mThreadNames.insert(sim::threadName());
        }
        frameArrived();
        SimCamera* camera = mHandBackTo.load();
        if (camera != nullptr) {
            camera->releaseRecordingFrameHandle(handle);
        } else {
            std::lock_guard<std::mutex> lock(mLock);
            mKept.push_back(handle);
        }
    }

    // Set before frames flow; the camera outlives its frame threads.
    void handBackTo(SimCamera* camera) { mHandBackTo.store(camera); }
    // The test hands the handles kept so far back itself: they are no longer
    // the client's to free.
    void giveUpKeptHandles() {
        std::lock_guard<std::mutex> lock(mLock);
        mKept.clear();
    }
    void onFrame(std::function<void()> hook) { mOnFrame = std::move(hook); }
    void onNotify(std::function<void()> hook) {
        std::lock_guard<std::mutex> lock(mLock);
        mOnNotify = std::move(hook);
    }
    std::vector<std::array<int32_t, 3>> notifies() const {
        std::lock_guard<std::mutex> lock(mLock);
        return mNotifies;
    }

    // Returns a copy, so the caller can walk it without the lock while frames still arrive; the
    // copied strong pointers keep the blocks alive.
    std::vector<sp<IMemory>> memoryFrames() const {
        std::lock_guard<std::mutex> lock(mLock);
        return mMemory;
    }
    std::vector<native_handle_t*> handleFrames() const {
        std::lock_guard<std::mutex> lock(mLock);
        return mHandles;
    }
    std::set<std::string> threadNames() const {
        std::lock_guard<std::mutex> lock(mLock);
        return mThreadNames;
    }
    std::set<int32_t> msgTypes() const {
        std::lock_guard<std::mutex> lock(mLock);
        return mMsgTypes;
    }
    // Counts both kinds together. A frame is recorded before it is counted, so the records hold at
    // least as many frames as a value read here.
    uint64_t frames() const { return mFrames.load(); }

protected:
    // Frees the handles it kept, as a client that lets its frames go does.
    ~TestClient() override {
        for (native_handle_t* handle : mKept) {
            native_handle_close(handle);
            native_handle_delete(handle);
        }
        if (mDestroyed != nullptr) mDestroyed->store(true);
    }

private:
    void frameArrived() {
        mFrames.fetch_add(1);
        if (mOnFrame) mOnFrame();
    }

    const std::shared_ptr<std::atomic<bool>> mDestroyed;
    std::atomic<SimCamera*> mHandBackTo{nullptr};
    std::function<void()> mOnFrame;  // set before frames flow, then only read
    std::atomic<uint64_t> mFrames{0};
    mutable std::mutex mLock;  // guards the records and the notify hook below
    std::vector<std::array<int32_t, 3>> mNotifies;
    std::function<void()> mOnNotify;
    std::vector<sp<IMemory>> mMemory;
    std::vector<native_handle_t*> mHandles;
    std::vector<native_handle_t*> mKept;  // not handed back: the client's to free
    std::set<std::string> mThreadNames;
    std::set<int32_t> mMsgTypes;
};

class SimTest : public PellexTest {
protected:
    // The service as the library finds it: through the registry.
    static sp<ICameraService> registeredService() {
        // With no service registered the result is null, as the uninstall test checks, so the
        // caller must test it before calling through it.
        return ICameraService::asInterface(
            android::defaultServiceManager()->getService(String16("media.camera")));
    }

    // Returns the simulator's camera type, which gives access to the ledger and state that ICamera
    // lacks. It is taken as the last camera of service_, so no other connect may run on that
    // service at the same time.
    sp<SimCamera> connect(const sp<TestClient>& client, int32_t cameraId = 0) {
        sp<ICamera> camera;
        const Status status = registeredService()->connect(
            client, cameraId, String16("com.android.dialer"), -1, -1, &camera);
        // gtest's ASSERT macros need a function that returns void, so these are EXPECT checks and
        // the camera is returned even after a failure.
        EXPECT_TRUE(status.isOk());
        EXPECT_NE(camera, nullptr);
        return service_->lastCamera();
    }

    // Records as the library has the camera do: a preview target, metadata in the
    // video buffers, then the start (which starts the preview too).
    static android::status_t record(SimCamera& camera) {
        camera.setPreviewTarget(new android::BnGraphicBufferProducer());
        camera.setVideoBufferMode(ICamera::VIDEO_BUFFER_MODE_DATA_CALLBACK_METADATA);
        return camera.startRecording();
    }

    // The fixture's one strong reference; the tests that expect a strong count of 1 rely on
    // nothing else in the fixture holding the client.
    sp<TestClient> client_ = new TestClient();
};

FrameCounts counts(uint64_t offered, uint64_t handedBack, uint64_t twice, uint64_t unknown,
                   uint64_t afterDisconnect, uint64_t outstanding, uint64_t buffersOut = 0) {
    FrameCounts c;
    c.buffersOut = buffersOut;
    c.offered = offered;
    c.handedBack = handedBack;
    c.handedBackTwice = twice;
    c.unknownReleases = unknown;
    c.releasedAfterDisconnect = afterDisconnect;
    c.outstanding = outstanding;
    return c;
}

// ---------------------------------------------------------------------------------
// Journal
// ---------------------------------------------------------------------------------

TEST_F(SimTest, JournalKeepsOrderAndThreadsAndFiltersByPrefix) {
    sim::journal().record("camera.one");
    std::thread([] {
        sim::setThreadName("other");
        sim::journal().record("engine.two");
    }).join();
    // The other thread has been joined by now, which fixes the order of the three entries.
    sim::journal().record("camera.three");

    const std::vector<sim::JournalEntry> entries = sim::journal().entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_LT(entries[0].sequence, entries[1].sequence);
    EXPECT_LT(entries[1].sequence, entries[2].sequence);
    // The sequence numbers must rise strictly, but two entries may carry the same clock reading,
    // so the times are only required not to fall.
    EXPECT_LE(entries[0].timeNs, entries[2].timeNs);
    EXPECT_EQ(entries[0].thread, sim::threadNumber());
    EXPECT_EQ(entries[2].thread, sim::threadNumber());
    EXPECT_NE(entries[1].thread, sim::threadNumber());
    EXPECT_EQ(entries[0].threadName, "test");
    EXPECT_EQ(entries[1].threadName, "other");

    EXPECT_EQ(sim::journal().texts("camera."),
              (std::vector<std::string>{"camera.one", "camera.three"}));
    EXPECT_EQ(sim::journal().texts("engine."), (std::vector<std::string>{"engine.two"}));
    EXPECT_EQ(sim::journal().count("camera.one"), 1u);
    // The index counts all entries, not only those of one prefix: camera.three is the second
    // camera entry but stands at 2.
    EXPECT_EQ(sim::journal().indexOf("camera.three"), 2);
    // The second argument is where the search begins, so an entry at 0 is not found from 1 on and
    // the answer is -1.
    EXPECT_EQ(sim::journal().indexOf("camera.one", 1), -1);

    const uint64_t lastSequence = entries.back().sequence;
    sim::journal().clear();
    EXPECT_TRUE(sim::journal().texts().empty());
    sim::journal().record("camera.four");
    // Clearing empties the journal without restarting its numbering, so entries from before and
    // after a clear can still be ordered.
    EXPECT_GT(sim::journal().entries().at(0).sequence, lastSequence);
}

struct OrderCase {
    std::vector<std::string> expected;
    bool ok;
    // Text that the report must contain. Rows that match leave it empty, which makes no demand,
    // since an empty string is found in every string.
    std::string diffMentions;
};

// The expected texts must appear in order but need not be neighbours. Each recorded entry can
// match once: "a" stands only at index 1, so asking for it twice fails.
TEST(SubsequenceTest, MatchesInOrderWithOthersBetween) {
    const std::vector<std::string> recorded{"x", "a", "y", "b", "c"};
    const std::vector<OrderCase> cases{
        {{"a", "b", "c"}, true, ""},
        {{"a", "c"}, true, ""},
        {{}, true, ""},
        {{"b", "a"}, false, "missing: a  (seen only earlier, at 1)"},
        {{"a", "z"}, false, "missing: z"},
        {{"a", "a"}, false, "missing: a"},
    };
    for (const OrderCase& c : cases) {
        const sim::OrderCheck check = sim::checkSubsequence(recorded, c.expected);
        EXPECT_EQ(check.ok, c.ok) << ::testing::PrintToString(c.expected);
        EXPECT_NE(check.diff.find(c.diffMentions), std::string::npos) << check.diff;
        // The report has to be empty exactly when the check succeeds, so the matching rows are
        // tested here and the failing rows by both lines.
        EXPECT_EQ(check.diff.empty(), c.ok) << check.diff;
    }
}

// A failing check has to list what was recorded, each entry with its thread's number and name, so
// that a misplaced call can be traced to its thread.
TEST_F(SimTest, JournalOrderCheckListsEntriesWithTheirThreads) {
    sim::journal().record("camera.startPreview");
    sim::journal().record("camera.stopPreview");
    EXPECT_JOURNAL_ORDER("camera.startPreview", "camera.stopPreview");
    const sim::OrderCheck check =
        sim::journal().expectSubsequence({"camera.stopPreview", "camera.startPreview"});
    EXPECT_FALSE(check.ok);
    EXPECT_NE(
        check.diff.find("[" + std::to_string(sim::threadNumber()) + " test] camera.stopPreview"),
        std::string::npos)
        << check.diff;
}

// The switch silences the journal and the engine's per-frame records but not the counters, so a
// long run can still be accounted for without storing every frame.
TEST_F(SimTest, FrameTrafficStaysOutOfTheJournalWhenSwitchedOff) {
    sp<SimCamera> camera = connect(client_);
    client_->handBackTo(camera.get());
    sim::journal().clear();
    sim::journal().setRecordFrames(false);

    // Delivery runs on the calling thread and the client hands the frame back inside it, so the
    // release is already counted when this returns.
    const uint64_t id = camera->deliverMemoryFrame();
    sim::FakeEngine::onFrame(1, CAMERA_MSG_VIDEO_FRAME, sim::makeMemoryFrame(id), nullptr);
    sim::journal().record("camera.marker");

    EXPECT_EQ(sim::journal().texts(), (std::vector<std::string>{"camera.marker"}));
    EXPECT_EQ(camera->frames().handedBack, 1u);
    // The engine counts the frame although it keeps no record of it.
    EXPECT_EQ(sim::engine().memoryFrames(), 1);
    EXPECT_TRUE(sim::engine().frameRecords().empty());
}

// ---------------------------------------------------------------------------------
// Service and camera
// ---------------------------------------------------------------------------------

TEST_F(SimTest, ServiceDescribesEachCameraOfTheDevice) {
    sp<ICameraService> service = registeredService();
    ASSERT_NE(service, nullptr);
    int32_t number = -1;
    EXPECT_TRUE(service->getNumberOfCameras(1, &number).isOk());
    EXPECT_EQ(number, 2);
    const int32_t expected[][2] = {{0, 90}, {1, 270}};
    for (int32_t id = 0; id < 2; ++id) {
        android::hardware::CameraInfo info;
        EXPECT_TRUE(service->getCameraInfo(id, &info).isOk());
        EXPECT_EQ(info.facing, expected[id][0]);
        EXPECT_EQ(info.orientation, expected[id][1]);
    }
    android::hardware::CameraInfo untouched;
    untouched.facing = 7;
    const Status badId = service->getCameraInfo(2, &untouched);
    EXPECT_EQ(badId.exceptionCode(), Status::EX_SERVICE_SPECIFIC);
    EXPECT_EQ(badId.serviceSpecificErrorCode(), ICameraService::ERROR_ILLEGAL_ARGUMENT);
    EXPECT_EQ(untouched.facing, 7);
    EXPECT_EQ(sim::journal().texts(),
              (std::vector<std::string>{"service.getNumberOfCameras(1)", "service.getCameraInfo(0)",
                                        "service.getCameraInfo(1)", "service.getCameraInfo(2)"}));
    EXPECT_EQ(script().calls(Op::GetCameraInfo), 3);
}

// Each lookup goes through the registry anew, so it sees the replacing device with its one camera
// and, after removal, null.
TEST_F(SimTest, InstallReplacesTheDeviceAndUninstallRemovesIt) {
    installDevice({sim::CameraSpec{1, 270, "a=1"}});
    int32_t number = -1;
    EXPECT_TRUE(registeredService()->getNumberOfCameras(1, &number).isOk());
    EXPECT_EQ(number, 1);
    noService();
    EXPECT_EQ(registeredService(), nullptr);
}

// Both connects hand out the object that the service reports as its last camera. The journal
// writes the API version in decimal, so 0x100 appears as 256.
TEST_F(SimTest, ConnectsJournalTheirArgumentsAndKeepTheClient) {
    sp<ICamera> legacy;
    EXPECT_TRUE(registeredService()
                    ->connectLegacy(client_, 1, CAMERA_DEVICE_API_VERSION_1_0,
                                    String16("com.android.dialer"), -1, &legacy)
                    .isOk());
    sp<SimCamera> first = service_->lastCamera();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(legacy, first);
    EXPECT_EQ(first->cameraId(), 1);
    EXPECT_EQ(first->client(), client_);
    // Compares the bare address that was passed, apart from the strong reference that the camera
    // holds.
    EXPECT_EQ(first->clientGivenAtConnect(), client_.get());
    EXPECT_EQ(first->description().orientation, 270);

    sp<SimCamera> second = connect(client_, 0);
    // A further connect makes a camera of its own; the earlier one is not reused and stays in the
    // service's list.
    EXPECT_NE(second, first);
    EXPECT_EQ(service_->cameras().size(), 2u);
    EXPECT_EQ(sim::journal().texts(),
              (std::vector<std::string>{"service.connectLegacy(1,256,com.android.dialer,-1)",
                                        "service.connect(0,com.android.dialer,-1,-1)"}));
}

// The status and the camera are scripted separately. The rows cover all four pairs, including
// success without a camera and failure with one, which a caller that checks only one of the two
// would get wrong.
struct ConnectCase {
    const char* name;
    Op op;
    bool fail;
    bool noCamera;
    bool cameraOnFailure;
    bool expectOk;
    bool expectCamera;
};

TEST_F(SimTest, ScriptedConnectOutcomes) {
    const ConnectCase cases[] = {
        {"legacy busy", Op::ConnectLegacy, true, false, false, false, false},
        {"legacy without camera", Op::ConnectLegacy, false, true, false, true, false},
        {"legacy failing with camera", Op::ConnectLegacy, true, false, true, false, true},
        {"connect busy", Op::Connect, true, false, false, false, false},
        {"connect without camera", Op::Connect, false, true, false, true, false},
        {"connect failing with camera", Op::Connect, true, false, true, false, true},
        {"connect plain", Op::Connect, false, false, false, true, true},
    };
    for (const ConnectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row gets a new service, so its script, its call counts and its last camera start
        // empty; the count of 1 below depends on that.
        sp<sim::SimCameraService> service = installDevice(sim::defaultDevice());
        if (c.fail) service->script().failWith(c.op, Status::fromServiceSpecificError(-EBUSY));
        service->script().setConnectYieldsNoCamera(c.op, c.noCamera);
        service->script().setConnectYieldsCameraOnFailure(c.op, c.cameraOnFailure);

        sp<ICamera> camera;
        const Status status =
            c.op == Op::Connect
                ? service->connect(client_, 0, String16("p"), -1, -1, &camera)
                : service->connectLegacy(client_, 0, 0x100, String16("p"), -1, &camera);
        // The status is compared apart from the camera, because in two kinds of row one says
        // success while the other says failure.
        EXPECT_EQ(status.isOk(), c.expectOk);
        if (c.fail) {
            EXPECT_EQ(status.serviceSpecificErrorCode(), -EBUSY);
        }
        EXPECT_EQ(camera != nullptr, c.expectCamera);
        // The service remembers a camera only when it made one, even if the status was an error.
        EXPECT_EQ(service->lastCamera() != nullptr, c.expectCamera);
        EXPECT_EQ(service->script().calls(c.op), 1);

        // The other connect is scripted apart and still hands out a camera.
        sp<ICamera> other;
        if (c.op == Op::Connect) {
            EXPECT_TRUE(
                service->connectLegacy(client_, 0, 0x100, String16("p"), -1, &other).isOk());
        } else {
            EXPECT_TRUE(service->connect(client_, 0, String16("p"), -1, -1, &other).isOk());
        }
        EXPECT_NE(other, nullptr);
    }
}

TEST_F(SimTest, CameraJournalsEveryCallInCanonicalForm) {
    sp<SimCamera> camera = connect(client_);
    sp<android::IGraphicBufferProducer> producer = new android::BnGraphicBufferProducer();
    sim::journal().clear();

    EXPECT_EQ(camera->setPreviewTarget(producer), android::OK);
    EXPECT_EQ(camera->previewTarget(), producer);
    EXPECT_EQ(camera->setPreviewTarget(nullptr), android::OK);
    EXPECT_EQ(camera->setPreviewTarget(producer), android::OK);
    EXPECT_EQ(camera->setVideoBufferMode(1), android::OK);
    EXPECT_EQ(camera->startPreview(), android::OK);
    EXPECT_EQ(camera->startRecording(), android::OK);
    EXPECT_TRUE(camera->recordingEnabled());
    camera->stopRecording();
    EXPECT_FALSE(camera->recordingEnabled());
    EXPECT_TRUE(camera->isPreviewing());
    camera->stopPreview();
    EXPECT_FALSE(camera->isPreviewing());
    EXPECT_EQ(camera->sendCommand(CAMERA_CMD_SET_DISPLAY_ORIENTATION, 90, 0), android::OK);
    EXPECT_EQ(camera->setParameters(android::String8("zoom=5")), android::OK);
    EXPECT_STREQ(camera->getParameters().c_str(), "zoom=5");
    camera->setPreviewCallbackFlag(0);
    EXPECT_TRUE(camera->disconnect().isOk());

    EXPECT_EQ(
        sim::journal().texts(),
        (std::vector<std::string>{
            "camera.setPreviewTarget(P1)", "camera.setPreviewTarget(null)",
            "camera.setPreviewTarget(P1)", "camera.setVideoBufferMode(1)", "camera.startPreview",
            "camera.startRecording", "camera.recordingEnabled", "camera.stopRecording",
            "camera.recordingEnabled", "camera.stopPreview", "camera.sendCommand(3,90,0)",
            "camera.setParameters(zoom=5)", "camera.getParameters",
            "camera.setPreviewCallbackFlag(0)", "camera.disconnect"}));
    EXPECT_EQ(camera->videoBufferMode(), 1);
    EXPECT_EQ(camera->displayOrientation(), 90);
    EXPECT_EQ(camera->previewCallbackFlag(), 0);
    EXPECT_EQ(camera->callsAfterDisconnect(), 0);
}

TEST_F(SimTest, DisconnectDropsTheClientAndLaterCallsAreCounted) {
    auto destroyed = std::make_shared<std::atomic<bool>>(false);
    sp<TestClient> client = new TestClient(destroyed);
    sp<SimCamera> camera = connect(client);
    client.clear();
    EXPECT_FALSE(destroyed->load());

    EXPECT_TRUE(camera->disconnect().isOk());
    EXPECT_TRUE(destroyed->load());
    EXPECT_FALSE(camera->isConnected());
    EXPECT_EQ(camera->client(), nullptr);
    EXPECT_EQ(camera->startPreview(), android::INVALID_OPERATION);
    EXPECT_FALSE(camera->isPreviewing());
    EXPECT_EQ(camera->callsAfterDisconnect(), 1);
}

// Setting parameters replaces the whole text instead of merging it: afterwards only zoom and a are
// left and the default keys are gone. The text is kept as given, with no reordering.
TEST_F(SimTest, ParametersKeepExactlyTheTextSet) {
    sp<SimCamera> camera = connect(client_);
    EXPECT_EQ(std::string(camera->getParameters().c_str()), sim::defaultParameters());
    EXPECT_STREQ(camera->currentParameters().get("max-zoom"), "99");
    EXPECT_STREQ(camera->currentParameters().get("preview-fps-range"), "15000,30000");

    EXPECT_EQ(camera->setParameters(android::String8("zoom=7;a=1")), android::OK);
    EXPECT_EQ(camera->parametersText(), "zoom=7;a=1");
    EXPECT_EQ(camera->currentParameters().getInt("zoom"), 7);
}

struct CameraResultCase {
    const char* name;
    Op op;
    std::function<android::status_t(SimCamera&)> call;
    // True while the call has had no effect. It must turn false after a success, or the check
    // after a failure would prove nothing.
    std::function<bool(SimCamera&)> unchanged;
};

TEST_F(SimTest, ScriptedCameraResultsLeaveTheStateAlone) {
    const CameraResultCase cases[] = {
        {"startPreview", Op::StartPreview, [](SimCamera& c) { return c.startPreview(); },
         [](SimCamera& c) { return !c.isPreviewing(); }},
        {"startRecording", Op::StartRecording,
         [](SimCamera& c) {
             // A camera records only with a preview target.
             c.setPreviewTarget(new android::BnGraphicBufferProducer());
             return c.startRecording();
         },
         [](SimCamera& c) { return !c.isRecording(); }},
        {"setParameters", Op::SetParameters,
         [](SimCamera& c) { return c.setParameters(android::String8("zoom=3")); },
         [](SimCamera& c) { return c.parametersText() == sim::defaultParameters(); }},
        {"sendCommand", Op::SendCommand, [](SimCamera& c) { return c.sendCommand(3, 90, 0); },
         [](SimCamera& c) { return c.displayOrientation() == -1; }},
        {"setVideoBufferMode", Op::SetVideoBufferMode,
         [](SimCamera& c) { return c.setVideoBufferMode(1); },
         [](SimCamera& c) { return c.videoBufferMode() == -1; }},
        {"setPreviewTarget", Op::SetPreviewTarget,
         [](SimCamera& c) { return c.setPreviewTarget(new android::BnGraphicBufferProducer()); },
         [](SimCamera& c) { return c.previewTarget() == nullptr; }},
    };
    for (const CameraResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        sp<SimCamera> camera = connect(client_);
        const int callsBefore = script().calls(c.op);
        script().failWith(c.op, -EBUSY);
        EXPECT_EQ(c.call(*camera), -EBUSY);
        EXPECT_TRUE(c.unchanged(*camera));
        script().failWith(c.op, Status::fromServiceSpecificError(-EIO));  // a Status converts
        EXPECT_EQ(c.call(*camera), -EIO);
        script().succeed(c.op);
        EXPECT_EQ(c.call(*camera), android::OK);
        EXPECT_FALSE(c.unchanged(*camera));
        EXPECT_EQ(script().calls(c.op) - callsBefore, 3);
    }
}

TEST_F(SimTest, ScriptedRecordingEnabledAndDisconnect) {
    sp<SimCamera> camera = connect(client_);
    ASSERT_EQ(record(*camera), android::OK);
    script().failWith(Op::RecordingEnabled, android::UNKNOWN_ERROR);
    EXPECT_FALSE(camera->recordingEnabled());
    EXPECT_TRUE(camera->isRecording());

    script().failWith(Op::Disconnect, Status::fromExceptionCode(Status::EX_ILLEGAL_STATE));
    EXPECT_EQ(camera->disconnect().exceptionCode(), Status::EX_ILLEGAL_STATE);
    EXPECT_FALSE(camera->isConnected());  // a failing disconnect still lets go
}

// The default camera lists 1280x720, 640x480 and 320x240, and the ranges
// (15000,15000), (15000,30000) and (30000,30000).
TEST_F(SimTest, CameraTakesOnlyThePreviewSizesAndRangesItLists) {
    struct ListedCase {
        const char* parameters;
        android::status_t result;
        const char* refusal;  // null when taken
    };
    // Values are compared whole: 640x48 is refused although 640x480 begins with it, and a range of
    // a single number is refused too. A text that names neither key, such as zoom=3, is taken.
    const ListedCase cases[] = {
        {"preview-size=640x480;preview-fps-range=30000,30000", android::OK, nullptr},
        {"preview-size=320x240", android::OK, nullptr},
        {"zoom=3", android::OK, nullptr},
        {"preview-size=800x600", android::BAD_VALUE,
         "setParameters: preview-size 800x600 is not listed"},
        {"preview-size=640x48", android::BAD_VALUE,
         "setParameters: preview-size 640x48 is not listed"},
        {"preview-size=640x480;preview-fps-range=20000,30000", android::BAD_VALUE,
         "setParameters: preview-fps-range 20000,30000 is not listed"},
        {"preview-fps-range=15000", android::BAD_VALUE,
         "setParameters: preview-fps-range 15000 is not listed"},
    };
    for (const ListedCase& c : cases) {
        SCOPED_TRACE(c.parameters);
        // A new camera for every row starts from the default text, so a refusal can be recognised
        // by that text still being there.
        sp<SimCamera> camera = connect(client_);
        EXPECT_EQ(camera->setParameters(android::String8(c.parameters)), c.result);
        if (c.refusal == nullptr) {
            EXPECT_EQ(camera->parametersText(), c.parameters);
            EXPECT_TRUE(camera->refusals().empty());
        } else {
            EXPECT_EQ(camera->parametersText(), sim::defaultParameters());
            // The refusal is also kept as a readable sentence, since the status alone does not say
            // which key was at fault.
            EXPECT_EQ(camera->refusals(), std::vector<std::string>{c.refusal});
        }
    }
}

// The old-style camera refuses to record only without a preview target; with one
// it starts the preview itself. A null target leaves it without one.
TEST_F(SimTest, CameraRecordsOnlyWithAPreviewTargetAndStartsThePreviewItself) {
    sp<SimCamera> camera = connect(client_);
    EXPECT_EQ(camera->startRecording(), android::INVALID_OPERATION);
    EXPECT_FALSE(camera->isRecording());
    EXPECT_EQ(camera->refusals(), std::vector<std::string>{"startRecording: no preview target"});

    ASSERT_EQ(camera->setPreviewTarget(new android::BnGraphicBufferProducer()), android::OK);
    ASSERT_FALSE(camera->isPreviewing());
    EXPECT_EQ(camera->startRecording(), android::OK);
    EXPECT_TRUE(camera->isPreviewing());
    EXPECT_TRUE(camera->isRecording());
    EXPECT_EQ(camera->refusals().size(), 1u);

    camera->stopRecording();
    camera->stopPreview();
    EXPECT_EQ(camera->setPreviewTarget(nullptr), android::OK);
    EXPECT_EQ(camera->previewTarget(), nullptr);
    EXPECT_EQ(camera->startRecording(), android::INVALID_OPERATION);
    EXPECT_FALSE(camera->isRecording());
    EXPECT_EQ(camera->refusals().size(), 2u);
}

// Eviction: the client hears CAMERA_ERROR_RELEASED while the camera is still
// connected, then the camera is disconnected and answers as one whose hardware
// is gone. The client's own disconnect after it is no fault.
TEST_F(SimTest, EvictionTellsTheClientThenDisconnectsAndTheCameraRefusesFromThen) {
    sp<SimCamera> camera = connect(client_, 1);
    client_->handBackTo(camera.get());
    std::atomic<int> connectedAtNotify{-1};
    client_->onNotify([&] { connectedAtNotify.store(camera->isConnected() ? 1 : 0); });
    ASSERT_EQ(record(*camera), android::OK);
    camera->startFrames(FrameConfig{2, 0, FrameKind::Handle, 0});
    ASSERT_TRUE(camera->ledger().waitUntilOffered(10, kWait));
    EXPECT_FALSE(service_->evict(0));  // camera 0 is not connected

    EXPECT_TRUE(service_->evict(1));
    EXPECT_EQ(client_->notifies(),
              (std::vector<std::array<int32_t, 3>>{{CAMERA_MSG_ERROR, CAMERA_ERROR_RELEASED, 0}}));
    EXPECT_EQ(connectedAtNotify.load(), 1);
    EXPECT_EQ(camera->ending(), SimCamera::Ending::Evicted);
    EXPECT_EQ(camera->client(), nullptr);
    EXPECT_FALSE(camera->isRecording());
    EXPECT_FALSE(service_->evict(1));  // it is evicted once
    camera->stopFrames();
    const uint64_t offered = camera->frames().offered;

    EXPECT_STREQ(camera->getParameters().c_str(), "");
    EXPECT_EQ(camera->setPreviewTarget(new android::BnGraphicBufferProducer()),
              android::INVALID_OPERATION);
    EXPECT_EQ(camera->startPreview(), android::INVALID_OPERATION);
    EXPECT_EQ(camera->startRecording(), android::INVALID_OPERATION);
    EXPECT_FALSE(camera->recordingEnabled());
    EXPECT_EQ(camera->setParameters(android::String8("zoom=1")), android::INVALID_OPERATION);
    EXPECT_EQ(camera->sendCommand(CAMERA_CMD_SET_DISPLAY_ORIENTATION, 90, 0),
              android::INVALID_OPERATION);
    EXPECT_EQ(camera->setVideoBufferMode(1), android::UNKNOWN_ERROR);
    EXPECT_EQ(camera->setVideoBufferMode(7), android::BAD_VALUE);  // checked before the hardware
    EXPECT_TRUE(camera->disconnect().isOk());
    EXPECT_EQ(camera->ending(), SimCamera::Ending::Evicted);
    EXPECT_EQ(camera->callsAfterDisconnect(), 0);
    EXPECT_EQ(camera->frames().offered, offered);
    EXPECT_EQ(client_->notifies().size(), 1u);
}

// Tells which binder died, and how often.
class DeathWatch : public android::IBinder::DeathRecipient {
public:
    void binderDied(const android::wp<android::IBinder>& who) override {
        std::lock_guard<std::mutex> lock(mLock);
        mDied.push_back(who.unsafe_get());
    }
    std::vector<const android::IBinder*> died() const {
        std::lock_guard<std::mutex> lock(mLock);
        return mDied;
    }

private:
    mutable std::mutex mLock;  // guards mDied
    std::vector<const android::IBinder*> mDied;
};

// Death: the name goes, the recipients of the service and of its cameras are
// told, the service answers DEAD_OBJECT at once (scripted delays and results
// notwithstanding) and the cameras as dead proxies do; a restart registers a
// new service that works.
TEST_F(SimTest, ServiceDeathEndsEverythingAndARestartRegistersANewService) {
    sp<SimCamera> camera = connect(client_, 0);
    ASSERT_EQ(record(*camera), android::OK);
    const sp<android::IBinder> serviceBinder = android::IInterface::asBinder(service_.get());
    const sp<android::IBinder> cameraBinder = android::IInterface::asBinder(camera.get());
    sp<DeathWatch> watch = new DeathWatch();
    ASSERT_EQ(serviceBinder->linkToDeath(watch), android::OK);
    ASSERT_EQ(cameraBinder->linkToDeath(watch), android::OK);
    script().setDelay(Op::GetNumberOfCameras, 60000);
    script().setDelay(Op::StartPreview, 60000);
    script().failWith(Op::StartPreview, android::UNKNOWN_ERROR);
    sp<ICameraService> proxy = registeredService();

    service_->die();
    EXPECT_TRUE(service_->isDead());
    EXPECT_EQ(android::defaultServiceManager()->checkService(String16("media.camera")), nullptr);
    EXPECT_EQ(watch->died(),
              (std::vector<const android::IBinder*>{serviceBinder.get(), cameraBinder.get()}));
    EXPECT_EQ(service_->recipientsTold(), 2u);
    EXPECT_FALSE(cameraBinder->isBinderAlive());
    EXPECT_EQ(camera->ending(), SimCamera::Ending::ServiceDied);
    EXPECT_EQ(camera->client(), nullptr);
    EXPECT_FALSE(camera->isRecording());

    int32_t number = -1;
    const Status counted = proxy->getNumberOfCameras(1, &number);
    EXPECT_EQ(counted.transactionError(), android::DEAD_OBJECT);
    EXPECT_EQ(number, -1);
    android::hardware::CameraInfo info;
    EXPECT_EQ(proxy->getCameraInfo(0, &info).transactionError(), android::DEAD_OBJECT);
    sp<ICamera> none;
    EXPECT_EQ(proxy->connect(client_, 0, String16("com.android.dialer"), -1, -1, &none)
                  .transactionError(),
              android::DEAD_OBJECT);
    EXPECT_EQ(proxy->connectLegacy(client_, 0, 0x100, String16("com.android.dialer"), -1, &none)
                  .transactionError(),
              android::DEAD_OBJECT);
    EXPECT_EQ(none, nullptr);
    // The camera's proxy reads every answer from an empty reply.
    EXPECT_EQ(camera->startPreview(), android::OK);
    EXPECT_EQ(camera->startRecording(), android::OK);
    EXPECT_EQ(camera->setVideoBufferMode(1), android::OK);
    EXPECT_EQ(camera->setParameters(android::String8("zoom=1")), android::OK);
    EXPECT_STREQ(camera->getParameters().c_str(), "");
    EXPECT_FALSE(camera->recordingEnabled());
    EXPECT_FALSE(camera->isPreviewing());
    EXPECT_TRUE(camera->disconnect().isOk());
    EXPECT_EQ(camera->ending(), SimCamera::Ending::ServiceDied);

    service_->die();  // a second death tells no one
    EXPECT_EQ(watch->died().size(), 2u);

    sp<sim::SimCameraService> restarted = service_->restart();
    sp<ICameraService> fresh = registeredService();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(android::IInterface::asBinder(fresh.get()),
              android::IInterface::asBinder(restarted.get()));
    EXPECT_TRUE(fresh->getNumberOfCameras(1, &number).isOk());
    EXPECT_EQ(number, 2);
    EXPECT_TRUE(fresh->connect(client_, 0, String16("com.android.dialer"), -1, -1, &none).isOk());
    EXPECT_NE(none, nullptr);
    EXPECT_TRUE(service_->isDead());
    restarted->shutdown();
}

// A call held up inside the service when it dies answers DEAD_OBJECT as well.
TEST_F(SimTest, ACallUnderWayWhenTheServiceDiesAnswersDeadObject) {
    script().setDelay(Op::Connect, 60000);
    sp<ICameraService> proxy = registeredService();
    auto connecting = std::async(std::launch::async, [&] {
        sp<ICamera> camera;
        const Status status =
            proxy->connect(client_, 0, String16("com.android.dialer"), -1, -1, &camera);
        return std::make_pair(status, camera);
    });
    while (script().calls(Op::Connect) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    service_->die();
    const auto answer = connecting.get();
    EXPECT_EQ(answer.first.transactionError(), android::DEAD_OBJECT);
    EXPECT_EQ(answer.second, nullptr);
    EXPECT_TRUE(service_->cameras().empty());
}

// What each profile's cameras do with the library's calls for a recording.
TEST_F(SimTest, EachProfileConnectsAndRecordsByItsOwnRules) {
    struct ProfileCase {
        sim::Profile profile;
        bool legacyRefused;
        sim::CameraStyle style;
        android::status_t metadataMode;
        android::status_t startRecording;
        size_t handleFrames;  // of the 4 handle frames asked for
        size_t memoryBytes;   // of each memory frame
    };
    const ProfileCase cases[] = {
        {sim::Profile::Hal1, false, sim::CameraStyle::Old, android::OK, android::OK, 4, 0},
        {sim::Profile::Hal1Yuv, false, sim::CameraStyle::OldWithoutMetadata,
         android::INVALID_OPERATION, android::OK, 0, 640 * 480 * 3 / 2},
        {sim::Profile::Hal3, true, sim::CameraStyle::New, android::BAD_VALUE,
         android::INVALID_OPERATION, 0, 0},
    };
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(sim::profileName(c.profile));
        installDevice(sim::defaultDevice());
        script().setProfile(c.profile);
        sp<TestClient> client = new TestClient();
        sp<ICamera> legacy;
        const Status legacyStatus = registeredService()->connectLegacy(
            client, 0, CAMERA_DEVICE_API_VERSION_1_0, String16("com.android.dialer"), -1, &legacy);
        EXPECT_EQ(legacyStatus.isOk(), !c.legacyRefused);
        if (c.legacyRefused) {
            EXPECT_EQ(legacyStatus.exceptionCode(), Status::EX_SERVICE_SPECIFIC);
            EXPECT_EQ(legacyStatus.serviceSpecificErrorCode(),
                      ICameraService::ERROR_ILLEGAL_ARGUMENT);
            EXPECT_EQ(legacy, nullptr);
        }
        sp<SimCamera> camera = connect(client, 0);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->style(), c.style);
        client->handBackTo(camera.get());
        ASSERT_EQ(camera->setPreviewTarget(new android::BnGraphicBufferProducer()), android::OK);
        EXPECT_EQ(camera->setVideoBufferMode(1), c.metadataMode);
        EXPECT_EQ(camera->startRecording(), c.startRecording);
        EXPECT_TRUE(camera->isPreviewing());  // each starts the preview first
        EXPECT_EQ(camera->isRecording(), c.startRecording == android::OK);
        if (c.startRecording != android::OK) {
            EXPECT_EQ(camera->setVideoBufferMode(2), android::OK);
            EXPECT_EQ(camera->startRecording(), android::INVALID_OPERATION);  // no recording window
            EXPECT_EQ(camera->refusals().size(), 3u);
            continue;
        }
        camera->startFrames(FrameConfig{1, 0, FrameKind::Handle, 4});
        ASSERT_TRUE(camera->ledger().waitUntilHandedBack(4, kWait));
        camera->stopFrames();
        EXPECT_EQ(client->handleFrames().size(), c.handleFrames);
        for (const sp<IMemory>& memory : client->memoryFrames()) {
            EXPECT_EQ(memory->size(), c.memoryBytes);
        }
    }
}

// The default camera lists 1280x720, 640x480 and 320x240, and the ranges
// (15000,15000), (15000,30000) and (30000,30000); as a new-style camera its text
// starts with "preview-frame-rate=30".
TEST_F(SimTest, ANewStyleCameraTakesTheRateOrTheRangeThatComesLater) {
    struct NewStyleCase {
        const char* name;
        const char* sent;
        bool streaming;
        android::status_t result;
        const char* rangeInForce;  // after the call
        const char* refusal;       // null when taken
    };
    const NewStyleCase cases[] = {
        {"the range comes later",
         "preview-frame-rate=15;preview-fps-range=30000,30000;"
         "preview-size=640x480",
         false, android::OK, "30000,30000", nullptr},
        {"the rate comes later: lowest low end, then narrowest",
         "preview-fps-range=30000,30000;preview-frame-rate=15;preview-size=640x480", false,
         android::OK, "15000,15000", nullptr},
        {"the rate comes later, not recording",
         "preview-fps-range=30000,30000;preview-frame-rate=30", false, android::OK, "15000,30000",
         nullptr},
        {"the rate comes later, recording",
         "recording-hint=true;preview-fps-range=15000,15000;"
         "preview-frame-rate=30",
         false, android::OK, "30000,30000", nullptr},
        {"a range that is not listed", "preview-frame-rate=30;preview-fps-range=20000,30000", false,
         android::BAD_VALUE, "15000,30000",
         "setParameters: preview-fps-range 20000,30000 is not listed"},
        {"a rate in no listed range", "preview-fps-range=15000,30000;preview-frame-rate=60", false,
         android::BAD_VALUE, "15000,30000",
         "setParameters: preview-frame-rate 60 is in no listed range"},
        {"only the range", "preview-fps-range=30000,30000", false, android::BAD_VALUE,
         "15000,30000", "setParameters: preview-frame-rate -1 is in no listed range"},
        {"only the rate", "preview-frame-rate=30", false, android::BAD_VALUE, "15000,30000",
         "setParameters: preview-fps-range 0,0 is not listed"},
        {"a size that is not listed",
         "preview-size=800x600;preview-frame-rate=30;preview-fps-range=30000,30000", false,
         android::BAD_VALUE, "15000,30000", "setParameters: preview-size 800x600 is not listed"},
        {"a new size while previewing",
         "preview-size=320x240;preview-frame-rate=30;preview-fps-range=30000,30000", true,
         android::BAD_VALUE, "15000,30000", "setParameters: preview-size 320x240 while streaming"},
        {"the same size while previewing",
         "preview-size=640x480;preview-frame-rate=30;preview-fps-range=30000,30000", true,
         android::OK, "30000,30000", nullptr},
    };
    script().setProfile(sim::Profile::Hal3);
    for (const NewStyleCase& c : cases) {
        SCOPED_TRACE(c.name);
        sp<SimCamera> camera = connect(client_);
        EXPECT_EQ(camera->parametersText(), "preview-frame-rate=30;" + sim::defaultParameters());
        if (c.streaming) {
            ASSERT_EQ(camera->setPreviewTarget(new android::BnGraphicBufferProducer()),
                      android::OK);
            ASSERT_EQ(camera->startPreview(), android::OK);
            ASSERT_TRUE(camera->isPreviewing());
        }
        std::string sent = c.sent;
        if (sent.find("preview-size=") == std::string::npos) sent += ";preview-size=640x480";
        EXPECT_EQ(camera->setParameters(android::String8(sent.c_str())), c.result);
        EXPECT_STREQ(camera->currentParameters().get("preview-fps-range"), c.rangeInForce);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(camera->refusals().empty());
            // The key taken is set last, so a set of the same text takes it again.
            const std::string kept = camera->parametersText();
            const bool rangeTaken = std::string(c.sent).rfind("preview-fps-range") >
                                    std::string(c.sent).rfind("preview-frame-rate");
            const std::string tail = rangeTaken
                                         ? std::string(";preview-fps-range=") + c.rangeInForce
                                         : std::string(";preview-frame-rate=");
            EXPECT_NE(kept.rfind(tail), std::string::npos) << kept;
            EXPECT_GT(kept.rfind(tail),
                      kept.rfind(rangeTaken ? "preview-frame-rate" : "preview-fps-range"))
                << kept;
        } else {
            EXPECT_EQ(camera->refusals(), std::vector<std::string>{c.refusal});
        }
    }
}

TEST_F(SimTest, AProfileThatDoesNotExistIsRefused) {
    std::string error;
    EXPECT_FALSE(script().setProfile("hal2", &error));
    EXPECT_EQ(error, "no device profile is named \"hal2\" (the profiles: hal1, hal1-yuv, hal3)");
    EXPECT_EQ(script().profile(), sim::Profile::Hal1);
    EXPECT_TRUE(script().setProfile("hal1-yuv", &error));
    EXPECT_EQ(script().profile(), sim::Profile::Hal1Yuv);
}

// Both kinds of camera: right angles only, and the old value stays otherwise.
TEST_F(SimTest, DisplayOrientationIsARightAngleOrRefused) {
    for (sim::Profile profile : {sim::Profile::Hal1, sim::Profile::Hal3}) {
        SCOPED_TRACE(sim::profileName(profile));
        script().setProfile(profile);
        sp<SimCamera> camera = connect(client_);
        for (int32_t degrees : {0, 90, 180, 270}) {
            EXPECT_EQ(camera->sendCommand(CAMERA_CMD_SET_DISPLAY_ORIENTATION, degrees, 0),
                      android::OK);
            EXPECT_EQ(camera->displayOrientation(), degrees);
        }
        for (int32_t degrees : {45, -90, 360, 450}) {
            EXPECT_EQ(camera->sendCommand(CAMERA_CMD_SET_DISPLAY_ORIENTATION, degrees, 0),
                      android::BAD_VALUE);
            EXPECT_EQ(camera->displayOrientation(), 270);
        }
    }
}

enum class DelayEnd { Lift, Clear, Interrupt, Shutdown };

// Four ways to release a held call are tried in turn: setting the delay to zero, clearing the
// script, interrupting the delays and shutting the service down. In each case the call must return
// early with its normal answer.
TEST_F(SimTest, DelayHoldsTheCallUntilItIsEnded) {
    for (DelayEnd end :
         {DelayEnd::Lift, DelayEnd::Clear, DelayEnd::Interrupt, DelayEnd::Shutdown}) {
        SCOPED_TRACE(static_cast<int>(end));
        sp<sim::SimCameraService> service = installDevice(sim::defaultDevice());
        sim::journal().clear();
        service->script().setDelay(Op::GetCameraInfo, 600000);
        std::atomic<bool> returned{false};
        // The async policy is required: a deferred call would not start until get(), and the wait
        // for its journal entry would never be met.
        auto call = std::async(std::launch::async, [&] {
            android::hardware::CameraInfo info;
            const bool ok = service->getCameraInfo(1, &info).isOk();
            returned.store(true);
            return ok && info.orientation == 270;
        });
        // The entry is written before the delay begins, so once it is there the call is known to
        // have reached the service.
        ASSERT_TRUE(sim::journal().waitFor("service.getCameraInfo(1)", kWait));
        EXPECT_FALSE(returned.load());  // ten minutes are not up

        switch (end) {
            case DelayEnd::Lift:
                service->script().setDelay(Op::GetCameraInfo, 0);
                break;
            case DelayEnd::Clear:
                service->script().clear();
                break;
            case DelayEnd::Interrupt:
                service->script().interruptDelays();
                break;
            case DelayEnd::Shutdown:
                service->shutdown();
                break;
        }
        ASSERT_EQ(call.wait_for(kWait), std::future_status::ready);
        // Ending the delay does not turn the call into an error: camera 1 is still described, with
        // its orientation of 270.
        EXPECT_TRUE(call.get());
    }
}

// Only the lower bound is checked, as a busy machine may stretch the call beyond its 50
// milliseconds.
TEST_F(SimTest, DelayLastsAtLeastItsLength) {
    sp<SimCamera> camera = connect(client_);
    script().setDelay(Op::StartPreview, 50);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(camera->startPreview(), android::OK);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST_F(SimTest, NamesAreStableAndShort) {
    // Both variables live through the whole test, so their addresses differ and neither name can
    // be taken over by the other.
    int a = 0;
    int b = 0;
    EXPECT_EQ(sim::nameOf(&a), "P1");
    EXPECT_EQ(sim::nameOf(&b), "P2");
    EXPECT_EQ(sim::nameOf(&a), "P1");
    EXPECT_EQ(sim::nameOf(nullptr), "null");
    // Numbering starts again at P1 for whichever pointer is asked about first, so names from
    // before and after a clear must not be compared.
    sim::clearNames();
    EXPECT_EQ(sim::nameOf(&b), "P1");
}

// ---------------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------------

TEST(FrameIdTest, IdsTravelInTheFrame) {
    const uint64_t first = sim::nextFrameId();
    EXPECT_GT(sim::nextFrameId(), first);

    EXPECT_EQ(sim::frameIdOf(sim::makeMemoryFrame(0x123456789abcull)), 0x123456789abcull);
    native_handle_t* handle = sim::makeHandleFrame(0x500000007ull);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(handle->numFds, 1);
    EXPECT_NE(fcntl(handle->data[0], F_GETFD), -1);  // a descriptor of its own, open
    EXPECT_EQ(handle->data[1], 7);
    EXPECT_EQ(handle->data[2], 5);
    EXPECT_EQ(sim::frameIdOf(handle), 0x500000007ull);
    native_handle_close(handle);
    native_handle_delete(handle);

    EXPECT_EQ(sim::frameIdOf(sp<IMemory>()), 0u);
    EXPECT_EQ(sim::frameIdOf(sp<IMemory>(new android::SimpleMemory(4))), 0u);
    EXPECT_EQ(sim::frameIdOf(static_cast<const native_handle_t*>(nullptr)), 0u);
}

TEST_F(SimTest, FrameAccountingTellsEachKindOfRelease) {
    sp<SimCamera> camera = connect(client_);
    const uint64_t m1 = camera->deliverMemoryFrame();
    const uint64_t m2 = camera->deliverMemoryFrame();
    const uint64_t h1 = camera->deliverHandleFrame();
    const uint64_t h2 = camera->deliverHandleFrame();
    EXPECT_EQ(camera->frames(), counts(4, 0, 0, 0, 0, 4, 4));
    client_->giveUpKeptHandles();

    const std::vector<sp<IMemory>> memory = client_->memoryFrames();
    const std::vector<native_handle_t*> handles = client_->handleFrames();
    ASSERT_EQ(memory.size(), 2u);
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(sim::frameIdOf(memory[0]), m1);
    EXPECT_EQ(sim::frameIdOf(memory[1]), m2);
    EXPECT_EQ(sim::frameIdOf(handles[0]), h1);
    EXPECT_EQ(sim::frameIdOf(handles[1]), h2);
    EXPECT_EQ(client_->msgTypes(), (std::set<int32_t>{CAMERA_MSG_VIDEO_FRAME}));

    camera->releaseRecordingFrame(memory[0]);
    camera->releaseRecordingFrame(memory[0]);
    camera->releaseRecordingFrame(sim::makeMemoryFrame(m2));  // the right id, another block
    camera->releaseRecordingFrameHandle(handles[0]);
    camera->releaseRecordingFrameHandle(handles[0]);        // already handed back: never read
    native_handle_t* foreign = native_handle_create(0, 2);  // its integers start undefined
    foreign->data[0] = 0;
    foreign->data[1] = 0;
    camera->releaseRecordingFrameHandle(foreign);
    native_handle_delete(foreign);
    EXPECT_EQ(camera->frames(), counts(4, 2, 2, 2, 0, 2, 2));
    EXPECT_EQ(camera->ledger().outstanding(), 2u);

    EXPECT_TRUE(camera->disconnect().isOk());
    camera->releaseRecordingFrame(memory[1]);
    camera->releaseRecordingFrameHandle(handles[1]);  // closed all the same, as the proxy does
    EXPECT_EQ(camera->frames(), counts(4, 2, 2, 2, 2, 0));
    EXPECT_EQ(camera->deliverMemoryFrame(), 0u);
    EXPECT_EQ(camera->frames().offered, 4u);

    const std::string m1Text = "camera.releaseRecordingFrame(#" + std::to_string(m1) + ")";
    const std::string h1Text = "camera.releaseRecordingFrameHandle(#" + std::to_string(h1) + ")";
    EXPECT_EQ(sim::journal().count(m1Text), 2u);
    EXPECT_EQ(sim::journal().count(h1Text), 2u);
    EXPECT_EQ(sim::journal().count("camera.releaseRecordingFrameHandle(#?)"), 1u);
    EXPECT_JOURNAL_ORDER(m1Text, h1Text, "camera.disconnect",
                         "camera.releaseRecordingFrame(#" + std::to_string(m2) + ")");
}

// The client must not be destroyed while one of its own methods is running, even if the camera
// drops its reference in the middle of the call.
TEST_F(SimTest, DeliveryKeepsTheClientAliveThroughTheCall) {
    auto destroyed = std::make_shared<std::atomic<bool>>(false);
    // Starts as true, so the test also fails if the hook never runs.
    std::atomic<bool> destroyedInsideCall{true};
    sp<TestClient> client = new TestClient(destroyed);
    sp<SimCamera> camera = connect(client);
    client->onFrame([&] {
        camera->disconnect();  // drops the camera's reference while the call runs
        destroyedInsideCall.store(destroyed->load());
    });
    // The test gives up its reference before the delivery. Once the hook has disconnected the
    // camera, only the reference held by the delivery itself keeps the client alive.
    client.clear();

    EXPECT_NE(camera->deliverMemoryFrame(), 0u);
    EXPECT_FALSE(destroyedInsideCall.load());
    // That last reference ends with the delivery, so the client is gone as soon as the call has
    // returned.
    EXPECT_TRUE(destroyed->load());
}

TEST_F(SimTest, FrameThreadsDeliverOnlyWhileRecording) {
    sp<SimCamera> camera = connect(client_);
    client_->handBackTo(camera.get());
    camera->startFrames(FrameConfig{3, 0, FrameKind::Both, 0});
    ASSERT_TRUE(camera->waitUntilParked(3, kWait));
    EXPECT_EQ(camera->frames().offered, 0u);

    ASSERT_EQ(record(*camera), android::OK);
    ASSERT_TRUE(camera->ledger().waitUntilOffered(60, kWait));
    camera->stopRecording();
    ASSERT_TRUE(camera->waitUntilParked(3, kWait));
    const uint64_t offered = camera->frames().offered;
    EXPECT_EQ(client_->frames(), offered);

    ASSERT_EQ(camera->startRecording(), android::OK);
    ASSERT_TRUE(camera->ledger().waitUntilOffered(offered + 30, kWait));
    camera->stopFrames();
    EXPECT_EQ(camera->parkedFrameThreads(), 0);

    const FrameCounts final = camera->frames();
    EXPECT_EQ(final, counts(final.offered, final.offered, 0, 0, 0, 0));
    EXPECT_EQ(client_->frames(), final.offered);
    EXPECT_FALSE(client_->memoryFrames().empty());
    EXPECT_FALSE(client_->handleFrames().empty());
    for (const std::string& name : client_->threadNames()) {
        EXPECT_EQ(name.rfind("frames-", 0), 0u) << name;
    }
}

// Both kinds: one of each in turn over all the threads, so ten frames are five of each.
TEST_F(SimTest, FrameThreadsStopAtMaxFramesOfEachKind) {
    struct KindCase {
        FrameKind kind;
        size_t memory;
        size_t handles;
    };
    for (const KindCase& c :
         {KindCase{FrameKind::Memory, 10, 0}, KindCase{FrameKind::Handle, 0, 10},
          KindCase{FrameKind::Both, 5, 5}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        sp<TestClient> client = new TestClient();
        sp<SimCamera> camera = connect(client);
        client->handBackTo(camera.get());
        ASSERT_EQ(record(*camera), android::OK);
        camera->startFrames(FrameConfig{2, 0, c.kind, 10});
        ASSERT_TRUE(camera->ledger().waitUntilHandedBack(10, kWait));
        camera->stopFrames();
        EXPECT_EQ(camera->frames(), counts(10, 10, 0, 0, 0, 0));
        EXPECT_EQ(client->memoryFrames().size(), c.memory);
        EXPECT_EQ(client->handleFrames().size(), c.handles);
        EXPECT_EQ(camera->ledger().offeredHandles(), c.handles);
    }
}

TEST_F(SimTest, DisconnectEndsFrameDeliveryAndLetsTheClientGo) {
    sp<SimCamera> camera = connect(client_);
    client_->handBackTo(camera.get());
    camera->startFrames(FrameConfig{2, 0, FrameKind::Memory, 0});
    ASSERT_EQ(record(*camera), android::OK);
    ASSERT_TRUE(camera->ledger().waitUntilOffered(20, kWait));

    EXPECT_TRUE(camera->disconnect().isOk());
    camera->stopFrames();
    const FrameCounts final = camera->frames();
    EXPECT_EQ(client_->frames(), final.offered);
    EXPECT_EQ(final.handedBack + final.releasedAfterDisconnect, final.offered);
    EXPECT_EQ(final.outstanding, 0u);
    EXPECT_EQ(client_->getStrongCount(), 1);  // only the test holds it now
}

TEST_F(SimTest, DestroyingTheCameraJoinsItsFrameThreads) {
    // Nothing is handed back: the client holds every frame when the camera goes.
    sp<SimCamera> camera =
        new SimCamera(0, sim::defaultDevice()[0], client_, std::make_shared<sim::Script>());
    camera->startFrames(FrameConfig{2, 0, FrameKind::Both, 0});
    ASSERT_EQ(record(*camera), android::OK);
    ASSERT_TRUE(camera->ledger().waitUntilOffered(8, kWait));

    camera.clear();  // joins the threads; the handles stay the client's
    EXPECT_EQ(client_->getStrongCount(), 1);
}

// A client that hands nothing back holds every recording buffer after eight
// frames; the camera then skips frames until recording stops, which brings
// its buffers back, though the client still holds the frames.
TEST_F(SimTest, AnEmptyBufferPoolSkipsFramesUntilRecordingStops) {
    sp<SimCamera> camera = connect(client_);
    for (int i = 0; i < sim::kDefaultRecordingBuffers; ++i) {
        EXPECT_NE(camera->deliverHandleFrame(), 0u);
    }
    EXPECT_EQ(camera->deliverMemoryFrame(), 0u);
    EXPECT_EQ(camera->deliverHandleFrame(), 0u);
    FrameCounts now = camera->frames();
    EXPECT_EQ(now.offered, 8u);
    EXPECT_EQ(now.skipped, 2u);
    EXPECT_EQ(now.buffersOut, 8u);
    EXPECT_EQ(camera->ledger().openDescriptors(), 8);
    EXPECT_EQ(client_->frames(), 8u);

    camera->stopRecording();
    EXPECT_EQ(camera->frames().buffersOut, 0u);
    EXPECT_NE(camera->deliverMemoryFrame(), 0u);
    now = camera->frames();
    EXPECT_EQ(now.outstanding, 9u);
    EXPECT_EQ(now.buffersOut, 1u);
    EXPECT_EQ(camera->ledger().openDescriptors(), 8);  // the client's handles keep theirs
}

// Each delivery is a new handle with a duplicate of the buffer's descriptor;
// the hand-back closes it, and the buffer is free again at once.
TEST_F(SimTest, AHandedBackHandleFrameClosesItsDescriptorAndFreesItsBuffer) {
    sp<SimCamera> camera = connect(client_);
    std::vector<int> descriptors;
    client_->onFrame([&] { descriptors.push_back(client_->handleFrames().back()->data[0]); });
    client_->handBackTo(camera.get());
    for (int i = 0; i < 3 * sim::kDefaultRecordingBuffers; ++i) {
        EXPECT_NE(camera->deliverHandleFrame(), 0u);
    }
    const FrameCounts now = camera->frames();
    EXPECT_EQ(now.handedBack, 24u);
    EXPECT_EQ(now.skipped, 0u);
    EXPECT_EQ(now.buffersOut, 0u);
    EXPECT_EQ(camera->ledger().openDescriptors(), 0);
    for (int descriptor : descriptors) EXPECT_EQ(fcntl(descriptor, F_GETFD), -1) << descriptor;
}

// What a client does with a frame it does not hand back: closing and deleting
// the handle after the disconnect frees it, as the platform does; before it,
// the camera never gets the buffer back.
TEST_F(SimTest, AFrameLetGoWithoutAHandBackIsFreedOnlyOnceTheCameraIsGone) {
    sp<SimCamera> camera = connect(client_);
    camera->deliverHandleFrame();
    camera->deliverHandleFrame();
    const std::vector<native_handle_t*> handles = client_->handleFrames();
    client_->giveUpKeptHandles();
    native_handle_close(handles[0]);
    native_handle_delete(handles[0]);
    camera->deliverHandleFrame();  // takes the descriptor number the first one left
    FrameCounts now = camera->frames();
    EXPECT_EQ(now.freedWhileConnected, 1u);
    EXPECT_EQ(now.buffersOut, 3u);

    EXPECT_TRUE(camera->disconnect().isOk());
    native_handle_close(handles[1]);
    native_handle_delete(handles[1]);
    now = camera->frames();
    EXPECT_EQ(now.freed, 1u);
    EXPECT_EQ(now.outstanding, 1u);  // the third, which the client still holds
    EXPECT_EQ(camera->ledger().openDescriptors(), 1);
    native_handle_t* third = client_->handleFrames()[2];
    native_handle_close(third);
    native_handle_delete(third);
    EXPECT_EQ(camera->frames().freed, 2u);
    EXPECT_EQ(camera->ledger().openDescriptors(), 0);
}

// A frame coming back after the camera was evicted is closed by the camera
// proxy all the same: freed, and no fault of the client's, which was not told
// in time. After the client's own disconnect it is a wrong hand-back.
TEST_F(SimTest, AFrameBackAfterAnEvictionIsFreedAndAfterADisconnectIsWrong) {
    for (bool evicted : {true, false}) {
        SCOPED_TRACE(evicted ? "evicted" : "disconnected");
        sp<TestClient> client = new TestClient();
        sp<SimCamera> camera = connect(client);
        ASSERT_NE(camera->deliverHandleFrame(), 0u);
        ASSERT_NE(camera->deliverMemoryFrame(), 0u);
        client->giveUpKeptHandles();
        if (evicted) {
            camera->evict();
        } else {
            EXPECT_TRUE(camera->disconnect().isOk());
        }
        camera->releaseRecordingFrameHandle(client->handleFrames()[0]);
        camera->releaseRecordingFrame(client->memoryFrames()[0]);
        const FrameCounts now = camera->frames();
        EXPECT_EQ(now.freed, evicted ? 2u : 0u);
        EXPECT_EQ(now.releasedAfterDisconnect, evicted ? 0u : 2u);
        EXPECT_EQ(now.outstanding, 0u);
        EXPECT_EQ(camera->ledger().openDescriptors(), 0);
    }
}

// The script sets the pool of each camera connected after it; a pool of no
// buffer or of more than 64 is refused, and the script stays as it was.
TEST_F(SimTest, TheScriptSetsTheBufferPoolAndRefusesAnImpossibleOne) {
    for (int buffers : {1, 3, 64}) {
        SCOPED_TRACE(buffers);
        ASSERT_TRUE(service_->script().setRecordingBuffers(buffers));
        sp<TestClient> client = new TestClient();
        sp<SimCamera> camera = connect(client);
        EXPECT_EQ(camera->ledger().buffers(), buffers);
        for (int i = 0; i <= buffers; ++i) camera->deliverMemoryFrame();
        EXPECT_EQ(camera->frames().offered, static_cast<uint64_t>(buffers));
        EXPECT_EQ(camera->frames().skipped, 1u);
    }
    for (int buffers : {0, -1, 65}) {
        std::string why;
        EXPECT_FALSE(service_->script().setRecordingBuffers(buffers, &why));
        EXPECT_EQ(why, "a camera holds 1 to 64 recording buffers, not " + std::to_string(buffers));
        EXPECT_EQ(service_->script().recordingBuffers(), 64);
    }
}

TEST_F(SimTest, FrameThreadMayStopTheFramesItself) {
    sp<SimCamera> camera = connect(client_);
    client_->handBackTo(camera.get());
    std::atomic<int> stopsOnFrameThreads{0};
    client_->onFrame([&] {
        if (stopsOnFrameThreads.fetch_add(1) == 0) camera->stopFrames();
    });
    camera->startFrames(FrameConfig{1, 0, FrameKind::Memory, 0});
    ASSERT_EQ(record(*camera), android::OK);
    ASSERT_TRUE(camera->ledger().waitUntilHandedBack(1, kWait));
    camera->stopFrames();  // joins the thread that stopped itself
    EXPECT_EQ(camera->frames().offered, 1u);
    EXPECT_EQ(stopsOnFrameThreads.load(), 1);
}

// ---------------------------------------------------------------------------------
// Fake engine
// ---------------------------------------------------------------------------------

TEST_F(SimTest, EngineRecordsFramesAsReceived) {
    const sp<IMemory> memory = sim::makeMemoryFrame(7);
    sim::FakeEngine::onFrame(123, CAMERA_MSG_VIDEO_FRAME, memory, nullptr);
    native_handle_t* handle = sim::makeHandleFrame(8);
    // Marks the frames that follow without refusing them: the handle frame is still recorded, with
    // its forbidden flag set, and the earlier memory frame stays unmarked.
    sim::engine().setFramesForbidden(true);
    sim::FakeEngine::onFrameHandle(456, handle);

    const std::vector<sim::EngineFrame> frames = sim::engine().frameRecords();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].id, 7u);
    EXPECT_FALSE(frames[0].handle);
    EXPECT_EQ(frames[0].timestamp, 123);
    EXPECT_EQ(frames[0].msgType, CAMERA_MSG_VIDEO_FRAME);
    EXPECT_EQ(frames[0].frame, memory.get());
    // Compares the address of the strong pointer itself, so the engine must have been given the
    // caller's own reference and not a copy of it.
    EXPECT_EQ(frames[0].reference, &memory);
    EXPECT_TRUE(frames[0].reservedNull);
    EXPECT_FALSE(frames[0].forbidden);
    EXPECT_EQ(frames[0].thread, sim::threadNumber());
    EXPECT_EQ(frames[1].id, 8u);
    EXPECT_TRUE(frames[1].handle);
    EXPECT_EQ(frames[1].timestamp, 456);
    EXPECT_EQ(frames[1].frame, handle);
    EXPECT_TRUE(frames[1].forbidden);
    // The engine does not take the handle over. Its record keeps the address, which was compared
    // above before this deletion.
    native_handle_delete(handle);

    EXPECT_EQ(sim::engine().memoryFrames(), 1);
    EXPECT_EQ(sim::engine().handleFrames(), 1);
    EXPECT_EQ(sim::engine().framesWhileForbidden(), 1);
    EXPECT_EQ(sim::engine().frameThreads(), (std::set<int>{sim::threadNumber()}));
    EXPECT_EQ(sim::journal().texts("engine."),
              (std::vector<std::string>{"engine.frame(#7)", "engine.frameHandle(#8)"}));

    int reserved = 0;
    // A non-null last argument is noted in the record instead of being refused, so a test can
    // check afterwards what was passed.
    sim::FakeEngine::onFrame(1, CAMERA_MSG_VIDEO_FRAME, memory, &reserved);
    EXPECT_FALSE(sim::engine().frameRecords().back().reservedNull);

    sim::engine().reset();
    EXPECT_EQ(sim::engine().frames(), 0);
    EXPECT_EQ(sim::engine().framesWhileForbidden(), 0);
    EXPECT_TRUE(sim::engine().frameRecords().empty());
}

// The event hook plays an engine that answers through the event's pointers. The record must show
// the event as offered, while the caller's own variables show the answer.
TEST_F(SimTest, EngineKeepsEventsAndRunsTheEventHook) {
    android::CameraParameters parameters;
    parameters.set("zoom", 3);
    int32_t offset = 0;
    sim::engine().setEventHook([](CameraEvent* event) {
        // The hook runs for every event, and the other two carry null pointers that the lines
        // below must not follow.
        if (event->type != CAMERA_EVENT_CONFIGURE_PREVIEW) return;
        *event->rotationOffset = 90;
        event->parameters->set("zoom", 7);
    });
    CameraEvent configure{
        CAMERA_EVENT_CONFIGURE_PREVIEW, &parameters, 270, 1, &offset, 640, 480, 30};
    CameraEvent cleanup{CAMERA_EVENT_CLEANUP_ENCODER, nullptr, 0, 0, nullptr, 0, 0, 0};
    CameraEvent wait{};
    wait.type = CAMERA_EVENT_WAIT_BUFFER_CONSUMPTION;
    // The constants behind these three events have the values 1, 2 and 3, which is how the queries
    // below ask for them.
    sim::FakeEngine::onEvent(&configure);
    sim::FakeEngine::onEvent(&cleanup);
    sim::FakeEngine::onEvent(&wait);

    EXPECT_EQ(offset, 90);
    EXPECT_EQ(parameters.getInt("zoom"), 7);
    const std::optional<sim::EngineEvent> first = sim::engine().lastEvent(1);
    ASSERT_TRUE(first.has_value());
    // The text was taken before the hook ran, so it still says 3 although the parameter object now
    // holds 7.
    EXPECT_EQ(first->parametersText, "zoom=3");  // as the library offered it
    // The event is kept with its pointers as passed; they lead to the caller's variables, so they
    // are of use only while those live.
    EXPECT_EQ(first->event.parameters, &parameters);
    EXPECT_EQ(first->event.orientation, 270);
    EXPECT_EQ(first->event.facing, 1);
    EXPECT_EQ(first->event.rotationOffset, &offset);
    EXPECT_EQ(first->event.width, 640);
    EXPECT_EQ(first->event.height, 480);
    EXPECT_EQ(first->event.fps, 30);
    EXPECT_EQ(first->thread, sim::threadNumber());
    EXPECT_EQ(sim::engine().eventCount(2), 1);
    EXPECT_EQ(sim::engine().eventCount(3), 1);
    EXPECT_FALSE(sim::engine().lastEvent(4).has_value());
    EXPECT_EQ(sim::journal().texts(),
              (std::vector<std::string>{"engine.event(1)", "engine.event(2)", "engine.event(3)"}));

    sim::engine().reset();
    // Set back to 0, so that a hook surviving the reset would show by writing 90 again.
    offset = 0;
    sim::FakeEngine::onEvent(&configure);
    EXPECT_EQ(offset, 0);  // the hook went with the reset
    EXPECT_EQ(sim::engine().events().size(), 1u);
}

// Holds three frames inside the engine at once to prove that it counts overlapping calls, then
// sends three in a row to prove that it does not count mere totals.
TEST_F(SimTest, EngineMeasuresFramesInFlightAtOnce) {
    constexpr int kThreads = 3;
    std::mutex lock;
    std::condition_variable allInside;
    int inside = 0;
    sim::engine().setFrameHook([&] {
        sim::engine().frames();  // the hook runs outside the engine's lock
        std::unique_lock<std::mutex> guard(lock);
        ++inside;
        allInside.notify_all();
        // Every thread waits here until the third has arrived. The time limit keeps an engine that
        // admits one frame at a time from hanging the test, which then fails on the maximum
        // instead.
        allInside.wait_for(guard, kWait, [&] { return inside == kThreads; });
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([] {
            sim::FakeEngine::onFrame(0, CAMERA_MSG_VIDEO_FRAME, sim::makeMemoryFrame(1), nullptr);
        });
    }
    // The hook uses this function's local variables by reference, so all threads must have left it
    // before they go out of scope.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(sim::engine().maxConcurrentFrames(), kThreads);
    EXPECT_EQ(sim::engine().frameThreads().size(), static_cast<size_t>(kThreads));

    // Removes the hook along with the counters. Left in place, it would raise inside to 4, never
    // again meet its condition, and hold every frame below for the full wait.
    sim::engine().reset();
    for (int i = 0; i < kThreads; ++i) {
        sim::FakeEngine::onFrame(0, CAMERA_MSG_VIDEO_FRAME, sim::makeMemoryFrame(1), nullptr);
    }
    EXPECT_EQ(sim::engine().maxConcurrentFrames(), 1);
    // The three frames have already arrived, so this checks that a wait started late sees earlier
    // frames and returns true.
    EXPECT_TRUE(sim::engine().waitForFrames(kThreads, kWait));
}

// ---------------------------------------------------------------------------------
// Java surface
// ---------------------------------------------------------------------------------

// The test plays the library's side of setNearEndSurface through the JNI table.
jlong readNativeObject(sim::JavaSurface& java) {
    JNIEnv* env = java.env();
    jclass cls = env->FindClass("android/view/Surface");
    // J is the JNI signature for a long, which is wide enough to hold a native pointer.
    jfieldID field = env->GetFieldID(cls, "mNativeObject", "J");
    const jlong value = env->GetLongField(java.surface(), field);
    // Gives back the reference from FindClass, so the helper leaves the count of local references
    // at 0.
    env->DeleteLocalRef(cls);
    return value;
}

// Covers both constructors: one object wraps the surface given by the test, the other makes a
// surface of its own. Either way the Java field has to hold the address of the native surface.
TEST(JavaSurfaceTest, FieldHoldsTheWrappedSurfaceAndTheCallsAreRecorded) {
    sp<android::IGraphicBufferProducer> producer = new android::BnGraphicBufferProducer();
    sp<android::Surface> platform = new android::Surface(producer, true);
    sim::JavaSurface callers(platform);
    sim::JavaSurface own;

    EXPECT_EQ(readNativeObject(callers),
              static_cast<jlong>(reinterpret_cast<uintptr_t>(platform.get())));
    EXPECT_EQ(callers.producer(), producer);
    const jlong ownAddress = readNativeObject(own);
    ASSERT_NE(ownAddress, 0);
    ASSERT_NE(own.producer(), nullptr);
    // Goes back from the field's number to the pointer, as native code would, and must arrive at
    // the same producer that the object reports.
    EXPECT_EQ(reinterpret_cast<android::Surface*>(static_cast<uintptr_t>(ownAddress))
                  ->getIGraphicBufferProducer(),
              own.producer());

    const std::vector<std::string> expected{"FindClass android/view/Surface",
                                            "GetFieldID mNativeObject J", "GetLongField",
                                            "DeleteLocalRef"};
    EXPECT_EQ(callers.calls(), expected);
    // Each object records its own JNI calls, so two identical lists mean that neither picked up
    // the other's.
    EXPECT_EQ(own.calls(), expected);
    EXPECT_EQ(callers.localReferences(), 0);
}

// A failed lookup returns null and leaves an exception pending until it is cleared, as JNI does;
// only a successful FindClass adds a local reference.
TEST(JavaSurfaceTest, UnknownLookupsThrowAndLocalReferencesAreCounted) {
    sim::JavaSurface java;
    JNIEnv* env = java.env();

    EXPECT_EQ(env->FindClass("android/view/SurfaceView"), nullptr);
    EXPECT_TRUE(env->ExceptionCheck());
    env->ExceptionClear();
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_EQ(java.localReferences(), 0);

    jclass cls = env->FindClass("android/view/Surface");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(java.localReferences(), 1);
    EXPECT_EQ(env->GetFieldID(cls, "mNativeObject", "I"), nullptr);
    EXPECT_TRUE(env->ExceptionCheck());
    env->ExceptionClear();
    jfieldID field = env->GetFieldID(cls, "mNativeObject", "J");
    ASSERT_NE(field, nullptr);
    // The class reference is passed off as an object here. The read gives 0 and not the surface's
    // address, so using the wrong object is noticed.
    EXPECT_EQ(env->GetLongField(reinterpret_cast<jobject>(cls), field), 0)
        << "only the Java surface has the field";
    env->DeleteLocalRef(java.surface());  // the caller's object, not a local reference
    EXPECT_EQ(java.localReferences(), 1);
    env->DeleteLocalRef(cls);
    EXPECT_EQ(java.localReferences(), 0);
    // Every JNI call appears, including failed lookups and both releases, while the object's own
    // readers such as localReferences() do not.
    EXPECT_EQ(java.calls(),
              (std::vector<std::string>{
                  "FindClass android/view/SurfaceView", "ExceptionCheck", "ExceptionClear",
                  "ExceptionCheck", "FindClass android/view/Surface", "GetFieldID mNativeObject I",
                  "ExceptionCheck", "ExceptionClear", "GetFieldID mNativeObject J", "GetLongField",
                  "DeleteLocalRef", "DeleteLocalRef"}));
}

// ---------------------------------------------------------------------------------
// Log capture
// ---------------------------------------------------------------------------------

TEST_F(SimTest, LogCaptureCollectsLinesInOrder) {
    __android_log_print(ANDROID_LOG_ERROR, nullptr, "first %d", 1);
    __android_log_write(ANDROID_LOG_INFO, "tag", "second");

    const std::vector<sim::LogLine> lines = logs().lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].priority, ANDROID_LOG_ERROR);
    // A null tag is stored as an empty string, so the records can be compared without a null test.
    EXPECT_EQ(lines[0].tag, "");
    EXPECT_EQ(lines[0].text, "first 1");
    EXPECT_EQ(lines[0].thread, sim::threadNumber());
    EXPECT_EQ(lines[1].priority, ANDROID_LOG_INFO);
    EXPECT_EQ(lines[1].tag, "tag");
    EXPECT_TRUE(logs().contains("second"));
    EXPECT_EQ(logs().count("first 1"), 1u);
    EXPECT_EQ(logs().indexOf("second"), 1);
    // The search starts at index 1, beyond the line at 0, and gives -1 for not found, as the
    // journal's does.
    EXPECT_EQ(logs().indexOf("first 1", 1), -1);
    EXPECT_LOG_ORDER("first 1", "second");
    EXPECT_FALSE(logs().expectSubsequence({"second", "first 1"}).ok);
    logs().clear();
    EXPECT_TRUE(logs().texts().empty());
}

// Lines enter the journal only from the switch onwards and carry the prefix log:, which keeps them
// apart from camera and engine entries while showing their place among these.
TEST_F(SimTest, LogLinesJoinTheJournalWhenAsked) {
    __android_log_print(ANDROID_LOG_ERROR, nullptr, "before");
    logs().setJournalLogs(true);
    sim::journal().record("camera.startPreview");
    __android_log_print(ANDROID_LOG_ERROR, nullptr, "after");
    EXPECT_EQ(sim::journal().texts(),
              (std::vector<std::string>{"camera.startPreview", "log:after"}));
}

// Captures nest: the newest one gets the lines, and at the end of its scope the one before it
// takes over again, without the lines it missed.
TEST_F(SimTest, InnerCaptureTakesOverAndHandsBack) {
    {
        sim::LogCapture inner;
        __android_log_print(ANDROID_LOG_ERROR, nullptr, "inner");
        EXPECT_EQ(inner.texts(), (std::vector<std::string>{"inner"}));
    }
    __android_log_print(ANDROID_LOG_ERROR, nullptr, "outer");
    EXPECT_EQ(logs().texts(), (std::vector<std::string>{"outer"}));
}

TEST_F(SimTest, LogWaitSeesLinesOfOtherThreads) {
    std::thread writer([] { __android_log_print(ANDROID_LOG_ERROR, nullptr, "from afar"); });
    // The line may be written before or after the wait begins; both must be seen, and that is why
    // the writer is joined only afterwards.
    EXPECT_TRUE(logs().waitFor("from afar", kWait));
    writer.join();
    EXPECT_NE(logs().lines().at(0).thread, sim::threadNumber());
    // A line that never comes makes the wait return false when its time is up, here after one
    // millisecond so the test stays quick.
    EXPECT_FALSE(logs().waitFor("never written", std::chrono::milliseconds(1)));
}

// liblog crashes on the first line written after a null logger was set: the last
// capture to go hands the log back to liblog's standard-error logger instead.
TEST(LogCaptureEndTest, LinesAfterTheLastCaptureGoToStandardError) {
    { sim::LogCapture capture; }
    ::testing::internal::CaptureStderr();
    // No capture may be alive at this point. The test therefore does without the SimTest fixture,
    // whose own capture would take the line.
    __android_log_print(ANDROID_LOG_ERROR, nullptr, "after the capture");
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("after the capture"), std::string::npos) << output;
}

}  // namespace
