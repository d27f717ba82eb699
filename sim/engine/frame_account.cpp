// Putting the frame records together. Main thread, after the call.
#include "frame_account.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "sim/journal.h"

namespace demo {
namespace {

// "camera.releaseRecordingFrame(#12)" and "camera.releaseRecordingFrameHandle(#12)".
bool handBackId(const std::string& text, uint64_t* id, bool* handle) {
    static const char* const kPrefixes[] = {"camera.releaseRecordingFrame(#",
                                            "camera.releaseRecordingFrameHandle(#"};
    for (const char* prefix : kPrefixes) {
        const std::string p(prefix);
        if (text.compare(0, p.size(), p) != 0) continue;
        char* end = nullptr;
        const unsigned long long value = std::strtoull(text.c_str() + p.size(), &end, 10);
        if (end == nullptr || *end != ')' || value == 0) return false;
        *id = static_cast<uint64_t>(value);
        *handle = prefix == kPrefixes[1];
        return true;
    }
    return false;
}

std::map<uint64_t, HandBack> handBacksFromJournal() {
    std::map<uint64_t, HandBack> handBacks;
    for (const sim::JournalEntry& entry : sim::journal().entries()) {
        uint64_t id = 0;
        bool handle = false;
        if (!handBackId(entry.text, &id, &handle)) continue;
        handBacks.emplace(id, HandBack{entry.timeNs, entry.thread, handle});  // the first counts
    }
    return handBacks;
}

// A new-style camera's frames are the buffers it queued: each acquired one goes
// back to the queue with releaseBuffer; the queue's abandon frees those never
// acquired, and the camera's disconnect those the library still held.
FrameAccount accountBuffers(const std::vector<FrameRecord>& delivered,
                            const sim::VideoTargetCounts& video) {
    FrameAccount account;
    account.bufferQueue = true;
    account.video = video;
    account.offered = video.queued;
    account.delivered = delivered.size();
    account.handedBack = video.released;
    account.freed = video.queued - std::min(video.queued, video.acquired) + video.freed;
    account.lost = video.held;
    account.deliveredNotHandedBack = std::min<uint64_t>(video.held, delivered.size());
    account.unknownReleases = video.badReleases;
    account.skipped = video.skipped;
    account.buffersOut = video.held;
    account.buffers = sim::VideoTarget::kCameraBuffers;
    account.dropped = video.acquired > delivered.size() ? video.acquired - delivered.size() : 0;
    for (const FrameRecord& frame : delivered) {
        ++(frame.handle ? account.handle : account.memory).delivered;
    }
    account.memory.offered = account.memory.delivered;
    account.handle.offered = account.handle.delivered;
    return account;
}

void measureRate(const std::vector<FrameRecord>& delivered, FrameAccount* account) {
    if (delivered.size() < 2) return;
    int64_t firstOffer = delivered.front().offeredNs;
    int64_t lastOffer = firstOffer;
    for (const FrameRecord& frame : delivered) {
        firstOffer = std::min(firstOffer, frame.offeredNs);
        lastOffer = std::max(lastOffer, frame.offeredNs);
    }
    if (lastOffer > firstOffer) {
        account->deliveredPerSecond = static_cast<double>(delivered.size() - 1) * 1e9 /
                                      static_cast<double>(lastOffer - firstOffer);
    }
}

}  // namespace

FrameAccount accountFrames(const std::vector<FrameRecord>& delivered, const CameraFrames& camera) {
    if (camera.counts.offered == 0 && (camera.video.queued > 0 || camera.video.skipped > 0)) {
        FrameAccount account = accountBuffers(delivered, camera.video);
        measureRate(delivered, &account);
        return account;
    }
    const sim::FrameCounts& counts = camera.counts;
    FrameAccount account;
    account.offered = counts.offered;
    account.handedBack = counts.handedBack;
    account.freed = counts.freed;
    account.lost = counts.outstanding + counts.freedWhileConnected;
    account.handedBackTwice = counts.handedBackTwice;
    account.unknownReleases = counts.unknownReleases;
    account.releasedAfterDisconnect = counts.releasedAfterDisconnect;
    account.skipped = counts.skipped;
    account.buffersOut = counts.buffersOut;
    account.buffers = camera.buffers;
    account.openDescriptors = camera.openDescriptors;
    account.delivered = delivered.size();
    account.dropped = counts.offered > delivered.size() ? counts.offered - delivered.size() : 0;
    account.handle.offered = std::min(camera.offeredHandles, counts.offered);
    account.memory.offered = counts.offered - account.handle.offered;
    account.handBacks = handBacksFromJournal();
    for (const auto& [id, handBack] : account.handBacks) {
        (void)id;
        ++(handBack.handle ? account.handle : account.memory).handedBack;
    }
    for (const FrameRecord& frame : delivered) {
        KindCount& kind = frame.handle ? account.handle : account.memory;
        ++kind.delivered;
        auto found = account.handBacks.find(frame.id);
        if (found == account.handBacks.end()) {
            ++account.deliveredNotHandedBack;
            continue;
        }
        account.latenciesNs.push_back(found->second.atNs - frame.offeredNs);
    }
    std::sort(account.latenciesNs.begin(), account.latenciesNs.end());
    measureRate(delivered, &account);
    return account;
}

// Nearest rank: the smallest value with at least `fraction` of all at or below it.
int64_t percentile(const std::vector<int64_t>& sorted, double fraction) {
    if (sorted.empty()) return 0;
    const double rank = std::ceil(fraction * static_cast<double>(sorted.size()));
    // rank counts from 1: ten values at 0.95 give ceil(9.5) = 10, so index 9. A fraction of 0
    // takes the first value.
    size_t index = rank <= 1 ? 0 : static_cast<size_t>(rank) - 1;
    if (index >= sorted.size()) index = sorted.size() - 1;
    return sorted[index];
}

}  // namespace demo
