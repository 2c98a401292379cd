// Stage 1 (scene 8): the stage frame the stages share, with stage 1's
// files, wiring, script calls and draw layers.
#pragma once

#include "KestTypes.h"
#include "SoundTable.h"
#include "Stage.h"
#include "TalkLimits.h"

void Stage1_Init();
void Stage1_Move();
void Stage1_Draw();
void Stage1_Release();
// The stage's fade step, at the end of each move; it may end the scene.
void Stage1_UpdateFade();
// The player's input: volleys, held fire, the talk keys, movement.
void Stage1_UpdateInput();
// The current character's talk table, its sword's line naming the pad
// button the special weapon is on now.
const TalkRow* Stage1_TalkRows();

// The stage's own sound slots, loaded by its init beside those of every
// stage: the boss's death and laser, the stage's and the boss's music.
// The stage's own effect slot.
enum Stage1Se : i32 { STAGE1_SE_BOSS_LASER = kStageOwnSeFirst };

// Character 2's volley in this stage: its three main fires lie 7 frames
// apart (1, 8, 15, ending at 16).
inline constexpr i32 kStage1VolleyStep = 7;

inline constexpr i32 kStage1SoundCount = 4;
extern const StageSoundFile Stage1Sounds[kStage1SoundCount];

// The stage's own counters, read and moved by its script.
extern i32 JewelBreakFrames;  // frames of the jewel's breaking
// The camera's rest values from which the boss sequence rebuilds
// CameraEye and CameraTarget.
extern f32 Stage1EyeX, Stage1EyeY, Stage1EyeZ;
extern f32 Stage1TargetX, Stage1TargetY, Stage1TargetZ;
