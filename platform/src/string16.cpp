// The UTF-16 string: construction and UTF-8 to UTF-16 conversion, with
// surrogate pairs above U+FFFF. A value type; each thread works on its own strings.
#include <utils/String16.h>
#include <utils/String8.h>

#include <cstring>

namespace android {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

struct SequenceShape {
    size_t extra;      // continuation bytes after the lead byte
    char32_t bits;     // the lead byte's share of the code point
    char32_t minimum;  // smallest code point this length may carry
};

// False for a byte that cannot start a sequence.
bool shapeOf(unsigned char lead, SequenceShape& shape) {
    if ((lead & 0xE0) == 0xC0) {
        shape = {1, static_cast<char32_t>(lead & 0x1F), 0x80};
    } else if ((lead & 0xF0) == 0xE0) {
        shape = {2, static_cast<char32_t>(lead & 0x0F), 0x800};
    } else if ((lead & 0xF8) == 0xF0) {
        shape = {3, static_cast<char32_t>(lead & 0x07), 0x10000};
    } else {
        return false;
    }
    return true;
}

// Decodes one code point at s[i], advancing i past it. A malformed, overlong or
// out-of-range sequence yields U+FFFD and skips only its first byte, so the
// bytes after it are read again on their own.
char32_t decodeUtf8(const unsigned char* s, size_t len, size_t& i) {
    const unsigned char lead = s[i];
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    SequenceShape shape{};
    if (!shapeOf(lead, shape) || i + shape.extra >= len) {
        ++i;
        return kReplacement;
    }
    char32_t cp = shape.bits;
    for (size_t k = 1; k <= shape.extra; ++k) {
        if (!isContinuation(s[i + k])) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (cp < shape.minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += shape.extra + 1;
    return cp;
}

std::u16string utf8ToUtf16(const char* text, size_t len) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::u16string out;
    out.reserve(len);
    size_t i = 0;
    while (i < len) {
        const char32_t cp = decodeUtf8(s, len, i);
        if (cp >= 0x10000) {
            const char32_t offset = cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (offset >> 10));
            out += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

}  // namespace

String16::String16() = default;

String16::String16(const char* utf8) : mData(utf8 ? utf8ToUtf16(utf8, strlen(utf8)) : u"") {}

String16::String16(const char16_t* s) : mData(s ? s : u"") {}

String16::String16(const String8& s) : mData(utf8ToUtf16(s.c_str(), s.size())) {}

}  // namespace android
