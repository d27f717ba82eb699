// The 8-bit string: construction, formatting, and UTF-16 to UTF-8 conversion.
// A value type; each thread works on its own strings.
#include <utils/String16.h>
#include <utils/String8.h>

#include <cstdarg>
#include <cstdio>

namespace android {
namespace {

// Text from each source ends up as bytes in mData, and a null char pointer or null format gives an
// empty string. UTF-16 input passes through utf16ToUtf8, which joins surrogate pairs into code
// points and hands each one to appendUtf8 for encoding. Formatting runs in two passes, one to
// measure and one to write.
constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A lone surrogate cannot be written as UTF-8, so it becomes U+FFFD.
std::string utf16ToUtf8(const char16_t* s, size_t len) {
    std::string out;
    // A lower bound: each unit yields at least one byte, and non-ASCII text grows past it.
    out.reserve(len);
    for (size_t i = 0; i < len; ++i) {
        const char16_t unit = s[i];
        if (isHighSurrogate(unit) && i + 1 < len && isLowSurrogate(s[i + 1])) {
            const char32_t high = unit - 0xD800;
            // The increment consumes the low half, so the loop doesn't see it again as a lone
            // surrogate. D83D DE00 gives high 0x3D and low 0x200, hence U+1F600.
            const char32_t low = s[++i] - 0xDC00;
            appendUtf8(out, 0x10000 + ((high << 10) | low));
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

}  // namespace

String8::String8() = default;

String8::String8(const char* s) : mData(s ? s : "") {}

// Takes exactly len bytes, embedded zeros included; a null s ignores len.
String8::String8(const char* s, size_t len) : mData(s ? std::string(s, len) : std::string()) {}

String8::String8(const String16& s) : mData(utf16ToUtf8(s.c_str(), s.size())) {}

String8 String8::format(const char* fmt, ...) {
    if (fmt == nullptr) return String8();
    va_list args;
    va_start(args, fmt);
    va_list measure;
    // Measuring consumes its argument list, so the writing pass needs args untouched.
    va_copy(measure, args);
    const int needed = vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    String8 result;
    if (needed > 0) {
        // The extra byte holds vsnprintf's terminator, which the resize then drops.
        std::string text(static_cast<size_t>(needed) + 1, '\0');
        vsnprintf(&text[0], text.size(), fmt, args);
        text.resize(static_cast<size_t>(needed));
        result.mData = std::move(text);
    }
    va_end(args);
    return result;
}

}  // namespace android
