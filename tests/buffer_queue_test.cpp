// Tests of the stand-in's buffer queue as the platform's behaves where a recording
// client can tell: acquire and release, their refusals, the listener, abandoning,
// and a producer disconnect; and of the simulated camera's video target on it.
#include <gtest/gtest.h>

#include <atomic>

#include <gui/BufferItemConsumer.h>
#include <gui/BufferQueue.h>
#include <standin/buffer_queue_counts.h>
#include <system/graphics.h>

#include "sim/video_target.h"

namespace {

using android::BufferItem;
using android::BufferItemConsumer;
using android::sp;

// Counts the queue's frame-available calls without looking at the item. The counter is atomic, so
// the count holds whichever thread delivers the call.
class CountingListener : public BufferItemConsumer::FrameAvailableListener {
public:
    void onFrameAvailable(const BufferItem& /*item*/) override { ++frames; }
    std::atomic<int> frames{0};
};

// One buffer queue with both its ends: the consumer a recording client would hold and the camera's
// video target on the producer. Members go in reverse order, so the target disconnects while the
// consumer is still there.
struct Queue {
    // `held` is the number of buffers the consumer is set up to hold at once.
    explicit Queue(int held = 1) {
        sp<android::IGraphicBufferConsumer> raw;
        android::BufferQueue::createBufferQueue(&producer, &raw);
        consumer =
            new BufferItemConsumer(raw, android::GraphicBuffer::USAGE_HW_VIDEO_ENCODER, held);
        // The defaults must be set before readWindowFormat below. The target keeps the format and
        // dataspace it reads there, and start checks that copy, so a format set later would go
        // unnoticed and start would answer BAD_VALUE.
        consumer->setDefaultBufferSize(64, 48);
        consumer->setDefaultBufferFormat(HAL_PIXEL_FORMAT_IMPLEMENTATION_DEFINED);
        consumer->setDefaultBufferDataSpace(HAL_DATASPACE_V0_BT709);
        target = std::make_unique<sim::VideoTarget>(producer);
        target->readWindowFormat();
    }
    sp<android::IGraphicBufferProducer> producer;
    sp<BufferItemConsumer> consumer;
    std::unique_ptr<sim::VideoTarget> target;
};

TEST(BufferQueueTest, EachQueuedBufferIsAcquiredOnceWithItsTimestampAndFrameId) {
    Queue q;
    sp<CountingListener> listener = new CountingListener();
    q.consumer->setFrameAvailableListener(listener);
    // A wait of 0 keeps fill from blocking the test when no buffer is free.
    ASSERT_EQ(q.target->start(64, 48, 0), android::OK);
    BufferItem item;
    EXPECT_EQ(q.consumer->acquireBuffer(&item, 0), BufferItemConsumer::NO_BUFFER_AVAILABLE);

    // Six frames are one more than the five this queue takes when nothing is given back, so the
    // loop also shows that released buffers are used again.
    for (uint64_t id = 1; id <= 6; ++id) {
        // The timestamp is a thousand times the id, 3000 for frame 3, so the two values cannot be
        // mistaken for each other.
        ASSERT_TRUE(q.target->fill(id, static_cast<nsecs_t>(id) * 1000));
        ASSERT_EQ(q.consumer->acquireBuffer(&item, 0), android::OK);
        // A slot acquired before comes without its buffer from the queue; the
        // consumer fills it in, so every item carries one.
        ASSERT_NE(item.mGraphicBuffer, nullptr);
        EXPECT_EQ(item.mGraphicBuffer->getWidth(), 64u);
        EXPECT_EQ(item.mTimestamp, static_cast<nsecs_t>(id) * 1000);
        // Read before the release: afterwards the camera may write a later frame's id into the
        // same buffer.
        EXPECT_EQ(sim::frameIdOfVideoBuffer(item.mGraphicBuffer->getNativeBuffer()), id);
        EXPECT_EQ(q.consumer->releaseBuffer(item), android::OK);
    }
    EXPECT_EQ(listener->frames, 6);
    const sim::VideoTargetCounts counts = q.target->counts();
    EXPECT_EQ(counts.queued, 6u);
    EXPECT_EQ(counts.acquired, 6u);
    EXPECT_EQ(counts.released, 6u);
    EXPECT_EQ(counts.held, 0u);
    EXPECT_EQ(counts.badReleases, 0u);
}

// The camera's stream takes the format and dataspace its window answers; a
// queue left at its defaults answers RGBA, which no camera records video in.
TEST(BufferQueueTest, TheCameraRecordsInTheFormatTheWindowAnswers) {
    // A format set on the consumer and what the target's start must answer for it.
    struct FormatCase {
        int format;  // 0: the queue's default left alone
        android::status_t start;
    };
    const FormatCase cases[] = {
        {0, android::BAD_VALUE},
        {HAL_PIXEL_FORMAT_RGBA_8888, android::BAD_VALUE},
        {HAL_PIXEL_FORMAT_IMPLEMENTATION_DEFINED, android::OK},
        {HAL_PIXEL_FORMAT_YCbCr_420_888, android::OK},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.format);
        sp<android::IGraphicBufferProducer> producer;
        sp<android::IGraphicBufferConsumer> raw;
        android::BufferQueue::createBufferQueue(&producer, &raw);
        sp<BufferItemConsumer> consumer = new BufferItemConsumer(raw, 0, 1);
        if (c.format != 0) consumer->setDefaultBufferFormat(c.format);
        // Starts at a value no case expects, so a query that leaves it unwritten fails the check
        // below.
        int value = -1;
        ASSERT_EQ(producer->query(NATIVE_WINDOW_FORMAT, &value), android::OK);
        EXPECT_EQ(value, c.format != 0 ? c.format : HAL_PIXEL_FORMAT_RGBA_8888);
        sim::VideoTarget target(producer);
        ASSERT_EQ(target.readWindowFormat(), android::OK);
        ASSERT_EQ(target.start(64, 48, 0), c.start);
        // A refused start leaves the target unconnected, and fill would only return false.
        if (c.start != android::OK) continue;
        ASSERT_TRUE(target.fill(1, 0));
        BufferItem item;
        ASSERT_EQ(consumer->acquireBuffer(&item, 0), android::OK);
        // fill asks for buffers in the format read from the window, so that format must arrive at
        // the consumer.
        EXPECT_EQ(item.mGraphicBuffer->getPixelFormat(), c.format);
        EXPECT_EQ(consumer->releaseBuffer(item), android::OK);
    }
    sp<android::IGraphicBufferProducer> producer;
    sp<android::IGraphicBufferConsumer> raw;
    android::BufferQueue::createBufferQueue(&producer, &raw);
    sp<BufferItemConsumer> consumer = new BufferItemConsumer(raw, 0, 1);
    consumer->setDefaultBufferDataSpace(HAL_DATASPACE_V0_BT709);
    int value = 0;
    ASSERT_EQ(producer->query(NATIVE_WINDOW_DEFAULT_DATASPACE, &value), android::OK);
    EXPECT_EQ(value, HAL_DATASPACE_V0_BT709);
    // A key the queue does not know is refused, unlike a known key on an abandoned queue, which
    // gives NO_INIT below.
    EXPECT_EQ(producer->query(NATIVE_WINDOW_DEFAULT_DATASPACE + 100, &value), android::BAD_VALUE);
    consumer->abandon();
    EXPECT_EQ(producer->query(NATIVE_WINDOW_FORMAT, &value), android::NO_INIT);
}

