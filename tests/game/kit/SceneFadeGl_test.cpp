// label: game
// The fade on the gl device, as a person sees it: halfway into the fade-in
// the black square lets half of the scene through; once it ends the scene
// shows at full brightness.
#include <gtest/gtest.h>

#include "GameHarness.h"
#include "GameState.h"
#include "Kest3D.h"
#include "KestPrimitive.h"
#include "Scene.h"
#include "SceneFade.h"

namespace {

SceneFade g_fade;
KestHandle g_red = KEST_NONE;

const SceneFunctions kRedScene{
    [] {
        SceneFade_Create(&g_fade, 0);
        g_red = KestPrimitive::Create(512, 0, 0);
        const KestRect screen{0, 0, 640, 480};
        KestPrimitive::DrawSquare(g_red, &screen, 32767.0f, 0xFFFF0000);
        KestPrimitive::Update(g_red);
    },
    [] { SceneFade_Step(&g_fade, SCENE_FADE_FRAMES, nullptr); },
    [] {
        Kest3D::EnableAlphaBlend(1);
        Kest3D::SetBlendingType(1);
        Kest3D::SetTexture(0, KEST_NONE);
        KestPrimitive::Rendering(g_red);
        SceneFade_Draw(&g_fade);
    },
    [] {
        SceneFade_Release(&g_fade);
        KestPrimitive::Release(g_red);
        g_red = KEST_NONE;
    },
};

class SceneFadeGlTest : public GameHarness {};

TEST_F(SceneFadeGlTest, HalfwayInTheSceneShowsAtHalfBrightness)
{
    UseGl();
    Scene_Override(SCENE_TITLE, &kRedScene);
    Boot([&] {
        Step(30);
        const GameShot half = StepShot();  // counter 30: alpha 127
        ASSERT_EQ(half.width, 640u);
        ASSERT_EQ(half.height, 480u);
        for (const auto& [x, y] : {std::pair{320u, 240u}, std::pair{0u, 0u}, std::pair{639u, 479u}}) {
            const u32 p = half.At(x, y);
            EXPECT_NEAR(double(p >> 16), 128.0, 3.0) << x << "," << y;
            EXPECT_EQ(p & 0xFFFF, 0u);
        }
        Step(28);
        // The last square of the fade-in (alpha 4) falls under the alpha test.
        EXPECT_EQ(StepShot().At(320, 240), 0xFF0000u);
    });
}

}  // namespace
