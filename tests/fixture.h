// The fixture the test files share: for each test a fresh simulated device under
// "media.camera", an empty journal, a reset fake engine and a log capture; plus
// order checks over the journal and the log. Test thread only.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <standin/service_wait.h>

#include "api/pellex.h"
#include "sim/fake_engine.h"
#include "sim/journal.h"
#include "sim/log_capture.h"
#include "sim/names.h"
#include "sim/sim_camera_service.h"
#include "sim/thread_names.h"

namespace pellex_test {

// How long a test waits for something another thread is to do before calling it failed.
constexpr std::chrono::milliseconds kWait{10000};

inline ::testing::AssertionResult inOrder(const sim::OrderCheck& check) {
    if (check.ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << check.diff;
}

inline ::testing::AssertionResult journalOrder(const std::vector<std::string>& expected) {
    return inOrder(sim::journal().expectSubsequence(expected));
}

inline ::testing::AssertionResult logOrder(const sim::LogCapture& logs,
                                           const std::vector<std::string>& expected) {
    return inOrder(logs.expectSubsequence(expected));
}

}  // namespace pellex_test

// The listed texts occur in this order; other entries may come between.
#define EXPECT_JOURNAL_ORDER(...) EXPECT_TRUE(::pellex_test::journalOrder({__VA_ARGS__}))
#define ASSERT_JOURNAL_ORDER(...) ASSERT_TRUE(::pellex_test::journalOrder({__VA_ARGS__}))
// The same over the captured log; for use inside a PellexTest.
#define EXPECT_LOG_ORDER(...) EXPECT_TRUE(::pellex_test::logOrder(logs(), {__VA_ARGS__}))
#define ASSERT_LOG_ORDER(...) ASSERT_TRUE(::pellex_test::logOrder(logs(), {__VA_ARGS__}))

class PellexTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::setThreadName("test");
        logs_ = std::make_unique<sim::LogCapture>();
        sim::journal().clear();
        sim::journal().setRecordFrames(true);
        sim::engine().reset();
        sim::clearNames();
        installDevice(sim::defaultDevice());
    }

    // Ends scripted delays and frame threads first, so that nothing the library
    // still waits for outlasts the test.
    void TearDown() override {
        for (const android::sp<sim::SimCameraService>& service : installed_) service->shutdown();
        sim::uninstall();
    }

    // Replaces the device under "media.camera"; service_ is the new one.
    android::sp<sim::SimCameraService> installDevice(sim::DeviceConfig config) {
        service_ = sim::install(std::move(config));
        installed_.push_back(service_);
        return service_;
    }

    // A new service for the same device under "media.camera", as the platform
    // restarts a dead one; service_ is the new one.
    android::sp<sim::SimCameraService> restartService() {
        service_ = service_->restart();
        installed_.push_back(service_);
        return service_;
    }

    // Takes the camera service away; service_ stays for inspection. The platform's
    // look-up would then wait about 4 s for it to come back: here it asks once.
    void noService() {
        sim::uninstall();
        android::standin::setServiceWait(1, std::chrono::milliseconds(0));
    }

    // The camera most recently connected on the current device, or empty.
    android::sp<sim::SimCamera> camera() const {
        return service_ != nullptr ? service_->lastCamera() : nullptr;
    }

    sim::Script& script() const { return service_->script(); }
    sim::LogCapture& logs() const { return *logs_; }

    // Registers the fake engine's three callbacks with the library.
    static int32_t registerEngine() {
        return registerCallbacks(nullptr, nullptr, &sim::FakeEngine::onFrame,
                                 &sim::FakeEngine::onFrameHandle, &sim::FakeEngine::onEvent);
    }

    android::sp<sim::SimCameraService> service_;

private:
    std::unique_ptr<sim::LogCapture> logs_;
    std::vector<android::sp<sim::SimCameraService>> installed_;
};
