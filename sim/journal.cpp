// The process-wide journal of calls and callbacks. Appends come from the library's
// worker, the frame threads and the test thread; reads from the test thread.
#include "sim/journal.h"

#include <algorithm>
#include <utility>

#include "sim/thread_names.h"

namespace sim {
namespace {

int64_t monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

Journal& journal() {
    static Journal* const instance = new Journal();
    return *instance;
}

void Journal::record(std::string text) {
    JournalEntry entry{0, threadNumber(), threadName(), monotonicNs(), std::move(text)};
    {
        MutexLock lock(mLock);
        entry.sequence = mNextSequence++;
        mEntries.push_back(std::move(entry));
    }
    mAppended.notifyAll();
}

void Journal::recordFrame(std::string text) {
    if (recordsFrames()) record(std::move(text));
}

std::vector<JournalEntry> Journal::entries() const {
    MutexLock lock(mLock);
    return mEntries;
}

std::vector<std::string> Journal::texts() const { return texts(std::string()); }

std::vector<std::string> Journal::texts(const std::string& prefix) const {
    MutexLock lock(mLock);
    std::vector<std::string> out;
    for (const JournalEntry& entry : mEntries) {
        if (entry.text.compare(0, prefix.size(), prefix) == 0) out.push_back(entry.text);
    }
    return out;
}

size_t Journal::countLocked(const std::string& text) const {
    return static_cast<size_t>(std::count_if(
        mEntries.begin(), mEntries.end(), [&](const JournalEntry& e) { return e.text == text; }));
}

size_t Journal::count(const std::string& text) const {
    MutexLock lock(mLock);
    return countLocked(text);
}

long Journal::indexOf(const std::string& text, size_t from) const {
    return indexOfText(texts(), text, from);
}

OrderCheck Journal::expectSubsequence(const std::vector<std::string>& expected) const {
    return checkRecordsInOrder(entries(), expected);
}

bool Journal::waitFor(const std::string& text, std::chrono::milliseconds timeout,
                      size_t times) const {
    const auto deadline = CondVar::Clock::now() + timeout;
    MutexLock lock(mLock);
    while (countLocked(text) < times) {
        if (!mAppended.waitUntil(mLock, deadline)) return countLocked(text) >= times;
    }
    return true;
}

void Journal::clear() {
    MutexLock lock(mLock);
    mEntries.clear();
}

}  // namespace sim
