// How a new-style camera takes a parameter text: the checks its parameter model
// makes of the preview size and the frame rate, and the text it keeps then. Plain
// functions; any thread.
#pragma once
#include <string>

#include <utils/Errors.h>

namespace sim {

struct ParameterVerdict {
    android::status_t result = android::OK;
    std::string why;   // what was refused, for the camera's list of refusals; empty when taken
    std::string kept;  // the camera's text after the call: `current` when refused
};

// `current` is the camera's text, `wanted` the one sent; `streaming` is true while
// the camera previews or records. The size must be listed, and may change only
// while the camera does not stream. Of "preview-fps-range" and
// "preview-frame-rate", the key that comes later in the text is the one taken
// (the camera orders its keys by when they were set); a range must be listed, a
// single rate must lie in a listed range, and the range then in force is the
// narrowest of those holding it with the lowest low end (the highest while
// "recording-hint" is "true"). A text missing either key is refused, as the model
// reads the two keys the other way round when only one is there. The kept text
// holds the sent entries in their order, then the rate and range now in force,
// the one taken last.
ParameterVerdict applyNewStyleParameters(const std::string& current, const std::string& wanted,
                                         bool streaming);

}  // namespace sim
