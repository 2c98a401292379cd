// The five steps every bullet mover runs over its active records, shared by
// the common mover and the fire patterns' own movers.
#pragma once

#include "EnemyBullet.h"

// The box a bullet stays active in (edges included).
struct BulletBounds {
    f32 left, right, top, bottom;
};

struct BulletMotion {
    // One frame of flight (skipped during the game-over exit); `index` is the
    // record's index in its pool.
    void (*motion)(EnemyBullet& b, i32 index, const BulletKind& kind);
    // Taken off the hit circle's radius.
    f32 radiusShrink;
    BulletBounds bounds;
    // A bullet that leaves its bounds also restarts its age.
    bool leavingResetsAge;
};

// Steps 1 to 5 for the first `count` records of a pool: removed by a talk or
// the warning, the motion, the hit circle, the bounds, removed by a revival.
void Bullet_StepRecords(EnemyBullet* pool, i32 count, const BulletKind* kinds, const BulletMotion& motion);
// Whether a bullet stands inside a box; a position that is not a number is
// outside every box, so such a bullet is removed instead of kept forever.
bool Bullet_Inside(const EnemyBullet& b, const BulletBounds& box);
// The hit circle of a bullet of the given kind where it stands.
void Bullet_SetHitCircle(EnemyBullet& b, const BulletKind& kind, f32 radiusShrink);
