// What the whole-program runs on the built data set share: the program's
// folder over the built "data" and a copy of the built "ed", pushes and
// waits for a scene, the scripted stage-1 and stage-2 players (the harness
// keeps them alive) with the jumps over the stages' empty stretches of
// scroll, and the whole game played from the title to the high-score table
// (PlayWholeRun). Every frame these run goes through RunFrame, so that a
// run can look at or time each one.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "GameHarness.h"
#include "GameState.h"
#include "KestToolRun.h"
#include "Player.h"
#include "Stage.h"
#include "Stage1Boss.h"
#include "Stage1MidBoss.h"
#include "Stage1Script.h"
#include "Stage2Boss.h"
#include "StageDialogue.h"
#include "WeaponDemo.h"
#include "platform/window/PlatMessageBox.h"

class ScriptedRun : public GameHarness {
protected:
    static constexpr u32 kUp = 0, kDown = 1, kLeft = 2, kRight = 3;
    static constexpr u32 kShot = PadBit(GAME_BUTTON_SHOT);
    static constexpr u32 kSkip = PadBit(GAME_BUTTON_BOMB);

    void SetUp() override
    {
        GameHarness::SetUp();
        UseBuiltData();
    }
    // One frame of the run; a run that looks at every frame puts its own
    // in place (and calls Step inside it).
    virtual bool RunFrame() { return Step(); }
    // `frames` frames through RunFrame; false when the program ended first.
    bool Frames(u32 frames)
    {
        for (u32 i = 0; i < frames; ++i)
            if (!RunFrame()) return false;
        return true;
    }
    // Down for one frame, up in the next.
    void Push(u32 mask)
    {
        HoldPad(mask);
        RunFrame();
        HoldPad(0);
        RunFrame();
    }
    // Frames until the scene switches to `scene` (the switch's frame is the
    // last one run); false when it has not after `most` frames.
    bool StepUntil(i32 scene, u32 most)
    {
        for (u32 i = 0; i < most && SceneNo != scene; ++i)
            if (!RunFrame()) return false;
        return SceneNo == scene;
    }

