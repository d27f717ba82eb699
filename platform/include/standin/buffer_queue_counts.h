// Development only, no platform has it: what passed through a buffer queue, for
// the simulated camera and the tests to check that every buffer came back. Any
// thread; the counts are read under the queue's lock.
#pragma once
#include <cstdint>

#include <gui/IGraphicBufferProducer.h>

namespace android {
namespace standin {

struct BufferQueueCounts {
    uint64_t queued = 0;       // buffers the producer queued
    uint64_t acquired = 0;     // buffers the consumer acquired
    uint64_t released = 0;     // acquired buffers the consumer released
    uint64_t freed = 0;        // acquired and then freed by the producer's disconnect
    uint64_t held = 0;         // acquired and neither released nor freed (an abandon frees none)
    uint64_t badReleases = 0;  // releases of a buffer not held: twice, or never acquired
    bool abandoned = false;
};

// The counts of the queue behind `producer`; all zero for a producer that is not
// a buffer queue's.
BufferQueueCounts countsOf(const sp<IGraphicBufferProducer>& producer);

}  // namespace standin
}  // namespace android
