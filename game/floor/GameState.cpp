/*
 * Holds the run's globals and the stage's flags, and answers from those flags what play allows at
 * the moment. PlayState_Reset starts a stage with bEntry set, so free play, weapons and movement
 * are all refused until bEntry is cleared. The permission functions only read the flags, and each
 * tests a different set. The two resets are independent: neither touches the other's variables or
 * the texture slots.
 */
#include "GameState.h"

i32 SceneNo = SCENE_TITLE;
i32 CharaNo = 0;
i32 StoryNo = 0;
i32 StageNo = 0;
i32 Credits = 3;
i32 MapPoint[4] = {1, 1, 1, 1};
i32 WeaponDemoNo = 0;

f32 ScrollValue = 0.0f;
i32 PlayFrames = 0;
i32 bEntry = 0;
i32 bDemo = 0;
i32 bWarning = 0;
i32 bScrollStop = 0;
i32 bGameOver = 0;
i32 bGameOverExit = 0;
i32 bTally = 0;
i32 bRevival = 0;
i32 ContinueFrames = 0;
i32 ContinueCursor = 0;
i32 TallyFrames = 0;
i32 RevivalFrames = 0;
i32 ExitFrames = 0;

KestHandle SceneTextures[SCENE_TEXTURE_SLOTS] = {
    KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE,
    KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE,
    KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE};

KestHandle SceneTexture(i32 slot)
{
    return (slot >= 0 && slot < SCENE_TEXTURE_SLOTS) ? SceneTextures[slot] : KEST_NONE;
}

namespace {

// The weapons wait for this many frames of play.
constexpr i32 kWeaponStartFrames = 10;

}  // namespace

bool PlayState_Halted()
{
    return bDemo || bWarning;
}

bool PlayState_FreePlay()
{
    return !bGameOverExit && !bDemo && !bWarning && !bEntry && !bGameOver;
}

bool PlayState_WeaponsMayFire()
{
    // The comparison is strict: at PlayFrames 10 the weapons still wait, at 11 they may fire.
    return PlayFrames > kWeaponStartFrames && !bTally && !bGameOver && !bEntry && !bDemo && !bWarning && !bGameOverExit;
}

bool PlayState_PlayerMayMove()
{
    // bDemo and bWarning are not tested here, so this can be true while PlayState_Halted is true
    // as well.
    return !bEntry && !bGameOver && !bTally;
}

void PlayState_Reset()
{
    ScrollValue = 0.0f;
    PlayFrames = 0;
    bEntry = 1;
    bDemo = bWarning = bScrollStop = 0;
    bGameOver = bGameOverExit = bTally = bRevival = 0;
    ContinueFrames = ContinueCursor = TallyFrames = RevivalFrames = ExitFrames = 0;
}

void GameState_Reset()
{
    SceneNo = SCENE_TITLE;
    CharaNo = StoryNo = StageNo = 0;
    Credits = 3;
    for (i32& point : MapPoint) point = 1;
    WeaponDemoNo = 0;
}