    // What the scripted stage-1 player holds this frame: the tally's
    // confirmation and the talk's next line on every other frame once its
    // text shows, else fire; the sword whenever it is there; under the
    // current target, and near enough to the boss for the sword once the
    // boss is out.
    u32 Stage1Pads(u32 frame) const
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
        return mask | Toward(tx, ty);
    }
    // The arrows that move the player toward (tx, ty).
    static u32 Toward(f32 tx, f32 ty)
    {
        u32 mask = 0;
        if (Player.x < tx - 3.0f) mask |= PadBit(kRight);
        if (Player.x > tx + 3.0f) mask |= PadBit(kLeft);
        if (Player.y < ty - 3.0f) mask |= PadBit(kDown);
        if (Player.y > ty + 3.0f) mask |= PadBit(kUp);
        return mask;
    }

    // What the scripted stage-2 player holds this frame: the talks read
    // line by line, the warning skipped and the tally confirmed on every
    // other frame, else fire held; under the boss's body while it is the
    // target and under its head once the head is exposed.
    u32 Stage2Pads(u32 frame) const
    {
        u32 mask = 0;
        const bool even = frame % 2 == 0;
        if (bTally || bDemo) {
            if (even && (bTally || DemoDelay >= kTalkDelay)) mask |= PadBit(GAME_BUTTON_SHOT);
        } else if (bWarning) {
            if (even) mask |= PadBit(GAME_BUTTON_BOMB);
        } else {
            mask |= PadBit(GAME_BUTTON_SHOT);
        }
        const HitBox& r = (Stage2BossPhase == STAGE2BOSS_ORBIT ? Stage2BossHead : Stage2BossBody).hitRects[0];
        return mask | Toward((r.left + r.right) / 2.0f, 380.0f);
    }
    // The empty stretches of either stage's scroll go by at once.
    static void SkipEmptyScroll()
    {
        if (bDemo || bWarning) return;
        if (SceneNo == SCENE_STAGE1) {
            if (ScrollValue > 60.0f && ScrollValue < 3100.0f) ScrollValue = 3100.0f;
            if (ScrollValue > 3300.0f && ScrollValue < 6700.0f) ScrollValue = 6700.0f;
        }
        if (SceneNo == SCENE_STAGE2 && ScrollValue > 60.0f && ScrollValue < 7400.0f) ScrollValue = 7400.0f;
    }

    // Plays stage 1 until `done` holds, at most `limit` frames; Note runs
    // after every frame.
    bool RunStage1Until(const std::function<bool()>& done, u32 limit)
    {
        for (u32 i = 0; i < limit; ++i) {
            if (done()) return true;
            if (SceneNo == SCENE_STAGE1) SkipEmptyScroll();
            HoldPad(Stage1Pads(Frame()));
            if (!RunFrame()) return false;
            Note();
        }
        return done();
    }
    virtual void Note() {}

    // Plays stage 2 until the scene is `scene`, at most `limit` frames.
    bool RunStage2Until(i32 scene, u32 limit)
    {
        for (u32 i = 0; i < limit && SceneNo != scene; ++i) {
            SkipEmptyScroll();
            HoldPad(Stage2Pads(Frame()));
            if (!RunFrame()) return false;
        }
        return SceneNo == scene;
    }

    // The whole game as the first heroine, inside Boot, after
    // StartWholeRun: the title's start row, the prologue skipped, the
    // character select, the story, stage 1 played through (its mid boss
    // and boss), the sword demo, the stage select, the story again, stage 2
    // to its boss's defeat, the flame demo, the closing picture and a second
    // of the high-score table. A failed step ends the run (a fatal failure).
    void StartWholeRun()
    {
        plat::QueueMessageBoxAnswer(plat::kAnswerNo);  // stay in the window
        SceneNo = SCENE_TITLE;
        KeepPlayerAlive();
    }
    void PlayWholeRun()
    {
        PlayToStage1();
        if (testing::Test::HasFatalFailure()) return;

        ASSERT_TRUE(RunStage1Until([] { return SceneNo == SCENE_WEAPON_DEMO; }, 40000));
        EXPECT_EQ(WeaponDemoNo, 0);
        ASSERT_TRUE(RunStage1Until([] { return WeaponDemoFrames > 205; }, 400));
        Push(kShot);
        ASSERT_TRUE(StepUntil(SCENE_STAGE_SELECT, 70));
        Frames(90);
        Push(kShot);
        ASSERT_TRUE(StepUntil(SCENE_DEMO, 200));
        for (int i = 0; i < 200 && SceneNo == SCENE_DEMO; ++i) Push(i % 2 ? kShot : 0);
        ASSERT_TRUE(StepUntil(SCENE_STAGE2, 60));

        ASSERT_TRUE(RunStage2Until(SCENE_WEAPON_DEMO, 20000)) << Stage2BossPhase;
        EXPECT_EQ(WeaponDemoNo, 1);
        for (int i = 0; i < 400 && SceneNo == SCENE_WEAPON_DEMO; ++i) Push(kShot);
        ASSERT_TRUE(StepUntil(SCENE_ENDING, 70));
        ASSERT_TRUE(StepUntil(SCENE_HIGH_SCORE, 600));
        Frames(60);
    }
    // The start of the whole run: from the title to the first frame of
    // stage 1 as the first heroine.
    void PlayToStage1()
    {
        ASSERT_TRUE(Frames(60));
        Push(kShot);
        Frames(120);
        Push(kShot);
        ASSERT_TRUE(StepUntil(SCENE_PROLOGUE, 70));
        Frames(59);
        Push(kSkip);
        ASSERT_TRUE(StepUntil(SCENE_CHARA_SELECT, 60));
        Frames(100);
        Push(kShot);
        ASSERT_TRUE(StepUntil(SCENE_DEMO, 180));
        Frames(79);
        for (int line = 1; line <= 4; ++line) Push(kShot);
        ASSERT_TRUE(StepUntil(SCENE_STAGE1, 60));
        ASSERT_EQ(CharaNo, 0);
    }
};
