// label: game
// The fade on the gl device, as a person sees it: halfway into the fade-in
// the black square lets half of the scene through; once it ends the scene
// shows at full brightness. Two fades drawn one over the other leave the
// screen black for exactly the frames SceneFade_BothCoverAll says.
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

// A white screen under two fades that start together, as the title's
// main and logo fades do.
SceneFade g_pair[2];
KestHandle g_white = KEST_NONE;

const SceneFunctions kWhiteUnderTwoFades{
    [] {
        for (SceneFade& fade : g_pair) SceneFade_Create(&fade, 0);
        g_white = KestPrimitive::Create(512, 0, 0);
        const KestRect screen{0, 0, 640, 480};
        KestPrimitive::DrawSquare(g_white, &screen, 32767.0f, 0xFFFFFFFF);
        KestPrimitive::Update(g_white);
    },
    [] {
        for (SceneFade& fade : g_pair) SceneFade_Step(&fade, SCENE_FADE_FRAMES, nullptr);
    },
    [] {
        Kest3D::EnableAlphaBlend(1);
        Kest3D::SetBlendingType(1);
        Kest3D::SetTexture(0, KEST_NONE);
        KestPrimitive::Rendering(g_white);
        for (const SceneFade& fade : g_pair) SceneFade_Draw(&fade);
    },
    [] {
        for (SceneFade& fade : g_pair) SceneFade_Release(&fade);
        KestPrimitive::Release(g_white);
        g_white = KEST_NONE;
    },
};

class SceneFadeGlTest : public GameHarness {};

TEST_F(SceneFadeGlTest, TwoFadesLeaveTheScreenBlackForTheFramesTheySayTheyCover)
{
    UseGl();
    Scene_Override(SCENE_TITLE, &kWhiteUnderTwoFades);
    Boot([&] {
        int covered = 0;
        for (int frame = 1; frame <= 8; ++frame) {
            const GameShot shot = StepShot();
            const bool black = shot.At(320, 240) == 0 && shot.At(0, 0) == 0 && shot.At(639, 479) == 0;
            const bool says = SceneFade_BothCoverAll(&g_pair[0], &g_pair[1]);
            EXPECT_EQ(black, says) << "frame " << frame << ", centre " << std::hex << shot.At(320, 240);
            if (says) covered = frame;
        }
        // Alpha 255, 250 and 246 over each other; 242 lets a step through.
        EXPECT_EQ(covered, 3);
    });
}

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
