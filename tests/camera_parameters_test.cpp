// Tests of the stand-in camera parameter set, which reads and writes the flattened
// text the way the platform's does: what get and getInt give, how unflatten splits a
// text, and which set calls are ignored (silently). Test thread only.
#include <gtest/gtest.h>

#include <camera/CameraParameters.h>
#include <utils/String8.h>

#include <cstring>
#include <string>
#include <utility>

#include "sim/log_capture.h"

namespace {

using android::CameraParameters;
using android::String8;

TEST(CameraParametersTest, FlattenListsKeysInOrderAndUnflattenRestoresThem) {
    CameraParameters params;
    params.set(CameraParameters::KEY_PREVIEW_SIZE, "640x480");
    params.set(CameraParameters::KEY_ZOOM, 3);
    params.set(CameraParameters::KEY_FOCUS_MODE, CameraParameters::FOCUS_MODE_AUTO);
    params.set(CameraParameters::KEY_FOCUS_MODE, CameraParameters::FOCUS_MODE_CONTINUOUS_VIDEO);
    params.set(CameraParameters::KEY_PREVIEW_FPS_RANGE, "15000,30000");
    params.set("stale", "x");
    params.remove("stale");
    const String8 flat = params.flatten();
    EXPECT_STREQ(flat.c_str(),
                 "focus-mode=continuous-video;preview-fps-range=15000,30000;"
                 "preview-size=640x480;zoom=3");

    CameraParameters copy(flat);
    EXPECT_STREQ(copy.flatten().c_str(), flat.c_str());
    EXPECT_STREQ(copy.get(CameraParameters::KEY_PREVIEW_SIZE), "640x480");
    EXPECT_EQ(copy.getInt(CameraParameters::KEY_ZOOM), 3);
    EXPECT_EQ(copy.get("stale"), nullptr);
}

// A key or value holding a separator is dropped without a word; an empty key is not
// refused. Null texts are dropped as well rather than read.
TEST(CameraParametersTest, SetIgnoresSeparatorsSilently) {
    const struct {
        const char* key;
        const char* value;
        const char* flattened;
    } cases[] = {
        {"zo=om", "5", "zoom=1"},  {"zo;om", "5", "zoom=1"},
        {"zoom", "5=6", "zoom=1"}, {"zoom", "5;max-zoom=9", "zoom=1"},
        {nullptr, "5", "zoom=1"},  {"zoom", nullptr, "zoom=1"},
        {"", "5", "=5;zoom=1"},    {"zoom", "", "zoom="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key ? c.key : "(null)") + " / " +
                     (c.value ? c.value : "(null)"));
        sim::LogCapture logs;
        CameraParameters params(String8("zoom=1"));
        params.set(c.key, c.value);
        EXPECT_STREQ(params.flatten().c_str(), c.flattened);
        EXPECT_TRUE(logs.lines().empty());
    }
}

TEST(CameraParametersTest, GetIsNullWhenAbsentOrEmptyAndGetIntParsesLikeStrtol) {
    const struct {
        const char* text;
        const char* value;  // of "n"
        int number;
    } cases[] = {
        {"n=42", "42", 42},
        {"n=-7", "-7", -7},
        {"n=0x10", "0x10", 16},
        {"n=010", "010", 8},
        {"n=30000,15000", "30000,15000", 30000},
        {"n=abc", "abc", 0},
        {"n=", nullptr, -1},
        {"m=1", nullptr, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const CameraParameters params{String8(c.text)};
        if (c.value == nullptr) {
            EXPECT_EQ(params.get("n"), nullptr);
        } else {
            EXPECT_STREQ(params.get("n"), c.value);
        }
        EXPECT_EQ(params.getInt("n"), c.number);
    }
}

// Each key runs to the next '=', whatever it holds; its value to the next ';'; the
// text ends where no '=' is left.
TEST(CameraParametersTest, UnflattenSplitsAtEachEqualsAndReplacesTheSet) {
    const struct {
        const char* text;
        const char* flattened;
    } cases[] = {
        {"", ""},
        {"no-equals", ""},
        {"b=2;a=1", "a=1;b=2"},
        {"a=1;;b=2;", ";b=2;a=1"},
        {"novalue;a=1", "novalue;a=1"},
        {"=orphan;a=1", "=orphan;a=1"},
        {"a=x=y", "a=x=y"},
        {"a=;b=2", "a=;b=2"},
        {"a=1;a=2", "a=2"},
        {"a=1;tail", "a=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CameraParameters params;
        params.set("old", "gone");
        params.unflatten(String8(c.text));
        EXPECT_STREQ(params.flatten().c_str(), c.flattened);
    }
    const CameraParameters keyed{String8("novalue;a=1")};
    EXPECT_STREQ(keyed.get("novalue;a"), "1");
    EXPECT_EQ(keyed.get("a"), nullptr);
}

// The text is read as a C string, to its first NUL, both by unflatten and by the
// constructor: what lies past the NUL is no part of the set.
TEST(CameraParametersTest, TextEndsAtItsFirstNul) {
    const struct {
        const char* name;
        std::string text;  // may hold NULs
        const char* flattened;
        const char* key;    // looked up after reading
        const char* value;  // get, or null
        int number;         // getInt
    } cases[] = {
        {"a duplicate past the NUL", std::string("max-zoom=3\0;max-zoom=9", 22), "max-zoom=3",
         "max-zoom", "3", 3},
        {"a value of only a NUL", std::string("zoom=\0", 6), "zoom=", "zoom", nullptr, -1},
        {"a NUL first", std::string("\0zoom=5", 7), "", "zoom", nullptr, -1},
        {"a NUL alone", std::string("\0", 1), "", "zoom", nullptr, -1},
        {"a NUL last", std::string("zoom=5\0", 7), "zoom=5", "zoom", "5", 5},
        {"a NUL inside a value",
         std::string("zoom=1\0"
                     "2",
                     8),
         "zoom=1", "zoom", "1", 1},
        {"a NUL inside a key", std::string("zo\0om=5", 7), "", "zo", nullptr, -1},
        {"a NUL in the second key", std::string("a=1;b\0=2", 8), "a=1", "b", nullptr, -1},
        {"a NUL before a separator", std::string("a=1\0;b=2", 8), "a=1", "b", nullptr, -1},
        {"a NUL after two entries", std::string("a=1;b=2\0;c=3", 12), "a=1;b=2", "c", nullptr, -1},
        {"a NUL ending a hex value",
         std::string("zoom=0x1\0"
                     "0",
                     10),
         "zoom=0x1", "zoom", "0x1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const String8 text(c.text.data(), c.text.size());
        ASSERT_EQ(text.size(), c.text.size());
        CameraParameters unflattened;
        unflattened.set("old", "gone");
        unflattened.unflatten(text);
        const CameraParameters constructed(text);
        for (const CameraParameters* params : {&std::as_const(unflattened), &constructed}) {
            EXPECT_STREQ(params->flatten().c_str(), c.flattened);
            EXPECT_EQ(params->flatten().size(), std::strlen(c.flattened));
            if (c.value == nullptr) {
                EXPECT_EQ(params->get(c.key), nullptr);
            } else {
                EXPECT_STREQ(params->get(c.key), c.value);
            }
            EXPECT_EQ(params->getInt(c.key), c.number);
        }
    }
}

}  // namespace
