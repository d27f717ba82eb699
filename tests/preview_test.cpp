// The preview start against the simulated camera and the fake engine: the
// configuration event and every field it carries, the engine's changes to the
// parameters and to the rotation offset, the recording hint, the focus mode,
// the order of the camera calls, and the start that waits for a surface.
#include <binder/Status.h>
#include <camera/CameraParameters.h>

#include <string>
#include <vector>

#include "call_helpers.h"
#include "sim/device_config.h"

namespace {

using pellex_test::CallTest;

// The default parameter text with each (key, value) set; a null value removes the key.
std::string defaultParametersWith(const std::vector<std::pair<const char*, const char*>>& changes) {
    // Builds the text through the same class that flattens parameters, so results can be compared
    // as whole strings. Changes are applied in list order, so a later entry for the same key wins.
    android::CameraParameters parameters(android::String8(sim::defaultParameters().c_str()));
    for (const auto& change : changes) {
        if (change.second != nullptr) {
            parameters.set(change.first, change.second);
        } else {
            parameters.remove(change.first);
        }
    }
    // The flattened String8 is a temporary; its characters are copied into the returned
    // std::string before it goes away.
    return parameters.flatten().c_str();
}

// What the default camera receives from a start with fps 0: its last range, the
// hint and continuous-video focus.
std::string defaultStartText() {
    // The default ranges are (15000,15000), (15000,30000) and (30000,30000). A rate of 0 matches
    // none of them, so the last one is taken.
    return defaultParametersWith({{"preview-fps-range", "30000,30000"},
                                  {"recording-hint", "true"},
                                  {"focus-mode", "continuous-video"}});
}

class PreviewTest : public CallTest {
protected:
    // Returns copies of the preview configuration events in the order the engine received them,
    // leaving out other event types. Callers assert the size before indexing, as the list is empty
    // when no event was sent.
    std::vector<sim::EngineEvent> configurationEvents() const {
        std::vector<sim::EngineEvent> found;
        for (const sim::EngineEvent& event : sim::engine().events()) {
            if (event.event.type == CAMERA_EVENT_CONFIGURE_PREVIEW) found.push_back(event);
        }
        return found;
    }
};

TEST_F(PreviewTest, ConfigurationEventCarriesEveryField) {
    ASSERT_NO_FATAL_FAILURE(openCamera(1));
    ASSERT_EQ(0, setCameraParameter(PARAMETER_SIZE, 640, 480));
    // 15 frames per second matches the range (15000,15000), so the event below still carries 15.
    ASSERT_EQ(0, setCameraParameter(PARAMETER_FPS, 15, 0));

    EXPECT_EQ(0, startCameraPreview());

    const std::vector<sim::EngineEvent> events = configurationEvents();
    ASSERT_EQ(1u, events.size());
    const CameraEvent& event = events[0].event;
    // The pointer is merely compared with null; the contents are checked through parametersText,
    // the text kept with the event.
    EXPECT_NE(nullptr, event.parameters);
    EXPECT_EQ(270, event.orientation);  // camera 1 of the default device
    EXPECT_EQ(1, event.facing);
    // The event holds the address of the global offset itself, not a copy, so an engine that
    // writes through it changes previewRotationOffset directly.
    EXPECT_EQ(reinterpret_cast<int32_t*>(&previewRotationOffset), event.rotationOffset);
    EXPECT_EQ(640, event.width);
    EXPECT_EQ(480, event.height);
    EXPECT_EQ(15, event.fps);
    // The engine sees the camera's own text with the range just chosen, nothing more.
    EXPECT_EQ(defaultParametersWith({{"preview-fps-range", "15000,15000"}}),
              events[0].parametersText);
}

TEST_F(PreviewTest, EventCarriesTheRateTheRangeChoiceLeft) {
    // Installed before the camera is opened. Neither range fits a rate of 0, so the last,
    // (15000,30000), is chosen, and the event carries its upper bound in whole frames: 30000 /
    // 1000 = 30. The orientation of 90 also sets this device apart from the default, where camera
    // 1 has 270.
    installDevice({sim::CameraSpec{0, 90, "preview-fps-range-values=(7000,30000),(15000,30000)"},
                   sim::CameraSpec{1, 90, "preview-fps-range-values=(7000,30000),(15000,30000)"}});
    ASSERT_NO_FATAL_FAILURE(openCamera(1));
    ASSERT_EQ(0, setCameraParameter(PARAMETER_FPS, 0, 0));

    EXPECT_EQ(0, startCameraPreview());

    const std::vector<sim::EngineEvent> events = configurationEvents();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(30, events[0].event.fps);
    EXPECT_EQ(90, events[0].event.orientation);
    EXPECT_STREQ("15000,30000", camera()->currentParameters().get("preview-fps-range"));
}

TEST_F(PreviewTest, EngineChangesToParametersAndOffsetTakeEffect) {
    ASSERT_NO_FATAL_FAILURE(openCamera(1));
    ASSERT_EQ(0, surface_.bind());
    // With the offset still 0 this applies a rotation of 270. The journal is cleared afterwards,
    // so the sendCommand checked below belongs to the preview start.
    ASSERT_EQ(0, setPreviewDisplayOrientation(270));
    // The hook changes three things during the event: a key the library sets itself, a key the
    // library does not know, and the offset behind the pointer.
    sim::engine().setEventHook([](CameraEvent* event) {
        event->parameters->set("recording-hint", "false");
        event->parameters->set("engine-key", "on");
        *event->rotationOffset = 90;
    });
    sim::journal().clear();

    EXPECT_EQ(0, startCameraPreview());

    const android::CameraParameters applied = camera()->currentParameters();
    // The library writes its own hint after the event, so the engine's "false" is lost, while the
    // key it does not touch reaches the camera.
    EXPECT_STREQ("true", applied.get("recording-hint"));
    EXPECT_STREQ("on", applied.get("engine-key"));
    EXPECT_EQ(90, previewRotationOffset.load());
    EXPECT_TRUE(logs().contains("previewRotationOffset 90 previewRotationAngle 270"));
    // 90 + 270 is a whole turn: the front camera's code for 0.
    EXPECT_JOURNAL_ORDER("engine.event(1)", "camera.sendCommand(3,0,0)", "camera.startPreview");
    EXPECT_EQ(1, previewTransform.load());
}

// One row per content of the focus mode list. The list is searched as plain text, so
// "continuous-video-hdr" counts as an offer, while "continuous-picture" does not.
struct FocusCase {
    const char* name;
    const char* modes;  // "focus-mode-values", or null for absent
    bool continuous;    // the camera is given continuous-video focus
};

void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.name; }

