// The camera's account of its recording frames: which it offered to the client,
// which came back, and which came back wrongly. Frame threads record offers; the
// library's worker records releases; tests read the counts.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>

#include <binder/IMemory.h>
#include <cutils/native_handle.h>
#include <utils/StrongPointer.h>

#include "sim/mutex.h"

namespace sim {

struct FrameCounts {
    uint64_t offered = 0;                  // frames handed to the client
    uint64_t handedBack = 0;               // releases of an outstanding frame
    uint64_t handedBackTwice = 0;          // releases of a frame already handed back
    uint64_t unknownReleases = 0;          // releases of something never offered here
    uint64_t releasedAfterDisconnect = 0;  // releases after disconnect (not handed back)
    uint64_t outstanding = 0;              // offered and not handed back

    bool operator==(const FrameCounts& o) const {
        return offered == o.offered && handedBack == o.handedBack &&
               handedBackTwice == o.handedBackTwice && unknownReleases == o.unknownReleases &&
               releasedAfterDisconnect == o.releasedAfterDisconnect && outstanding == o.outstanding;
    }
};

class FrameLedger {
public:
    FrameLedger() = default;
    // Deletes the handles it still keeps: those outstanding and those recently handed back.
    ~FrameLedger();
    FrameLedger(const FrameLedger&) = delete;
    FrameLedger& operator=(const FrameLedger&) = delete;

    // Recorded just before the client is called, so a release during the call is known.
    void offerMemory(uint64_t id, const android::sp<android::IMemory>& memory) SIM_EXCLUDES(mLock);
    void offerHandle(uint64_t id, native_handle_t* handle) SIM_EXCLUDES(mLock);

    // The id of a handle this ledger knows, found by address: a handle that was
    // already handed back may be gone, so it is never read. 0 when unknown.
    uint64_t idOfHandle(const native_handle_t* handle) const SIM_EXCLUDES(mLock);

    // `connected` is the camera's state when the release arrives.
    void releaseMemory(const android::sp<android::IMemory>& memory, bool connected)
        SIM_EXCLUDES(mLock);
    void releaseHandle(const native_handle_t* handle, bool connected) SIM_EXCLUDES(mLock);

    FrameCounts counts() const SIM_EXCLUDES(mLock);
    uint64_t offered() const { return mOffered.load(); }
    uint64_t offeredHandles() const { return mOfferedHandles.load(); }  // of offered()
    uint64_t handedBack() const { return mHandedBack.load(); }
    uint64_t outstanding() const SIM_EXCLUDES(mLock);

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

    struct Released {
        uint64_t id;
        native_handle_t* handle;  // null for a memory frame
    };

    void rememberReleasedLocked(uint64_t id, native_handle_t* handle) SIM_REQUIRES(mLock);
    bool waitUntil(const std::atomic<uint64_t>& counter, uint64_t count,
                   std::chrono::milliseconds timeout) const SIM_EXCLUDES(mLock);

    mutable Mutex mLock;
    mutable CondVar mChanged;  // notified on every offer and release
    std::unordered_map<uint64_t, android::sp<android::IMemory>> mOutstandingMemory
        SIM_GUARDED_BY(mLock);
    std::unordered_map<const native_handle_t*, uint64_t> mOutstandingHandles SIM_GUARDED_BY(mLock);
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
};

}  // namespace sim
