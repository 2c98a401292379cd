// The fire patterns as one table over the burst search every pattern shares.
#include "BulletPatterns.h"

#include <cmath>

#include "GameState.h"
#include "KestMath.h"
#include "Player.h"

namespace {

constexpr i32 kPoolRecords = kBulletPoolSize;

// The player's centre on its 32 x 56 sprite.
constexpr f32 kPlayerHalfWidth = 16.0f;
constexpr f32 kPlayerHalfHeight = 28.0f;

// The side lines of the three-way fans.
constexpr f64 kFanTurn = 0.34888887;

// The firing enemy: its top-left corner, its image size and its centre
// (integer halves).
struct Shooter {
    f32 ex, ey;
    i32 w, h;
    f32 cx, cy;
};

struct Velocity {
    f32 x, y;
};

// A pattern: its bullet pool, the search step, the burst size, the first j
// it may not start at, the records of a burst that must be free, and the
// burst it writes from record j. The orbit pair also needs record j of a
// second pool free. The homing pattern fires only when the age equals the
// cadence.
struct FirePattern {
    i32 pool;
    i32 step;
    i32 burst;
    i32 lastStart;
    i32 tested[5];
    i32 testedCount;
    i32 pairPool;
    bool exactAge;
    void (*fire)(EnemyBullet* pool, i32 j, const Shooter& s);
};

// --- shared pieces of a burst ---------------------------------------------

void Launch(EnemyBullet& b, f32 x, f32 y, Velocity v)
{
    b.active = 1;
    b.x = x;
    b.y = y;
    b.vx = v.x;
    b.vy = v.y;
}

void LaunchFromCentre(EnemyBullet& b, const Shooter& s, Velocity v)
{
    Launch(b, s.cx, s.cy, v);
}

Velocity Turn(Velocity v, f64 angle)
{
    const f64 c = std::cos(angle), s = std::sin(angle);
    return {static_cast<f32>(v.x * c - v.y * s), static_cast<f32>(v.x * s + v.y * c)};
}

f32 Length(f32 x, f32 y)
{
    return static_cast<f32>(std::sqrt(f64(x * x + y * y)));
}

// (to - from) / distance x speed; straight down at the speed when the
// distance is 0, where the division would give no direction.
Velocity Scaled(f32 dx, f32 dy, f32 distance, f32 speed)
{
    if (distance == 0.0f) return {0.0f, speed};
    return {dx / distance * speed, dy / distance * speed};
}

// At the player's corner from the enemy's centre, scaled by the distance of
// the two corners, so the speed is only roughly `speed`.
Velocity AimedByCorners(const Shooter& s, f32 speed)
{
    const f32 distance = Length(Player.x - s.ex, Player.y - s.ey);
    return Scaled(Player.x - s.cx, Player.y - s.cy, distance, speed);
}

// At the player's centre from the enemy's centre, scaled by the corner distance.
Velocity AimedAtCentreByCorners(const Shooter& s, f32 speed)
{
    const f32 distance = Length(Player.x - s.ex, Player.y - s.ey);
    return Scaled(Player.x + kPlayerHalfWidth - s.cx, Player.y + kPlayerHalfHeight - s.cy, distance, speed);
}

// A signed random draw below `range`: positive for index 0 and odd indices,
// negative for even indices above 0.
i32 SidedDraw(i32 index, i32 range)
{
    const i32 r = KestMath::RandomRaw() % range;
    return (index == 0 || index % 2 == 1) ? r : -r;
}

// The fans turned by 0.157 b, odd bullets the other way and 0.1 further.
f64 FanAngle(i32 b)
{
    return b % 2 == 1 ? -(0.157 * b) - 0.1 : 0.157 * b;
}

void FireTurnedFan(EnemyBullet* pool, i32 j, const Shooter& s, Velocity base, i32 count)
{
    LaunchFromCentre(pool[j], s, base);
    for (i32 b = 1; b < count; ++b) LaunchFromCentre(pool[j + b], s, Turn(base, FanAngle(b)));
}

void FireThreeWay(EnemyBullet* pool, i32 j, const Shooter& s, Velocity base)
{
    LaunchFromCentre(pool[j], s, base);
    LaunchFromCentre(pool[j + 1], s, Turn(base, -kFanTurn));
    LaunchFromCentre(pool[j + 2], s, Turn(base, kFanTurn));
}

// Two bullets from the enemy's lower corners.
void FireCorners(EnemyBullet* pool, i32 j, const Shooter& s, f32 vy, bool sideways)
{
    const f32 bottom = s.ey + static_cast<f32>(s.h);
    const f32 xs[2] = {s.ex, s.ex + static_cast<f32>(s.w)};
    const f32 vxs[2] = {1.0f, -1.0f};
    for (i32 b = 0; b < 2; ++b) {
        EnemyBullet& bullet = pool[j + b];
        bullet.active = 1;
        bullet.x = xs[b];
        bullet.y = bottom;
        bullet.vy = vy;
        if (sideways) bullet.vx = vxs[b];
    }
}

void StartSpiral(EnemyBullet& b, const Shooter& s, f32 angle)
{
    b.active = 1;
    b.radius = 0.0f;
    b.angle = angle;
    b.originX = b.x = s.cx;
    b.originY = b.y = s.cy;
}

// --- the bursts -----------------------------------------------------------

void FireAimed(EnemyBullet* pool, i32 j, const Shooter& s)
{
    LaunchFromCentre(pool[j], s, AimedByCorners(s, 3.0f));
}

void FireHoming(EnemyBullet* pool, i32 j, const Shooter& s)
{
    EnemyBullet& b = pool[j];
    b.active = 1;
    b.x = s.cx;
    b.y = s.cy;
    b.age = 0;
}

void FireAimed3Way(EnemyBullet* pool, i32 j, const Shooter& s)
{
    FireThreeWay(pool, j, s, AimedByCorners(s, 3.0f));
}

void FireAimed9Way(EnemyBullet* pool, i32 j, const Shooter& s)
{
    FireTurnedFan(pool, j, s, AimedByCorners(s, 3.0f), 9);
}

void FireRing(EnemyBullet* pool, i32 j, const Shooter& s)
{
    for (i32 b = 0; b < 20; ++b) {
        const f64 a = 0.314 * b;
        LaunchFromCentre(pool[j + b], s, {static_cast<f32>(std::cos(a) * 3.0), static_cast<f32>(std::sin(a) * 3.0)});
    }
}

void FireShower(EnemyBullet* pool, i32 j, const Shooter& s)
{
    for (i32 b = 0; b < 10; ++b) {
        const i32 r = KestMath::RandomRaw() % 15;
        const i32 signedR = b % 2 == 1 ? r : -r;
        LaunchFromCentre(pool[j + b], s, {static_cast<f32>(signedR) / 6.0f, 0.0f});
    }
}

void FireShowerSingle(EnemyBullet* pool, i32 j, const Shooter& s)
{
    LaunchFromCentre(pool[j], s, {static_cast<f32>(SidedDraw(j, 15)) / 6.0f, 0.0f});
}

void FireCornerDrop(EnemyBullet* pool, i32 j, const Shooter& s)
{
    FireCorners(pool, j, s, 4.0f, false);
}

// The lead flies at the player at exactly speed 2 from the enemy's corner;
// its partner in the second pool circles it.
void FireOrbitPair(EnemyBullet* pool, i32 j, const Shooter& s)
{
    const f32 dx = Player.x - s.ex, dy = Player.y - s.ey;
    Launch(pool[j], s.ex, s.ey, Scaled(dx, dy, Length(dx, dy), 2.0f));
    BulletPools[BULLET_POOL_ORBIT_PARTNER][j].active = 1;
}

void FireCornerZigzag(EnemyBullet* pool, i32 j, const Shooter& s)
{
    FireCorners(pool, j, s, 3.0f, true);
}

void FireStraightDown10(EnemyBullet* pool, i32 j, const Shooter& s)
{
    LaunchFromCentre(pool[j], s, {0.0f, 10.0f});
}

void FireDrift(EnemyBullet* pool, i32 j, const Shooter& s)
{
    LaunchFromCentre(pool[j], s, {static_cast<f32>(SidedDraw(j, 3)) * 0.1f, 2.0f});
}

void FireAimedFan(EnemyBullet* pool, i32 j, const Shooter& s)
{
    const f32 dx = Player.x + kPlayerHalfWidth - s.cx;
    const f32 dy = Player.y + kPlayerHalfHeight - s.cy;
    const f32 distance = Length(dx, dy);
    const f64 lineTurn[3] = {0.0, -kFanTurn, kFanTurn};
    for (i32 g = 0; g < 3; ++g) {
        for (i32 b = 0; b < 7; ++b) {
            const Velocity base = Scaled(dx, dy, distance, 1.0f + 0.1f * static_cast<f32>(b));
            LaunchFromCentre(pool[j + 7 * g + b], s, g == 0 ? base : Turn(base, lineTurn[g]));
        }
    }
}

void FireAimedLine(EnemyBullet* pool, i32 j, const Shooter& s)
{
    for (i32 b = 0; b < 7; ++b) {
        LaunchFromCentre(pool[j + b], s, AimedAtCentreByCorners(s, 2.0f + 0.1f * static_cast<f32>(b)));
    }
}

void FireCornerCross(EnemyBullet* pool, i32 j, const Shooter& s)
{
    FireCorners(pool, j, s, 3.0f, true);
}

// From the lower right corner, each record spread from the aimed base by a
// fresh draw per component, by its index in the pool.
void FireAimedSpread(EnemyBullet* pool, i32 j, const Shooter& s)
{
    const Velocity base = AimedByCorners(s, 2.0f);
    for (i32 b = 0; b < 7; ++b) {
        const i32 index = j + b;
        Velocity v = base;
        if (index > 0) {
            const f32 sign = index % 2 == 1 ? 1.0f : -1.0f;
            v.x += sign * static_cast<f32>(KestMath::RandomRaw() % 3) * 0.1f;
            v.y += sign * static_cast<f32>(KestMath::RandomRaw() % 3) * 0.1f;
        }
        Launch(pool[index], s.ex + static_cast<f32>(s.w), s.ey + static_cast<f32>(s.h), v);
    }
}

void FireLob3(EnemyBullet* pool, i32 j, const Shooter& s)
{
    const f32 vxs[3] = {0.0f, 1.0f, -1.0f};
    for (i32 b = 0; b < 3; ++b) LaunchFromCentre(pool[j + b], s, {vxs[b], 8.0f});
}

void FireFan3DownFast(EnemyBullet* pool, i32 j, const Shooter& s)
{
    FireThreeWay(pool, j, s, {0.0f, 5.0f});
}

void FireSpiral5(EnemyBullet* pool, i32 j, const Shooter& s)
{
    for (i32 b = 0; b < 5; ++b) StartSpiral(pool[j + b], s, static_cast<f32>(0.5 * b));
}

void FireFan3Down(EnemyBullet* pool, i32 j, const Shooter& s)
{
    FireThreeWay(pool, j, s, {0.0f, 1.0f});
}

// Even bullets turn one way, odd ones the other (their vx is the sense).
void FireSpiral24(EnemyBullet* pool, i32 j, const Shooter& s)
{
    for (i32 b = 0; b < 24; ++b) {
        EnemyBullet& bullet = pool[j + b];
        StartSpiral(bullet, s, static_cast<f32>(b * 0.5233333333333334));
        bullet.vx = b % 2 == 0 ? 1.0f : -1.0f;
    }
}

void FireFan5Down(EnemyBullet* pool, i32 j, const Shooter& s)
{
    FireTurnedFan(pool, j, s, {0.0f, 2.0f}, 5);
}

enum PatternId {
    kAimed,
    kHoming,
    kAimed3Way,
    kAimed9Way,
    kRing,
    kShower,
    kShowerSingle,
    kCornerDrop,
    kOrbitPair,
    kCornerZigzag,
    kFountain,
    kDrift,
    kAimedFan,
    kAimedLine,
    kCornerCross,
    kAimedSpread,
    kBoomerang,
    kLob3,
    kFan3DownFast,
    kSpiral5,
    kFan3Down,
    kSpiral24,
    kFan5Down,
};

constexpr i32 kNoLastStart = kPoolRecords;

constexpr FirePattern kPatterns[] = {
    /* kAimed */ {BULLET_POOL_AIMED, 1, 1, kNoLastStart, {0}, 1, -1, false, FireAimed},
    /* kHoming */ {BULLET_POOL_HOMING, 1, 1, kNoLastStart, {0}, 1, -1, true, FireHoming},
    /* kAimed3Way */ {BULLET_POOL_AIMED_3WAY, 3, 3, 596, {0, 1, 2}, 3, -1, false, FireAimed3Way},
    /* kAimed9Way */ {BULLET_POOL_AIMED_9WAY, 9, 9, 590, {0}, 1, -1, false, FireAimed9Way},
    /* kRing */ {BULLET_POOL_RING, 20, 20, 579, {0, 3, 9, 15}, 4, -1, false, FireRing},
    /* kShower */ {BULLET_POOL_SHOWER, 10, 10, 589, {0}, 1, -1, false, FireShower},
    /* kShowerSingle */ {BULLET_POOL_SHOWER_SINGLE, 1, 1, kNoLastStart, {0}, 1, -1, false, FireShowerSingle},
    /* kCornerDrop */ {BULLET_POOL_CORNER_DROP, 1, 2, 597, {0}, 1, -1, false, FireCornerDrop},
    /* kOrbitPair */
    {BULLET_POOL_ORBIT_PAIR, 1, 1, kNoLastStart, {0}, 1, BULLET_POOL_ORBIT_PARTNER, false, FireOrbitPair},
    /* kCornerZigzag */ {BULLET_POOL_CORNER_ZIGZAG, 1, 2, 597, {0}, 1, -1, false, FireCornerZigzag},
    /* kFountain */ {BULLET_POOL_FOUNTAIN, 1, 1, kNoLastStart, {0}, 1, -1, false, FireStraightDown10},
    /* kDrift */ {BULLET_POOL_DRIFT, 1, 1, kNoLastStart, {0}, 1, -1, false, FireDrift},
    /* kAimedFan */ {BULLET_POOL_AIMED_FAN, 21, 21, 578, {0}, 1, -1, false, FireAimedFan},
    /* kAimedLine */ {BULLET_POOL_AIMED_LINE, 7, 7, 592, {0}, 1, -1, false, FireAimedLine},
    /* kCornerCross */ {BULLET_POOL_CORNER_CROSS, 2, 2, 597, {0}, 1, -1, false, FireCornerCross},
    /* kAimedSpread */ {BULLET_POOL_AIMED_SPREAD, 7, 7, 592, {0}, 1, -1, false, FireAimedSpread},
    /* kBoomerang */ {BULLET_POOL_BOOMERANG, 1, 1, kNoLastStart, {0}, 1, -1, false, FireStraightDown10},
    /* kLob3 */ {BULLET_POOL_LOB3, 3, 3, 596, {0}, 1, -1, false, FireLob3},
    /* kFan3DownFast */ {BULLET_POOL_FAN3_DOWN_FAST, 3, 3, 596, {0}, 1, -1, false, FireFan3DownFast},
    /* kSpiral5 */ {BULLET_POOL_SPIRAL5, 5, 5, 594, {0, 1, 2, 3, 4}, 5, -1, false, FireSpiral5},
    /* kFan3Down */ {BULLET_POOL_FAN3_DOWN, 3, 3, 596, {0}, 1, -1, false, FireFan3Down},
    /* kSpiral24 */ {BULLET_POOL_SPIRAL24, 24, 24, 575, {0, 3, 7, 12, 17}, 5, -1, false, FireSpiral24},
    /* kFan5Down */ {BULLET_POOL_FAN5_DOWN, 5, 5, 594, {0}, 1, -1, false, FireFan5Down},
};
static_assert(sizeof(kPatterns) / sizeof(kPatterns[0]) == kFan5Down + 1);

// The last burst a pattern can start ends inside its 600 records.
constexpr bool BurstsFit()
{
    for (const FirePattern& p : kPatterns) {
        const i32 lastJ = ((p.lastStart - 1) / p.step) * p.step;
        if (lastJ + p.burst > kPoolRecords) return false;
        for (i32 t = 0; t < p.testedCount; ++t)
            if (p.tested[t] >= p.burst) return false;
    }
    return true;
}
static_assert(BurstsFit());

bool BurstFree(const FirePattern& p, const EnemyBullet* pool, i32 j)
{
    for (i32 t = 0; t < p.testedCount; ++t)
        if (pool[j + p.tested[t]].active) return false;
    return p.pairPool < 0 || !BulletPools[p.pairPool][j].active;
}

void Fire(PatternId id, Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit)
{
    if (bRevival) return;
    const FirePattern& p = kPatterns[id];
    EnemyBullet* pool = BulletPools[p.pool];
    const f32 top = static_cast<f32>(limit);
    const i32 count = Enemy_PoolCount(enemies);
    // Firing only ever takes records, so a burst found busy for one enemy
    // stays busy for the next: each search goes on where the last one
    // stopped, and once the pool has no room left nobody fires.
    i32 from = 0;
    for (i32 i = 0; i < count && from < p.lastStart; ++i) {
        Enemy& e = enemies[i];
        if (e.hitPoints < 0 && e.active) continue;
        const bool ready = p.exactAge ? e.age == cadence : e.age > cadence;
        if (!ready || !(e.y < top)) continue;
        for (i32& j = from; j < p.lastStart; j += p.step) {
            if (!BurstFree(p, pool, j)) continue;
            const EnemyImageEntry& image = images[e.kind];
            const Shooter s = {
                e.x, e.y, image.w, image.h, e.x + static_cast<f32>(image.w / 2), e.y + static_cast<f32>(image.h / 2)};
            p.fire(pool, j, s);
            e.age = 0;
            break;
        }
    }
}

}  // namespace

