// The journal: one ordered record of every call the simulated camera service and
// camera receive and every callback the fake engine gets, across all threads.
// Any thread appends; tests read it from their own thread.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/mutex.h"
#include "sim/subsequence.h"

namespace sim {

struct JournalEntry {
    uint64_t sequence;       // 1, 2, 3, ... in append order; not reset by clear()
    int thread;              // threadNumber() of the appending thread
    std::string threadName;  // threadName() of the appending thread
    int64_t timeNs;          // monotonic clock
    std::string text;        // canonical form, e.g. "camera.startPreview"
};

class Journal {
public:
    void record(std::string text) SIM_EXCLUDES(mLock);
    // Frame traffic (frame callbacks, frame releases): dropped while frames are not recorded.
    void recordFrame(std::string text) SIM_EXCLUDES(mLock);

    // Stress runs switch frame traffic off so the journal stays small; counters still count.
    void setRecordFrames(bool on) { mRecordFrames.store(on); }
    bool recordsFrames() const { return mRecordFrames.load(); }

    std::vector<JournalEntry> entries() const SIM_EXCLUDES(mLock);
    std::vector<std::string> texts() const SIM_EXCLUDES(mLock);
    // Only the texts that begin with `prefix`, e.g. "camera." or "engine.".
    std::vector<std::string> texts(const std::string& prefix) const SIM_EXCLUDES(mLock);
    size_t count(const std::string& text) const SIM_EXCLUDES(mLock);
    // Position among the current entries of the first `text` at or after `from`, or -1.
    long indexOf(const std::string& text, size_t from = 0) const SIM_EXCLUDES(mLock);
    OrderCheck expectSubsequence(const std::vector<std::string>& expected) const
        SIM_EXCLUDES(mLock);
    // Waits until `text` has been recorded `times` times; false when `timeout` ran out first.
    bool waitFor(const std::string& text, std::chrono::milliseconds timeout, size_t times = 1) const
        SIM_EXCLUDES(mLock);
    void clear() SIM_EXCLUDES(mLock);

private:
    size_t countLocked(const std::string& text) const SIM_REQUIRES(mLock);

    mutable Mutex mLock;
    mutable CondVar mAppended;  // notified on every append
    std::vector<JournalEntry> mEntries SIM_GUARDED_BY(mLock);
    uint64_t mNextSequence SIM_GUARDED_BY(mLock) = 1;
    std::atomic<bool> mRecordFrames{true};  // atomic: switched by tests, read by frame threads
};

// The process-wide journal. Never destroyed, so threads still running at exit can append.
Journal& journal();

}  // namespace sim
