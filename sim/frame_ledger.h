// The camera's account of its recording frames and of the buffers they travel
// in: which frames it offered to the client, which came back and which came
// back wrongly, which the client let go of without handing them back, and
// which buffers are out. Frame threads (or the test thread) offer; the
// library's worker hands back, stops and disconnects; tests read the counts.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include <binder/IMemory.h>
#include <cutils/native_handle.h>
#include <utils/RefBase.h>
#include <utils/StrongPointer.h>

#include "sim/frames.h"
#include "sim/mutex.h"
#include "sim/script.h"

namespace sim {

struct FrameCounts {
    uint64_t offered = 0;                  // frames handed to the client
    uint64_t handedBack = 0;               // releases of an outstanding frame
    uint64_t handedBackTwice = 0;          // releases of a frame already handed back
    uint64_t unknownReleases = 0;          // releases of something never offered here
    uint64_t releasedAfterDisconnect = 0;  // releases after the client's disconnect
    uint64_t outstanding = 0;              // offered, neither handed back nor let go
    // Let go of by the client without a hand-back (a handle frame's descriptor
    // closed, a memory frame's last reference dropped): once the camera was
    // disconnected, as the platform does, or while it was connected, which
    // keeps the frame's buffer out.
    uint64_t freed = 0;
    uint64_t freedWhileConnected = 0;
    uint64_t skipped = 0;     // frames not sent: every recording buffer was out
    uint64_t buffersOut = 0;  // recording buffers the client holds now

    bool operator==(const FrameCounts& o) const {
        return offered == o.offered && handedBack == o.handedBack &&
               handedBackTwice == o.handedBackTwice && unknownReleases == o.unknownReleases &&
               releasedAfterDisconnect == o.releasedAfterDisconnect &&
               outstanding == o.outstanding && freed == o.freed &&
               freedWhileConnected == o.freedWhileConnected && skipped == o.skipped &&
               buffersOut == o.buffersOut;
    }
};

class FrameLedger {
public:
    explicit FrameLedger(int buffers = kDefaultRecordingBuffers);
    // Closes the buffers' descriptors and deletes the handed-back handles it
    // still keeps. The handles the client holds are the client's.
    ~FrameLedger();
    FrameLedger(const FrameLedger&) = delete;
    FrameLedger& operator=(const FrameLedger&) = delete;

    // A frame in a free buffer, recorded as offered just before the client is
    // called, so that a release during the call is known: `memory`, or a new
    // handle. False or null, and the frame counted as skipped, when every
    // buffer is out.
    bool offerMemory(uint64_t id, const android::sp<android::IMemory>& memory) SIM_EXCLUDES(mLock);
    native_handle_t* offerHandle(uint64_t id) SIM_EXCLUDES(mLock);

    // The id of a handle this ledger knows, found by address: a handle that was
    // already handed back may be gone, so it is never read. 0 when unknown.
    uint64_t idOfHandle(const native_handle_t* handle) const SIM_EXCLUDES(mLock);

    // `connected` is the camera's state when the release arrives. A handle of
    // this camera's is closed on its release, as the camera proxy does.
    void releaseMemory(const android::sp<android::IMemory>& memory, bool connected)
        SIM_EXCLUDES(mLock);
    void releaseHandle(native_handle_t* handle, bool connected) SIM_EXCLUDES(mLock);

    // Recording stopped: every buffer comes back, those the client still holds too.
    void reclaimBuffers() SIM_EXCLUDES(mLock);
    // The camera disconnected: its buffers come back and their descriptors
    // close; a frame the client lets go of from now on is freed as it should be.
    // `byClient` false: the camera went without the client asking (evicted, or
    // its service died), so a frame still coming back is no fault of the
    // client's: the camera proxy closes it, and it counts as freed.
    void disconnected(bool byClient = true) SIM_EXCLUDES(mLock);

    FrameCounts counts() const SIM_EXCLUDES(mLock);
    uint64_t offered() const { return mOffered.load(); }
    uint64_t offeredHandles() const { return mOfferedHandles.load(); }  // of offered()
    uint64_t handedBack() const { return mHandedBack.load(); }
    uint64_t skipped() const { return mSkipped.load(); }
    uint64_t outstanding() const SIM_EXCLUDES(mLock);
    int buffers() const { return mBufferCount; }
    // Duplicates of this camera's buffer descriptors still open in the process:
    // those of the handle frames the client holds.
    int openDescriptors() const SIM_EXCLUDES(mLock);