void Bullet_FireAimed(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit)
{
    Fire(kAimed, enemies, images, cadence, limit);
}

void Bullet_FireHoming(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit)
{
    Fire(kHoming, enemies, images, cadence, limit);
}

void Bullet_FireAimed3Way(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit)
{
    Fire(kAimed3Way, enemies, images, cadence, limit);
}

void Bullet_FireAimed9Way(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit)
{
    Fire(kAimed9Way, enemies, images, cadence, limit);
}

void Bullet_FireRing(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit)
{
    Fire(kRing, enemies, images, cadence, limit);
}

void Bullet_FireShower(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit)
{
    Fire(kShower, enemies, images, cadence, limit);
}

void Bullet_FireShowerSingle(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit)
{
    Fire(kShowerSingle, enemies, images, cadence, limit);
}

void Bullet_FireCornerDrop(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit)
{
    Fire(kCornerDrop, enemies, images, cadence, limit);
}

void Bullet_FireOrbitPair(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit)
{
    Fire(kOrbitPair, enemies, images, cadence, limit);
}

void Bullet_FireCornerZigzag(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit)
{
    Fire(kCornerZigzag, enemies, images, cadence, limit);
}

void Bullet_FireFountain(Enemy* enemies, const EnemyImageEntry* images, i32 cadence)
{
    constexpr i32 kFountainLimit = 250;
    Fire(kFountain, enemies, images, cadence, kFountainLimit);
}

