// Tests of the stand-in service registry: registration, and getService's wait for a
// service that is not registered, against checkService's answer at once. Test thread,
// and a registering thread where a service comes up during the wait.
#include <gtest/gtest.h>

#include <android/log.h>
#include <binder/Binder.h>
#include <binder/IServiceManager.h>
#include <standin/service_wait.h>
#include <utils/String16.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "sim/log_capture.h"

namespace {

using android::BBinder;
using android::defaultServiceManager;
using android::IBinder;
using android::IServiceManager;
using android::OK;
using android::sp;
using android::String16;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr char kMissing[] = "pellex.test.missing";
constexpr char kWaitLine[] = "Waiting for service pellex.test.missing...";

// A binder that counts the live objects of its kind.
class CountedBinder : public BBinder {
public:
    explicit CountedBinder(std::atomic<int>* live) : mLive(live) { ++*mLive; }

protected:
    ~CountedBinder() override { --*mLive; }

private:
    std::atomic<int>* mLive;
};

// The wait lines, each checked to be the registry's, at info priority.
size_t waitLines(const sim::LogCapture& logs) {
    size_t count = 0;
    for (const sim::LogLine& line : logs.lines()) {
        if (line.text != kWaitLine) continue;
        EXPECT_EQ(line.priority, ANDROID_LOG_INFO);
        EXPECT_EQ(line.tag, "ServiceManager");
        ++count;
    }
    return count;
}

TEST(ServiceManagerTest, AddCheckReplaceAndRemove) {
    sp<IServiceManager> services = defaultServiceManager();
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(services, defaultServiceManager());
    const String16 name("pellex.test.echo");
    EXPECT_EQ(services->checkService(name), nullptr);

    std::atomic<int> live{0};
    sp<IBinder> first = new CountedBinder(&live);
    EXPECT_EQ(services->addService(name, first), OK);
    EXPECT_EQ(services->getService(name), first);
    EXPECT_EQ(services->checkService(name), first);
    EXPECT_EQ(services->checkService(String16("pellex.test.other")), nullptr);

    sp<IBinder> second = new CountedBinder(&live);
    EXPECT_EQ(services->addService(name, second, true), OK);
    EXPECT_EQ(services->getService(name), second);
    first.clear();
    second.clear();
    EXPECT_EQ(live, 1);  // the registry dropped the replaced binder and holds the new one

    EXPECT_EQ(services->addService(name, nullptr), OK);
    EXPECT_EQ(services->checkService(name), nullptr);
    EXPECT_EQ(live, 0);
}

// The platform's wait: five asks, a second before each retry, a line before each sleep.
TEST(ServiceManagerTest, GetServiceAsksFiveTimesASecondApartThenGivesUp) {
    sim::LogCapture logs;
    const steady_clock::time_point start = steady_clock::now();
    EXPECT_EQ(defaultServiceManager()->getService(String16(kMissing)), nullptr);
    EXPECT_GE(steady_clock::now() - start, milliseconds(4000));
    EXPECT_EQ(waitLines(logs), 4u);
    EXPECT_EQ(logs.lines().size(), 4u);
}

TEST(ServiceManagerTest, CheckServiceAnswersAtOnceWithoutALine) {
    sim::LogCapture logs;
    EXPECT_EQ(defaultServiceManager()->checkService(String16(kMissing)), nullptr);
    EXPECT_TRUE(logs.lines().empty());
}

TEST(ServiceManagerTest, AServiceRegisteredDuringTheWaitIsFoundAtTheNextAsk) {
    sim::LogCapture logs;
    std::atomic<int> live{0};
    sp<IBinder> service = new CountedBinder(&live);
    std::thread registering([&] {
        // Within the second the registry sleeps after its first line.
        ASSERT_TRUE(logs.waitFor(kWaitLine, milliseconds(10000)));
        defaultServiceManager()->addService(String16(kMissing), service);
    });
    sp<IBinder> found = defaultServiceManager()->getService(String16(kMissing));
    registering.join();
    EXPECT_EQ(found, service);
    const size_t lines = waitLines(logs);
    EXPECT_GE(lines, 1u);
    EXPECT_LT(lines, 4u);
    defaultServiceManager()->addService(String16(kMissing), nullptr);
}

TEST(ServiceManagerTest, TestsCanShortenTheWait) {
    sim::LogCapture logs;
    android::standin::setServiceWait(3, milliseconds(0));
    EXPECT_EQ(defaultServiceManager()->getService(String16(kMissing)), nullptr);
    EXPECT_EQ(waitLines(logs), 2u);

    logs.clear();
    android::standin::setServiceWait(1, milliseconds(1000));
    EXPECT_EQ(defaultServiceManager()->getService(String16(kMissing)), nullptr);
    EXPECT_EQ(waitLines(logs), 0u);
}

}  // namespace
