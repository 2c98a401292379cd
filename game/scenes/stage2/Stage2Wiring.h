// Stage 2's wiring: which spawn row fills which enemy pool with which kind,
// hit points, mover and fire pattern; the bullet kinds and pools; and the
// frame's calls that run, draw and test them in order.
#pragma once

#include "Enemy.h"
#include "KestTypes.h"

inline constexpr i32 kStage2EnemyRows = 14;

// One spawn row of stage 2.
struct Stage2EnemyWire {
    i32 pool;  // EnemyPools index
    i32 kind;  // image table row
    i32 hitPoints;
    void (*mover)(Enemy*, const EnemySpawnRecord*, const EnemyImageEntry*);
};
extern const Stage2EnemyWire kStage2EnemyWiring[kStage2EnemyRows];

Enemy* Stage2Wiring_Pool(i32 row);

// At init, after the stage files: the fourteen pools and the carriers;
// then the three bullet kinds, the small and the boss bullet pools.
void Stage2Wiring_InitEnemies();
void Stage2Wiring_InitBullets();
// The fire patterns in row order, each followed by its bullets' mover;
// the fourteen movers; the carriers; the explosions and items at the dead.
void Stage2Wiring_MoveActors();
// The player against the fourteen pools and the carriers, then against the
// small bullet pools; the boss's five pools.
void Stage2Wiring_HitPlayer();
void Stage2Wiring_HitPlayerBoss();
// The main shots, then the held shots, against the pools and the carriers.
void Stage2Wiring_HitShots();
void Stage2Wiring_DrawEnemies();
void Stage2Wiring_DrawSmallBullets();
void Stage2Wiring_DrawBossBullets();
