// label: e2e
// Stage 1 played through by a scripted player for each character, with the
// built data set: the opening talk, the rival's arrival, fight and defeat,
// the warning and the boss's rise, the jewel, the sword's strike, the open
// fight to the boss's death, the tally and the final talk, then the weapon
// demo and the stage select. The player is kept alive by the harness. The
// long empty stretches of scroll between the events are jumped over.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "GameState.h"
#include "KestToolRun.h"
#include "Player.h"
#include "Stage.h"
#include "Stage1.h"
#include "Stage1Boss.h"
#include "Stage1MidBoss.h"
#include "Stage1Script.h"
#include "StageDialogue.h"
#include "Sword.h"
#include "WeaponDemo.h"

namespace fs = std::filesystem;

namespace {

constexpr u32 kUp = 0, kDown = 1, kLeft = 2, kRight = 3;

class Stage1CourseTest : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        const fs::path build = fs::path(KestBuiltProgram("datagen")).parent_path();
        ASSERT_TRUE(fs::exists(build / "data" / "texture" / "Enemy.png")) << build;
        fs::remove_all(Folder() + "/data");
        fs::create_directory_symlink(build / "data", Folder() + "/data");
        fs::copy(build / "ed", Folder() + "/ed", fs::copy_options::recursive);
    }

    // What the scripted player holds this frame: the tally's confirmation
    // and the talk's next line on every other frame once its text shows,
    // else fire; the sword whenever
    // it is there; under the current target, and near enough to the boss
    // for the sword once the boss is out.
    u32 Pads(u32 frame) const
    {
        u32 mask = 0;
        const bool even = frame % 2 == 0;
        if (bTally) {
            if (even) mask |= PadBit(GAME_BUTTON_SHOT);  // confirms the tally once it may
        } else if (bDemo) {
            if (DemoDelay >= kTalkDelay && even) mask |= PadBit(GAME_BUTTON_SHOT);
        } else {
            mask |= PadBit(GAME_BUTTON_SHOT);
        }
        if (strNo >= Stage1Script_WeaponLine() && frame % 4 == 0) mask |= PadBit(GAME_BUTTON_SPECIAL);
        f32 tx = 304.0f, ty = 380.0f;
        if (ScrollValue > 3150.0f && ScrollValue < 3500.0f && MidBoss.hitPoints >= 0) tx = MidBoss.x;
        if (ScrollValue > 6750.0f && Stage1BossBody.hitPoints >= 0) {
            tx = Stage1BossBody.x + 34.0f;
            ty = 215.0f;
        }
        if (Player.x < tx - 3.0f) mask |= PadBit(kRight);
        if (Player.x > tx + 3.0f) mask |= PadBit(kLeft);
        if (Player.y < ty - 3.0f) mask |= PadBit(kDown);
        if (Player.y > ty + 3.0f) mask |= PadBit(kUp);
        return mask;
    }

    // Runs until `done` holds, at most `limit` frames; the course's events
    // are noted as they first happen.
    bool RunUntil(const std::function<bool()>& done, u32 limit)
    {
        for (u32 i = 0; i < limit; ++i) {
            if (done()) return true;
            // The empty stretches of scroll go by at once.
            if (!bDemo && !bWarning && SceneNo == SCENE_STAGE1) {
                if (ScrollValue > 60.0f && ScrollValue < 3100.0f) ScrollValue = 3100.0f;
                if (ScrollValue > 3300.0f && ScrollValue < 6700.0f) ScrollValue = 6700.0f;
            }
            HoldPad(Pads(Frame()));
            if (!Step()) return false;
            Note();
        }
        return done();
    }

    void Note()
    {
        auto note = [&](bool cond, const char* what) {
            if (cond && seen_.insert(what).second) events_.push_back(what);
        };
        if (SceneNo == SCENE_STAGE1) {
            note(ScrollValue > 3150.0f && bDemo, "rival talk");
            note(MidBossPhase == 3, "rival beaten");
            note(MidBossPhase == 4, "rival gone");
            note(bWarning && BossSequenceFrames > 0, "warning");
            note(BossSequenceFrames >= 1401, "boss sealed");
            note(Stage1BossRArm.hitPoints < 0, "jewel broken");
            note(JewelBreakFrames >= 300, "jewel talk");
            note(Stage1BossLArm.hitPoints == -2, "sword strike");
            note(Stage1BossState >= 1 && Stage1BossState <= 4, "boss open");
            note(Stage1BossState == 5, "boss dying");
            note(bTally != 0, "tally");
            note(strNo >= Stage1Script_EndLine(), "end line");
        }
        note(SceneNo == SCENE_WEAPON_DEMO, "weapon demo");
        note(SceneNo == SCENE_STAGE_SELECT, "stage select");
    }

    std::vector<std::string> events_;
    std::set<std::string> seen_;
};

TEST_F(Stage1CourseTest, EachCharacterPlaysStage1ThroughToTheStageSelect)
{
    const std::vector<std::string> course = {
        "rival talk", "rival beaten", "rival gone", "warning",    "boss sealed", "jewel broken", "jewel talk",
        "sword strike", "boss open", "boss dying",  "tally",     "end line",    "weapon demo",  "stage select"};
    for (i32 chara = 0; chara < 3; ++chara) {
        SCOPED_TRACE(chara);
        SetUp();
        SceneNo = SCENE_STAGE1;
        CharaNo = chara;
        Credits = 3;
        KeepPlayerAlive();
        Boot([&] {
            ASSERT_TRUE(RunUntil([] { return SceneNo == SCENE_WEAPON_DEMO; }, 40000)) << events_.size();
            EXPECT_EQ(WeaponDemoNo, 0);
            // The demo: button 4 counts after demo frame 200.
            ASSERT_TRUE(RunUntil([] { return WeaponDemoFrames > 205; }, 400));
            HoldPad(PadBit(GAME_BUTTON_SHOT));
            Step();
            HoldPad(0);
            for (i32 i = 0; i < 70 && SceneNo == SCENE_WEAPON_DEMO; ++i) Step();
            Note();
            EXPECT_EQ(SceneNo, SCENE_STAGE_SELECT);
        });
        EXPECT_EQ(events_, course);
        events_.clear();
        seen_.clear();
        TearDown();
    }
}

}  // namespace
