// Stage 1's boss: three 3D parts (body, right arm, left arm), its six
// bullet pools among the boss pools, and the frame's calls into it. The
// arms' hit-point words carry the script's jewel counter (right) and seal
// (left).
#pragma once

#include "BossPart.h"
#include "KestTypes.h"

extern BossPart Stage1BossBody;
extern BossPart Stage1BossRArm;
extern BossPart Stage1BossLArm;
// 0 sealed, 1 to 4 the fighting phases, 5 dying; the sideways move (1
// right, 2 left) and the sway (0 screen y growing, 1 shrinking).
extern i32 Stage1BossState;
extern i32 Stage1BossDir;
extern i32 Stage1BossSway;

void Stage1Boss_Init();
void Stage1Boss_Update(BossPart* body, BossPart* rightArm, BossPart* leftArm);
void Stage1Boss_HitTests(BossPart* body, BossPart* rightArm, BossPart* leftArm);
void Stage1Boss_DrawGroundBurst(i32 slot);
void Stage1Boss_DrawDeathFlash(i32 slot, BossPart* rightArm);
