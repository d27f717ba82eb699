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

// Index of the first `text` at or after `from`, or -1.
long indexOfText(const std::vector<std::string>& recorded, const std::string& text,
                 size_t from = 0);

}  // namespace sim
