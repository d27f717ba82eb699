// Stand-in for the platform's UTF-16 string. A value type; not shared between threads.
#pragma once
#include <cstddef>
#include <string>

namespace android {

class String8;

class String16 {
public:
    String16();
    String16(const char* utf8);  // NOLINT(google-explicit-constructor)
    String16(const char16_t* s);  // NOLINT(google-explicit-constructor)
    explicit String16(const String8& s);
    String16(const String16&) = default;
    String16& operator=(const String16&) = default;

    const char16_t* string() const { return mData.c_str(); }
    const char16_t* c_str() const { return mData.c_str(); }
    size_t size() const { return mData.size(); }

    bool operator==(const String16& o) const { return mData == o.mData; }
    bool operator!=(const String16& o) const { return mData != o.mData; }
    bool operator<(const String16& o) const { return mData < o.mData; }

private:
    std::u16string mData;
};

}  // namespace android
