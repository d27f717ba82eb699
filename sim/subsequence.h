// Checks that expected texts occur in order among recorded ones (other texts may
// come between) and explains a mismatch. Pure functions; any thread.
#pragma once
#include <string>
#include <vector>

namespace sim {

struct OrderCheck {
    bool ok = false;
    std::string diff;  // empty when ok; otherwise what matched, what is missing, what was seen
    explicit operator bool() const { return ok; }
};

// `labels`, when given, has one prefix per recorded text for the listing (e.g. the thread).
OrderCheck checkSubsequence(const std::vector<std::string>& recorded,
                            const std::vector<std::string>& expected,
                            const std::vector<std::string>& labels = {});

// The same over records that carry a text and the thread that wrote it (journal
// entries, log lines), labelled by thread in the listing.
template <typename Records>
OrderCheck checkRecordsInOrder(const Records& records, const std::vector<std::string>& expected) {
    std::vector<std::string> recorded;
    std::vector<std::string> labels;
    for (const auto& record : records) {
        recorded.push_back(record.text);
        labels.push_back("[" + std::to_string(record.thread) + " " + record.threadName + "]");
    }
    return checkSubsequence(recorded, expected, labels);
}

// Index of the first `text` at or after `from`, or -1.
long indexOfText(const std::vector<std::string>& recorded, const std::string& text,
                 size_t from = 0);

}  // namespace sim
