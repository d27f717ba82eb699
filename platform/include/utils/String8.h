// Stand-in for the platform's 8-bit string. A value type; not shared between threads.
#pragma once
#include <cstddef>
#include <string>

namespace android {

// Holds 8-bit text in a std::string, so each String8 owns its own bytes and a copy shares nothing
// with its source. The pointers handed out by string() and c_str() lead into that storage and go
// stale once the string is changed or destroyed.
class String16;

class String8 {
public:
    String8();
    String8(const char* s);  // NOLINT(google-explicit-constructor)
    String8(const char* s, size_t len);
    explicit String8(const String16& s);
    String8(const String8&) = default;
    String8& operator=(const String8&) = default;

    // Static, so fmt is argument 1 for the attribute, which lets the compiler check the values
    // against it.
    static String8 format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

    const char* string() const { return mData.c_str(); }
    const char* c_str() const { return mData.c_str(); }
    // Counts bytes, not characters: a letter that takes two bytes in UTF-8 adds 2.
    size_t size() const { return mData.size(); }
    size_t length() const { return mData.size(); }
    bool isEmpty() const { return mData.empty(); }

    void setTo(const char* s) { mData = s ? s : ""; }
    String8& append(const char* s) {
        // Null appends nothing, because the choice is made before the +=.
        mData += s ? s : "";
        return *this;
    }
    String8& append(const String8& s) {
        mData += s.mData;
        return *this;
    }

    bool operator==(const String8& o) const { return mData == o.mData; }
    bool operator!=(const String8& o) const { return mData != o.mData; }
    bool operator<(const String8& o) const { return mData < o.mData; }

private:
    std::string mData;
};

}  // namespace android
