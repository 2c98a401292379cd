// Stage 2's boss: six 3D parts (head, body, two arms, two hands) that come
// together during the boss sequence, then fight in four phases chosen by
// the head's hit points and the head's and body's timers, and die in a
// fifth with explosions, a sinking and a white flash. Only the head's hit
// points decide the fight.
#pragma once

#include "Boss.h"
#include "BossPart.h"
#include "KestTypes.h"

struct BulletKind;
struct EffectKind;
struct Effect;
struct EnemyBullet;

// The boss's pools among the boss pools (stage 1's are empty by then).
enum Stage2BossPool : i32 {
    STAGE2BOSS_POOL_FAN = 0,
    STAGE2BOSS_POOL_TURNING = 1,
    STAGE2BOSS_POOL_SPREAD = 2,
    STAGE2BOSS_POOL_RING = 3,
    STAGE2BOSS_POOL_SPREAD_KEEP = 4,
};
inline constexpr i32 kStage2BossPoolCount = 5;

extern BossPart Stage2BossHead;
extern BossPart Stage2BossBody;
extern BossPart Stage2BossRArm;
extern BossPart Stage2BossLArm;
extern BossPart Stage2BossRHand;
extern BossPart Stage2BossLHand;

enum Stage2BossPhaseId : i32 {
    STAGE2BOSS_ENTRANCE = 0,
    STAGE2BOSS_BODY_OPEN = 1,
    STAGE2BOSS_HANDS_APART = 2,
    STAGE2BOSS_SINKING = 3,
    STAGE2BOSS_ORBIT = 4,
    STAGE2BOSS_DYING = 5,
};
extern i32 Stage2BossPhase;

// The boss on the runner: its phases, death, hits and flash.
extern const BossDescription Stage2Boss;

inline constexpr i32 kStage2BossHeadHitPoints = 1200;

void Stage2Boss_Init();
// The parts' starting values (models kept): the head 1200 hit points at
// height 10, the body 10000 at -5, arms and hands at 10.
void Stage2Boss_StartParts();
// The boss sequence's skip: the parts at their places, the body lower
// when skipped at frame 501 or later.
void Stage2Boss_SkipHeights(bool late);
void Stage2Boss_Update(BossPart* head, BossPart* body, BossPart* rightArm, BossPart* leftArm, BossPart* rightHand,
                       BossPart* leftHand);
void Stage2Boss_HitTests(BossPart* head, BossPart* body, BossPart* rightHand, BossPart* leftHand);
void Stage2Boss_DrawDeathFlash(i32 slot, const BossPart* part);

// The patterns (part, pool, cadence, limit) and the movers (pool, kinds).
void Stage2Boss_FireFan9(BossPart* part, EnemyBullet* pool, i32 cadence, i32 limit);
void Stage2Boss_FireTurnPair(BossPart* part, EnemyBullet* pool, i32 cadence, i32 limit);
void Stage2Boss_FireSpread7(BossPart* part, EnemyBullet* pool, i32 cadence, i32 limit);
void Stage2Boss_FireRing20(BossPart* part, EnemyBullet* pool, i32 cadence, i32 limit);
void Stage2Boss_FireSpread7Keep(BossPart* part, EnemyBullet* pool, i32 cadence, i32 limit);
void Stage2Boss_MoveBullets(EnemyBullet* pool, const BulletKind* kinds);
void Stage2Boss_MoveTurning(EnemyBullet* pool, const BulletKind* kinds);
void Stage2Boss_SpawnExplosion(Effect* pool, const EffectKind* kinds, const BossPart* part);