class FocusTest : public PreviewTest, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(FocusTest, ContinuousVideoOnlyWhenOffered) {
    const FocusCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openCamera(1));
    // Replaced after opening and still effective, because the preview start reads the parameters
    // from the camera again.
    camera()->setParametersText(defaultParametersWith({{"focus-mode-values", c.modes}}));

    EXPECT_EQ(0, startCameraPreview());

    // A null list is logged as "(null)"; the choice here also avoids appending a null pointer to a
    // std::string, which is undefined.
    EXPECT_TRUE(logs().contains(std::string("focus mode values ") +
                                (c.modes != nullptr ? c.modes : "(null)")));
    // The message must appear exactly when continuous focus is not given, so both directions are
    // checked at once.
    EXPECT_EQ(!c.continuous, logs().contains("FOCUS_MODE_CONTINUOUS_VIDEO mode not supported"));
    EXPECT_STREQ(c.continuous ? "continuous-video" : "auto",
                 camera()->currentParameters().get("focus-mode"));
    // A camera without the mode, or without any list, still counts as a successful start.
    EXPECT_EQ(0, camera_ret.load());
    EXPECT_EQ(1, startPreviewCalled.load());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FocusTest,
    ::testing::Values(FocusCase{"Offered", "auto,infinity,continuous-video", true},
                      FocusCase{"AnywhereInTheText", "continuous-video-hdr,auto", true},
                      FocusCase{"NotOffered", "auto,fixed,continuous-picture", false},
                      FocusCase{"Absent", nullptr, false}),
    [](const ::testing::TestParamInfo<FocusCase>& info) { return std::string(info.param.name); });

TEST_F(PreviewTest, WithoutSurfaceEverythingButThePreviewStarts) {
    ASSERT_NO_FATAL_FAILURE(openCamera(1));
    sim::journal().clear();

    EXPECT_EQ(0, startCameraPreview());

    // The whole journal is compared, so this also proves what is absent: no preview target, no
    // orientation command and no startPreview. The engine event and the parameters do not wait for
    // the surface.
    EXPECT_EQ(sim::journal().texts(),
              (std::vector<std::string>{"camera.getParameters", "service.getCameraInfo(1)",
                                        "engine.event(1)",
                                        "camera.setParameters(" + defaultStartText() + ")"}));
    // The front camera at rotation 0 has code 1; the line ends in "error" because there is no
    // window to apply it to.
    EXPECT_TRUE(logs().contains("cameraHandleLoop::Transform set 1 error"));
    // The request is remembered although the camera is not previewing yet.
    EXPECT_EQ(1, startPreviewCalled.load());
    EXPECT_EQ(0, camera_ret.load());
    EXPECT_FALSE(camera()->isPreviewing());
}

