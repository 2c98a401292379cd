// What the whole-program runs on the built data set share: the program's
// folder over the built "data" and a copy of the built "ed", pushes and
// waits for a scene, and the scripted stage-1 player (the harness keeps
// her alive) with the jumps over the stage's empty stretches of scroll.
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
#include "StageDialogue.h"

class ScriptedRun : public GameHarness {
protected:
    static constexpr u32 kUp = 0, kDown = 1, kLeft = 2, kRight = 3;

    static std::filesystem::path BuildFolder()
    {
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

    // Plays stage 1 until `done` holds, at most `limit` frames; Note runs
    // after every frame.
    bool RunStage1Until(const std::function<bool()>& done, u32 limit)
    {
        for (u32 i = 0; i < limit; ++i) {
            if (done()) return true;
            // The empty stretches of scroll go by at once.
            if (!bDemo && !bWarning && SceneNo == SCENE_STAGE1) {
                if (ScrollValue > 60.0f && ScrollValue < 3100.0f) ScrollValue = 3100.0f;
                if (ScrollValue > 3300.0f && ScrollValue < 6700.0f) ScrollValue = 6700.0f;
            }
            HoldPad(Stage1Pads(Frame()));
            if (!Step()) return false;
            Note();
        }
        return done();
    }
    virtual void Note() {}
};
