// Frame and buffer accounting of one simulated camera. Offers come from its
// frame threads (or the test thread); releases, stops and the disconnect from
// the library's worker thread.
#include "sim/frame_ledger.h"

#include <unistd.h>

#include <algorithm>

namespace sim {

FrameLedger::FrameLedger(int buffers) : mBufferCount(std::clamp(buffers, 1, kMaxRecordingBuffers)) {
    MutexLock lock(mLock);
    for (int i = 0; i < mBufferCount; ++i) {
        Buffer buffer{newBufferDescriptor(), {}, false};
        identityOf(buffer.descriptor, &buffer.identity);
        mBuffers.push_back(buffer);
    }
}

FrameLedger::~FrameLedger() {
    MutexLock lock(mLock);
    for (const Buffer& buffer : mBuffers) {
        if (buffer.descriptor >= 0) close(buffer.descriptor);
    }
    for (const Released& released : mReleased) {
        if (released.handle != nullptr) native_handle_delete(released.handle);
    }
}

int FrameLedger::takeBufferLocked() {
    if (!mConnected) return -1;  // a frame issued as the camera disconnected is never sent
    for (size_t i = 0; i < mBuffers.size(); ++i) {
        if (!mBuffers[i].out && mBuffers[i].descriptor >= 0) {
            mBuffers[i].out = true;
            return static_cast<int>(i);
        }
    }
    mSkipped.fetch_add(1);
    return -1;
}

void FrameLedger::recordOfferLocked(uint64_t id, Outstanding frame) {
    if (frame.handle != nullptr) {
        // A descriptor number in use again means the frame that had it was let go.
        auto earlier = mOutstandingDescriptors.find(frame.descriptor);
        if (earlier != mOutstandingDescriptors.end()) letGoLocked(earlier->second);
        mOutstandingHandles[frame.handle] = id;
        mOutstandingDescriptors[frame.descriptor] = id;
        mOfferedHandles.fetch_add(1);
    }
    mOutstanding[id] = std::move(frame);
    mOffered.fetch_add(1);
}

bool FrameLedger::offerMemory(uint64_t id, const android::sp<android::IMemory>& memory) {
    {
        MutexLock lock(mLock);
        const int buffer = takeBufferLocked();
        if (buffer < 0) return false;
        recordOfferLocked(id, Outstanding{buffer, nullptr, -1, {}, memory, memory.get()});
    }
    mChanged.notifyAll();
    return true;
}

native_handle_t* FrameLedger::offerHandle(uint64_t id) {
    native_handle_t* handle = nullptr;
    {
        MutexLock lock(mLock);
        const int buffer = takeBufferLocked();
        if (buffer < 0) return nullptr;
        handle = makeHandleFrame(id, mBuffers[buffer].descriptor);
        if (handle == nullptr) {  // no descriptor left in the process: the frame is skipped
            mBuffers[buffer].out = false;
            mSkipped.fetch_add(1);
            return nullptr;
        }
        recordOfferLocked(id, Outstanding{buffer, handle, handle->data[0],
                                          mBuffers[buffer].identity, nullptr, nullptr});
    }
    mChanged.notifyAll();
    return handle;
}

uint64_t FrameLedger::idOfHandle(const native_handle_t* handle) const {
    MutexLock lock(mLock);
    auto outstanding = mOutstandingHandles.find(handle);
    if (outstanding != mOutstandingHandles.end()) return outstanding->second;
    auto released = mReleasedHandles.find(handle);
    return released != mReleasedHandles.end() ? released->second : 0;
}

// A handle frame no longer outstanding: its handle and descriptor are no longer
// the client's, unless a later frame already carries that descriptor.
void FrameLedger::forgetHandleLocked(uint64_t id, const Outstanding& frame) const {
    if (frame.handle == nullptr) return;
    mOutstandingHandles.erase(frame.handle);
    auto descriptor = mOutstandingDescriptors.find(frame.descriptor);
    if (descriptor != mOutstandingDescriptors.end() && descriptor->second == id) {
        mOutstandingDescriptors.erase(descriptor);
    }
}

void FrameLedger::endOutstandingLocked(uint64_t id) {
    auto found = mOutstanding.find(id);
    if (found == mOutstanding.end()) return;
    const Outstanding& frame = found->second;
    forgetHandleLocked(id, frame);
    if (frame.buffer >= 0) mBuffers[frame.buffer].out = false;
    mOutstanding.erase(found);
}

// The client let the frame go without handing it back. Its buffer stays out:
// the camera never learns of it.
void FrameLedger::letGoLocked(uint64_t id) const {
    auto found = mOutstanding.find(id);
    if (found == mOutstanding.end()) return;
    const Outstanding& frame = found->second;
    forgetHandleLocked(id, frame);
    (mConnected ? mFreedWhileConnected : mFreed).fetch_add(1);
    mOutstanding.erase(found);
}

bool FrameLedger::stillHeldLocked(const Outstanding& frame) const {
    if (frame.handle != nullptr) return descriptorRefersTo(frame.descriptor, frame.identity);
    return frame.memory.promote() != nullptr;
}

void FrameLedger::settleLetGoLocked() const {
    std::vector<uint64_t> letGo;
    for (const auto& [id, frame] : mOutstanding) {
        if (!stillHeldLocked(frame)) letGo.push_back(id);
    }
    for (uint64_t id : letGo) letGoLocked(id);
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

void FrameLedger::releaseMemory(const android::sp<android::IMemory>& memory, bool connected) {
    const uint64_t id = frameIdOf(memory);
    {
        MutexLock lock(mLock);
        auto outstanding = mOutstanding.find(id);
        const bool known = outstanding != mOutstanding.end() &&
                           outstanding->second.handle == nullptr &&
                           outstanding->second.memoryAddress == memory.get();
        auto released = mReleasedIds.find(id);
        if (!connected && known && !mEndedByClient) {
            endOutstandingLocked(id);
            mFreed.fetch_add(1);
        } else if (!connected) {
            mReleasedAfterDisconnect.fetch_add(1);
            if (known) endOutstandingLocked(id);
        } else if (known) {
            endOutstandingLocked(id);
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

// A handle of this camera's is closed on its release, as the camera proxy does
// once it has sent it, and deleted when it drops out of the remembered window.
void FrameLedger::releaseHandle(native_handle_t* handle, bool connected) {
    {
        MutexLock lock(mLock);
        auto outstanding = mOutstandingHandles.find(handle);
        const bool known = outstanding != mOutstandingHandles.end();
        if (known) {
            const uint64_t id = outstanding->second;
            native_handle_close(handle);
            endOutstandingLocked(id);
            rememberReleasedLocked(id, handle);
            if (connected) {
                mHandedBack.fetch_add(1);
            } else {
                (mEndedByClient ? mReleasedAfterDisconnect : mFreed).fetch_add(1);
            }
        } else if (!connected) {
            mReleasedAfterDisconnect.fetch_add(1);
        } else if (mReleasedHandles.count(handle) != 0) {
            mHandedBackTwice.fetch_add(1);
        } else {
            mUnknownReleases.fetch_add(1);
        }
    }
    mChanged.notifyAll();
}

void FrameLedger::reclaimBuffers() {
    MutexLock lock(mLock);
    for (Buffer& buffer : mBuffers) buffer.out = false;
    for (auto& [id, frame] : mOutstanding) {
        (void)id;
        frame.buffer = -1;
    }
}

void FrameLedger::disconnected(bool byClient) {
    {
        MutexLock lock(mLock);
        if (!mConnected) return;
        settleLetGoLocked();  // what the client let go of so far, it let go while connected
        mConnected = false;
        mEndedByClient = byClient;
        for (Buffer& buffer : mBuffers) {
            buffer.out = false;
            if (buffer.descriptor >= 0) close(buffer.descriptor);
            buffer.descriptor = -1;
        }
        for (auto& [id, frame] : mOutstanding) {
            (void)id;
            frame.buffer = -1;
        }
    }
    mChanged.notifyAll();
}

FrameCounts FrameLedger::counts() const {
    MutexLock lock(mLock);
    settleLetGoLocked();
    FrameCounts counts;
    counts.offered = mOffered.load();
    counts.handedBack = mHandedBack.load();
    counts.handedBackTwice = mHandedBackTwice.load();
    counts.unknownReleases = mUnknownReleases.load();
    counts.releasedAfterDisconnect = mReleasedAfterDisconnect.load();
    counts.outstanding = mOutstanding.size();
    counts.freed = mFreed.load();
    counts.freedWhileConnected = mFreedWhileConnected.load();
    counts.skipped = mSkipped.load();
    counts.buffersOut = static_cast<uint64_t>(
        std::count_if(mBuffers.begin(), mBuffers.end(), [](const Buffer& b) { return b.out; }));
    return counts;
}

uint64_t FrameLedger::outstanding() const {
    MutexLock lock(mLock);
    settleLetGoLocked();
    return mOutstanding.size();
}

// Every duplicate the camera made is a frame it offered: one still open is a
// handle frame the client holds.
int FrameLedger::openDescriptors() const {
    MutexLock lock(mLock);
    settleLetGoLocked();
    return static_cast<int>(mOutstandingHandles.size());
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
