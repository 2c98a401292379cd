// Stage 1's mid boss, the rival: one enemy record outside the enemy pools,
// her six bullet pools among the boss pools, and the frame's calls into her.
#pragma once

#include "Enemy.h"

// Her phase: 0, 1, 2 by hit points (400 and more, 200..399, below 200),
// 3 beaten (talk and retreat), 4 gone. Her direction: 0 standing, 1 moving
// left, 2 moving right (also her sprite's row).
extern i32 MidBossPhase;
extern i32 MidBossDir;

// Set up at the stage's init; one step per frame outside a game over; her
// sprite from a SceneTextures slot.
void MidBoss_Init();
void MidBoss_Move();
void MidBoss_Draw(Enemy* midBoss, i32 slot);
