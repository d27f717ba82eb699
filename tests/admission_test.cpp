// The admission to the mailbox lock on its own, over a semaphore of the test's
// and a post function that records what it was given: a free lock taken at
// once, strict line order with each head handed the lock and its command
// posted (or refused), and a give-up racing a head that publishes its command.
#include <gtest/gtest.h>
#include <semaphore.h>

#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "core/admission.h"

namespace {

using namespace std::chrono_literals;

constexpr int64_t kMillisecond = 1000000;

// A command as the post function sees it: a number, and whether to refuse it.
struct TestCommand {
    int number;
    bool refuse;
};

std::mutex gPostedLock;
std::vector<int> gPosted;  // guarded by gPostedLock: numbers of the commands posted, in order
std::atomic<int> gPostCalls{0};

bool recordPost(void* command) {
    const auto* test = static_cast<const TestCommand*>(command);
    gPostCalls.fetch_add(1);
    if (test->refuse) return false;
    std::lock_guard<std::mutex> lock(gPostedLock);
    gPosted.push_back(test->number);
    return true;
}

class AdmissionTest : public ::testing::Test {
protected:
    void SetUp() override { sem_init(&lock_, 0, 1); }
    void TearDown() override { sem_destroy(&lock_); }

    int tokens() {
        int value = -1;
        sem_getvalue(&lock_, &value);
        return value;
    }

    void waitForCallersInLine(const MailboxAdmission& admission, int32_t callers) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (admission.callersInLine() < callers) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "callers never got in line";
            std::this_thread::sleep_for(100us);
        }
    }

    sem_t lock_;
};

TEST_F(AdmissionTest, AFreeLockIsTakenAtOnceAndAHeldOneAfterItsGiveUp) {
    MailboxAdmission admission(&lock_, &recordPost, kMillisecond);
    TestCommand first{1, false};
    HandOff handOff{&first, false, nullptr};
    EXPECT_FALSE(admission.take(&handOff));  // free: taken, nothing posted on its behalf
    EXPECT_EQ(0, tokens());

    std::atomic<bool> took{false};
    std::thread second([&] {
        TestCommand command{2, false};
        HandOff own{&command, false, nullptr};
        admission.take(&own);
        took.store(true);
        admission.giveUp();
    });
    waitForCallersInLine(admission, 1);
    std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(took.load());
    admission.giveUp();
    second.join();
    EXPECT_TRUE(took.load());
    EXPECT_EQ(1, tokens());
}

// Five callers get in line one after another while the lock is held well past
// the first one's millisecond: the lock then goes in line order. The first is
// handed the lock with its command posted by the holder; each later one too,
// unless the one before gave the lock up before it was ready for it, when it
// takes the lock free. A refused command is not posted, and its caller still
// gets the lock.
TEST_F(AdmissionTest, StrictModeHandsTheLockOnInLineOrderWithEachCommandPosted) {
    MailboxAdmission admission(&lock_, &recordPost, kMillisecond);
    TestCommand holding{0, false};
    HandOff holdingHandOff{&holding, false, nullptr};
    ASSERT_FALSE(admission.take(&holdingHandOff));

    constexpr int kCallers = 5;
    constexpr int kRefused = 2;
    std::mutex orderLock;
    std::vector<int> order;  // guarded by orderLock
    std::vector<int> handed(kCallers, -1);
    std::vector<int> posted(kCallers, -1);
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&, i] {
            TestCommand command{i + 1, i == kRefused};
            HandOff handOff{&command, false, nullptr};
            handed[i] = admission.take(&handOff) ? 1 : 0;
            posted[i] = handOff.posted ? 1 : 0;
            {
                std::lock_guard<std::mutex> guard(orderLock);
                order.push_back(i);
            }
            std::this_thread::sleep_for(5ms);  // time for the next head to get ready
            admission.giveUp();
        });
        waitForCallersInLine(admission, i + 1);
        std::this_thread::sleep_for(2ms);  // the head waits past its millisecond
    }
    admission.giveUp();
    for (std::thread& caller : callers) caller.join();

    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), order);
    EXPECT_EQ(1, handed[0]);
    std::vector<int> expectedPosts;
    int handOffs = 0;
    for (int i = 0; i < kCallers; ++i) {
        handOffs += handed[i];
        EXPECT_EQ(handed[i] == 1 && i != kRefused ? 1 : 0, posted[i]) << "caller " << i;
        if (posted[i] == 1) expectedPosts.push_back(i + 1);
    }
    EXPECT_EQ(expectedPosts, gPosted);
    EXPECT_EQ(handOffs, gPostCalls.load());
    EXPECT_EQ(1, tokens());
}

// With no grace at all every head turns strict at once: it publishes its
// command and then tries the lock, while the holder gives the lock up at a
// random moment. Both sides spin rather than sleep, so the two meet within a
// few hundred instructions of each other. However they interleave, the head gets
// the lock, once: handed with its command posted, or free from the semaphore.
TEST_F(AdmissionTest, AGiveUpRacingAHeadPublishingItsCommandNeverLosesTheLock) {
    MailboxAdmission admission(&lock_, &recordPost, 0);
    constexpr int kRounds = 20000;
    std::atomic<int> started{-1};   // the round the head may start
    std::atomic<int> finished{-1};  // the round the head has finished
    std::atomic<int> handedCount{0};
    std::thread head([&] {
        for (int round = 0; round < kRounds; ++round) {
            while (started.load() < round) {
            }
            TestCommand command{round, false};
            HandOff handOff{&command, false, nullptr};
            if (admission.take(&handOff)) {
                handedCount.fetch_add(1);
                if (!handOff.posted) ADD_FAILURE() << "handed without its command posted";
            }
            admission.giveUp();
            finished.store(round);
        }
    });

    std::minstd_rand random(19);
    TestCommand holding{-1, false};
    for (int round = 0; round < kRounds; ++round) {
        HandOff handOff{&holding, false, nullptr};
        ASSERT_FALSE(admission.take(&handOff));  // strict mode ended with the last round
        started.store(round);
        for (volatile unsigned spin = random() % 400; spin > 0; --spin) {
        }
        admission.giveUp();
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (finished.load() < round) {
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "round %d: the head never got the lock (%d tokens left)\n",
                             round, tokens());
                std::fflush(stderr);
                _exit(1);  // the head waits for ever: it cannot be joined
            }
        }
        ASSERT_EQ(1, tokens()) << "round " << round;
    }
    head.join();
    EXPECT_EQ(handedCount.load(), gPostCalls.load());
    std::printf("%d of %d rounds handed over\n", handedCount.load(), kRounds);
}

}  // namespace
