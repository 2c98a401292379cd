// The enemy movers: one skeleton (death step, appearance, move test, motion,
// removal) with a start, path, window and removal test per member, and the
// carriers' mover. Each pool mover runs once per frame over its pool.
#pragma once

#include "Enemy.h"

void Enemy_MoveWeave(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images);
void Enemy_MoveWeaveSlow(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images);
void Enemy_MoveOrbit(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images);
void Enemy_MoveSwayCentre(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images);
void Enemy_MoveDiveReturn(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images);
void Enemy_MoveSwerve(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images);
void Enemy_MoveSide(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images);
void Enemy_MoveStraight(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images);
void Enemy_MoveAimedDash(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images);
void Enemy_MoveRandomDash(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images);
void Enemy_MoveDrop(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images);
void Enemy_MoveZigzag(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images);
void Enemy_MoveArc(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images);
void Enemy_MoveHoverRise(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images);

// One carrier record, entering when the scroll reaches its trigger.
void Carrier_Move(Enemy* carrier, const EnemyImageEntry* images, f32 trigger);
