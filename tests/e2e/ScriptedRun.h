// What the whole-program runs on the built data set share: the program's
// folder over the built "data" and a copy of the built "ed", pushes and
// waits for a scene, and the scripted stage-1 and stage-2 players (the
// harness keeps them alive) with the jumps over the stages' empty
// stretches of scroll.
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

class ScriptedRun : public GameHarness {
protected:
    static constexpr u32 kUp = 0, kDown = 1, kLeft = 2, kRight = 3;

    // The build folder: the program's own for a tool built there (a
    // benchmark), else its parent (the tests' folder sits in it).
    static std::filesystem::path BuildFolder()
    {
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe").parent_path();
        if (std::filesystem::exists(self / "datagen")) return self;
        return std::filesystem::path(KestBuiltProgram("datagen")).parent_path();
    }
    void SetUp() override
    {
        namespace fs = std::filesystem;
        GameHarness::SetUp();
        const fs::path build = BuildFolder();
        ASSERT_TRUE(fs::exists(build / "data" / "texture" / "Enemy.png")) << build;
        fs::remove_all(Folder() + "/data");
        fs::create_directory_symlink(build / "data", Folder() + "/data");
        fs::copy(build / "ed", Folder() + "/ed", fs::copy_options::recursive);
    }
    // Down for one frame, up in the next.
    void Push(u32 mask)
    {
        HoldPad(mask);
        Step();
        HoldPad(0);
        Step();
    }
    // Frames until the scene switches to `scene` (the switch's frame is the
    // last one run); false when it has not after `most` frames.
    bool StepUntil(i32 scene, u32 most)
    {
        for (u32 i = 0; i < most && SceneNo != scene; ++i)
            if (!Step()) return false;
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
            if (!Step()) return false;
            Note();
        }
        return done();
    }
    virtual void Note() {}
};
