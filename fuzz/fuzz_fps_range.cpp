// Fuzzes the frame-rate choice with any "preview-fps-range-values" text and any
// wanted rate, held against fps_model.h and against what holds whatever the list
// says. libFuzzer's thread only.
#include <camera/CameraParameters.h>

#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/fps_model.h"
#include "fuzz/fuzz_support.h"
#include "preview/preview.h"

namespace {

constexpr char kValuesKey[] = "preview-fps-range-values";
constexpr char kRangeKey[] = "preview-fps-range";

std::optional<std::string> valueOf(const android::CameraParameters& parameters, const char* key) {
    const char* value = parameters.get(key);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

std::string shown(const std::optional<std::string>& text) {
    return text ? "\"" + *text + "\"" : std::string("(none)");
}

bool isNumber(const std::string& text) {
    const size_t digits = (!text.empty() && text[0] == '-') ? 1 : 0;
    if (text.size() == digits) return false;
    return text.find_first_not_of("0123456789", digits) == std::string::npos;
}

// "%d,%d": two decimal numbers, the first possibly signed, and one comma.
bool isRangeForm(const std::string& text) {
    const size_t comma = text.find(',');
    return comma != std::string::npos && isNumber(text.substr(0, comma)) &&
           isNumber(text.substr(comma + 1));
}

// Everything but the chosen range, which is the one key the choice may write.
std::string flattenedWithoutRange(android::CameraParameters parameters) {
    parameters.remove(kRangeKey);
    return parameters.flatten().c_str();
}

struct Input {
    int32_t wanted = 0;
    std::string list;
};

// "<wanted fps>\n<list>"; without a line break the whole input is the list and the
// wanted rate is 0, its value at load.
Input split(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t newline = text.find('\n');
    if (newline == std::string::npos) return {0, text};
    return {fuzz::readDecimal(text.substr(0, newline), 0), text.substr(newline + 1)};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    fuzz::silenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Input input = split(data, size);
    // Through unflatten, as the camera's text arrives: a ";" in the list ends the
    // value and may bring other keys, "preview-fps-range" among them.
    const std::string text = std::string(kValuesKey) + "=" + input.list;
    android::CameraParameters parameters;
    parameters.unflatten(android::String8(text.data(), text.size()));

    const android::CameraParameters before = parameters;
    const std::optional<std::string> values = valueOf(parameters, kValuesKey);
    const std::optional<std::string> rangeBefore = valueOf(parameters, kRangeKey);
    fps.store(input.wanted);

    setCameraFPS(&parameters);

    const std::optional<std::string> range = valueOf(parameters, kRangeKey);
    const int32_t fpsAfter = fps.load();
    const bool hasPair = values && values->find(',') != std::string::npos;

    FUZZ_CHECK(flattenedWithoutRange(parameters) == flattenedWithoutRange(before),
               "only \"preview-fps-range\" may change; list %s", shown(values).c_str());
    if (!hasPair) {
        FUZZ_CHECK(range == rangeBefore && fpsAfter == input.wanted,
                   "a list without a pair changes nothing: list %s, range %s -> %s, fps %d -> %d",
                   shown(values).c_str(), shown(rangeBefore).c_str(), shown(range).c_str(),
                   input.wanted, fpsAfter);
    }
    if (range != rangeBefore) {
        FUZZ_CHECK(range && range->size() <= 19 && isRangeForm(*range),
                   "the range written is \"%%d,%%d\" in at most 19 characters: %s",
                   shown(range).c_str());
    }
    if (fpsAfter != input.wanted) {
        // Only the fallback changes the rate, to the top of the range it writes.
        FUZZ_CHECK(range && range->size() <= 19 && isRangeForm(*range),
                   "fps %d -> %d without a range written: %s", input.wanted, fpsAfter,
                   shown(range).c_str());
        const std::string hi = range->substr(range->find(',') + 1);
        if (range->size() < 19) {
            FUZZ_CHECK(fpsAfter == fuzz::readDecimal(hi, 0) / 1000,
                       "fps %d is not the top of the range written, %s", fpsAfter, range->c_str());
        }
    }

    const fuzz::FpsChoice expected = fuzz::chooseRange(values, input.wanted);
    FUZZ_CHECK(range == (expected.range ? expected.range : rangeBefore),
               "list %s with fps %d: range %s, expected %s", shown(values).c_str(), input.wanted,
               shown(range).c_str(), shown(expected.range ? expected.range : rangeBefore).c_str());
    FUZZ_CHECK(fpsAfter == expected.fps, "list %s with fps %d: fps %d, expected %d",
               shown(values).c_str(), input.wanted, fpsAfter, expected.fps);
    return 0;
}
