// The boss's fight comes with its own step; until then the frame's calls
// into it do nothing and its parts keep what the stage gave them.
#include "Stage1Boss.h"

BossPart Stage1BossBody;
BossPart Stage1BossRArm;
BossPart Stage1BossLArm;

void Stage1Boss_Init() {}

void Stage1Boss_Update(BossPart*, BossPart*, BossPart*) {}

void Stage1Boss_HitTests(BossPart*, BossPart*, BossPart*) {}

void Stage1Boss_DrawGroundBurst(i32) {}

void Stage1Boss_DrawDeathFlash(i32, BossPart*) {}
