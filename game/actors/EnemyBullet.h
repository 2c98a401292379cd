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

extern BulletKind BulletKinds[kBulletKindRows];
extern EnemyBullet BulletPools[kBulletPoolCount][kBulletPoolSize];
extern EnemyBullet BossBulletPools[kBossBulletPoolCount][kBossBulletPoolSize];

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
