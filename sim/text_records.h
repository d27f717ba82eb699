// An ordered, lock-guarded list of records that each carry a text and the thread
// that wrote it: the store behind the journal and the log capture. Any thread
// appends; tests read, count, wait and check order from their own thread.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/mutex.h"
#include "sim/subsequence.h"

namespace sim {

template <typename Record>
class TextRecords {
public:
    // `stamp(record, ordinal)` runs under the lock with the record's place among
    // all records ever appended (1, 2, 3, ...; not reset by clear()).
    template <typename Stamp>
    void append(Record record, Stamp stamp) SIM_EXCLUDES(mLock) {
        {
            MutexLock lock(mLock);
            stamp(record, ++mAppendedTotal);
            mRecords.push_back(std::move(record));
        }
        mAppended.notifyAll();
    }
    void append(Record record) SIM_EXCLUDES(mLock) {
        append(std::move(record), [](Record&, uint64_t) {});
    }

    std::vector<Record> records() const SIM_EXCLUDES(mLock) {
        MutexLock lock(mLock);
        return mRecords;
    }

    // Only the texts that begin with `prefix`; all of them for an empty one.
    std::vector<std::string> texts(const std::string& prefix = std::string()) const
        SIM_EXCLUDES(mLock) {
        MutexLock lock(mLock);
        std::vector<std::string> out;
        for (const Record& record : mRecords) {
            if (record.text.compare(0, prefix.size(), prefix) == 0) out.push_back(record.text);
        }
        return out;
    }

    size_t count(const std::string& text) const SIM_EXCLUDES(mLock) {
        MutexLock lock(mLock);
        return countLocked(text);
    }

    // Position of the first `text` at or after `from`, or -1.
    long indexOf(const std::string& text, size_t from) const SIM_EXCLUDES(mLock) {
        return indexOfText(texts(), text, from);
    }

    OrderCheck expectSubsequence(const std::vector<std::string>& expected) const
        SIM_EXCLUDES(mLock) {
        return checkRecordsInOrder(records(), expected);
    }

    // False when `timeout` ran out before `text` was there `times` times.
    bool waitFor(const std::string& text, std::chrono::milliseconds timeout, size_t times) const
        SIM_EXCLUDES(mLock) {
        const auto deadline = CondVar::Clock::now() + timeout;
        MutexLock lock(mLock);
        while (countLocked(text) < times) {
            if (!mAppended.waitUntil(mLock, deadline)) return countLocked(text) >= times;
        }
        return true;
    }

    void clear() SIM_EXCLUDES(mLock) {
        MutexLock lock(mLock);
        mRecords.clear();
    }

private:
    size_t countLocked(const std::string& text) const SIM_REQUIRES(mLock) {
        return static_cast<size_t>(std::count_if(mRecords.begin(), mRecords.end(),
                                                 [&](const Record& r) { return r.text == text; }));
    }

    mutable Mutex mLock;
    mutable CondVar mAppended;  // notified on every append
    std::vector<Record> mRecords SIM_GUARDED_BY(mLock);
    uint64_t mAppendedTotal SIM_GUARDED_BY(mLock) = 0;
};

}  // namespace sim
