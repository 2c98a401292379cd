// The fire patterns' own bullet movers: the common five steps with a motion
// and bounds of their own, and the orbit pair, which moves two pools at once.
#include <cmath>
#include <limits>

#include "BulletPatterns.h"
#include "BulletStep.h"
#include "GameState.h"
#include "KestMath.h"
#include "Player.h"

namespace {

// Moves the bullets that the bursts of BulletPatterns.cpp launch. Except for the orbit pair, each
// mover hands its pool, a per-bullet motion and a set of bounds to Bullet_StepRecords. The motions
// rely on what the burst left in the record: velocity for the flying ones, angle, radius and
// origin for the spirals, and age for homing. The orbit pair has its own loop because one record's
// position depends on another's.
constexpr f32 kNoEdge = std::numeric_limits<f32>::infinity();
constexpr BulletBounds kScreenBounds = {-10.0f, 650.0f, -10.0f, 510.0f};
// No bottom edge, because these bullets come back up: a boomerang launched at vy 10 sinks about
// 495 pixels before it turns, often past 510, and then leaves through the top.
constexpr BulletBounds kOpenBelow = {-10.0f, 650.0f, -10.0f, kNoEdge};
constexpr BulletBounds kShowerBounds = {-50.0f, 700.0f, -10.0f, 850.0f};

// The player's centre on its 32 x 56 sprite.
constexpr f32 kPlayerHalfWidth = 16.0f;
constexpr f32 kPlayerHalfHeight = 28.0f;

constexpr i32 kHomingFrames = 300;
constexpr f32 kSpiralRadiusShrink = 3.0f;
constexpr f32 kOrbitDistance = 40.0f;

void Fly(EnemyBullet& b)
{
    b.x += b.vx;
    b.y += b.vy;
}

void FallShower(EnemyBullet& b, i32, const BulletKind&)
{
    // The 0.01 keeps vy growing even on a draw of 0; the single shower gains nothing on such a
    // frame.
    b.vy += static_cast<f32>((KestMath::RandomRaw() % 3 + 0.01) / 12.0);
    Fly(b);
}

void FallShowerSingle(EnemyBullet& b, i32, const BulletKind&)
{
    b.vy += static_cast<f32>(KestMath::RandomRaw() % 3) / 12.0f;
    Fly(b);
}

void TurnBack(EnemyBullet& b, i32, const BulletKind&)
{
    b.vy -= 0.1f;
    b.y += b.vy;
}

// Steers towards the player's centre for 300 frames, then flies straight on.
void Home(EnemyBullet& b, i32, const BulletKind& kind)
{
    // FireHoming sets age to 0 and the count rises before the test, so steps 1 to 299 aim anew and
    // later ones keep the last velocity.
    if (++b.age < kHomingFrames) {
        const f32 dx = Player.x + kPlayerHalfWidth - (b.x + static_cast<f32>(kind.width / 2));
        const f32 dy = Player.y + kPlayerHalfHeight - (b.y + static_cast<f32>(kind.height / 2));
        const f32 d = static_cast<f32>(std::sqrt(f64(dx * dx + dy * dy)));
        // When the centres coincide there is no direction to divide out, so the bullet drops at
        // speed 1.
        if (d != 0.0f) {
            b.vx = dx / d * 1.5f;
            b.vy = dy / d * 1.5f;
        } else {
            b.vx = 0.0f;
            b.vy = 1.0f;
        }
    }
    Fly(b);
}

// The sideways sense flips while y lies strictly inside a band 45..50,
// 95..100, ... 395..400.
void Zigzag(EnemyBullet& b, i32, const BulletKind&)
{
    for (i32 k = 0; k < 8; ++k) {
        const f32 low = 45.0f + 50.0f * static_cast<f32>(k);
        // At the launch speed of 3, y may go 44, 47, 50 and flip once, or 46, 49 and flip twice,
        // which restores the old direction.
        if (b.y > low && b.y < low + 5.0f) {
            b.vx = -b.vx;
            break;
        }
    }
    Fly(b);
}

void Spout(EnemyBullet& b, i32 index, const BulletKind&)
{
    b.vy -= 0.2f;
    // From vy 10 this starts after about 50 frames, 245 pixels down. The sideways speed is then
    // drawn anew each frame, its sign fixed by the record's index.
    if (b.vy < 0.0f) {
        const i32 r = KestMath::RandomRaw() % 5;
        b.vx = static_cast<f32>((index == 0 || index % 2 == 1) ? r : -r);
    }
    Fly(b);
}

void Circle(EnemyBullet& b)
{
    // Position is rebuilt from angle, radius and origin, so callers must update those first.
    b.x = static_cast<f32>(std::cos(f64(b.angle)) * b.radius + b.originX);
    b.y = static_cast<f32>(std::sin(f64(b.angle)) * b.radius + b.originY);
}

void Spiral24(EnemyBullet& b, i32, const BulletKind&)
{
    // Here vx is only the turning sense set by FireSpiral24 and is never added to x.
    b.angle += b.vx <= 0.0f ? -0.005f : 0.005f;
    b.radius += 1.0f;
    Circle(b);
}

void Spiral5(EnemyBullet& b, i32, const BulletKind&)
{
    b.angle += 0.02f;
    b.radius += 0.5f;
    Circle(b);
}

void Lob(EnemyBullet& b, i32, const BulletKind&)
{
    b.vy -= 0.1f;
    // The drag stops a side bullet launched at vx 1 after about 50 frames, some 25 pixels out;
    // after that vx stays within 0.02 of zero.
    if (b.vx > 0.0f) b.vx -= 0.02f;
    if (b.vx < 0.0f) b.vx += 0.02f;
    b.y += b.vy;
    b.x += b.vx;
}

void Move(i32 pool, const BulletKind* kinds, const BulletMotion& motion)
{
    Bullet_StepRecords(BulletPools[pool], kBulletPoolSize, kinds, motion);
}

}  // namespace

