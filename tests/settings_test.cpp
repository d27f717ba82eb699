// Capture settings and zoom against the simulated camera: the kinds of
// setCameraParameter, isZoomSupported's first-letter rule, getMaxZoom and its
// 16-bit cut, setZoom's log lines and the parameter text the camera receives,
// and the camera error of the zoom commands when no camera is held.
#include <camera/CameraParameters.h>

#include <functional>
#include <string>
#include <vector>

#include "call_helpers.h"
#include "core/worker.h"
#include "preview/preview.h"
#include "sim/device_config.h"

namespace {

using pellex_test::CallTest;

// Keeps the captured order and any duplicates, so a caller that compares the whole result also
// proves that no further line with the prefix was written.
std::vector<std::string> linesStartingWith(const sim::LogCapture& logs, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& text : logs.texts()) {
        // A search limited to position 0 makes this a starts-with test; text that merely contains
        // the prefix further on is left out.
        if (text.rfind(prefix, 0) == 0) found.push_back(text);
    }
    return found;
}

// The default parameter text with `key` set to `value`, or without `key` when value is null.
std::string defaultParametersWith(const char* key, const char* value) {
    // The text is parsed and flattened again rather than edited as a string, so the result has the
    // layout that CameraParameters itself writes and SetZoomTest can compare it with the sent text
    // character by character.
    android::CameraParameters parameters(android::String8(sim::defaultParameters().c_str()));
    if (value != nullptr) {
        parameters.set(key, value);
    } else {
        parameters.remove(key);
    }
    // flatten() returns a temporary String8; the returned std::string copies its characters before
    // that temporary is gone.
    return parameters.flatten().c_str();
}

// --- setCameraParameter ------------------------------------------------------

struct ParameterCase {
    // Becomes the last part of the gtest name, so it must be unique within the table and hold only
    // letters, digits and underscores.
    const char* name;
    // Kind 1 takes value as the frame rate and leaves value2 unread; kind 2 takes the two as width
    // and height; the other kinds in the table change nothing.
    int32_t kind, value, value2;
    int32_t width, height, fps;  // after the call; 320, 240 and 7 before it
    const char* workerLine;      // or null for none
};

// gtest finds this through the argument's namespace, so it has to stay beside ParameterCase;
// without it a failure would print the raw bytes of the struct.
void PrintTo(const ParameterCase& c, std::ostream* os) { *os << c.name; }

class SetParameterTest : public CallTest, public ::testing::WithParamInterface<ParameterCase> {};

// Checks that the call changes only the stored globals. Each row gives all three of them after the
// call, so a write to the wrong one shows as well as a missing write.
TEST_P(SetParameterTest, StoresWithoutTouchingTheCamera) {
    const ParameterCase& c = GetParam();
    // A fatal failure inside a helper returns only from that helper; this wrapper ends the test
    // too, so nothing below runs without an open camera.
    ASSERT_NO_FATAL_FAILURE(openCamera());
    // The three start values differ from every value the table sends, so a field that should have
    // been left alone cannot match by chance.
    width = 320;
    height = 240;
    fps = 7;
    // Opening the camera leaves lines and camera calls behind; both records are emptied so that
    // the checks below see this one call only.
    logs().clear();
    sim::journal().clear();

    // Zero is expected for the ignored kinds 0 and 3 as well, so the result does not tell a caller
    // whether anything was stored.
    EXPECT_EQ(0, setCameraParameter(c.kind, c.value, c.value2));

    EXPECT_EQ(c.width, width.load());
    EXPECT_EQ(c.height, height.load());
    EXPECT_EQ(c.fps, fps.load());
    const std::vector<std::string> worker =
        linesStartingWith(logs(), "cameraHandleLoop::setCameraParameter");
    if (c.workerLine != nullptr) {
        // Comparing with a list of one also rules out a second worker line, which the order check
        // below would let pass.
        EXPECT_EQ(worker, std::vector<std::string>{c.workerLine});
        // Command 9 and the worker's line must fall between the entry and exit lines of the
        // exported function, so the call returns only after the worker has stored the values.
        EXPECT_LOG_ORDER("pellex::setCameraParameter>", "executeCommand 9", c.workerLine,
                         "pellex::setCameraParameter<");
    } else {
        EXPECT_TRUE(worker.empty());
    }
    EXPECT_EQ(0, camera_ret.load());
    // No camera call of any sort is expected: the new size or rate is stored and not sent to the
    // open camera here.
    EXPECT_TRUE(sim::journal().texts("camera.").empty());
}

