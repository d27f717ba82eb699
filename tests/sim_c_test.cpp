// The C interface of the simulated camera (sim/pellex_sim.h) where the minimal C
// engine does not go: frames asked for before the library connected a camera, and
// values out of range. Test thread only.
#include <gtest/gtest.h>

#include "sim/pellex_sim.h"

namespace {

TEST(SimCInterface, FramesNeedACameraTheLibraryConnected) {
    PellexSimService* service = pellexSimInstall();
    ASSERT_NE(service, nullptr);
    const PellexSimFrameConfig config = {1, 30, PELLEX_SIM_HANDLE_FRAMES, 0};
    EXPECT_EQ(pellexSimStartFrames(service, &config), -1);
    PellexSimFrameCounts counts = {7, 7, 7};
    EXPECT_EQ(pellexSimFrameCounts(service, &counts), -1);
    EXPECT_EQ(counts.offered + counts.handedBack + counts.outstanding, 0u);
    pellexSimStopFrames(service);  // nothing to stop
    pellexSimShutdown(service);
}

TEST(SimCInterface, OutOfRangeValuesAndNullObjectsAreRefused) {
    PellexSimService* service = pellexSimInstall();
    ASSERT_NE(service, nullptr);
    const PellexSimFrameConfig bad[] = {
        {0, 30, PELLEX_SIM_MEMORY_FRAMES, 0},
        {1, -1, PELLEX_SIM_MEMORY_FRAMES, 0},
        {1, 30, static_cast<PellexSimFrameKind>(3), 0},
        {1, 30, PELLEX_SIM_MEMORY_FRAMES, -1},
    };
    for (const PellexSimFrameConfig& config : bad) {
        EXPECT_EQ(pellexSimStartFrames(service, &config), -1) << config.threads;
    }
    EXPECT_EQ(pellexSimStartFrames(service, nullptr), -1);
    EXPECT_EQ(pellexSimStartFrames(nullptr, &bad[0]), -1);
    EXPECT_EQ(pellexSimFrameCounts(service, nullptr), -1);
    pellexSimShutdown(service);
    pellexSimShutdown(nullptr);

    PellexSimSurface* surface = pellexSimSurfaceCreate();
    ASSERT_NE(surface, nullptr);
    EXPECT_NE(pellexSimSurfaceEnv(surface), nullptr);
    EXPECT_NE(pellexSimSurfaceObject(surface), nullptr);
    EXPECT_EQ(pellexSimSurfaceLocalReferences(surface), 0);
    pellexSimSurfaceDestroy(surface);
    EXPECT_EQ(pellexSimSurfaceEnv(nullptr), nullptr);
}

}  // namespace
