// The new-style camera's parameter checks. Plain functions over texts.
#include "sim/new_style_parameters.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace sim {
namespace {

// Decides whether a sent parameter text is taken, working on its entries as an ordered list of
// keys and values. The camera's own text supplies the present size and the lists of what is
// allowed; the sent text supplies the wishes and, on success, the entries that are kept. Size is
// checked before frame rate, and the first failed check ends the call with the camera's text
// unchanged. Order carries meaning: the places of the range and the single rate decide which of
// them counts. No state outlives a call.
constexpr int kFpsScale = 1000;  // the texts give rates in thousandths of a frame per second

// The entries of a text in the order they were set; a repeated key takes its new
// value in its old place.
using Ordered = std::vector<std::pair<std::string, std::string>>;

// Splits at the first '=' after each start, so a value may itself hold one: "a=b=c" gives the key
// a with the value "b=c". An empty text, or nothing after a final ';', leaves no '=' to find and
// ends the list.
Ordered entriesInOrder(const std::string& text) {
    Ordered entries;
    size_t start = 0;
    for (;;) {
        const size_t equals = text.find('=', start);
        if (equals == std::string::npos) return entries;
        const size_t end = text.find(';', equals + 1);
        const size_t valueEnd = end == std::string::npos ? text.size() : end;
        std::string key = text.substr(start, equals - start);
        std::string value = text.substr(equals + 1, valueEnd - equals - 1);
        bool replaced = false;
        for (auto& entry : entries) {
            // Keys stay unique in the list, which indexOf() and setLast() rely on when they stop
            // at the first match. "a=1;b=2;a=3" becomes a=3, b=2.
            if (entry.first == key) {
                entry.second = value;
                replaced = true;
            }
        }
        if (!replaced) entries.emplace_back(std::move(key), std::move(value));
        if (end == std::string::npos) return entries;
        start = end + 1;
    }
}

// The index of `key`, or -1; a key with an empty value counts as not set.
int indexOf(const Ordered& entries, const std::string& key) {
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].first == key) return entries[i].second.empty() ? -1 : static_cast<int>(i);
    }
    return -1;
}

// The pointer leads into `entries`, so it must not be used after setLast() has changed that list.
const std::string* valueOf(const Ordered& entries, const std::string& key) {
    const int index = indexOf(entries, key);
    return index < 0 ? nullptr : &entries[static_cast<size_t>(index)].second;
}

// Setting a key moves it to the end, as the camera's ordered set does.
void setLast(Ordered* entries, const std::string& key, std::string value) {
    // The erase invalidates the iterator, so the loop has to end there.
    for (auto it = entries->begin(); it != entries->end(); ++it) {
        if (it->first == key) {
            entries->erase(it);
            break;
        }
    }
    entries->emplace_back(key, std::move(value));
}

std::string textOf(const Ordered& entries) {
    std::string text;
    for (const auto& [key, value] : entries) {
        if (!text.empty()) text += ';';
        text += key + "=" + value;
    }
    return text;
}

// "AxB" with delimiter 'x', or "A,B" with ','; both stay -1 unless the whole text is that.
void readPair(const std::string* text, char delimiter, int* first, int* second) {
    *first = -1;
    *second = -1;
    if (text == nullptr) return;
    const char* begin = text->c_str();
    char* end = nullptr;
    const long a = std::strtol(begin, &end, 10);
    if (*end != delimiter) return;
    const long b = std::strtol(end + 1, &end, 10);
    // Both results are written only past this check, so a half-read pair never gets out. With 'x',
    // "640x480" yields 640 and 480, while "640x480p" stops at the p and leaves both at -1.
    if (*end != '\0') return;
    *first = static_cast<int>(a);
    *second = static_cast<int>(b);
}

// Base 0 also takes hexadecimal and octal forms: "0x1e" reads as 30. An unset key gives -1, a rate
// that no listed range can hold, since listedRanges() drops negative ends.
int readInt(const std::string* text) {
    return text == nullptr ? -1 : static_cast<int>(std::strtol(text->c_str(), nullptr, 0));
}

// Both ends belong to the range.
struct Range {
    int low;
    int high;
};

// "(15000,30000),(30000,30000)" in whole frames per second.
std::vector<Range> listedRanges(const std::string* list) {
    std::vector<Range> ranges;
    if (list == nullptr) return ranges;
    for (size_t open = list->find('('); open != std::string::npos; open = list->find('(', open)) {
        const size_t close = list->find(')', open);
        if (close == std::string::npos) break;
        const std::string inside = list->substr(open + 1, close - open - 1);
        int low = 0;
        int high = 0;
        readPair(&inside, ',', &low, &high);
        // Integer division drops the part below a thousand: (7500,30000) becomes 7 to 30. A pair
        // that readPair() could not read is -1,-1 and is left out.
        if (low >= 0 && high >= 0) ranges.push_back(Range{low / kFpsScale, high / kFpsScale});
        open = close;
    }
    return ranges;
}

