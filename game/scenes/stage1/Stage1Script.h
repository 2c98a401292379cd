// Stage 1's script: the per-character rules the frame calls at fixed
// points, the talk keys, and the boss sequence's draws.
#pragma once

#include "KestTypes.h"

// One letter of the boss's name card: its centre, its size, and where it
// is drawn from texture slot 9.
struct BossNameCardLetter {
    f32 x, y, w, h;
    KestRect destination, source;
};
extern BossNameCardLetter BossNameCard[5];

// The lines by character: from the weapon line on, the sword works and
// the gauge shows; the end line leads out of the stage.
inline constexpr i32 kStage1WeaponLine[3] = {20, 35, 24};
inline constexpr i32 kStage1EndLine[3] = {31, 53, 37};
i32 Stage1Script_WeaponLine();
i32 Stage1Script_EndLine();

// The frame's calls, in its order: the script block; the boss sequence's
// sounds; the camera's moves in the boss sequence; the rival's return;
// the jewel's breaking and the seal's strike. All but the camera's are
// steps of the frame: they run every frame, their rules keeping their own
// conditions, so each says it ran.
bool Stage1Script_Run();
bool Stage1Script_BossSounds();
void Stage1Script_MoveCamera();
bool Stage1Script_BossEnd();
bool Stage1Script_Jewel();

// The talk keys, from the input step while a talk shows its text: the
// character's skip (button 5) and, after each line (button 4), the
// character's closing rules. Then the boss sequence's skip.
void Stage1Script_SkipTalk();
void Stage1Script_CloseTalk();
void Stage1Script_SkipSequence();

// The draws: the boss's name card and the jewel's breaking.
void Stage1Script_DrawNameCard();
void Stage1Script_DrawJewelBreak();
