// Stage 1's boss: three 3D parts (body, right arm, left arm), its six
// bullet pools among the boss pools, and the frame's calls into it. The
// arms' hit-point words carry the script's jewel counter (right) and seal
// (left).
#pragma once

#include "Boss.h"
#include "BossPart.h"
#include "EnemyBullet.h"
#include "KestTypes.h"

// The boss's pools among the boss pools, after the mid boss's.
enum Stage1BossPool : i32 {
    STAGE1BOSS_POOL_TRIPLE = 6,
    STAGE1BOSS_POOL_RING = 7,
    STAGE1BOSS_POOL_SHOWER = 8,
    STAGE1BOSS_POOL_TWIN = 9,
    STAGE1BOSS_POOL_FAN = 10,
    STAGE1BOSS_POOL_DROP = 11,
};
inline constexpr i32 kStage1BossFirstPool = STAGE1BOSS_POOL_TRIPLE;
static_assert(kStage1BossFirstPool == kMidBossPoolCount);
inline constexpr i32 kStage1BossPoolCount = 6;

extern BossPart Stage1BossBody;
extern BossPart Stage1BossRArm;
extern BossPart Stage1BossLArm;
// The boss's state: sealed, the four fighting phases, dying.
enum Stage1BossStateId : i32 {
    STAGE1BOSS_SEALED = 0,
    STAGE1BOSS_LASERS = 1,
    STAGE1BOSS_RINGS = 2,
    STAGE1BOSS_ARMS_APART = 3,
    STAGE1BOSS_SHOWERS = 4,
    STAGE1BOSS_DYING = 5,
};
// The state (a Stage1BossStateId); the sideways move (1 right, 2 left) and
// the sway (0 screen y growing, 1 shrinking).
extern i32 Stage1BossState;
extern i32 Stage1BossDir;
extern i32 Stage1BossSway;

// The boss on the runner: its phases, death, hits and flash.
extern const BossDescription Stage1Boss;

void Stage1Boss_Init();
void Stage1Boss_Update(BossPart* body, BossPart* rightArm, BossPart* leftArm);
void Stage1Boss_HitTests(BossPart* body, BossPart* rightArm, BossPart* leftArm);
void Stage1Boss_DrawGroundBurst(i32 slot);
void Stage1Boss_DrawDeathFlash(i32 slot, BossPart* rightArm);
