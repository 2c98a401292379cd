// label: e2e
// Stage 1's events as a player sees them, on the gl device with the built
// data set: the rival's fight, the sealed boss after the warning, and the
// weapon demo's sword cutting the rock. Screens match the references kept
// beside this file within a tolerance (set KEST_WRITE_REFERENCES=DIR to
// write fresh ones there instead).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "GameHarness.h"
#include "GameReference.h"
#include "GameState.h"
#include "Player.h"
#include "Stage.h"
#include "Stage1Boss.h"
#include "Stage1MidBoss.h"
#include "Stage1Timeline.h"
#include "StageDialogue.h"
#include "WeaponDemo.h"
#include "platform/d3dx/PlatImage.h"

namespace fs = std::filesystem;

namespace {

class Stage1ScreensTest : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        UseBuiltData();
        UseGl();
        CharaNo = 0;
        Credits = 3;
        KeepPlayerAlive();
    }
    void Compare(const GameShot& shot, const std::string& name) { ExpectLooksLike(shot, E2eReferenceFolder(), name); }
    bool Push(u32 bit)
    {
        HoldPad(PadBit(bit));
        const bool held = Step();
        HoldPad(0);
        return Step() && held;
    }
    // The entry and the opening talk, its lines turned by button 4; false
    // (after a failure) when the talk never ended.
    bool ThroughTheOpening()
    {
        Step(91);
        for (int frames = 0; bDemo; ++frames) {
            if (frames == 3000) {
                ADD_FAILURE() << "the opening talk never ended (at line " << strNo << ")";
                return false;
            }
            if (!(DemoDelay >= kTalkDelay ? Push(GAME_BUTTON_SHOT) : Step())) {
                ADD_FAILURE() << "the program ended in the opening talk";
                return false;
            }
        }
        return true;
    }
};

TEST_F(Stage1ScreensTest, TheRivalFights)
{
    SceneNo = SCENE_STAGE1;
    Boot([&] {
        ASSERT_TRUE(ThroughTheOpening());
        ScrollValue = 3140.0f;
        ASSERT_TRUE(StepUntil([] { return bDemo != 0; }, 600, "the rival's talk"));
        Step(kTalkDelay);
        Push(GAME_BUTTON_BOMB);  // the talk skipped: the fight starts
        ASSERT_EQ(bDemo, 0);
        HoldPad(PadBit(GAME_BUTTON_SHOT));
        Step(170);  // her first fan is out
        Compare(StepShot(), "stage1-midboss.png");
        EXPECT_LT(MidBoss.hitPoints, 600);
    });
}

TEST_F(Stage1ScreensTest, TheSealedBossStandsAfterTheWarning)
{
    SceneNo = SCENE_STAGE1;
    Boot([&] {
        ASSERT_TRUE(ThroughTheOpening());
        // The rival is behind us: her talks are over and she has gone.
        strNo = 16;
        MidBoss.hitPoints = -1;
        MidBossPhase = 4;
        MidBoss.y = -100.0f;
        ScrollValue = 6745.0f;
        ASSERT_TRUE(StepUntil([] { return bWarning != 0; }, 600, "the warning"));
        Step(300);
        Compare(StepShot(), "stage1-warning.png");  // rising out of the burst
        Push(GAME_BUTTON_BOMB);                     // the rest of the sequence skipped
        EXPECT_GE(BossSequenceFrames, kStage1SeqFight);
        Step(3);
        EXPECT_EQ(bWarning, 0);
        Step(150);  // its first triple shot is on its way down
        Compare(StepShot(), "stage1-boss.png");
    });
}

TEST_F(Stage1ScreensTest, TheWeaponDemoCutsTheRock)
{
    SceneNo = SCENE_WEAPON_DEMO;
    WeaponDemoNo = 0;
    Boot([&] {
        ASSERT_TRUE(StepUntil([] { return WeaponDemoFrames >= 20; }, 200, "demo frame 20"));
        Compare(StepShot(), "weapondemo-title.png");  // the title zooms in
        ASSERT_TRUE(StepUntil([] { return WeaponDemoFrames >= 200 + 150 + 5; }, 600, "demo frame 355"));
        Compare(StepShot(), "weapondemo-sword.png");  // the swing meets the rock
    });
}

}  // namespace
