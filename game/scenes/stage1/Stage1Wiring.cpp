/*
 * Binds each of the stage's twelve spawn rows to an enemy pool and takes those pools, the carriers
 * and the bullet pools through set-up, movement, hit tests and drawing. The row number is the
 * common key: it picks the wiring entry, the spawn record and, through Stage1Wiring_Pool, the
 * pool. The two init calls must come before the frame calls, since they set up the pools and
 * bullet kinds that those use. Within a frame the fire patterns see the enemies where the last
 * frame left them; the enemies move afterwards.
 */
#include "Stage1Wiring.h"

#include "BulletPatterns.h"
#include "Effect.h"
#include "EnemyMovers.h"
#include "GameColours.h"
#include "GameState.h"
#include "Hit.h"
#include "Item.h"
#include "Player.h"
#include "PlayerShot.h"
#include "Stage.h"
#include "Stage1Boss.h"
#include "Stage1MidBoss.h"
#include "Stage1Timeline.h"

namespace {
constexpr KestColor kBossDropColour = 0xC8FFFFFF;
constexpr i32 kEnemySlot = 0;
constexpr i32 kBulletSlot = 1;

// Bullet kinds 0-6 in the bullet sheet (slot 1), still pictures.
constexpr i32 kBulletKindRects[7][4] = {{218, 118, 20, 20}, {188, 118, 30, 30}, {0, 31, 18, 32},  {160, 118, 28, 27},
                                        {160, 173, 25, 25}, {160, 198, 14, 13}, {160, 145, 9, 28}};

// The boss pools: the mid boss's six, then the boss's six, with kind and colour.
struct BossPoolInit {
    // The kind is an index into kBulletKindRects and must stay within 0 to 6; kind 3, for example,
    // is the 28 x 27 picture at (160, 118).
    i32 pool, kind;
    KestColor colour;
};
constexpr BossPoolInit kBossPools[] = {
    {MIDBOSS_POOL_FAN, 3, kWhite},         {MIDBOSS_POOL_EIGHT_WAY, 3, kWhite},
    {MIDBOSS_POOL_DROP, 6, kWhite},        {MIDBOSS_POOL_ORBIT_CENTRE, 0, kWhite},
    {MIDBOSS_POOL_ORBIT_INNER, 4, kWhite}, {MIDBOSS_POOL_ORBIT_OUTER, 5, kWhite},
    {STAGE1BOSS_POOL_TRIPLE, 0, kWhite},   {STAGE1BOSS_POOL_RING, 1, kWhite},
    {STAGE1BOSS_POOL_SHOWER, 0, kWhite},   {STAGE1BOSS_POOL_TWIN, 0, kWhite},
    {STAGE1BOSS_POOL_FAN, 1, kWhite},      {STAGE1BOSS_POOL_DROP, 1, kBossDropColour},
};

// The mid boss's pools that are drawn and tested (her orbit centres are not).
constexpr i32 kMidBossVisiblePools[5] = {MIDBOSS_POOL_FAN, MIDBOSS_POOL_EIGHT_WAY, MIDBOSS_POOL_DROP,
                                         MIDBOSS_POOL_ORBIT_INNER, MIDBOSS_POOL_ORBIT_OUTER};

const EnemySpawnRecord* Spawn(i32 row)
{
    return &EnemySpawnTable[row];
}

// Hands the pattern the whole pool of one spawn row. The callers pass row numbers as literals, so
// moving a row in kStage1EnemyWiring means changing those numbers too.
void Fire(i32 row, void (*pattern)(Enemy*, const EnemyImageEntry*, i32, i32), i32 cadence, i32 limit)
{
    pattern(Stage1Wiring_Pool(row), EnemyImageTable, cadence, limit);
}

}  // namespace

// An entry's place is its row in EnemySpawnTable, so entries cannot be reordered on their own. Row
// 3, for example, puts kind 2 with 20 hit points into pool 8. The pool numbers all differ; two
// rows with the same pool would set it up twice and move it twice a frame.
const Stage1EnemyWire kStage1EnemyWiring[kStage1EnemyRows] = {
    /* 0 */ {7, 0, 3, Enemy_MoveWeave},
    /* 1 */ {6, 1, 12, Enemy_MoveWeaveSlow},
    /* 2 */ {9, 1, 12, Enemy_MoveWeaveSlow},
    /* 3 */ {8, 2, 20, Enemy_MoveDiveReturn},
    /* 4 */ {11, 0, 2, Enemy_MoveWeave},
    /* 5 */ {10, 3, 8, Enemy_MoveSwayCentre},
    /* 6 */ {13, 2, 20, Enemy_MoveWeaveSlow},
    /* 7 */ {12, 0, 3, Enemy_MoveWeave},
    /* 8 */ {14, 3, 8, Enemy_MoveSide},
    /* 9 */ {1, 2, 12, Enemy_MoveSwerve},
    /* 10 */ {0, 3, 8, Enemy_MoveStraight},
    /* 11 */ {5, 0, 3, Enemy_MoveWeave},
};

Enemy* Stage1Wiring_Pool(i32 row)
{
    return EnemyPools[kStage1EnemyWiring[row].pool];
}

void Stage1Wiring_InitEnemies()
{
    for (i32 row = 0; row < kStage1EnemyRows; ++row) {
        const Stage1EnemyWire& w = kStage1EnemyWiring[row];
        Enemy_InitPool(EnemyPools[w.pool], Spawn(row), w.kind, w.hitPoints, kWhite, 0);
    }
    Stage_InitCarriers();
}

