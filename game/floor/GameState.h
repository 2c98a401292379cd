// The game-wide variables: GameState, which outlives the scenes, and
// PlayState, the flags and counters of the stage being played. They are
// plain globals so that every module (and every test) reads them by name.
#pragma once

#include "KestTypes.h"

// SceneId: the scene numbers the dispatcher runs by. 1 has no scene.
enum SceneId : i32 {
    SCENE_TITLE = 0,
    SCENE_NONE = 1,
    SCENE_PROLOGUE = 2,
    SCENE_CHARA_SELECT = 3,
    SCENE_STAGE_SELECT = 4,
    SCENE_DEMO = 5,
    SCENE_WEAPON_DEMO = 6,
    SCENE_HIGH_SCORE = 7,
    SCENE_STAGE1 = 8,
    SCENE_STAGE2 = 9,
    SCENE_ENDING = 10,
};
inline constexpr i32 SCENE_COUNT = 11;

// GameButton: what the game reads the pad bits of pad 0 as.
enum GameButton : u32 {
    GAME_BUTTON_SHOT = 4,     // shot, confirm, next line
    GAME_BUTTON_BOMB = 5,     // bomb, skip
    GAME_BUTTON_SPECIAL = 6,  // special weapon
};

// ---- GameState ----------------------------------------------------------
// Which scene runs, which character plays, how far the story and the run
// have come. The score, the extend counter and the combo belong here too
// and live with the scoring module.
extern i32 SceneNo;       // the current SceneId; 0 at start
extern i32 CharaNo;       // character 0, 1 or 2
extern i32 StoryNo;       // story part 0 to 3
extern i32 StageNo;       // the chosen map point: 0 at start, then 1 or 3
extern i32 Credits;       // continues left; 3 at start
extern i32 MapPoint[4];   // map points 1 to 4 open (1) or closed (0)
extern i32 WeaponDemoNo;  // 0 sword, 1 flame

// ---- PlayState ----------------------------------------------------------
// The stage being played: set afresh by each stage init, obeyed by every
// actor. Flags are int32 used as booleans.
extern f32 ScrollValue;    // +1 per frame of free play while the scroll runs
extern i32 PlayFrames;     // frames of free play since the stage, a talk or a revival
extern i32 bEntry;         // the player rises into the field
extern i32 bDemo;          // a dialogue is shown
extern i32 bWarning;       // the boss warning and entrance
extern i32 bScrollStop;    // the scroll stands still
extern i32 bGameOver;      // the continue prompt runs
extern i32 bGameOverExit;  // the stage runs out to the high scores
extern i32 bTally;         // the stage-clear tally runs
extern i32 bRevival;       // the 200 frames after a continue
extern i32 ContinueFrames;
extern i32 ContinueCursor;  // 0 yes, 1 no
extern i32 TallyFrames;
extern i32 RevivalFrames;
extern i32 ExitFrames;

// ---- Scene textures ------------------------------------------------------
// The 30 texture slots every scene draws from by number; KEST_NONE (-1)
// while a slot holds nothing.
inline constexpr i32 SCENE_TEXTURE_SLOTS = 30;
extern KestHandle SceneTextures[SCENE_TEXTURE_SLOTS];
// The handle in a slot; KEST_NONE for a number outside the 30, so that a
// draw from a wrong slot draws nothing.
KestHandle SceneTexture(i32 slot);

// ---- The player's permissions --------------------------------------------
// Each rule with its own flag set; where two rules differ they stay two.

// Play is halted: a talk or the warning runs (enemies, bullets, shots and
// weapons are cleared away and the player stands).
bool PlayState_Halted();
// A frame of free play: none of the game-over exit, a talk, the warning,
// the entry or the game over holds (stage 1's frame, the score and combo).
bool PlayState_FreePlay();
// The weapons may fire (volleys, bombs, the sword, the flame): past the
// first 10 frames of play, and none of the tally, the game over, the
// entry, a talk, the warning or the game-over exit holds.
bool PlayState_WeaponsMayFire();
// The player may move: neither the entry, the game over nor the tally.
bool PlayState_PlayerMayMove();

// A stage's init: every PlayState variable 0, but bEntry 1.
void PlayState_Reset();
// GameState as the program starts: scene 0, character 0, story 0, stage 0,
// 3 credits, every map point open, the sword demo.
void GameState_Reset();