// The rate row with 999 shows the second value going nowhere, and the rows with 0, -1 and -2 show
// that numbers are stored without a range test.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SetParameterTest,
    ::testing::Values(ParameterCase{"FrameRate", 1, 15, 0, 320, 240, 15,
                                    "cameraHandleLoop::setCameraParameter fps 15"},
                      ParameterCase{"FrameRateSecondValueUnread", 1, 24, 999, 320, 240, 24,
                                    "cameraHandleLoop::setCameraParameter fps 24"},
                      ParameterCase{"Size", 2, 640, 480, 640, 480, 7,
                                    "cameraHandleLoop::setCameraParameter width 640 height 480"},
                      ParameterCase{"OtherKindIgnored", 3, 1, 1, 320, 240, 7, nullptr},
                      ParameterCase{"ZeroKindIgnored", 0, 1, 1, 320, 240, 7, nullptr},
                      ParameterCase{"NoRangeTestOnRate", 1, 0, 0, 320, 240, 0,
                                    "cameraHandleLoop::setCameraParameter fps 0"},
                      ParameterCase{"NoRangeTestOnSize", 2, -1, -2, -1, -2, 7,
                                    "cameraHandleLoop::setCameraParameter width -1 height -2"}),
    [](const ::testing::TestParamInfo<ParameterCase>& info) {
        return std::string(info.param.name);
    });

// --- isZoomSupported -----------------------------------------------------------

struct ZoomSupportedCase {
    const char* name;
    const char* value;  // "zoom-supported", or null for absent
    int16_t expected;
};

void PrintTo(const ZoomSupportedCase& c, std::ostream* os) { *os << c.name; }

class ZoomSupportedTest : public CallTest,
                          public ::testing::WithParamInterface<ZoomSupportedCase> {};

// Only a leading t or T gives 1: "tiny" passes although it is no truth value, while "yes-true"
// fails because its t comes later.
TEST_P(ZoomSupportedTest, FirstLetterDecides) {
    const ZoomSupportedCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openCamera());
    // The text is replaced once the camera is open, and the log is emptied afterwards, so the
    // order check covers the query alone.
    camera()->setParametersText(defaultParametersWith("zoom-supported", c.value));
    logs().clear();

    EXPECT_EQ(c.expected, isZoomSupported());

    // An empty value reads as null, as a missing key does.
    const bool none = c.value == nullptr || c.value[0] == '\0';
    // The null case is settled before the value is used, since building a std::string from a null
    // pointer is undefined.
    const std::string shown = none ? "(null)" : c.value;
    EXPECT_LOG_ORDER("executeCommand 14", "isZoom supported " + shown,
                     "pellex::isZoomSupported " + std::to_string(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Values, ZoomSupportedTest,
                         ::testing::Values(ZoomSupportedCase{"LowerTrue", "true", 1},
                                           ZoomSupportedCase{"UpperTrue", "TRUE", 1},
                                           ZoomSupportedCase{"AnyWordWithT", "tiny", 1},
                                           ZoomSupportedCase{"CapitalT", "T", 1},
                                           ZoomSupportedCase{"False", "false", 0},
                                           ZoomSupportedCase{"TNotFirst", "yes-true", 0},
                                           ZoomSupportedCase{"Empty", "", 0},
                                           ZoomSupportedCase{"Absent", nullptr, 0}),
                         [](const ::testing::TestParamInfo<ZoomSupportedCase>& info) {
                             return std::string(info.param.name);
                         });

// --- getMaxZoom ------------------------------------------------------------------

struct MaxZoomCase {
    const char* name;
    const char* value;  // "max-zoom", or null for absent
    int16_t expected;
};

void PrintTo(const MaxZoomCase& c, std::ostream* os) { *os << c.name; }

class MaxZoomTest : public CallTest, public ::testing::WithParamInterface<MaxZoomCase> {};

TEST_P(MaxZoomTest, ReadsTheCameraAndCutsTo16Bits) {
    const MaxZoomCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openCamera());
    camera()->setParametersText(defaultParametersWith("max-zoom", c.value));
    logs().clear();
    sim::journal().clear();

    // The result is the low 16 bits read as signed: 70000 - 65536 = 4464, and 65535 becomes -1. A
    // missing key gives -1 too, so a caller cannot tell these two apart.
    EXPECT_EQ(c.expected, getMaxZoom());

    // Neither the worker nor the exported function writes a line of its own.
    EXPECT_EQ(logs().texts(), std::vector<std::string>{"executeCommand 12"});
    // One read and nothing else: the maximum comes from the camera's current text at the time of
    // the call.
    EXPECT_EQ(sim::journal().texts("camera."), std::vector<std::string>{"camera.getParameters"});
}

