// Ordered-subsequence matching for the journal and the captured log.
#include "sim/subsequence.h"

#include <sstream>

namespace sim {
namespace {

void listRecorded(std::ostringstream& out, const std::vector<std::string>& recorded,
                  const std::vector<std::string>& labels) {
    out << "recorded (" << recorded.size() << " entries):\n";
    for (size_t i = 0; i < recorded.size(); ++i) {
        out << "  " << i << ' ';
        // Labels may be absent or fewer than the entries; an entry without one shows just its
        // index and text.
        if (i < labels.size()) out << labels[i] << ' ';
        out << recorded[i] << '\n';
    }
}

}  // namespace

// A `from` at or past the end gives -1, which happens when the previous match was the last entry.
long indexOfText(const std::vector<std::string>& recorded, const std::string& text, size_t from) {
    for (size_t i = from; i < recorded.size(); ++i) {
        if (recorded[i] == text) return static_cast<long>(i);
    }
    return -1;
}

// Each expected text takes its earliest match after the previous one, which leaves the most
// entries for the rest, so no valid order is missed. An empty `expected` passes.
OrderCheck checkSubsequence(const std::vector<std::string>& recorded,
                            const std::vector<std::string>& expected,
                            const std::vector<std::string>& labels) {
    std::ostringstream out;
    out << "expected in this order (other entries may come between):\n";
    size_t from = 0;
    for (size_t e = 0; e < expected.size(); ++e) {
        const long found = indexOfText(recorded, expected[e], from);
        if (found < 0) {
            out << "  missing: " << expected[e];
            // Tells a wrong order from a text that never came. With B, A recorded and A, B
            // expected, A matches at 1 and B is reported as seen at 0.
            const long earlier = indexOfText(recorded, expected[e], 0);
            if (earlier >= 0) out << "  (seen only earlier, at " << earlier << ")";
            out << '\n';
            for (size_t rest = e + 1; rest < expected.size(); ++rest) {
                out << "  not checked: " << expected[rest] << '\n';
            }
            listRecorded(out, recorded, labels);
            return OrderCheck{false, out.str()};
        }
        out << "  at " << found << ": " << expected[e] << '\n';
        // Moves past the match, so one entry cannot serve two equal expected texts.
        from = static_cast<size_t>(found) + 1;
    }
    return OrderCheck{true, std::string()};
}

}  // namespace sim
