// How a new-style camera applies the frame rate of a parameter text: it reads
// the text in order and, of "preview-fps-range" and "preview-frame-rate", takes
// the one set last; a single rate picks a listed range that holds it. Plain
// functions; any thread.
#pragma once
#include <string>

namespace sim {

// Applies the rule to `text` for a camera listing `rangeList` (its
// "preview-fps-range-values"). On success the text the camera keeps, both keys
// set to what it applies, and an empty result; else why the camera answers
// BAD_VALUE, e.g. "preview-fps-range 1000,2000 is not listed".
std::string applyNewStyleFrameRate(const std::string& text, const char* rangeList,
                                   std::string* applied);

}  // namespace sim
