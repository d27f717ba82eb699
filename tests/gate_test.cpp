// The state gate of the exported functions: every gated call in every state
// but open returns its refusal value, posts nothing and logs nothing (but the
// first line of the orientation call); the four empty functions do nothing in
// any state; the first gated call creates the client object once.
#include <functional>

#include "call_helpers.h"

namespace {

using pellex_test::CallTest;

// std::function hides the differing arguments, so one loop can run all the calls. A refusal of 0
// for isZoomSupported reads as "no", where -1 would count as true.
struct GatedCall {
    const char* name;
    std::function<int32_t()> call;
    int32_t refusal;  // -2: setZoom, whose refusal is the state itself
};

std::vector<GatedCall> gatedCalls() {
    // Static, so the lambdas can use it without a capture and it outlives the returned list.
    static pellex_test::FakeJni jni;
    return {
        {"cameraRelease", [] { return cameraRelease(); }, -1},
        {"setNearEndSurface", [] { return setNearEndSurface(jni.env(), jni.surface()); }, -1},
        {"setPreviewDisplayOrientation", [] { return setPreviewDisplayOrientation(90); }, -1},
        {"startCameraPreview", [] { return startCameraPreview(); }, -1},
        {"stopCameraPreview", [] { return stopCameraPreview(); }, -1},
        {"startCameraRecording", [] { return startCameraRecording(); }, -1},
        {"stopCameraRecording", [] { return stopCameraRecording(); }, -1},
        {"setCameraParameter", [] { return setCameraParameter(1, 15, 0); }, -1},
        {"getMaxZoom", [] { return getMaxZoom(); }, -1},
        {"isZoomSupported", [] { return isZoomSupported(); }, 0},
        {"setZoom", [] { return setZoom(5); }, -2},
    };
}

class GateTest : public CallTest, public ::testing::WithParamInterface<int32_t> {};
// A suite of its own, because GateTest needs a parameter and TEST_F supplies none.
class GateBasicsTest : public CallTest {};

TEST_P(GateTest, EveryGatedCallRefusesWithoutPostingOrLogging) {
    const int32_t state = GetParam();
    // getInstance may create the client object, which logs a line, so the log is cleared only
    // after this. Setting the state directly avoids a real open or release.
    setClientState(PellexClient::getInstance(), state);
    logs().clear();
    for (const GatedCall& gated : gatedCalls()) {
        // Swaps the -2 marker for the state under test: in STATE_OPENING, setZoom must return
        // STATE_OPENING.
        int32_t expected = gated.refusal == -2 ? state : gated.refusal;
        EXPECT_EQ(expected, gated.call()) << gated.name << " in state " << state;
    }
    EXPECT_EQ((std::vector<std::string>{"pellex::setPreviewDisplayOrientation 90"}),
              logs().texts());
    // The 90 passed to the orientation call was not stored, and neither was the rate 15 passed to
    // setCameraParameter, checked next.
    EXPECT_EQ(0, previewRotationAngle.load());
    EXPECT_NE(15, fps.load());
    EXPECT_TRUE(sim::journal().texts().empty());
}

// STATE_OPEN is left out because the gate lets the calls through there.
INSTANTIATE_TEST_SUITE_P(States, GateTest,
                         ::testing::Values(STATE_IDLE, STATE_OPENING, STATE_RELEASING));

// Needs a start without a client object. Two gated calls must leave exactly one constructor line:
// none would mean the object was already there, two that it was made again.
TEST_F(GateBasicsTest, TheFirstGatedCallCreatesTheClientObjectOnce) {
    EXPECT_EQ(-1, startCameraPreview());
    EXPECT_EQ(-1, getMaxZoom());
    std::vector<std::string> texts = logs().texts();
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ("pellex::PellexClient " + pellex_test::pointerText(PellexClient::getInstance()),
              texts[0]);
    EXPECT_EQ(STATE_IDLE, clientState());
}

TEST_F(GateBasicsTest, TheEmptyFunctionsDoNothingInAnyState) {
    for (bool open : {false, true}) {
        if (open) {
            ASSERT_NO_FATAL_FAILURE(openCamera());
        }
        // Cleared after the open, whose own entries would otherwise count against the empty
        // functions.
        logs().clear();
        sim::journal().clear();
        getCameraParameter();
        startSmoothZoom();
        stopSmoothZoom();
        registerCameraCallbacks();
        EXPECT_TRUE(logs().texts().empty());
        EXPECT_TRUE(sim::journal().texts().empty());
    }
    // The last round ran on an open camera, so this also shows that none of the four changed its
    // state.
    EXPECT_EQ(STATE_OPEN, clientState());
}

TEST_F(GateBasicsTest, TheClientObjectsOwnFunctionsDoNothing) {
    PellexClient* self = PellexClient::getInstance();
    EXPECT_EQ(0, self->init(nullptr));
    // Unlike cameraRelease, which refuses with -1 in this state, the object's own release returns
    // 0.
    EXPECT_EQ(0, self->release());
    EXPECT_EQ(STATE_IDLE, self->mState.load());
    EXPECT_EQ(nullptr, self->mCamera);
}

TEST_F(GateBasicsTest, LoadTimeValuesAreThoseTheEngineExpects) {
    EXPECT_EQ(1, cameraId.load());
    EXPECT_EQ(1, facing.load());
    EXPECT_EQ(320, width.load());
    EXPECT_EQ(240, height.load());
    // A rate of 0 matches no range with positive bounds, so until one is set the range choice
    // falls back to the last range and takes its rate.
    EXPECT_EQ(0, fps.load());
    EXPECT_EQ(0, camera_ret.load());
    EXPECT_EQ('\0', CameraID[0]);
}

}  // namespace
