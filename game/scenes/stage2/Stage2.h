// Stage 2 (scene 9): the stage frame with stage 2's files, wiring, magma
// rocks, talks, warning and camera flight around the six-part boss; its
// clear closes map point 1 and leads to the flame weapon demo.
#pragma once

#include "KestTypes.h"
#include "SoundTable.h"
#include "Stage.h"

void Stage2_Init();
void Stage2_Move();
void Stage2_Draw();
void Stage2_Release();
// The stage's fade step, at the end of each move; it may end the scene.
void Stage2_UpdateFade();
// The player's input: volleys, held fire, the talk keys, movement, the
// boss sequence's skip.
void Stage2_UpdateInput();

// The stage's own sound slots, loaded by its init beside those of every
// stage: the boss's death, the rocks' and the boss's own effects, the
// stage's and the boss's music.
// The stage's own effect slots; the flame's burn is the rock break.
enum Stage2Se : i32 {
    STAGE2_SE_ALERT = kStageOwnSeFirst,
    STAGE2_SE_MAGMA = kStageOwnSeFirst + 1,
    STAGE2_SE_MAGMA_BREAK = kStageOwnSeFirst + 2,
    STAGE2_SE_BOSS_JOINT = kStageOwnSeFirst + 3,
    STAGE2_SE_BOSS_NAME = kStageOwnSeFirst + 4,
};
static_assert(int(STAGE2_SE_MAGMA_BREAK) == int(SE_FLAME_BURN));

// Character 2's volley in this stage: its three main fires lie 10 frames
// apart (1, 11, 21, ending at 22).
inline constexpr i32 kStage2VolleyStep = 10;

inline constexpr i32 kStage2SoundCount = 8;
extern const StageSoundFile Stage2Sounds[kStage2SoundCount];