bool listsSize(const std::string* list, int width, int height) {
    if (list == nullptr) return false;
    size_t begin = 0;
    while (begin <= list->size()) {
        // With no comma left, the minimum turns npos into the end of the text, so the last item is
        // still compared. In "640x480,320x240" the second item runs from 8 to 15, and begin then
        // becomes 16, past the size, which ends the loop.
        const size_t comma = std::min(list->find(',', begin), list->size());
        const std::string item = list->substr(begin, comma - begin);
        int w = 0;
        int h = 0;
        readPair(&item, 'x', &w, &h);
        if (w == width && h == height) return true;
        begin = comma + 1;
    }
    return false;
}

// Of the listed ranges holding `fps`: the lowest low end (the highest while
// recording), then the narrowest.
bool bestRangeFor(const std::vector<Range>& listed, int fps, bool recording, Range* best) {
    bool found = false;
    for (const Range& r : listed) {
        if (r.low > fps || fps > r.high) continue;
        if (!found) {
            *best = r;
            found = true;
            continue;
        }
        // For 30 frames per second with 15-30 and 30-30 listed, recording picks 30-30 and plain
        // preview picks 15-30. For 15 with 15-30 and 15-15 listed, the low ends tie and 15-15 wins
        // for its lower high end.
        const bool betterLow = recording ? r.low > best->low : r.low < best->low;
        if (betterLow || (r.low == best->low && r.high < best->high)) *best = r;
    }
    return found;
}

ParameterVerdict refuse(const std::string& current, std::string why) {
    return ParameterVerdict{android::BAD_VALUE, std::move(why), current};
}

}  // namespace

ParameterVerdict applyNewStyleParameters(const std::string& current, const std::string& wanted,
                                         bool streaming) {
    // The lists of sizes and ranges are read from this text, not from the sent one, so a caller
    // cannot widen them by sending its own.
    const Ordered own = entriesInOrder(current);
    Ordered sent = entriesInOrder(wanted);

    int width = 0;
    int height = 0;
    int ownWidth = 0;
    int ownHeight = 0;
    readPair(valueOf(sent, "preview-size"), 'x', &width, &height);
    readPair(valueOf(own, "preview-size"), 'x', &ownWidth, &ownHeight);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // An unchanged size passes even while streaming and is not looked up in the list. Streaming is
    // tested first, so a change then is refused with that reason whether or not the new size is
    // listed.
    if (width != ownWidth || height != ownHeight) {
        if (streaming) return refuse(current, "preview-size " + size + " while streaming");
        if (!listsSize(valueOf(own, "preview-size-values"), width, height)) {
            return refuse(current, "preview-size " + size + " is not listed");
        }
    }

    const int rateAt = indexOf(sent, "preview-frame-rate");
    const int rangeAt = indexOf(sent, "preview-fps-range");
    if (rateAt < 0 && rangeAt < 0) return refuse(current, "no preview-fps-range or frame rate");
    // With both keys set, the later one wins. With one missing, the choice falls on the missing
    // one and the check below refuses it: a lone range is looked up as rate -1, and a lone rate as
    // the range 0,0, since -1 / 1000 is 0.
    const bool singleRate = rateAt < 0 || (rangeAt >= 0 && rateAt > rangeAt);
    const std::vector<Range> listed = listedRanges(valueOf(own, "preview-fps-range-values"));
    Range range{-1, -1};
    readPair(valueOf(sent, "preview-fps-range"), ',', &range.low, &range.high);
    range.low /= kFpsScale;
    range.high /= kFpsScale;
    if (!singleRate) {
        bool isListed = false;
        for (const Range& r : listed)
            isListed = isListed || (r.low == range.low && r.high == range.high);
        if (!isListed) {
            return refuse(current, "preview-fps-range " + std::to_string(range.low * kFpsScale) +
                                       "," + std::to_string(range.high * kFpsScale) +
                                       " is not listed");
        }
    } else {
        const int fps = readInt(valueOf(sent, "preview-frame-rate"));
        const std::string* hint = valueOf(sent, "recording-hint");
        if (!bestRangeFor(listed, fps, hint != nullptr && *hint == "true", &range)) {
            return refuse(current,
                          "preview-frame-rate " + std::to_string(fps) + " is in no listed range");
        }
    }

    // Rebuilt from whole frames per second, so a sent 7500,30000 is kept as 7000,30000.
    const std::string rangeText =
        std::to_string(range.low * kFpsScale) + "," + std::to_string(range.high * kFpsScale);
    // The key that was taken goes last, so sending the kept text back leads to the same choice. A
    // taken range of 15000,30000 also stores its high end, 30, as the frame rate.
    if (singleRate) {
        const std::string rate = std::to_string(readInt(valueOf(sent, "preview-frame-rate")));
        setLast(&sent, "preview-fps-range", rangeText);
        setLast(&sent, "preview-frame-rate", rate);
    } else {
        setLast(&sent, "preview-frame-rate", std::to_string(range.high));
        setLast(&sent, "preview-fps-range", rangeText);
    }
    return ParameterVerdict{android::OK, std::string(), textOf(sent)};
}

}  // namespace sim
