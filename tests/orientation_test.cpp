// Display orientation against the simulated camera: the transform table for
// both facings, the remainder of offset plus angle with the sign of the sum,
// and what a missing native window changes.
#include <string>
#include <vector>

#include "call_helpers.h"

namespace {

using pellex_test::CallTest;
using pellex_test::pointerText;

// Runs each table row through two tests that differ in whether a native window is bound. The row's
// offset is written straight into previewRotationOffset once the camera is open, the angle enters
// through setPreviewDisplayOrientation, and the log lines and resulting globals are compared with
// the row. With a window the camera must get exactly one command carrying the rotation; without
// one the transform code is still stored but no camera call is made. The camera has to be opened
// first, because the same rotation gives different codes for the two facings.
struct OrientationCase {
    const char* name;
    int32_t cameraIndex;  // 1 faces the user, 0 does not
    int32_t offset;       // previewRotationOffset, as the engine may store it
    int32_t degrees;      // setPreviewDisplayOrientation
    int32_t rotation;     // what the camera is sent
    int32_t code;         // previewTransform
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const OrientationCase& c, std::ostream* os) { *os << c.name; }

class OrientationTest : public CallTest, public ::testing::WithParamInterface<OrientationCase> {
protected:
    void openWithOffset(const OrientationCase& c) {
        ASSERT_NO_FATAL_FAILURE(openCamera(c.cameraIndex));
        ASSERT_EQ(c.cameraIndex == 1 ? 1 : 0, facing.load());
        previewRotationOffset = c.offset;
        // 99 is no code in the table, so a transform that was never written cannot pass, even in
        // rows that expect 0.
        previewTransform = 99;
    }

    void expectCommandLine(const OrientationCase& c) {
        // The angle also appears as a pointer-sized argument; widening through intptr_t keeps the
        // sign, so -450 is formatted as the same pointer value.
        EXPECT_LOG_ORDER("pellex::setPreviewDisplayOrientation " + std::to_string(c.degrees),
                         "executeCommand 4",
                         "cameraHandleLoop::previewRotationOffset " + std::to_string(c.offset) +
                             " previewRotationAngle " + std::to_string(c.degrees) + " cam_arg1 " +
                             pointerText(reinterpret_cast<void*>(static_cast<intptr_t>(c.degrees))),
                         "pellex::setPreviewDisplayOrientation <");
        EXPECT_EQ(c.degrees, previewRotationAngle.load());
        EXPECT_EQ(c.code, previewTransform.load());
        EXPECT_EQ(0, camera_ret.load());
    }
};

TEST_P(OrientationTest, WithWindowTheCameraIsSentTheRotation) {
    const OrientationCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openWithOffset(c));
    ASSERT_EQ(0, surface_.bind());
    sim::journal().clear();

    EXPECT_EQ(0, setPreviewDisplayOrientation(c.degrees));

    expectCommandLine(c);
    EXPECT_EQ(
        sim::journal().texts("camera."),
        std::vector<std::string>{"camera.sendCommand(3," + std::to_string(c.rotation) + ",0)"});
    // The camera takes right angles only and keeps what it had (nothing yet) otherwise.
    const bool rightAngle = c.rotation % 90 == 0 && c.rotation >= 0 && c.rotation < 360;
    EXPECT_EQ(rightAngle ? c.rotation : -1, camera()->displayOrientation());
    EXPECT_EQ(rightAngle ? 0u : 1u, camera()->refusals().size());
    EXPECT_EQ(1u, logs().count("cameraHandleLoop::Transform set " + std::to_string(c.code)));
    EXPECT_EQ(0u,
              logs().count("cameraHandleLoop::Transform set " + std::to_string(c.code) + " error"));
}

TEST_P(OrientationTest, WithoutWindowOnlyTheTransformIsKept) {
    const OrientationCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openWithOffset(c));
    ASSERT_EQ(nullptr, currentNativeWindow());
    sim::journal().clear();

    EXPECT_EQ(0, setPreviewDisplayOrientation(c.degrees));

    expectCommandLine(c);
    EXPECT_TRUE(sim::journal().texts("camera.").empty());
    EXPECT_EQ(1u,
              logs().count("cameraHandleLoop::Transform set " + std::to_string(c.code) + " error"));
    // The count matches whole lines: the " error" line above is found once while the same text
    // without the suffix is found zero times.
    EXPECT_EQ(0u, logs().count("cameraHandleLoop::Transform set " + std::to_string(c.code)));
}

// Worked rows: (90 + 270) % 360 is 0, and -450 % 360 is -90, which gets code 0 because it is not
// treated as 270. 2147483640 + 100 is 2147483740, leaving 220; a sum wrapped to 32 bits would
// leave -36 instead.
INSTANTIATE_TEST_SUITE_P(
    Table, OrientationTest,
    ::testing::Values(
        // The transform table.
        OrientationCase{"Front0", 1, 0, 0, 0, 1}, OrientationCase{"Front90", 1, 0, 90, 90, 5},
        OrientationCase{"Front180", 1, 0, 180, 180, 2},
        OrientationCase{"Front270", 1, 0, 270, 270, 6}, OrientationCase{"Front45", 1, 0, 45, 45, 0},
        OrientationCase{"Back0", 0, 0, 0, 0, 0}, OrientationCase{"Back90", 0, 0, 90, 90, 4},
        OrientationCase{"Back180", 0, 0, 180, 180, 3},
        OrientationCase{"Back270", 0, 0, 270, 270, 7}, OrientationCase{"Back45", 0, 0, 45, 45, 0},
        // The remainder keeps the sign of offset plus angle.
        OrientationCase{"OffsetCompletesTheTurn", 1, 90, 270, 0, 1},
        OrientationCase{"OverATurnWraps", 0, 0, 450, 90, 4},
        OrientationCase{"NegativeStaysNegative", 1, -90, 0, -90, 0},
        OrientationCase{"NegativeOverATurn", 0, 0, -450, -90, 0},
        OrientationCase{"OffsetAndAngleAdd", 0, 180, 90, 270, 7},
        OrientationCase{"HugeOffsetDoesNotOverflow", 0, 2147483640, 100, 220, 0}),
    [](const ::testing::TestParamInfo<OrientationCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
