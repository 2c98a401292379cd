// label: e2e
// Stage 1 played through by a scripted player for each character, with the
// built data set: the opening talk, the rival's arrival, fight and defeat,
// the warning and the boss's rise, the jewel, the sword's strike, the open
// fight to the boss's death, the tally and the final talk, then the weapon
// demo and the stage select. The player is kept alive by the harness. The
// long empty stretches of scroll between the events are jumped over.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "GameState.h"
#include "Player.h"
#include "ScriptedRun.h"
#include "Stage.h"
#include "Stage1.h"
#include "Stage1Boss.h"
#include "Stage1MidBoss.h"
#include "Stage1Script.h"
#include "Stage1Timeline.h"
#include "StageDialogue.h"
#include "Sword.h"
#include "WeaponDemo.h"

namespace {

class Stage1CourseTest : public ScriptedRun {
protected:
    bool RunUntil(const std::function<bool()>& done, u32 limit) { return RunStage1Until(done, limit); }

    void Note() override
    {
        auto note = [&](bool cond, const char* what) {
            if (cond && seen_.insert(what).second) events_.push_back(what);
        };
        if (SceneNo == SCENE_STAGE1) {
            note(ScrollValue > 3150.0f && bDemo, "rival talk");
            note(MidBossPhase == 3, "rival beaten");
            note(MidBossPhase == 4, "rival gone");
            note(bWarning && BossSequenceFrames > 0, "warning");
            note(BossSequenceFrames >= kStage1SeqFight, "boss sealed");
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
        "rival talk",   "rival beaten", "rival gone", "warning", "boss sealed", "jewel broken", "jewel talk",
        "sword strike", "boss open",    "boss dying", "tally",   "end line",    "weapon demo",  "stage select"};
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
