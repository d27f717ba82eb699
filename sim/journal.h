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

#include "sim/subsequence.h"
#include "sim/text_records.h"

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
    void record(std::string text);
    // Frame traffic (frame callbacks, frame releases): dropped while frames are not recorded.
    void recordFrame(std::string text);

    // Stress runs switch frame traffic off so the journal stays small; counters still count.
    void setRecordFrames(bool on) { mRecordFrames.store(on); }
    bool recordsFrames() const { return mRecordFrames.load(); }

    std::vector<JournalEntry> entries() const { return mEntries.records(); }
    std::vector<std::string> texts() const { return mEntries.texts(); }
    // Only the texts that begin with `prefix`, e.g. "camera." or "engine.".
    std::vector<std::string> texts(const std::string& prefix) const {
        return mEntries.texts(prefix);
    }
    size_t count(const std::string& text) const { return mEntries.count(text); }
    // Position among the current entries of the first `text` at or after `from`, or -1.
    long indexOf(const std::string& text, size_t from = 0) const {
        return mEntries.indexOf(text, from);
    }
    OrderCheck expectSubsequence(const std::vector<std::string>& expected) const {
        return mEntries.expectSubsequence(expected);
    }
    // Waits until `text` has been recorded `times` times; false when `timeout` ran out first.
    bool waitFor(const std::string& text, std::chrono::milliseconds timeout,
                 size_t times = 1) const {
        return mEntries.waitFor(text, timeout, times);
    }
    void clear() { mEntries.clear(); }

private:
    TextRecords<JournalEntry> mEntries;
    std::atomic<bool> mRecordFrames{true};  // atomic: switched by tests, read by frame threads
};

// The process-wide journal. Never destroyed, so threads still running at exit can append.
Journal& journal();

}  // namespace sim
