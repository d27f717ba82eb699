// Frame accounting of one simulated camera. Offers come from its frame threads
// (or the test thread), releases from the library's worker thread.
#include "sim/frame_ledger.h"

#include "sim/frames.h"

namespace sim {

// Keeps account of offered frames and sorts releases into good, repeated, unknown and after
// disconnect. An offer puts the frame in an outstanding map; a good release moves it to a bounded
// window of recent releases, which tells a second release from a foreign one. The ledger owns a
// handle from its offer on, and a release only moves it from one place to the other, so the
// destructor has to go through both. Counters change under mLock with a notify after, which the
// waits rely on.
FrameLedger::~FrameLedger() {
    MutexLock lock(mLock);
    for (auto& [handle, id] : mOutstandingHandles) {
        (void)id;
        native_handle_delete(const_cast<native_handle_t*>(handle));
    }
    for (const Released& released : mReleased) {
        if (released.handle != nullptr) native_handle_delete(released.handle);
    }
}

void FrameLedger::offerMemory(uint64_t id, const android::sp<android::IMemory>& memory) {
    {
        MutexLock lock(mLock);
        // The strong pointer keeps the block alive until it is handed back, even if the caller
        // drops its own.
        mOutstandingMemory.emplace(id, memory);
        mOffered.fetch_add(1);
    }
    mChanged.notifyAll();
}

void FrameLedger::offerHandle(uint64_t id, native_handle_t* handle) {
    {
        MutexLock lock(mLock);
        mOutstandingHandles.emplace(handle, id);
        mOffered.fetch_add(1);
        mOfferedHandles.fetch_add(1);
    }
    mChanged.notifyAll();
}

uint64_t FrameLedger::idOfHandle(const native_handle_t* handle) const {
    MutexLock lock(mLock);
    auto outstanding = mOutstandingHandles.find(handle);
    if (outstanding != mOutstandingHandles.end()) return outstanding->second;
    auto released = mReleasedHandles.find(handle);
    return released != mReleasedHandles.end() ? released->second : 0;
}

void FrameLedger::rememberReleasedLocked(uint64_t id, native_handle_t* handle) {
    mReleased.push_back(Released{id, handle});
    mReleasedIds.emplace(id, handle);
    if (handle != nullptr) mReleasedHandles.emplace(handle, id);
    if (mReleased.size() <= kRememberedReleases) return;
    // A copy, because pop_front destroys the element. With 4096 remembered, the next release drops
    // the oldest. Its handle leaves the map before it is deleted, since the address can be reused
    // from then on.
    const Released oldest = mReleased.front();
    mReleased.pop_front();
    mReleasedIds.erase(oldest.id);
    if (oldest.handle != nullptr) {
        mReleasedHandles.erase(oldest.handle);
        native_handle_delete(oldest.handle);
    }
}

// A matching id is not enough: the object must be the very one offered, so another block with the
// same id is no hand-back. An id remembered from a handle frame does not make this a repeat
// either; it counts as unknown.
void FrameLedger::releaseMemory(const android::sp<android::IMemory>& memory, bool connected) {
    const uint64_t id = frameIdOf(memory);
    {
        MutexLock lock(mLock);
        auto outstanding = mOutstandingMemory.find(id);
        auto released = mReleasedIds.find(id);
        // Tested first, so a late release changes only its own counter and the frame stays
        // outstanding.
        if (!connected) {
            mReleasedAfterDisconnect.fetch_add(1);
        } else if (outstanding != mOutstandingMemory.end() && outstanding->second == memory) {
            mOutstandingMemory.erase(outstanding);
            rememberReleasedLocked(id, nullptr);
            mHandedBack.fetch_add(1);
        } else if (released != mReleasedIds.end() && released->second == nullptr) {
            mHandedBackTwice.fetch_add(1);
        } else {
            mUnknownReleases.fetch_add(1);
        }
    }
    mChanged.notifyAll();
}

void FrameLedger::releaseHandle(const native_handle_t* handle, bool connected) {
    {
        MutexLock lock(mLock);
        auto outstanding = mOutstandingHandles.find(handle);
        if (!connected) {
            mReleasedAfterDisconnect.fetch_add(1);
        } else if (outstanding != mOutstandingHandles.end()) {
            // Copied first, as erase makes the iterator invalid.
            const uint64_t id = outstanding->second;
            mOutstandingHandles.erase(outstanding);
            // The handle is kept rather than deleted, so a second release of the same address is
            // recognised.
            rememberReleasedLocked(id, const_cast<native_handle_t*>(handle));
            mHandedBack.fetch_add(1);
        } else if (mReleasedHandles.count(handle) != 0) {
            mHandedBackTwice.fetch_add(1);
        } else {
            mUnknownReleases.fetch_add(1);
        }
    }
    mChanged.notifyAll();
}

FrameCounts FrameLedger::counts() const {
    // The lock makes the numbers belong together: with unique ids, 5 offered and 3 handed back
    // show 2 outstanding.
    MutexLock lock(mLock);
    FrameCounts counts;
    counts.offered = mOffered.load();
    counts.handedBack = mHandedBack.load();
    counts.handedBackTwice = mHandedBackTwice.load();
    counts.unknownReleases = mUnknownReleases.load();
    counts.releasedAfterDisconnect = mReleasedAfterDisconnect.load();
    counts.outstanding = mOutstandingMemory.size() + mOutstandingHandles.size();
    return counts;
}

uint64_t FrameLedger::outstanding() const {
    MutexLock lock(mLock);
    return mOutstandingMemory.size() + mOutstandingHandles.size();
}

// `counter` must be one that changes under mLock with a notify after it, or a change between the
// test and the sleep could be missed. A count already reached returns true at once, whatever the
// timeout.
bool FrameLedger::waitUntil(const std::atomic<uint64_t>& counter, uint64_t count,
                            std::chrono::milliseconds timeout) const {
    const auto deadline = CondVar::Clock::now() + timeout;
    MutexLock lock(mLock);
    while (counter.load() < count) {
        if (!mChanged.waitUntil(mLock, deadline)) return counter.load() >= count;
    }
    return true;
}

bool FrameLedger::waitUntilOffered(uint64_t count, std::chrono::milliseconds timeout) const {
    return waitUntil(mOffered, count, timeout);
}

bool FrameLedger::waitUntilHandedBack(uint64_t count, std::chrono::milliseconds timeout) const {
    return waitUntil(mHandedBack, count, timeout);
}

}  // namespace sim
