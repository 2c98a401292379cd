// The five steps every bullet mover runs over its active records, shared by
// the common mover and the fire patterns' own movers.
#pragma once

#include "EnemyBullet.h"

// The box a bullet stays active in (edges included).
struct BulletBounds {
    f32 left, right, top, bottom;
};

// How a hit circle's radius comes from the kind's image: the mean of its
// half sides (the common rule), or half its width (the bosses' own movers).
enum class BulletRadius { kMeanHalf, kHalfWidth };

struct BulletMotion {
    // One frame of flight (skipped during the game-over exit); `index` is the
    // record's index in its pool.
    void (*motion)(EnemyBullet& b, i32 index, const BulletKind& kind);
    // Taken off the hit circle's radius.
    f32 radiusShrink;
    BulletBounds bounds;
    // A bullet that leaves its bounds also restarts its age.
    bool leavingResetsAge;
    BulletRadius radius = BulletRadius::kMeanHalf;
};

// The plain flight: each frame by its velocity.
void Bullet_FlyStraight(EnemyBullet& b, i32 index, const BulletKind& kind);
// Steps 1 to 5 for the first `count` records of a pool: removed by a talk or
// the warning, the motion, the hit circle, the bounds, removed by a revival.
void Bullet_StepRecords(EnemyBullet* pool, i32 count, const BulletKind* kinds, const BulletMotion& motion);
// Whether a bullet stands inside a box; a position that is not a number is
// outside every box, so such a bullet is removed instead of kept forever.
bool Bullet_Inside(const EnemyBullet& b, const BulletBounds& box);
// The hit circle of a bullet of the given kind where it stands, centred on
// its image (integer halves). A half-width radius never goes below 1: a
// narrow bullet still hits, and a negative radius would shrink whatever
// circle it is tested against.
void Bullet_SetHitCircle(EnemyBullet& b, const BulletKind& kind, f32 radiusShrink,
                         BulletRadius radius = BulletRadius::kMeanHalf);
