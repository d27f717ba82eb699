// The account of the call's recording frames, made after the call from three
// records: the camera's ledger (offered, handed back) or, on a new-style camera,
// the counts of its recording window; the engine's frame records (delivered);
// and the journal's hand-back entries, which give the moment the camera got each
// frame back. Engine (main) thread.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "engine.h"
#include "sim/frame_ledger.h"
#include "sim/video_target.h"

namespace demo {

struct HandBack {
    int64_t atNs;
    int simThread;  // the simulator's number of the thread that handed it back
    bool handle;    // a handle frame
};

// The account of one kind of frame.
struct KindCount {
    uint64_t offered = 0;
    uint64_t delivered = 0;
    uint64_t handedBack = 0;  // delivered or not
};

struct FrameAccount {
    uint64_t offered = 0;
    uint64_t delivered = 0;
    uint64_t handedBack = 0;
    uint64_t freed = 0;    // let go of by the library once the camera was gone
    uint64_t dropped = 0;  // offered but never delivered: shut out by a stop
    // Offered and neither handed back nor freed once the camera was gone: the
    // library still holds them, or let them go while the camera was connected.
    uint64_t lost = 0;
    uint64_t deliveredNotHandedBack = 0;
    uint64_t skipped = 0;     // not sent: every recording buffer was out
    uint64_t buffersOut = 0;  // at the end of the call
    int buffers = 0;
    int openDescriptors = 0;  // duplicates of the camera's descriptors left open
    uint64_t handedBackTwice = 0;
    uint64_t unknownReleases = 0;
    uint64_t releasedAfterDisconnect = 0;
    int maxConcurrentFrames = 0;
    // A new-style camera's buffers went through the library's buffer queue: the
    // counts above are of them, and `video` has the queue's own.
    bool bufferQueue = false;
    sim::VideoTargetCounts video;
    KindCount memory;
    KindCount handle;
    // The rate the engine got them at: frames per second between the camera's
    // offers of the first and the last delivered frame; 0 for fewer than two.
    double deliveredPerSecond = 0;
    // Offer to hand-back, in nanoseconds, of every delivered frame handed back; sorted.
    std::vector<int64_t> latenciesNs;
    std::map<uint64_t, HandBack> handBacks;  // by frame id
};

// `offeredHandles` is the camera's count of handle frames among counts.offered;
// `buffers` and `openDescriptors` are what its ledger says after the call;
// `video` what its recording window counted, on a new-style camera.
struct CameraFrames {
    sim::FrameCounts counts;
    uint64_t offeredHandles;
    int buffers;
    int openDescriptors;
    sim::VideoTargetCounts video;
};
FrameAccount accountFrames(const std::vector<FrameRecord>& delivered, const CameraFrames& camera);

// The value below which `fraction` of the sorted values lie; 0 for none.
int64_t percentile(const std::vector<int64_t>& sorted, double fraction);

}  // namespace demo
