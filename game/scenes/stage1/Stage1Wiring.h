// Stage 1's wiring: which spawn row fills which enemy pool with which kind,
// hit points, mover and fire pattern; the carriers; the bullet kinds and
// pools; and the frame's calls that run, draw and test them in order.
#pragma once

#include "BulletPatterns.h"
#include "Enemy.h"
#include "EnemyBullet.h"
#include "KestTypes.h"

inline constexpr i32 kStage1EnemyRows = 12;

// One spawn row of stage 1.
struct Stage1EnemyWire {
    i32 pool;  // EnemyPools index
    i32 kind;  // image table row
    i32 hitPoints;
    void (*mover)(Enemy*, const EnemySpawnRecord*, const EnemyImageEntry*);
};
extern const Stage1EnemyWire kStage1EnemyWiring[kStage1EnemyRows];

// The enemy pool of spawn row `row`.
Enemy* Stage1Wiring_Pool(i32 row);
// The six small bullet pools the stage's patterns fill.
inline constexpr i32 kStage1BulletPools[6] = {BULLET_POOL_FAN3_DOWN, BULLET_POOL_RING,       BULLET_POOL_SHOWER,
                                              BULLET_POOL_AIMED,     BULLET_POOL_AIMED_LINE, BULLET_POOL_AIMED_FAN};

// At init, after the stage files: the twelve pools and the carriers; then
// the bullet kinds, the small and the boss bullet pools.
void Stage1Wiring_InitEnemies();
void Stage1Wiring_InitBullets();
// The fire patterns with their bullet movers, the twelve movers in row
// order and the four carriers.
void Stage1Wiring_MoveActors();
// The player against the twelve pools and the carriers, then against the
// mid boss's visible pools, the boss's (late in the stage) and the six
// small-enemy pools.
void Stage1Wiring_HitPlayer();
// The main shots, then the held shots, against the twelve pools and the
// carriers.
void Stage1Wiring_HitShots();
// The explosions and items at the enemies that died this frame, and the
// items' fall and collection.
void Stage1Wiring_SpawnAtDeadEnemies();
// Every enemy pool and the carriers from slot 0.
void Stage1Wiring_DrawEnemies();
// The small-enemy bullets, the boss's and the mid boss's pools (visible
// ones), from slot 1 as the layer asks.
void Stage1Wiring_DrawSmallBullets();
void Stage1Wiring_DrawBossBullets();
void Stage1Wiring_DrawMidBossBullets();
