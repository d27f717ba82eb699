// The frame-rate choice written out a second time, plainly and on its own, for the
// fuzz targets to hold the library's choice against: the pairs of the list, the
// "preview-fps-range" text chosen and the rate left in fps. Any thread.
#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fuzz {

struct RangePair {
    int32_t lo;
    int32_t hi;
};

struct FpsChoice {
    std::optional<std::string> range;  // the text written, or none when nothing is
    int32_t fps;                       // the wanted rate afterwards
};

// The blanks strtol skips in the "C" locale.
inline bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// What strtol in base 10 yields from text[at] on the 32-bit target: blanks, an
// optional sign and digits, saturating at the 32-bit bounds; 0 without digits.
inline int32_t readDecimal(const std::string& text, size_t at) {
    while (at < text.size() && isBlank(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    constexpr int64_t kBeyond = int64_t{1} << 32;  // past either bound once signed
    int64_t magnitude = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        magnitude = std::min(magnitude * 10 + (text[at] - '0'), kBeyond);
    }
    const int64_t value = negative ? -magnitude : magnitude;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The pairs of a "(lo,hi),(lo,hi)" list: "(" optional, "," between pairs optional,
// and a pair needs its "," before the end of the text; one whose ")" is missing
// still counts and ends the list.
inline std::vector<RangePair> pairsOf(const std::string& list) {
    std::vector<RangePair> pairs;
    size_t at = 0;
    while (at < list.size()) {
        const size_t first = list[at] == '(' ? at + 1 : at;
        const size_t comma = list.find(',', first);
        if (comma == std::string::npos) break;
        pairs.push_back({readDecimal(list, first), readDecimal(list, comma + 1)});
        const size_t close = list.find(')', comma + 1);
        if (close == std::string::npos) break;
        at = close + 1;
        if (at < list.size() && list[at] == ',') ++at;
    }
    return pairs;
}

// "lo,hi" as the library writes it into its 20-byte buffer: at most 19 characters.
inline std::string rangeText(int32_t lo, int32_t hi) {
    return (std::to_string(lo) + "," + std::to_string(hi)).substr(0, 19);
}

// The choice for the list under "preview-fps-range-values" (none when the key is
// absent) and the wanted rate: the fixed range at that rate nearest the end of the
// list, else the last range, whose top rate then becomes the wanted one.
inline FpsChoice chooseRange(const std::optional<std::string>& list, int32_t wanted) {
    if (!list) return {std::nullopt, wanted};
    const std::vector<RangePair> pairs = pairsOf(*list);
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
        if (it->lo == it->hi && int64_t{it->hi} == int64_t{wanted} * 1000) {
            return {rangeText(it->hi, it->hi), wanted};
        }
    }
    if (pairs.empty()) return {std::nullopt, wanted};
    return {rangeText(pairs.back().lo, pairs.back().hi), pairs.back().hi / 1000};
}

}  // namespace fuzz
