// The process-wide journal of calls and callbacks. Appends come from the library's
// worker, the frame threads and the test thread; reads from the test thread.
#include "sim/journal.h"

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
    mEntries.append(JournalEntry{0, threadNumber(), threadName(), monotonicNs(), std::move(text)},
                    [](JournalEntry& entry, uint64_t ordinal) { entry.sequence = ordinal; });
}

void Journal::recordFrame(std::string text) {
    if (recordsFrames()) record(std::move(text));
}

}  // namespace sim