TEST(BufferQueueTest, HoldsOneBufferBeyondItsMaximumAndCountsASecondRelease) {
    Queue q(1);
    ASSERT_EQ(q.target->start(64, 48, 0), android::OK);
    // Three frames are queued so that the third acquire is refused for the limit and not for an
    // empty queue.
    for (uint64_t id = 1; id <= 3; ++id) ASSERT_TRUE(q.target->fill(id, 0));
    BufferItem first, second, third;
    ASSERT_EQ(q.consumer->acquireBuffer(&first, 0), android::OK);
    ASSERT_EQ(q.consumer->acquireBuffer(&second, 0), android::OK);
    EXPECT_EQ(q.consumer->acquireBuffer(&third, 0), android::INVALID_OPERATION);
    EXPECT_EQ(q.consumer->releaseBuffer(first), android::OK);
    EXPECT_NE(q.consumer->releaseBuffer(first), android::OK);
    EXPECT_EQ(q.target->counts().badReleases, 1u);
    // Two acquired and one properly released leave one held; the refused second release does not
    // lower the count.
    EXPECT_EQ(q.target->counts().held, 1u);
}

TEST(BufferQueueTest, ACameraThatFindsEveryBufferTakenSkipsTheFrame) {
    Queue q(1);
    ASSERT_EQ(q.target->start(64, 48, 0), android::OK);
    // Slots: one for the consumer, the camera's four; none is given back.
    int queued = 0;
    // Frames 1 to 5 are queued and 6 to 10 find no free buffer, so five are counted as skipped.
    for (uint64_t id = 1; id <= 10; ++id) queued += q.target->fill(id, 0) ? 1 : 0;
    EXPECT_EQ(queued, 1 + sim::VideoTarget::kCameraBuffers);
    EXPECT_EQ(q.target->counts().skipped, 10u - static_cast<uint64_t>(queued));
}

