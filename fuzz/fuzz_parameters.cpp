// Fuzzes the camera parameter set: unflatten of any text, flatten, get, set and
// remove, held against a plain map of what the text says. libFuzzer's thread only.
#include <camera/CameraParameters.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

namespace {

using Entries = std::map<std::string, std::string>;

// The entries of a flattened text: each key runs to the next "=", whatever it holds
// (so it may be empty or hold a ";"), its value to the next ";" or the end; the text
// ends where no "=" is left, and a later entry of a key replaces an earlier one.
// The caller cuts the text at its first NUL, as the set reads it.
Entries entriesOf(const std::string& text) {
    Entries entries;
    size_t start = 0;
    for (;;) {
        const size_t equals = text.find('=', start);
        if (equals == std::string::npos) return entries;
        const size_t end = text.find(';', equals + 1);
        const size_t valueEnd = end == std::string::npos ? text.size() : end;
        entries[text.substr(start, equals - start)] =
            text.substr(equals + 1, valueEnd - equals - 1);
        if (end == std::string::npos) return entries;
        start = end + 1;
    }
}

// "key=value" joined by ";", keys in ascending order.
std::string flattened(const Entries& entries) {
    std::string text;
    for (const auto& [key, value] : entries) {
        if (!text.empty()) text += ';';
        text += key + "=" + value;
    }
    return text;
}

std::string flattened(const android::CameraParameters& parameters) {
    const android::String8 text = parameters.flatten();
    return std::string(text.c_str(), text.size());
}

// What get should give for a key of `entries`: its value, or null when that is empty.
void checkGet(const android::CameraParameters& parameters, const std::string& key,
              const std::string& value) {
    const char* found = parameters.get(key.c_str());
    if (value.empty()) {
        FUZZ_CHECK(found == nullptr, "get(\"%s\") of an empty value gives \"%s\", expected null",
                   key.c_str(), found);
        return;
    }
    FUZZ_CHECK(found != nullptr && std::strcmp(found, value.c_str()) == 0,
               "get(\"%s\") gives %s%s%s, expected \"%s\"", key.c_str(), found ? "\"" : "",
               found ? found : "null", found ? "\"" : "", value.c_str());
}

// Every entry the set should hold: get finds each by its key, with its value (null
// for an empty one), and flatten writes exactly them; flatten's text reads back as
// the same set.
void checkHolds(const android::CameraParameters& parameters, const Entries& entries) {
    for (const auto& [key, value] : entries) {
        checkGet(parameters, key, value);
    }
    FUZZ_CHECK(parameters.get(nullptr) == nullptr, "a null key finds a value");
    if (entries.count("") == 0) {
        FUZZ_CHECK(parameters.get("") == nullptr, "an empty key that was never set finds a value");
    }

    const std::string text = flattened(parameters);
    FUZZ_CHECK(text == flattened(entries), "flatten gives \"%s\", expected \"%s\"", text.c_str(),
               flattened(entries).c_str());
    android::CameraParameters again;
    again.unflatten(android::String8(text.data(), text.size()));
    FUZZ_CHECK(flattened(again) == text, "unflatten(flatten(p)) differs from p: \"%s\" -> \"%s\"",
               text.c_str(), flattened(again).c_str());
}

bool refused(const std::string& key, const std::string& value) {
    return key.find_first_of("=;") != std::string::npos ||
           value.find_first_of("=;") != std::string::npos;
}

void checkSet(android::CameraParameters& parameters, Entries& entries, const std::string& key,
              const std::string& value) {
    const std::string before = flattened(parameters);
    parameters.set(key.c_str(), value.c_str());
    if (refused(key, value)) {
        FUZZ_CHECK(flattened(parameters) == before,
                   "set(\"%s\", \"%s\") holds a separator yet changed the set", key.c_str(),
                   value.c_str());
        return;
    }
    checkGet(parameters, key, value);
    entries[key] = value;
}

void checkRemove(android::CameraParameters& parameters, Entries& entries, const std::string& key) {
    parameters.remove(key.c_str());
    FUZZ_CHECK(parameters.get(key.c_str()) == nullptr, "remove(\"%s\") left a value", key.c_str());
    entries.erase(key);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

// The C string a char* argument made of `text` carries.
std::string upToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    fuzz::silenceLog();
    return 0;
}

// The first line is the flattened text; each further line is an edit,
// "key<TAB>value" for a set and a line without a tab for a remove.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> lines =
        linesOf(std::string(reinterpret_cast<const char*>(data), size));

    android::CameraParameters parameters;
    parameters.unflatten(android::String8(lines[0].data(), lines[0].size()));
    Entries entries = entriesOf(upToNul(lines[0]));  // the text is a C string
    checkHolds(parameters, entries);

    const std::string beforeNulls = flattened(parameters);
    parameters.set(nullptr, "value");
    parameters.set("key", nullptr);
    FUZZ_CHECK(flattened(parameters) == beforeNulls, "a null key or value changed the set");

    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t tab = lines[i].find('\t');
        if (tab == std::string::npos) {
            checkRemove(parameters, entries, upToNul(lines[i]));
        } else {
            checkSet(parameters, entries, upToNul(lines[i].substr(0, tab)),
                     upToNul(lines[i].substr(tab + 1)));
        }
    }
    checkHolds(parameters, entries);
    return 0;
}
