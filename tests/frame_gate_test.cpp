// The frame gate on its own, over a channel with no worker: which thread finds
// itself inside a gate (the one that took it, one whose wait ran out, never
// another), calls nested in a gate passing straight in, and the worker passing
// every gate. These answers replace state the library kept per thread.
#include <gtest/gtest.h>
#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/channel.h"
#include "core/state.h"
#include "core/worker.h"

namespace {

using namespace std::chrono_literals;

int gateTokens() {
    int value = -1;
    sem_getvalue(&cameraEventReleaseSem, &value);
    return value;
}

class FrameGateTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(channelCreate()); }
    void TearDown() override {
        channelTakeDown();
        EXPECT_TRUE(channelIsDown());
    }
};

TEST_F(FrameGateTest, OnlyTheThreadInsideFindsItsGateAndNestedGatesPassStraightIn) {
    EXPECT_EQ(nullptr, FrameGate::ofThisThread());
    {
        FrameGate gate;
        EXPECT_EQ(0, gateTokens());
        EXPECT_EQ(&gate, FrameGate::ofThisThread());
        int note = 7;
        gate.keep(&note);
        {
            FrameGate nested(FrameGate::kStop);  // would wait five seconds if it took the gate
            EXPECT_EQ(&gate, nested.outermost());
            EXPECT_EQ(&note, FrameGate::ofThisThread()->kept());
        }
        EXPECT_EQ(0, gateTokens());
        EXPECT_EQ(&gate, FrameGate::ofThisThread());
        std::thread other([] { EXPECT_EQ(nullptr, FrameGate::ofThisThread()); });
        other.join();
    }
    EXPECT_EQ(1, gateTokens());
    EXPECT_EQ(nullptr, FrameGate::ofThisThread());
    EXPECT_FALSE(FrameGate::heldByThisThread());
}

TEST_F(FrameGateTest, AThreadWhoseWaitRanOutIsInsideItsGateAndOnlyIt) {
    std::atomic<bool> holding{false};
    std::atomic<bool> done{false};
    std::thread holder([&] {
        FrameGate gate;
        holding.store(true);
        while (!done.load()) std::this_thread::sleep_for(1ms);
        EXPECT_EQ(&gate, FrameGate::ofThisThread());
    });
    while (!holding.load()) std::this_thread::sleep_for(1ms);

    auto start = std::chrono::steady_clock::now();
    {
        FrameGate late;  // its five-second wait runs out: it goes on without the gate
        EXPECT_GE(std::chrono::steady_clock::now() - start, 4900ms);
        EXPECT_EQ(&late, FrameGate::ofThisThread());
        std::thread other([] { EXPECT_EQ(nullptr, FrameGate::ofThisThread()); });
        other.join();
        done.store(true);
        holder.join();
    }
    EXPECT_EQ(nullptr, FrameGate::ofThisThread());
    EXPECT_EQ(1, gateTokens());  // only the gate that was taken was given back
}

TEST_F(FrameGateTest, TheWorkerPassesEveryGateAndAnEndingWorkerForgetsOnlyItself) {
    std::thread worker([] {
        markWorkerThread();
        EXPECT_TRUE(onWorkerThread());
        {
            FrameGate gate(FrameGate::kStop);
            EXPECT_EQ(1, gateTokens());
            EXPECT_EQ(nullptr, FrameGate::ofThisThread());
        }
        EXPECT_EQ(1, gateTokens());
        forgetWorkerThread();
        EXPECT_FALSE(onWorkerThread());
    });
    worker.join();
    EXPECT_FALSE(onWorkerThread());

    std::atomic<bool> marked{false};
    std::atomic<bool> done{false};
    std::thread successor([&] {
        markWorkerThread();
        marked.store(true);
        while (!done.load()) std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(onWorkerThread());
    });
    while (!marked.load()) std::this_thread::sleep_for(1ms);
    std::thread late([] { forgetWorkerThread(); });  // an earlier worker ending late
    late.join();
    EXPECT_FALSE(onWorkerThread());
    done.store(true);
    successor.join();
}

}  // namespace