void Bullet_MoveShower(const BulletKind* kinds)
{
    Move(BULLET_POOL_SHOWER, kinds, {FallShower, 0.0f, kShowerBounds, false});
}

void Bullet_MoveShowerSingle(const BulletKind* kinds)
{
    Move(BULLET_POOL_SHOWER_SINGLE, kinds, {FallShowerSingle, 0.0f, kScreenBounds, false});
}

void Bullet_MoveBoomerang(const BulletKind* kinds)
{
    Move(BULLET_POOL_BOOMERANG, kinds, {TurnBack, 0.0f, kOpenBelow, false});
}

void Bullet_MoveHoming(const BulletKind* kinds)
{
    Move(BULLET_POOL_HOMING, kinds, {Home, 0.0f, kScreenBounds, true});
}

void Bullet_MoveCornerZigzag(const BulletKind* kinds)
{
    Move(BULLET_POOL_CORNER_ZIGZAG, kinds, {Zigzag, 0.0f, kScreenBounds, false});
}

void Bullet_MoveFountain(const BulletKind* kinds)
{
    Move(BULLET_POOL_FOUNTAIN, kinds, {Spout, 0.0f, kScreenBounds, false});
}

void Bullet_MoveSpiral24(const BulletKind* kinds)
{
    Move(BULLET_POOL_SPIRAL24, kinds, {Spiral24, kSpiralRadiusShrink, kScreenBounds, false});
}

void Bullet_MoveSpiral5(const BulletKind* kinds)
{
    Move(BULLET_POOL_SPIRAL5, kinds, {Spiral5, kSpiralRadiusShrink, kScreenBounds, false});
}

void Bullet_MoveLob3(const BulletKind* kinds)
{
    Move(BULLET_POOL_LOB3, kinds, {Lob, 0.0f, kOpenBelow, false});
}

// The pair of records j of pools 14 (the lead) and 15 (its partner) moves
// and leaves together: the lead flies straight, the partner circles it at 40
// pixels and carries the pair's hit circle.
void Bullet_MoveOrbitPair(const BulletKind* kinds)
{
    EnemyBullet* leads = BulletPools[BULLET_POOL_ORBIT_PAIR];
    EnemyBullet* partners = BulletPools[BULLET_POOL_ORBIT_PARTNER];
    for (i32 j = 0; j < kBulletPoolSize; ++j) {
        EnemyBullet& lead = leads[j];
        EnemyBullet& partner = partners[j];
        if (!lead.active && !partner.active) continue;
        // Both records are cleared together, since FireOrbitPair needs record j free in both
        // pools. The rest of the step still runs.
        if (PlayState_Halted()) lead.active = partner.active = 0;
        if (!bGameOverExit) {
            Fly(lead);
            // Firing doesn't set this angle, so a reused partner goes on from where it last stood.
            partner.angle += 0.05f;
            partner.x = static_cast<f32>(std::cos(f64(partner.angle)) * kOrbitDistance + lead.x);
            partner.y = static_cast<f32>(std::sin(f64(partner.angle)) * kOrbitDistance + lead.y);
        }
        Bullet_SetHitCircle(partner, kinds[partner.kind], 0.0f);
        // The partner's position alone decides when the pair leaves; the lead may be up to 40
        // pixels further out.
        if (!Bullet_Inside(partner, kScreenBounds)) lead.active = partner.active = 0;
        if (bRevival) lead.active = partner.active = 0;
    }
}