TEST(BufferQueueTest, AbandonRefusesTheProducerAndTheConsumer) {
    Queue q;
    ASSERT_EQ(q.target->start(64, 48, 0), android::OK);
    ASSERT_TRUE(q.target->fill(1, 0));
    BufferItem item;
    ASSERT_EQ(q.consumer->acquireBuffer(&item, 0), android::OK);
    q.consumer->abandon();
    EXPECT_TRUE(q.consumer->isAbandoned());
    EXPECT_FALSE(q.target->fill(2, 0));
    EXPECT_EQ(q.consumer->acquireBuffer(&item, 0), android::NO_INIT);
    // Given back after the abandon, the buffer no longer reaches the queue.
    EXPECT_EQ(q.consumer->releaseBuffer(item), android::NO_INIT);
    const sim::VideoTargetCounts counts = q.target->counts();
    EXPECT_TRUE(counts.abandoned);
    // The refused release never counted, so the buffer still shows as held.
    EXPECT_EQ(counts.held, 1u);
}

TEST(BufferQueueTest, TheLastReferenceToTheConsumerAbandonsTheQueue) {
    Queue q;
    ASSERT_EQ(q.target->start(64, 48, 0), android::OK);
    // The constructor's own reference to the raw consumer ended with it, so this drops the last
    // one. The target keeps the producer, through which the counts can still be read.
    q.consumer.clear();
    EXPECT_TRUE(q.target->counts().abandoned);
    EXPECT_FALSE(q.target->fill(1, 0));
}

TEST(BufferQueueTest, AProducerDisconnectMakesAHeldBufferStale) {
    Queue q;
    ASSERT_EQ(q.target->start(64, 48, 0), android::OK);
    ASSERT_TRUE(q.target->fill(1, 0));
    BufferItem item;
    ASSERT_EQ(q.consumer->acquireBuffer(&item, 0), android::OK);
    // stop disconnects the producer while the consumer still holds the buffer, which moves it from
    // held to freed.
    q.target->stop();
    // The queue freed it: the consumer's late release answers OK and reaches nothing.
    EXPECT_EQ(q.consumer->releaseBuffer(item), android::OK);
    const sim::VideoTargetCounts counts = q.target->counts();
    EXPECT_EQ(counts.freed, 1u);
    EXPECT_EQ(counts.released, 0u);
    EXPECT_EQ(counts.held, 0u);
    EXPECT_EQ(counts.badReleases, 0u);
    // A stopped target returns false before it asks the producer for a buffer, and counts no
    // skipped frame.
    EXPECT_FALSE(q.target->fill(2, 0));
}

// The producer here is a bare object that createBufferQueue did not make, not a null pointer;
// countsOf must answer with zero counts and not abandoned.
TEST(BufferQueueTest, ANullProducerHasNoCounts) {
    const android::standin::BufferQueueCounts counts =
        android::standin::countsOf(new android::BnGraphicBufferProducer());
    EXPECT_EQ(counts.queued, 0u);
    EXPECT_FALSE(counts.abandoned);
}

}  // namespace
