// Enemy bullet pools: filling, drawing and the common mover.
#include "EnemyBullet.h"

#include <algorithm>
#include <cstring>

#include "BulletStep.h"
#include "GameState.h"
#include "KestTexture.h"

// Fills, moves and draws the enemy bullet pools, and supplies the stepping that other movers
// share. Bullet_InitPool prepares the records, Bullet_FirstFree looks for an idle one and
// Bullet_Launch sets it flying. Each frame Bullet_MovePool hands the pool to Bullet_StepRecords
// with the common motion, which moves the bullets, places their hit circles and clears the active
// flag of those that are done. Drawing is separate and advances only the animation.
BulletKind BulletKinds[kBulletKindRows];
EnemyBullet BulletPools[kBulletPoolCount][kBulletPoolSize];
EnemyBullet BossBulletPools[kBossBulletPoolCount][kBossBulletPoolSize];

namespace {

constexpr f32 kParked = -1000.0f;
constexpr i32 kTicksPerFrame = 5;
constexpr f32 kMinRadius = 1.0f;

// The parked position of -1000 lies outside this box, so a record made active without a position
// is removed at its next step.
constexpr BulletMotion kCommonMotion = {Bullet_FlyStraight, 0.0f, {-200.0f, 900.0f, -200.0f, 800.0f}, false};

}  // namespace

i32 Bullet_PoolCount(const EnemyBullet* pool)
{
    return std::clamp(pool[0].poolSize, 0, kBossBulletPoolSize);
}

// Age, animation tick, kind and colour stay as the record's last use left them. A pattern that
// counts by age must have it reset elsewhere, for example through leavingResetsAge.
void Bullet_Launch(EnemyBullet& b, f32 x, f32 y, f32 vx, f32 vy)
{
    b.active = 1;
    b.x = x;
    b.y = y;
    b.vx = vx;
    b.vy = vy;
}

i32 Bullet_FirstFree(const EnemyBullet* pool, i32 step)
{
    return Bullet_FindPlace(step, Bullet_PoolCount(pool), [&](i32 j) { return !pool[j].active; });
}

// The unused parameters are there to fit the motion pointer in BulletMotion.
void Bullet_FlyStraight(EnemyBullet& b, i32, const BulletKind&)
{
    b.x += b.vx;
    b.y += b.vy;
}

bool Bullet_Inside(const EnemyBullet& b, const BulletBounds& box)
{
    // Keep these as tests for being inside: a comparison with NaN is false, so turning them into
    // negated outside tests would let such a bullet stay.
    return box.left <= b.x && b.x <= box.right && box.top <= b.y && b.y <= box.bottom;
}

void Bullet_SetHitCircle(EnemyBullet& b, const BulletKind& kind, f32 radiusShrink, BulletRadius radius)
{
    b.hitCircle.x = b.x + static_cast<f32>(kind.width / 2);
    b.hitCircle.y = b.y + static_cast<f32>(kind.height / 2);
    // For a bullet 3 wide and a shrink of 2, the half 1 becomes -1 and is raised to 1. The mean
    // rule has no such floor: 10 by 13 with no shrink gives 5.75.
    if (radius == BulletRadius::kHalfWidth)
        b.hitCircle.radius = std::max(static_cast<f32>(kind.width / 2) - radiusShrink, kMinRadius);
    else
        b.hitCircle.radius = static_cast<f32>((kind.width + kind.height) / 4.0) - radiusShrink;
}

void Bullet_StepRecords(EnemyBullet* pool, i32 count, const BulletKind* kinds, const BulletMotion& motion)
{
    const bool removeAll = PlayState_Halted();
    for (i32 i = 0; i < count; ++i) {
        EnemyBullet& b = pool[i];
        if (!b.active) continue;
        // There is no early exit, so a bullet removed here still moves and gets its hit circle
        // this frame.
        if (removeAll) b.active = 0;
        const BulletKind& kind = kinds[b.kind];
        if (!bGameOverExit) motion.motion(b, i, kind);
        // This follows the motion so that the circle matches the new position. It also runs while
        // the game-over exit holds the bullets still.
        Bullet_SetHitCircle(b, kind, motion.radiusShrink, motion.radius);
        // The test uses the image's top-left corner, not its centre.
        if (!Bullet_Inside(b, motion.bounds)) {
            b.active = 0;
            if (motion.leavingResetsAge) b.age = 0;
        }
        if (bRevival) b.active = 0;
    }
}

void Bullet_SetKind(BulletKind* table, i32 row, i32 x, i32 y, i32 width, i32 height, i32 frames)
{
    if (row < 0 || row >= kBulletKindRows) return;
    table[row] = {x, y, width, height, frames};
}

void Bullet_InitPool(EnemyBullet* pool, i32 kind, i32 count, KestColor colour, i32 parameter)
{
    // The count is taken as given and stored as the pool size, so the caller must keep it within
    // the pool's array.
    for (i32 i = 0; i < count; ++i) {
        EnemyBullet& b = pool[i];
        b.x = b.y = kParked;
        b.vx = b.vy = 0.0f;
        b.originX = b.originY = b.radius = b.angle = 0.0f;
        b.active = 0;
        b.age = 0;
        b.animTick = 0;
        b.colour = colour;
        b.parameter = parameter;
        b.poolSize = count;
        b.kind = kind;
    }
}

void Bullet_DrawPool(EnemyBullet* pool, const BulletKind* kinds, i32 slot)
{
    const KestHandle texture = SceneTexture(slot);
    const i32 count = Bullet_PoolCount(pool);
    for (i32 i = 0; i < count; ++i) {
        EnemyBullet& b = pool[i];
        if (!b.active) continue;
        const BulletKind& k = kinds[b.kind];
        // With 2 frames the tick wraps at 10: ticks 0 to 4 show the first frame and 5 to 9 the
        // second.
        if (k.frames > 0 && ++b.animTick >= k.frames * kTicksPerFrame) b.animTick = 0;
        const i32 frame = b.animTick < 1 ? 0 : b.animTick / kTicksPerFrame;
        const KestRect source = {static_cast<f32>(k.x + k.width * frame), static_cast<f32>(k.y),
                                 static_cast<f32>(k.width), static_cast<f32>(k.height)};
        const KestRect destination = {b.x, b.y, static_cast<f32>(k.width), static_cast<f32>(k.height)};
        KestTexture::Blt(texture, &destination, &source, b.colour);
    }
}

void Bullet_MovePool(EnemyBullet* pool, const BulletKind* kinds)
{
    Bullet_StepRecords(pool, Bullet_PoolCount(pool), kinds, kCommonMotion);
}

void Bullet_ClearAll()
{
    std::memset(BulletKinds, 0, sizeof(BulletKinds));
    std::memset(BulletPools, 0, sizeof(BulletPools));
    std::memset(BossBulletPools, 0, sizeof(BossBulletPools));
}