TEST_F(PreviewTest, WithSurfaceBoundFirstOneEventAndOneStart) {
    ASSERT_NO_FATAL_FAILURE(openCamera(1));
    ASSERT_EQ(0, surface_.bind());
    const std::string producer =
        "camera.setPreviewTarget(" + sim::nameOf(surface_.producer.get()) + ")";
    // Both records are cleared after the bind, so its own calls and lines do not mix with those of
    // the start.
    sim::journal().clear();
    logs().clear();

    EXPECT_EQ(0, startCameraPreview());

    // The target is set before the event, and the engine's changes are collected before
    // setParameters. Parameters and orientation both reach the camera ahead of startPreview. A
    // step moved across one of these points changes this list.
    EXPECT_EQ(sim::journal().texts(),
              (std::vector<std::string>{"camera.getParameters", producer,
                                        "service.getCameraInfo(1)", "engine.event(1)",
                                        "camera.setParameters(" + defaultStartText() + ")",
                                        "camera.sendCommand(3,0,0)", "camera.startPreview"}));
    EXPECT_LOG_ORDER(
        "pellex::startCameraPreview >", "executeCommand 5",
        "cameraHandleLoop::startPreviewInternal >",
        "cameraHandleLoop::ImsSetNearEndSurface Camera Set preview window : 0",
        "pellex::supportedFPS2 = (15000,15000),(15000,30000),(30000,30000)",
        "Dint find a fps match. new fps 30", "focus mode values auto,infinity,continuous-video",
        "previewRotationOffset 0 previewRotationAngle 0", "cameraHandleLoop::Transform set 1",
        "cameraHandleLoop::startCameraPreview  Start Preview : 0",
        "cameraHandleLoop::startPreviewInternal <", "pellex::startCameraPreview<");
    EXPECT_TRUE(camera()->isPreviewing());
    EXPECT_EQ(1, startPreviewCalled.load());
}

TEST_F(PreviewTest, CameraRefusalsAreOnlyLogged) {
    ASSERT_NO_FATAL_FAILURE(openCamera(1));
    ASSERT_EQ(0, surface_.bind());
    script().failWith(sim::Op::StartPreview, android::INVALID_OPERATION);
    script().failWith(sim::Op::SetParameters, android::BAD_VALUE);
    // A leftover nonzero value, so the 0 expected below shows that the start really wrote
    // camera_ret, even with two camera calls refused.
    camera_ret = 7;

    EXPECT_EQ(0, startCameraPreview());

    EXPECT_TRUE(logs().contains("cameraHandleLoop::startCameraPreview  Start Preview : " +
                                std::to_string(android::INVALID_OPERATION)));
    EXPECT_EQ(0, camera_ret.load());
    EXPECT_EQ(1, startPreviewCalled.load());
}

TEST_F(PreviewTest, NoEventCallbackFailsBeforeTheCameraIsChanged) {
    ASSERT_EQ(0, registerCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(0, cameraOpen(1));
    ASSERT_EQ(0, setCameraParameter(PARAMETER_FPS, 0, 0));
    sim::journal().clear();

    // The call itself returns 0; the failure shows in camera_ret, which becomes -1, and in
    // startPreviewCalled, which stays 0.
    EXPECT_EQ(0, startCameraPreview());

    EXPECT_TRUE(logs().contains("cameraHandleLoop::custom callback is null"));
    EXPECT_FALSE(logs().contains("cameraHandleLoop::startPreviewInternal <"));
    EXPECT_EQ(-1, camera_ret.load());
    EXPECT_EQ(0, startPreviewCalled.load());
    // The parameters were read but never written back: the missing callback ends the start before
    // setParameters.
    EXPECT_EQ(sim::journal().texts("camera."), std::vector<std::string>{"camera.getParameters"});
    EXPECT_EQ(30, fps.load());  // the range choice ran and keeps its change
}

TEST_F(PreviewTest, FailedCameraInformationGivesZeroOrientationAndFacing) {
    ASSERT_NO_FATAL_FAILURE(openCamera(1));
    // Camera 1 normally reports orientation 270 and facing 1, so zeros in the event can come only
    // from the failed query. The start itself still succeeds.
    script().failWith(sim::Op::GetCameraInfo, android::binder::Status::fromExceptionCode(
                                                  android::binder::Status::EX_ILLEGAL_STATE));

    EXPECT_EQ(0, startCameraPreview());

    const std::vector<sim::EngineEvent> events = configurationEvents();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(0, events[0].event.orientation);
    EXPECT_EQ(0, events[0].event.facing);
    EXPECT_EQ(0, camera_ret.load());
}

}  // namespace