INSTANTIATE_TEST_SUITE_P(Values, MaxZoomTest,
                         ::testing::Values(MaxZoomCase{"Default", "99", 99},
                                           MaxZoomCase{"AllOnesIsMinusOne", "65535", -1},
                                           MaxZoomCase{"HighBitsCut", "70000", 4464},
                                           MaxZoomCase{"AbsentIsMinusOne", nullptr, -1}),
                         [](const ::testing::TestParamInfo<MaxZoomCase>& info) {
                             return std::string(info.param.name);
                         });

// --- setZoom -------------------------------------------------------------------

class SetZoomTest : public CallTest {};

// The worker reads the camera's whole text, changes zoom in it and sends all of it back, so the
// other settings survive.
TEST_F(SetZoomTest, SendsTheCamerasOwnTextWithTheNewZoom) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    logs().clear();
    sim::journal().clear();

    EXPECT_EQ(0, setZoom(5));

    EXPECT_LOG_ORDER("setZoom 5", "executeCommand 11", "cameraHandleLoop::setZoom value 5",
                     "cameraHandleLoop::setZoom value 5 returned");
    // The full list is compared, which fixes both the order, read before write, and that each call
    // is made once.
    EXPECT_EQ(sim::journal().texts("camera."),
              (std::vector<std::string>{
                  "camera.getParameters",
                  "camera.setParameters(" + defaultParametersWith("zoom", "5") + ")"}));
    EXPECT_EQ(5, camera()->currentParameters().getInt("zoom"));
}

// The default maximum is 99, so 150 lies above it. The index is sent all the same, and the
// camera's BAD_VALUE does not reach the caller, who gets 0.
TEST_F(SetZoomTest, IndexAboveMaximumStillGoesAndRefusalIsNotReported) {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    script().failWith(sim::Op::SetParameters, android::BAD_VALUE);
    sim::journal().clear();

    EXPECT_EQ(0, setZoom(150));

    EXPECT_EQ(1u, sim::journal().count("camera.setParameters(" +
                                       defaultParametersWith("zoom", "150") + ")"));
}

// --- Without a camera ------------------------------------------------------------

struct NoCameraCase {
    const char* name;
    // Takes the client directly, so the command runs on the test's own thread and its bool result
    // can be seen.
    std::function<bool(PellexClient*)> body;
};

void PrintTo(const NoCameraCase& c, std::ostream* os) { *os << c.name; }

class ZoomWithoutCameraTest : public CallTest,
                              public ::testing::WithParamInterface<NoCameraCase> {};

TEST_P(ZoomWithoutCameraTest, IsTheCameraError) {
    PellexClient* self = PellexClient::getInstance();
    ASSERT_EQ(nullptr, self->mCamera);
    // Neither success nor the expected -1, so finding -1 afterwards proves that the command wrote
    // it.
    camera_ret = 5;
    logs().clear();

    EXPECT_FALSE(GetParam().body(self));

    EXPECT_EQ(-1, camera_ret.load());
    // No executeCommand line appears, because the command function is called without going through
    // the worker's queue.
    EXPECT_EQ(logs().texts(), std::vector<std::string>{"cameraHandleLoop::camera error"});
}

INSTANTIATE_TEST_SUITE_P(Commands, ZoomWithoutCameraTest,
                         ::testing::Values(NoCameraCase{"SetZoom",
                                                        [](PellexClient* self) {
                                                            // The lambda supplies the zoom value, which brings
                                                            // setZoomCommand to the one-argument form the other
                                                            // two commands already have.
                                                            return setZoomCommand(self, 5);
                                                        }},
                                           NoCameraCase{"GetMaxZoom", getMaxZoomCommand},
                                           NoCameraCase{"IsZoomSupported", isZoomSupportedCommand}),
                         [](const ::testing::TestParamInfo<NoCameraCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
