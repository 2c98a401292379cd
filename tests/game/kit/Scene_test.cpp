// label: game
// The scene dispatcher through the real frame loop: a scene that switches
// inside its move hands over within the frame, and the new scene is drawn
// before it first moves; a number without a scene runs nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameHarness.h"
#include "GameState.h"
#include "KestPrimitive.h"
#include "Scene.h"

namespace {

std::vector<std::string> g_calls;
u32 g_moves = 0;

// Two scenes of the test's own: the first switches to the second in its
// third move; the second draws one square.
KestHandle g_square = KEST_NONE;

const SceneFunctions kFirst{
    [] { g_calls.push_back("first init"); },
    [] {
        g_calls.push_back("first move");
        if (++g_moves == 3) {
            Scene_Switch(SCENE_CHARA_SELECT);
            g_calls.push_back("first move after the switch");
        }
    },
    [] { g_calls.push_back("first draw"); },
    [] { g_calls.push_back("first release"); },
};
const SceneFunctions kSecond{
    [] {
        g_calls.push_back("second init");
        g_square = KestPrimitive::Create(512, 0, 0);
        const KestRect r{10, 20, 30, 40};
        KestPrimitive::DrawSquare(g_square, &r, 32767.0f, 0xFF00FF00);
        KestPrimitive::Update(g_square);
    },
    [] { g_calls.push_back("second move"); },
    [] {
        g_calls.push_back("second draw");
        KestPrimitive::Rendering(g_square);
    },
    [] {
        g_calls.push_back("second release");
        KestPrimitive::Release(g_square);
        g_square = KEST_NONE;
    },
};

class SceneTest : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        g_calls.clear();
        g_moves = 0;
    }
};

TEST_F(SceneTest, ASwitchInsideTheMoveDrawsTheNewSceneInTheSameFrame)
{
    SceneNo = SCENE_PROLOGUE;
    Scene_Override(SCENE_PROLOGUE, &kFirst);
    Scene_Override(SCENE_CHARA_SELECT, &kSecond);
    Boot([&] {
        Step(2);
        EXPECT_TRUE(Draws().empty());
        g_calls.clear();
        Step();
        EXPECT_EQ(SceneNo, SCENE_CHARA_SELECT);
        const std::vector<std::string> frame3 = {"first move", "first release", "second init",
                                                 "first move after the switch", "second draw"};
        EXPECT_EQ(g_calls, frame3);
        ASSERT_EQ(Draws().size(), 1u);
        EXPECT_TRUE(Draws()[0].screen);
        EXPECT_EQ(Draws()[0].colour, 0xFF00FF00u);
        EXPECT_FLOAT_EQ(Draws()[0].position.x, 10.0f);
        EXPECT_FLOAT_EQ(Draws()[0].position.w, 30.0f);
        g_calls.clear();
        Step();
        EXPECT_EQ(g_calls, (std::vector<std::string>{"second move", "second draw"}));
    });
    // The end releases the scene that runs then, once.
    EXPECT_EQ(g_calls.back(), "second release");
}

TEST_F(SceneTest, ANumberWithoutASceneOnlyClearsAndPresents)
{
    for (i32 number : {i32{SCENE_NONE}, 11, -1}) {
        SceneNo = number;
        Scene_Override(SCENE_PROLOGUE, &kFirst);
        Boot([&] {
            EXPECT_TRUE(Step(5));
            EXPECT_TRUE(Draws().empty());
        });
        EXPECT_TRUE(g_calls.empty()) << number;
    }
}

}  // namespace
