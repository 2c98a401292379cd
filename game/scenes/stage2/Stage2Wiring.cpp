/*
 * Binds the shared enemy and bullet code to this stage through constant tables, and walks those
 * tables to set up, move, test and draw the pools. A row number ties things together: it selects
 * the spawn record, the enemy pool with its kind, hit points and mover, and, for nine of the rows,
 * a fire pattern. The pools themselves are shared globals, so both init functions must run before
 * the first frame's calls. Small bullets and boss bullets live in separate pools with separate
 * calls, which lets the caller run either set alone.
 */
#include "Stage2Wiring.h"

#include "BulletPatterns.h"
#include "EnemyBullet.h"
#include "EnemyMovers.h"
#include "GameColours.h"
#include "GameState.h"
#include "Hit.h"
#include "Player.h"
#include "PlayerShot.h"
#include "Stage.h"
#include "Stage2Boss.h"

namespace {
// These two must stay equal to STAGE2_SLOT_ENEMY and STAGE2_SLOT_CHIP1, which this file does not
// include.
constexpr i32 kEnemySlot = 0;
constexpr i32 kBulletSlot = 1;

// Bullet kinds 0-2 in the bullet sheet (slot 1), still pictures.
constexpr i32 kBulletKindRects[3][4] = {{218, 118, 20, 20}, {278, 138, 32, 32}, {350, 138, 24, 24}};

// The small pools cleared at init: 0, 2, 4 and 6 to 23.
constexpr i32 kClearedPools[] = {0, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
// The small pools the stage's patterns fill, tested against the player in
// this order and drawn while the scroll runs.
constexpr i32 kPatternPools[] = {BULLET_POOL_AIMED,        BULLET_POOL_RING,           BULLET_POOL_SHOWER,
                                 BULLET_POOL_FAN3_DOWN,    BULLET_POOL_FAN3_DOWN_FAST, BULLET_POOL_BOOMERANG,
                                 BULLET_POOL_AIMED_SPREAD, BULLET_POOL_FAN5_DOWN,      BULLET_POOL_DRIFT};

// The boss's five pools with their kinds.
constexpr i32 kBossPoolKinds[kStage2BossPoolCount] = {2, 2, 1, 2, 1};

// The rows with a fire pattern: the pattern with its cadence and height
// limit, then its bullets' mover (over the pattern's own pool).
struct FireWire {
    // Indexes kStage2EnemyWiring, not EnemyPools: row 2 fires from the enemies in pool 9.
    i32 row;
    void (*pattern)(Enemy*, const EnemyImageEntry*, i32, i32);
    i32 cadence, limit;
    // Read only when the mover is null; then it must be the pool the pattern fills, or the new
    // bullets would stay unmoved by this table.
    i32 pool;                          // for the common mover
    void (*mover)(const BulletKind*);  // a pattern's own mover, or null
};
// A pattern added here also needs its bullet pool in kPatternPools, since that list alone decides
// which small bullets are drawn and tested against the player.
constexpr FireWire kFire[] = {
    {2, Bullet_FireFan3Down, 100, 250, 2, nullptr},     {3, Bullet_FireBoomerang, 80, 300, 6, Bullet_MoveBoomerang},
    {4, Bullet_FireAimed, 150, 250, 23, nullptr},       {5, Bullet_FireAimedSpread, 80, 300, 7, nullptr},
    {8, Bullet_FireFan3DownFast, 150, 250, 4, nullptr}, {9, Bullet_FireShower, 150, 250, 18, Bullet_MoveShower},
    {11, Bullet_FireRing, 150, 250, 19, nullptr},       {12, Bullet_FireFan5Down, 100, 250, 0, nullptr},
    {13, Bullet_FireDrift, 20, 250, 11, nullptr},
};

const EnemySpawnRecord* Spawn(i32 row)
{
    return &EnemySpawnTable[row];
}

}  // namespace

// Each row has a pool of its own, and pool 2 is not used. Two rows sharing a pool would initialise
// it twice, the later row winning, and run two movers over it in every frame.
const Stage2EnemyWire kStage2EnemyWiring[kStage2EnemyRows] = {
    /* 0 */ {7, 0, 3, Enemy_MoveWeave},
    /* 1 */ {6, 1, 12, Enemy_MoveWeaveSlow},
    /* 2 */ {9, 1, 12, Enemy_MoveWeaveSlow},
    /* 3 */ {8, 4, 5, Enemy_MoveWeave},
    /* 4 */ {11, 0, 3, Enemy_MoveWeave},
    /* 5 */ {10, 2, 8, Enemy_MoveSide},
    /* 6 */ {13, 2, 8, Enemy_MoveSwayCentre},
    /* 7 */ {12, 3, 20, Enemy_MoveAimedDash},
    /* 8 */ {14, 1, 12, Enemy_MoveWeaveSlow},
    /* 9 */ {1, 0, 12, Enemy_MoveWeave},
    /* 10 */ {0, 3, 20, Enemy_MoveRandomDash},
    /* 11 */ {5, 1, 12, Enemy_MoveStraight},
    /* 12 */ {4, 2, 8, Enemy_MoveSwerve},
    /* 13 */ {3, 4, 5, Enemy_MoveDrop},
};

Enemy* Stage2Wiring_Pool(i32 row)
{
    return EnemyPools[kStage2EnemyWiring[row].pool];
}

void Stage2Wiring_InitEnemies()
{
    for (i32 row = 0; row < kStage2EnemyRows; ++row) {
        const Stage2EnemyWire& w = kStage2EnemyWiring[row];
        Enemy_InitPool(EnemyPools[w.pool], Spawn(row), w.kind, w.hitPoints, kWhite, 0);
    }
    Stage_InitCarriers();
}

// Kinds 0 to 2 are registered first, then the pools are set up with them: the small pools all
// start as kind 0, the boss's as kind 1 or 2. Small pools 1, 3 and 5 are left untouched.
void Stage2Wiring_InitBullets()
{
    for (i32 k = 0; k < 3; ++k) {
        const i32* r = kBulletKindRects[k];
        Bullet_SetKind(BulletKinds, k, r[0], r[1], r[2], r[3], 0);
    }
    for (i32 pool : kClearedPools) Bullet_InitPool(BulletPools[pool], 0, kBulletPoolSize, kWhite, 0);
    for (i32 p = 0; p < kStage2BossPoolCount; ++p)
        Bullet_InitPool(BossBulletPools[p], kBossPoolKinds[p], kBossBulletPoolSize, kWhite, 0);
}

// Firing comes before the enemies' movers, so patterns work from the positions the frame before
// left. The dead are handled last, after every mover has run.
void Stage2Wiring_MoveActors()
{
    for (const FireWire& f : kFire) {
        f.pattern(Stage2Wiring_Pool(f.row), EnemyImageTable, f.cadence, f.limit);
        // A pattern's own mover is given no pool and replaces the common one; row 3 runs
        // Bullet_MoveBoomerang, while row 2 runs Bullet_MovePool over pool 2.
        if (f.mover)
            f.mover(BulletKinds);
        else
            Bullet_MovePool(BulletPools[f.pool], BulletKinds);
    }
    for (i32 row = 0; row < kStage2EnemyRows; ++row)
        kStage2EnemyWiring[row].mover(Stage2Wiring_Pool(row), Spawn(row), EnemyImageTable);
    Stage_MoveCarriers();
    // Turns rows into pool indices, since the shared spawn step knows nothing of this stage's
    // rows: the list begins 7, 6, 9.
    i32 pools[kStage2EnemyRows];
    for (i32 row = 0; row < kStage2EnemyRows; ++row) pools[row] = kStage2EnemyWiring[row].pool;
    Stage_SpawnAtDeadEnemies(pools, kStage2EnemyRows);
}

void Stage2Wiring_HitPlayer()
{
    for (i32 row = 0; row < kStage2EnemyRows; ++row) Hit_PlayerVsEnemies(&Player, Stage2Wiring_Pool(row));
    Hit_PlayerVsEnemies(&Player, Carriers);
    for (i32 pool : kPatternPools) Hit_PlayerVsBullets(&Player, BulletPools[pool]);
}

void Stage2Wiring_HitPlayerBoss()
{
    for (i32 p = 0; p < kStage2BossPoolCount; ++p) Hit_PlayerVsBullets(&Player, BossBulletPools[p]);
}

// Main shots go through all the pools and the carriers before any held shot is tested, so within a
// frame their hits are dealt with first.
void Stage2Wiring_HitShots()
{
    for (i32 row = 0; row < kStage2EnemyRows; ++row) Hit_ShotsVsEnemies(MainShots, Stage2Wiring_Pool(row));
    Hit_ShotsVsEnemies(MainShots, Carriers);
    for (i32 row = 0; row < kStage2EnemyRows; ++row) Hit_HeldShotsVsEnemies(HeldShots, Stage2Wiring_Pool(row));
    Hit_HeldShotsVsEnemies(HeldShots, Carriers);
}

// Row order is also screen order: a later row covers an earlier one, and the carriers lie over all
// of them.
void Stage2Wiring_DrawEnemies()
{
    for (i32 row = 0; row < kStage2EnemyRows; ++row)
        Enemy_DrawPool(Stage2Wiring_Pool(row), EnemyImageTable, kEnemySlot);
    Enemy_DrawPool(Carriers, EnemyImageTable, kEnemySlot);
}

// Walks the same list as the player's hit test, so the small bullets that are drawn are the ones
// that can hit.
void Stage2Wiring_DrawSmallBullets()
{
    for (i32 pool : kPatternPools) Bullet_DrawPool(BulletPools[pool], BulletKinds, kBulletSlot);
}

void Stage2Wiring_DrawBossBullets()
{
    for (i32 p = 0; p < kStage2BossPoolCount; ++p) Bullet_DrawPool(BossBulletPools[p], BulletKinds, kBulletSlot);
}
