// The account of the call's recording frames, made after the call from three
// records: the camera's ledger (offered, handed back), the engine's frame
// records (delivered) and the journal's hand-back entries, which give the
// moment the camera got each frame back. Engine (main) thread.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "engine.h"
#include "sim/frame_ledger.h"

namespace demo {

struct HandBack {
    int64_t atNs;
    int simThread;  // the simulator's number of the thread that handed it back
};

// The account of one kind of frame.
struct KindCount {
    uint64_t offered = 0;
    uint64_t delivered = 0;
    uint64_t handedBack = 0;  // of those delivered
};

struct FrameAccount {
    uint64_t offered = 0;
    uint64_t delivered = 0;
    uint64_t handedBack = 0;
    uint64_t dropped = 0;  // offered but never delivered: shut out by a stop
    uint64_t deliveredNotHandedBack = 0;
    uint64_t handedBackTwice = 0;
    uint64_t unknownReleases = 0;
    uint64_t releasedAfterDisconnect = 0;
    int maxConcurrentFrames = 0;
    KindCount memory;
    KindCount handle;
    // The rate the engine got them at: frames per second between the camera's
    // offers of the first and the last delivered frame; 0 for fewer than two.
    double deliveredPerSecond = 0;
    // Offer to hand-back, in nanoseconds, of every delivered frame handed back; sorted.
    std::vector<int64_t> latenciesNs;
    std::map<uint64_t, HandBack> handBacks;  // by frame id
};

// `offeredHandles` is the camera's count of handle frames among counts.offered.
FrameAccount accountFrames(const std::vector<FrameRecord>& delivered,
                           const sim::FrameCounts& counts, uint64_t offeredHandles);

// The value below which `fraction` of the sorted values lie; 0 for none.
int64_t percentile(const std::vector<int64_t>& sorted, double fraction);

}  // namespace demo
