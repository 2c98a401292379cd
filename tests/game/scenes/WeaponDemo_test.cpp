// label: game
// The weapon demo on the harness: button 4 counts only after demo frame
// 200 and leads to the stage select (sword) or the closing picture
// (flame); the rock's cycle with the scripted swing; the title's zoom; the
// caption naming the key and the pad button the weapon is on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "GameKeys.h"
#include "GameState.h"
#include "Scene.h"
#include "Sword.h"
#include "WeaponDemo.h"

namespace {

class WeaponDemoTest : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        SceneNo = SCENE_WEAPON_DEMO;
        WeaponDemoNo = 0;
        CharaNo = 0;
    }
    void Release4()
    {
        HoldPad(PadBit(GAME_BUTTON_SHOT));
        Step();
        HoldPad(0);
        Step();
    }
};

TEST_F(WeaponDemoTest, ButtonFourAfterFrame200LeadsOnByWeapon)
{
    for (const auto& [weapon, next] : std::vector<std::pair<i32, i32>>{{0, SCENE_STAGE_SELECT}, {1, SCENE_ENDING}}) {
        WeaponDemoNo = weapon;
        SceneNo = SCENE_WEAPON_DEMO;
        Boot([&, next = next] {
            Step(60 + 190);  // the fade-in, then demo frames to about 190
            Release4();
            Step(70);
            EXPECT_EQ(SceneNo, SCENE_WEAPON_DEMO);  // too early: ignored
            ASSERT_GT(WeaponDemoFrames, 200);
            Release4();
            Step(60);
            EXPECT_EQ(SceneNo, next);
        });
    }
}

TEST_F(WeaponDemoTest, TheSwordCutsTheRockInEachCycle)
{
    Boot([&] {
        // Demo frame 201 is cycle 1; the rock comes at cycle 100.
        ASSERT_TRUE(StepUntil([] { return WeaponDemoFrames >= 200 + 99; }, 600, "demo frame 299"));
        EXPECT_EQ(WeaponDemoTarget.active, 0);
        Step();
        EXPECT_EQ(WeaponDemoTarget.active, 1);
        EXPECT_EQ(WeaponDemoTarget.hitPoints, 10);
        // The swing starts when the cycle passes 150 and strikes 7 frames on,
        // with its box (its circle lies below the rock).
        ASSERT_TRUE(StepUntil([] { return WeaponDemoCycle == 0; }, 400, "the end of the cycle"));
        EXPECT_EQ(PlayerSword.active, 1);
        Step(6);
        EXPECT_EQ(WeaponDemoTarget.hitPoints, 10);
        Step();
        // Cut to -30, and the rock's own step of the same frame counts on.
        EXPECT_EQ(WeaponDemoTarget.hitPoints, -31);
        Step(25);
        EXPECT_EQ(WeaponDemoTarget.active, 0);  // gone after its fading frames
    });
}

TEST_F(WeaponDemoTest, TheTitleZoomsInAndOut)
{
    Boot([&] {
        ASSERT_TRUE(StepUntil([] { return WeaponDemoFrames >= 29; }, 200, "demo frame 29"));
        EXPECT_EQ(WeaponDemoTitleAlpha, 246);
        Step();
        EXPECT_FLOAT_EQ(WeaponDemoTitleWidth, 344.0f);
        EXPECT_FLOAT_EQ(WeaponDemoTitleHeight, 63.0f);
        ASSERT_TRUE(StepUntil([] { return WeaponDemoFrames >= 60; }, 200, "demo frame 60"));
        EXPECT_EQ(WeaponDemoTitleAlpha, 246);
        Step();
        EXPECT_EQ(WeaponDemoTitleAlpha, 82);
    });
}

// The caption tells a keyboard player the key (C) and a pad player the
// button the key configuration put the special weapon on, numbered as the
// title's panel shows it, and fits its 128-byte row.
TEST_F(WeaponDemoTest, TheCaptionNamesTheKeyAndThePadButton)
{
    struct Case {
        i32 weapon;
        u32 padButton;  // the joystick button on the special weapon's bit; -1u: as the game starts
        const char* shown;
    };
    for (const Case& c :
         {Case{0, ~0u, "ボタン３"}, Case{1, ~0u, "ボタン３"}, Case{0, 5u, "ボタン６"}, Case{1, 8u, "ボタン９"}}) {
        WeaponDemoNo = c.weapon;
        SceneNo = SCENE_WEAPON_DEMO;
        Boot([&] {
            if (c.padButton != ~0u) {
                Game_SetPadButtons(0, 1, c.padButton, 3);
                Scene_Release();
                Scene_Init();
            }
            const std::string caption = WeaponDemo_Caption();
            SCOPED_TRACE(testing::Message() << "weapon " << c.weapon << " button " << c.padButton);
            EXPECT_NE(caption.find("Ｃキー"), std::string::npos);
            EXPECT_NE(caption.find(c.shown), std::string::npos);
            EXPECT_EQ(caption.find("ボタン６で"), std::string::npos);
            EXPECT_LT(caption.size(), 128u);
        });
    }
}

}  // namespace
