// Stage 1's mid boss, the rival: one enemy record outside the enemy pools,
// her six bullet pools among the boss pools, and the frame's calls into her.
#pragma once

#include "Enemy.h"

extern Enemy MidBoss;
// Her phase: 0, 1, 2 by hit points (400 and more, 200..399, below 200),
// 3 beaten (talk and retreat), 4 gone. Her direction: 0 standing, 1 moving
// left, 2 moving right (also her sprite's row).
extern i32 MidBossPhase;
extern i32 MidBossDir;

// Her bullet pools among BossBulletPools.
enum MidBossPool : i32 {
    MIDBOSS_POOL_FAN = 0,
    MIDBOSS_POOL_EIGHT_WAY = 1,
    MIDBOSS_POOL_DROP = 2,
    MIDBOSS_POOL_ORBIT_CENTRE = 3,  // invisible centres: neither drawn nor tested
    MIDBOSS_POOL_ORBIT_INNER = 4,
    MIDBOSS_POOL_ORBIT_OUTER = 5,
};
inline constexpr i32 kMidBossPoolCount = 6;

// Set up at the stage's init; one step per frame outside a game over; her
// sprite from a SceneTextures slot.
void MidBoss_Init();
void MidBoss_Move();
void MidBoss_Draw(Enemy* midBoss, i32 slot);