void Bullet_FireDrift(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit)
{
    Fire(kDrift, enemies, images, cadence, limit);
}

void Bullet_FireAimedFan(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit)
{
    Fire(kAimedFan, enemies, images, cadence, limit);
}

void Bullet_FireAimedLine(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit)
{
    Fire(kAimedLine, enemies, images, cadence, limit);
}

void Bullet_FireCornerCross(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit)
{
    Fire(kCornerCross, enemies, images, cadence, limit);
}

void Bullet_FireAimedSpread(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit)
{
    Fire(kAimedSpread, enemies, images, cadence, limit);
}

void Bullet_FireBoomerang(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit)
{
    Fire(kBoomerang, enemies, images, cadence, limit);
}

void Bullet_FireLob3(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit)
{
    Fire(kLob3, enemies, images, cadence, limit);
}

void Bullet_FireFan3DownFast(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit)
{
    Fire(kFan3DownFast, enemies, images, cadence, limit);
}

void Bullet_FireSpiral5(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit)
{
    Fire(kSpiral5, enemies, images, cadence, limit);
}

void Bullet_FireFan3Down(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit)
{
    Fire(kFan3Down, enemies, images, cadence, limit);
}

void Bullet_FireSpiral24(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit)
{
    Fire(kSpiral24, enemies, images, cadence, limit);
}

void Bullet_FireFan5Down(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit)
{
    Fire(kFan5Down, enemies, images, cadence, limit);
}