void Stage1Wiring_InitBullets()
{
    // The 7 is the length of kBulletKindRects and has to follow it when a kind is added.
    for (i32 k = 0; k < 7; ++k) {
        const i32* r = kBulletKindRects[k];
        Bullet_SetKind(BulletKinds, k, r[0], r[1], r[2], r[3], 0);
    }
    // The small pools all start as kind 0, and their size constant differs from the boss pools'
    // one below.
    for (i32 pool : kStage1BulletPools) Bullet_InitPool(BulletPools[pool], 0, kBulletPoolSize, kWhite, 0);
    for (const BossPoolInit& b : kBossPools)
        Bullet_InitPool(BossBulletPools[b.pool], b.kind, kBossBulletPoolSize, b.colour, 0);
}

// Seven rows fire; rows 0, 1, 5, 7 and 8 only move.
void Stage1Wiring_MoveActors()
{
    // Each pattern fires, then its bullets move; rows 6 and 11 share one pool.
    Fire(2, Bullet_FireFan3Down, 100, 250);
    Bullet_MovePool(BulletPools[BULLET_POOL_FAN3_DOWN], BulletKinds);
    Fire(3, Bullet_FireRing, 150, 480);
    Bullet_MovePool(BulletPools[BULLET_POOL_RING], BulletKinds);
    Fire(4, Bullet_FireShower, 150, 250);
    Bullet_MoveShower(BulletKinds);
    Fire(6, Bullet_FireAimed, 150, 250);
    // Both rows fire before the single move of the aimed pool; a move after each would advance its
    // bullets twice a frame.
    Fire(11, Bullet_FireAimed, 70, 250);
    Bullet_MovePool(BulletPools[BULLET_POOL_AIMED], BulletKinds);
    Fire(9, Bullet_FireAimedLine, 150, 250);
    Bullet_MovePool(BulletPools[BULLET_POOL_AIMED_LINE], BulletKinds);
    Fire(10, Bullet_FireAimedFan, 150, 250);
    Bullet_MovePool(BulletPools[BULLET_POOL_AIMED_FAN], BulletKinds);

    for (i32 row = 0; row < kStage1EnemyRows; ++row)
        kStage1EnemyWiring[row].mover(Stage1Wiring_Pool(row), Spawn(row), EnemyImageTable);
    Stage_MoveCarriers();
}

void Stage1Wiring_DrawEnemies()
{
    for (i32 row = 0; row < kStage1EnemyRows; ++row)
        Enemy_DrawPool(Stage1Wiring_Pool(row), EnemyImageTable, kEnemySlot);
    Enemy_DrawPool(Carriers, EnemyImageTable, kEnemySlot);
}

void Stage1Wiring_DrawSmallBullets()
{
    for (i32 pool : kStage1BulletPools) Bullet_DrawPool(BulletPools[pool], BulletKinds, kBulletSlot);
}

void Stage1Wiring_DrawBossBullets()
{
    // The boss's pools are read as one unbroken run of indices from kStage1BossFirstPool, so their
    // values must stay consecutive.
    for (i32 p = 0; p < kStage1BossPoolCount; ++p)
        Bullet_DrawPool(BossBulletPools[kStage1BossFirstPool + p], BulletKinds, kBulletSlot);
}

void Stage1Wiring_DrawMidBossBullets()
{
    for (i32 pool : kMidBossVisiblePools) Bullet_DrawPool(BossBulletPools[pool], BulletKinds, kBulletSlot);
}

void Stage1Wiring_HitPlayer()
{
    for (i32 row = 0; row < kStage1EnemyRows; ++row) Hit_PlayerVsEnemies(&Player, Stage1Wiring_Pool(row));
    Hit_PlayerVsEnemies(&Player, Carriers);
    for (i32 pool : kMidBossVisiblePools) Hit_PlayerVsBullets(&Player, BossBulletPools[pool]);
    // At exactly 6500 the boss's pools are still skipped, while the mid boss's are tested at every
    // scroll value.
    if (ScrollValue > kStage1LateScroll)
        for (i32 p = 0; p < kStage1BossPoolCount; ++p)
            Hit_PlayerVsBullets(&Player, BossBulletPools[kStage1BossFirstPool + p]);
    for (i32 pool : kStage1BulletPools) Hit_PlayerVsBullets(&Player, BulletPools[pool]);
}

void Stage1Wiring_SpawnAtDeadEnemies()
{
    i32 pools[kStage1EnemyRows];
    // The callee takes pool indices, not pointers, so the list begins 7, 6, 9, 8. The carriers are
    // not in it.
    for (i32 row = 0; row < kStage1EnemyRows; ++row) pools[row] = kStage1EnemyWiring[row].pool;
    Stage_SpawnAtDeadEnemies(pools, kStage1EnemyRows);
}

void Stage1Wiring_HitShots()
{
    for (i32 row = 0; row < kStage1EnemyRows; ++row) Hit_ShotsVsEnemies(MainShots, Stage1Wiring_Pool(row));
    Hit_ShotsVsEnemies(MainShots, Carriers);
    for (i32 row = 0; row < kStage1EnemyRows; ++row) Hit_HeldShotsVsEnemies(HeldShots, Stage1Wiring_Pool(row));
    Hit_HeldShotsVsEnemies(HeldShots, Carriers);
}
