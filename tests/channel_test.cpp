// The command channel against the simulated camera: unknown codes, the
// five-second wait and what happens to a command whose caller gave up,
// arguments that outlive their caller, signals during waits, and the first
// creation of the client object from several threads at once.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "call_helpers.h"

namespace {

using namespace std::chrono_literals;
using pellex_test::CallTest;

const char kFailureLine[] = "Failure in [int sem_timedwait(sem_t *):154] result = -1";

class ChannelTest : public CallTest {};

TEST_F(ChannelTest, CodesWithoutBodyCompleteAtOnceAndKeepTheLastResult) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    ASSERT_EQ(99, getMaxZoom());  // leaves 99 in camera_ret
    for (int code : {10, 0, 16, -3}) {
        EXPECT_EQ(99, executeCommand(code, nullptr, nullptr, nullptr)) << "code " << code;
        EXPECT_TRUE(logs().contains("executeCommand " + std::to_string(code)));
    }
    EXPECT_EQ(1, isZoomSupported());  // the worker still takes commands
    EXPECT_FALSE(logs().contains(kFailureLine));
}

TEST_F(ChannelTest, ALateAnswerNeverEndsALaterCallersWait) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    script().setDelay(sim::Op::GetParameters, 6500);

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, getMaxZoom());  // gave up after five seconds with the open's result
    EXPECT_GE(std::chrono::steady_clock::now() - start, 4900ms);
    EXPECT_TRUE(logs().contains(kFailureLine));
    script().setDelay(sim::Op::GetParameters, 0);

    // Arrives while the worker is still busy with the late command: it must get
    // its own answer, not the late one (99), and its record must reach the worker.
    EXPECT_EQ(0, setCameraParameter(PARAMETER_SIZE, 800, 600));
    EXPECT_EQ(800, width.load());
    EXPECT_EQ(600, height.load());
    EXPECT_EQ(1u, logs().count(kFailureLine));

    // The late command ran once, before the parameter command; nothing ran twice.
    EXPECT_EQ(1, script().calls(sim::Op::GetParameters));
    EXPECT_LOG_ORDER("executeCommand 12", "executeCommand 9",
                     "cameraHandleLoop::setCameraParameter width 800 height 600");
    EXPECT_EQ(99, getMaxZoom());
    EXPECT_EQ(0, cameraRelease());
}

TEST_F(ChannelTest, AFrameReleaseThatOutlastsItsDeliveryHandsBackThatFrame) {
    ASSERT_NO_FATAL_FAILURE(openAndRecord());
    script().setDelay(sim::Op::ReleaseRecordingFrame, 5600);

    uint64_t id = camera()->deliverMemoryFrame();  // returns after the five-second wait
    ASSERT_NE(0u, id);
    EXPECT_TRUE(logs().contains(kFailureLine));

    // The delivery's own reference is gone by now; the worker still hands back
    // the right frame, once, when the camera call returns.
    EXPECT_EQ(0, stopCameraRecording());
    sim::FrameCounts counts = camera()->frames();
    EXPECT_EQ(1u, counts.handedBack);
    EXPECT_EQ(0u, counts.unknownReleases);
    EXPECT_EQ(0u, counts.handedBackTwice);
    EXPECT_EQ(1u,
              sim::journal().count("camera.releaseRecordingFrame(#" + std::to_string(id) + ")"));
}

TEST_F(ChannelTest, CommandsFromInsideTheEventCallbackNeverWaitForTheWorker) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    std::atomic<int> zoom{0};
    std::atomic<int> release{0};
    sim::engine().setEventHook([&](CameraEvent* event) {
        if (event->type != CAMERA_EVENT_CONFIGURE_PREVIEW) return;
        zoom = getMaxZoom();
        release = cameraRelease();
    });
    EXPECT_EQ(0, startCameraPreview());
    EXPECT_EQ(0, zoom.load());                    // answered at once with the result of the open
    EXPECT_EQ(-1, release.load());                // the worker never waits for itself
    EXPECT_FALSE(logs().contains(kFailureLine));  // no five-second wait ran out
    EXPECT_EQ(STATE_OPEN, clientState());
    EXPECT_EQ(0, cameraRelease());
}

TEST_F(ChannelTest, ManyCallersAtOnceAllGetTheirTurn) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    ASSERT_EQ(99, getMaxZoom());
    constexpr int kThreads = 8;
    constexpr int kCalls = 300;
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < kThreads; ++i) {
        callers.emplace_back([&] {
            for (int call = 0; call < kCalls; ++call) {
                if (executeCommand(10, nullptr, nullptr, nullptr) != 99) wrong.fetch_add(1);
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ(static_cast<size_t>(kThreads * kCalls), logs().count("executeCommand 10"));
    EXPECT_FALSE(logs().contains(kFailureLine));
    EXPECT_EQ(1, isZoomSupported());
}

TEST_F(ChannelTest, TheOneArgumentWaitReturnsZeroWhetherTakenOrNot) {
    sem_t sem;
    ASSERT_EQ(0, sem_init(&sem, 0, 1));
    EXPECT_EQ(0, sem_timedwait(&sem));  // taken at once
    EXPECT_FALSE(logs().contains(kFailureLine));
    EXPECT_EQ(0, sem_timedwait(&sem));  // runs out after five seconds
    EXPECT_EQ(1u, logs().count(kFailureLine));
    sem_destroy(&sem);
}

std::atomic<int> gSignals{0};
void countSignal(int) { gSignals.fetch_add(1); }

TEST_F(ChannelTest, SignalsDuringAWaitDoNotEndItEarly) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    struct sigaction action {};
    action.sa_handler = countSignal;  // no SA_RESTART: the wait sees EINTR
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(0, sigaction(SIGUSR1, &action, nullptr));

    script().setDelay(sim::Op::GetParameters, 1500);
    pthread_t caller = pthread_self();
    std::atomic<bool> done{false};
    std::thread signaller([&] {
        while (!done.load()) {
            pthread_kill(caller, SIGUSR1);
            std::this_thread::sleep_for(20ms);
        }
    });
    int16_t maxZoom = getMaxZoom();
    done.store(true);
    signaller.join();

    EXPECT_GT(gSignals.load(), 10);
    EXPECT_EQ(99, maxZoom);  // the real answer, not an early return with a stale one
    EXPECT_FALSE(logs().contains(kFailureLine));
}

TEST_F(ChannelTest, FirstCallsFromManyThreadsBuildOneClientObject) {
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    std::vector<int16_t> results(kThreads, 0);
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            results[i] = getMaxZoom();
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int16_t result : results) EXPECT_EQ(-1, result);
    size_t constructed = 0;
    for (const std::string& text : logs().texts()) {
        if (text.rfind("pellex::PellexClient ", 0) == 0) ++constructed;
    }
    EXPECT_EQ(1u, constructed);
}

}  // namespace