    // False when `timeout` ran out before the count was reached.
    bool waitUntilOffered(uint64_t count, std::chrono::milliseconds timeout) const
        SIM_EXCLUDES(mLock);
    bool waitUntilHandedBack(uint64_t count, std::chrono::milliseconds timeout) const
        SIM_EXCLUDES(mLock);

private:
    // How many handed-back frames are remembered, to tell a second release from an
    // unknown one. Handed-back handles are deleted only when they drop out of this
    // window, so the address of a remembered handle is never reused meanwhile.
    static constexpr size_t kRememberedReleases = 4096;

    struct Buffer {
        int descriptor;  // -1 once the camera disconnected
        DescriptorIdentity identity;
        bool out;
    };
    // A frame the client holds: a handle with the descriptor it carries, or a
    // memory frame known by a weak reference, which tells when it is let go.
    struct Outstanding {
        int buffer;  // -1 once recording stopped or the camera disconnected
        native_handle_t* handle;
        int descriptor;
        DescriptorIdentity identity;
        android::wp<android::IMemory> memory;
        const android::IMemory* memoryAddress;
    };
    struct Released {
        uint64_t id;
        native_handle_t* handle;  // null for a memory frame
    };

    // A free buffer, taken; -1, with the frame counted as skipped, when none is;
    // -1 alone once the camera disconnected.
    int takeBufferLocked() SIM_REQUIRES(mLock);
    void recordOfferLocked(uint64_t id, Outstanding frame) SIM_REQUIRES(mLock);
    void forgetHandleLocked(uint64_t id, const Outstanding& frame) const SIM_REQUIRES(mLock);
    void endOutstandingLocked(uint64_t id) SIM_REQUIRES(mLock);
    // Moves the frames the client has let go of out of the outstanding ones.
    void settleLetGoLocked() const SIM_REQUIRES(mLock);
    bool stillHeldLocked(const Outstanding& frame) const SIM_REQUIRES(mLock);
    void letGoLocked(uint64_t id) const SIM_REQUIRES(mLock);
    void rememberReleasedLocked(uint64_t id, native_handle_t* handle) SIM_REQUIRES(mLock);
    bool waitUntil(const std::atomic<uint64_t>& counter, uint64_t count,
                   std::chrono::milliseconds timeout) const SIM_EXCLUDES(mLock);

    const int mBufferCount;
    mutable Mutex mLock;
    mutable CondVar mChanged;  // notified on every offer and release
    std::vector<Buffer> mBuffers SIM_GUARDED_BY(mLock);
    bool mConnected SIM_GUARDED_BY(mLock) = true;
    bool mEndedByClient SIM_GUARDED_BY(mLock) = true;
    // Settled on reading as the client lets frames go, hence mutable.
    mutable std::unordered_map<uint64_t, Outstanding> mOutstanding SIM_GUARDED_BY(mLock);
    mutable std::unordered_map<const native_handle_t*, uint64_t> mOutstandingHandles
        SIM_GUARDED_BY(mLock);
    mutable std::unordered_map<int, uint64_t> mOutstandingDescriptors SIM_GUARDED_BY(mLock);
    std::deque<Released> mReleased SIM_GUARDED_BY(mLock);  // oldest first
    std::unordered_map<uint64_t, const native_handle_t*> mReleasedIds SIM_GUARDED_BY(mLock);
    std::unordered_map<const native_handle_t*, uint64_t> mReleasedHandles SIM_GUARDED_BY(mLock);

    // Atomic so tests can read them at any time; changed only under mLock.
    std::atomic<uint64_t> mOffered{0};
    std::atomic<uint64_t> mOfferedHandles{0};
    std::atomic<uint64_t> mHandedBack{0};
    std::atomic<uint64_t> mHandedBackTwice{0};
    std::atomic<uint64_t> mUnknownReleases{0};
    std::atomic<uint64_t> mReleasedAfterDisconnect{0};
    mutable std::atomic<uint64_t> mFreed{0};
    mutable std::atomic<uint64_t> mFreedWhileConnected{0};
    std::atomic<uint64_t> mSkipped{0};
};

}  // namespace sim
