// The new-style camera's frame-rate rule (its parameter set keeps the order in
// which keys were set, and a text sets them in its own order).
#include "sim/frame_rate_rule.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include <camera/CameraParameters.h>
#include <utils/String8.h>

namespace sim {
namespace {

constexpr char kRangeKey[] = "preview-fps-range";
constexpr char kRateKey[] = "preview-frame-rate";
constexpr int kApiScale = 1000;  // the text's ranges are in thousandths of a frame per second

struct Range {
    long low;
    long high;
};

// Where `key` is first set in the text, counting keys; -1 when it is not.
int setOrder(const std::string& text, const std::string& key) {
    int order = 0;
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t equals = text.find('=', begin);
        if (equals == std::string::npos) break;
        if (text.compare(begin, equals - begin, key) == 0) return order;
        const size_t semicolon = text.find(';', equals);
        if (semicolon == std::string::npos) break;
        begin = semicolon + 1;
        ++order;
    }
    return -1;
}

// The listed ranges, in frames per second.
std::vector<Range> listedRanges(const char* list) {
    std::vector<Range> ranges;
    if (list == nullptr) return ranges;
    const std::string text = list;
    for (size_t open = text.find('('); open != std::string::npos; open = text.find('(', open + 1)) {
        long low = 0;
        long high = 0;
        if (std::sscanf(text.c_str() + open, "(%ld,%ld)", &low, &high) == 2) {
            ranges.push_back({low / kApiScale, high / kApiScale});
        }
    }
    return ranges;
}

// The range holding `fps` that the camera picks: with the recording hint the
// one with the largest low end, else the smallest; a tie goes to the narrower.
bool pickRange(const std::vector<Range>& ranges, long fps, bool recordingHint, Range* best) {
    bool found = false;
    for (const Range& range : ranges) {
        if (range.low > fps || fps > range.high) continue;
        const bool better = !found ||
                            (recordingHint ? range.low > best->low : range.low < best->low) ||
                            (range.low == best->low && range.high < best->high);
        if (better) *best = range;
        found = true;
    }
    return found;
}

std::string rangeText(const Range& range) {
    return std::to_string(range.low * kApiScale) + "," + std::to_string(range.high * kApiScale);
}

}  // namespace

std::string applyNewStyleFrameRate(const std::string& text, const char* rangeList,
                                   std::string* applied) {
    android::CameraParameters parameters{android::String8(text.c_str())};
    const int rateOrder = setOrder(text, kRateKey);
    const int rangeOrder = setOrder(text, kRangeKey);
    if (rateOrder < 0 && rangeOrder < 0) return "neither frame rate nor range is set";
    // The platform's own reading: a text without the single rate uses the single
    // rate (and so reads -1), one without the range uses the range.
    const bool singleWins = rangeOrder < 0 ? false : rateOrder < 0 || rateOrder > rangeOrder;
    const std::vector<Range> ranges = listedRanges(rangeList);
    if (singleWins) {
        const long fps = parameters.getInt(kRateKey);
        const char* hint = parameters.get("recording-hint");
        Range best{0, 0};
        if (!pickRange(ranges, fps, hint != nullptr && std::string(hint) == "true", &best)) {
            return std::string(kRateKey) + " " + std::to_string(fps) + " is not supported";
        }
        parameters.set(kRangeKey, rangeText(best).c_str());
    } else {
        const char* asked = parameters.get(kRangeKey);
        long low = -1;
        long high = -1;
        if (asked != nullptr) std::sscanf(asked, "%ld,%ld", &low, &high);
        bool listed = false;
        for (const Range& range : ranges) {
            listed = listed || (range.low == low / kApiScale && range.high == high / kApiScale);
        }
        if (!listed) {
            return std::string(kRangeKey) + " " + (asked != nullptr ? asked : "") +
                   " is not listed";
        }
        parameters.set(kRateKey, static_cast<int>(high / kApiScale));
    }
    *applied = parameters.flatten().c_str();
    return std::string();
}

}  // namespace sim
