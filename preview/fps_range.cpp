// The frame-rate range choice made at every preview start: parses the camera's
// "preview-fps-range-values" list and writes "preview-fps-range", changing fps
// when no fixed range at the wanted rate exists. Worker thread only.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "preview/preview.h"

// One range of the camera's list, in thousandths of a frame per second.
struct FPSRanges {
    int32_t lo = 0;
    int32_t hi = 0;
};

namespace {

constexpr char kRangeValuesKey[] = "preview-fps-range-values";
constexpr char kRangeKey[] = "preview-fps-range";

// strtol in base 10, held to 32 bits the way it is on the 32-bit target, where
// long is 32 bits wide and an overlong number reads as LONG_MAX or LONG_MIN.
int32_t readNumber(const char* text) {
    long value = strtol(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Pairs in the order of the text: "(lo,hi)" separated by an optional ",", the
// "(" itself optional. The searches stop at the end of the text: a pair with
// no "," before the end does not enter the list; a pair with its "," but no
// ")" enters with its second number read up to the end, and ends the parse.
std::vector<FPSRanges> parseRanges(const char* text) {
    std::vector<FPSRanges> ranges;
    const char* position = text;
    while (*position != '\0') {
        const char* first = (*position == '(') ? position + 1 : position;
        const char* comma = strchr(first, ',');
        if (comma == nullptr) break;
        FPSRanges range;
        range.lo = readNumber(first);
        const char* close = strchr(comma + 1, ')');
        range.hi = readNumber(comma + 1);
        ranges.push_back(range);
        if (close == nullptr) break;
        position = close + 1;
        if (*position == ',') ++position;
    }
    return ranges;
}

void setRange(android::CameraParameters* parameters, int32_t lo, int32_t hi) {
    // Twenty bytes: a longer text is cut to its first 19 characters.
    char text[20];
    snprintf(text, sizeof(text), "%d,%d", lo, hi);
    parameters->set(kRangeKey, text);
}

bool isFixedAt(const FPSRanges& range, int32_t wanted) {
    // In 64 bits, so an outsized wanted rate cannot overflow into a match.
    return static_cast<int64_t>(range.hi) == static_cast<int64_t>(wanted) * 1000 &&
           range.lo == range.hi;
}

}  // namespace

void setCameraFPS(android::CameraParameters* parameters) {
    const char* supported = parameters->get(kRangeValuesKey);
    PELLEX_LOG("pellex::supportedFPS2 = %s", supported);
    if (supported == nullptr) return;

    const std::vector<FPSRanges> ranges = parseRanges(supported);
    const int32_t wanted = fps.load(std::memory_order_relaxed);
    // From the last range to the first: a fixed range nearer the end wins.
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
        PELLEX_LOG("fps hi %d lo %d", it->hi, it->lo);
        if (isFixedAt(*it, wanted)) {
            setRange(parameters, it->hi, it->hi);
            return;
        }
    }
    if (ranges.empty()) return;

    // No fixed range at the wanted rate: the camera's last range, and its top rate.
    const FPSRanges& last = ranges.back();
    const int32_t newFps = last.hi / 1000;
    fps.store(newFps, std::memory_order_relaxed);
    PELLEX_LOG("Dint find a fps match. new fps %d", newFps);
    setRange(parameters, last.lo, last.hi);
}
