// label: spine
// The game's 3D set-up on the null device: the depth surface, the states the
// models are drawn under, and the one camera; a second set-up (a stage
// start) replaces both instead of piling them up.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Game3D.h"
#include "KestCamera.h"
#include "KestManagerStart.h"
#include "KestNullDeviceEnv.h"
#include "KestSurface.h"

namespace {

class GameSetup3DTest : public KestNullDeviceEnv {
protected:
    void SetUp() override
    {
        KestNullDeviceEnv::SetUp();
        ASSERT_TRUE(KestStartManager(KestSurface::Initialize));
        ASSERT_TRUE(KestStartManager(KestCamera::Initialize));
        GameDepthSurface = KEST_NONE;
        GameCamera = KEST_NONE;
    }
    void TearDown() override
    {
        KestCamera::Finalize();
        KestSurface::Finalize();
        KestNullDeviceEnv::TearDown();
    }
};

TEST_F(GameSetup3DTest, MakesTheDepthSurfaceTheStatesAndTheCamera)
{
    ClearCalls();
    Game_Setup3D();

    ASSERT_NE(GameDepthSurface, KEST_NONE);
    ASSERT_NE(GameCamera, KEST_NONE);
    const std::vector<std::string> depth = Calls("SetDepthStencilSurface");
    ASSERT_FALSE(depth.empty());
    EXPECT_EQ(depth.back(), "SetDepthStencilSurface(surface)");
    const std::vector<std::string> states = Calls("SetRenderState(");
    for (const char* s : {"SetRenderState(7, 1)", "SetRenderState(14, 1)", "SetRenderState(22, 3)"})
        EXPECT_NE(std::find(states.begin(), states.end(), s), states.end()) << s;

    EXPECT_FLOAT_EQ(CameraEye.x, 0.0f);
    EXPECT_FLOAT_EQ(CameraEye.y, 10.0f);
    EXPECT_FLOAT_EQ(CameraEye.z, -7.0f);
    KestVector3 at;
    KestCamera::GetPosition(GameCamera, &at);
    EXPECT_NEAR(at.y, 10.0f, 1e-4f);
    EXPECT_NEAR(at.z, -7.0f, 1e-4f);
    EXPECT_FALSE(Calls("SetTransform(2,").empty()) << "the view reaches the device";
}

TEST_F(GameSetup3DTest, ASecondSetUpReplacesTheSurfaceAndTheCamera)
{
    Game_Setup3D();
    const KestHandle firstSurface = GameDepthSurface;
    const KestHandle firstCamera = GameCamera;
    Game_Setup3D();

    // The old ones were given back first, so their slots are taken again.
    EXPECT_EQ(GameDepthSurface, firstSurface);
    EXPECT_EQ(GameCamera, firstCamera);
    EXPECT_EQ(KestSurface::GetFreeSlot(), firstSurface + 1);
    EXPECT_EQ(Calls("SetDepthStencilSurface").back(), "SetDepthStencilSurface(surface)");
}

}  // namespace
