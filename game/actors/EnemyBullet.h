// Enemy and boss bullets: the bullet kind table, the bullet record and its
// fixed pools, filling, drawing and the common mover.
#pragma once

#include "HitShapes.h"
#include "KestTypes.h"

inline constexpr i32 kBulletPoolCount = 24;
inline constexpr i32 kBulletPoolSize = 600;
inline constexpr i32 kBossBulletPoolCount = 15;
inline constexpr i32 kBossBulletPoolSize = 900;
inline constexpr i32 kBulletKindRows = 100;

// Where a bullet's picture lies in the bullet texture and how large it is
// (also its size on screen); frames lie left to right, 0 means none.
struct BulletKind {
    i32 x, y, width, height, frames;
};

struct EnemyBullet {
    i32 animTick;
    i32 age;  // frames since it was fired (the homing pattern)
    i32 poolSize;
    i32 kind;  // row of the bullet kind table
    i32 parameter;
    i32 active;
    f32 x, y;  // top-left corner of the sprite
    f32 vx, vy;
    f32 originX, originY, radius, angle;  // scratch of the spiralling and orbiting patterns
    KestColor colour;
    HitCircle hitCircle;
};

// The boss bullet pools by their owners.
// Stage 1's mid boss's pools.
enum MidBossPool : i32 {
    MIDBOSS_POOL_FAN = 0,
    MIDBOSS_POOL_EIGHT_WAY = 1,
    MIDBOSS_POOL_DROP = 2,
    MIDBOSS_POOL_ORBIT_CENTRE = 3,  // invisible centres: neither drawn nor tested
    MIDBOSS_POOL_ORBIT_INNER = 4,
    MIDBOSS_POOL_ORBIT_OUTER = 5,
};
inline constexpr i32 kMidBossPoolCount = 6;

extern BulletKind BulletKinds[kBulletKindRows];
extern EnemyBullet BulletPools[kBulletPoolCount][kBulletPoolSize];
extern EnemyBullet BossBulletPools[kBossBulletPoolCount][kBossBulletPoolSize];

// The records a pool holds: its first record's pool size, within the
// largest pool, so that a damaged size reads nothing past it.
i32 Bullet_PoolCount(const EnemyBullet* pool);
// A bullet fired: active at (x, y) with velocity (vx, vy).
void Bullet_Launch(EnemyBullet& b, f32 x, f32 y, f32 vx, f32 vy);
// The first place for a burst: stepping from 0 by `step`, the first record
// below `below` that `free` accepts; -1 when there is none.
template <typename Free>
i32 Bullet_FindPlace(i32 step, i32 below, Free free)
{
    for (i32 j = 0; j < below; j += step)
        if (free(j)) return j;
    return -1;
}
// The first inactive record of a pool, stepping by `step`; -1 when none.
i32 Bullet_FirstFree(const EnemyBullet* pool, i32 step = 1);

void Bullet_SetKind(BulletKind* table, i32 row, i32 x, i32 y, i32 width, i32 height, i32 frames);
// Fills the first `count` records: inactive at (-1000, -1000), still, with
// the given kind, colour and parameter.
void Bullet_InitPool(EnemyBullet* pool, i32 kind, i32 count, KestColor colour, i32 parameter);
// Draws every active record from a SceneTextures slot, advancing its animation.
void Bullet_DrawPool(EnemyBullet* pool, const BulletKind* kinds, i32 slot);
// The common mover: straight flight, removed outside -200..900 x -200..800
// and by a talk, the boss warning or a revival.
void Bullet_MovePool(EnemyBullet* pool, const BulletKind* kinds);

// Zero-fills every bullet pool and the kind table.
void Bullet_ClearAll();
