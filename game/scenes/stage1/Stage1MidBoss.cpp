// Stage 1's mid boss, the rival: three phases chosen by her hit points,
// each with its movement and bullet patterns, her defeat talk and retreat.
// She fights only while the scroll stands still and no talk shows.
#include "Stage1MidBoss.h"

#include <algorithm>
#include <cmath>

#include "BulletStep.h"
#include "EnemyBullet.h"
#include "GameState.h"
#include "Hit.h"
#include "KestMath.h"
#include "KestTexture.h"
#include "Player.h"
#include "PlayerShot.h"
#include "SoundTable.h"
#include "Stage1Timeline.h"
#include "StageDialogue.h"

i32 MidBossPhase = 0;
i32 MidBossDir = 0;

namespace {

constexpr i32 kStartHitPoints = 600;
// Her phases by hit points: the second from the first value down to the
// second, the third below the third.
constexpr i32 kPhase2From = 399, kPhase3Below = 200;
// She turns at the field's sides.
constexpr f32 kBounceLeft = 100.0f, kBounceRight = 498.0f;
// She starts moving on her 41st frame; in her second phase she moves for
// the first 80 frames of every 151.
constexpr i32 kStartsMoving = 41;
constexpr i32 kPhase2Cycle = 150, kPhase2Moving = 80;
// Her death cry sounds on this frame of her death.
constexpr i32 kDeathCryFrame = 12;
constexpr i32 kAnimFrames = 40;
constexpr i32 kFanBlock = 35;
constexpr i32 kEightWayBlock = 56;
constexpr i32 kRayStep = 7;
// Per character: her defeat talk holds while strNo is below E, she
// retreats from line F, the scroll resumes from line G.
constexpr i32 kHoldLine[3] = {20, 34, 20};
constexpr i32 kRetreatLine[3] = {15, 26, 17};
constexpr i32 kResumeLine[3] = {16, 27, 19};
constexpr f32 kFanTurn[5] = {0.0f, -1.256f, -0.628f, 0.628f, 1.256f};
constexpr BulletBounds kShotBounds = {-30.0f, 670.0f, -30.0f, 510.0f};
constexpr BulletBounds kOrbitBounds = {-100.0f, 760.0f, -100.0f, 640.0f};

i32 Chara()
{
    return std::clamp(CharaNo, 0, 2);
}

EnemyBullet* Pool(i32 pool)
{
    return BossBulletPools[pool];
}

// The unit vector from (fromX, fromY) to the player; straight down when
// she stands exactly on the player, where no direction exists.
void AimAtPlayer(f32 fromX, f32 fromY, f32* ux, f32* uy)
{
    const f32 dx = Player.x - fromX, dy = Player.y - fromY;
    const f32 d = std::sqrt(dx * dx + dy * dy);
    if (d <= 0.0f) {
        *ux = 0.0f;
        *uy = 1.0f;
        return;
    }
    *ux = dx / d;
    *uy = dy / d;
}

// The first block of `block` records whose every `step`-th record is
// free; records past the pool's end are not looked at. -1 when none.
i32 FreeBlock(const EnemyBullet* pool, i32 block, i32 step, i32 tested)
{
    const i32 size = Bullet_PoolCount(pool);
    for (i32 start = 0; start < size; start += block) {
        bool free = true;
        for (i32 t = 0; t < tested && free; ++t) {
            const i32 i = start + step * t;
            if (i < size && pool[i].active) free = false;
        }
        if (free) return start;
    }
    return -1;
}

void MidBoss_FireFan(Enemy* m, EnemyBullet* pool, i32 cadence, i32 limit)
{
    if (bRevival) return;
    const i32 start = FreeBlock(pool, kFanBlock, kRayStep, 5);
    if (start < 0) return;
    if (m->age <= cadence || m->y >= static_cast<f32>(limit)) return;
    PlaySe(SE_RIVAL_FAN);
    if (start >= Bullet_PoolCount(pool) - 36) return;
    const f32 ox = m->x + 16.0f, oy = m->y + 28.0f;
    f32 ux, uy;
    AimAtPlayer(ox, oy, &ux, &uy);
    for (i32 j = 0; j < 5; ++j) {
        const f32 c = std::cos(kFanTurn[j]), s = std::sin(kFanTurn[j]);
        for (i32 k = 0; k < kRayStep; ++k) {
            const f32 speed = 1.0f + 0.1f * static_cast<f32>(k);
            const f32 vx = ux * speed, vy = uy * speed;
            Bullet_Launch(pool[start + kRayStep * j + k], ox, oy, vx * c - vy * s, vx * s + vy * c);
        }
    }
    m->age = 0;
}

void MidBoss_FireEightWay(Enemy* m, EnemyBullet* pool, i32 cadence, i32 limit)
{
    if (bRevival) return;
    const i32 start = FreeBlock(pool, kEightWayBlock, kRayStep, 8);
    if (start < 0) return;
    if (m->age != cadence || m->y >= static_cast<f32>(limit)) return;
    PlaySe(SE_RIVAL_FAN);
    m->age = 0;
    if (start >= Bullet_PoolCount(pool) - 57) return;
    const f32 cx = m->x + 16.0f, cy = m->y + 28.0f;
    const f32 dx = Player.x - cx, dy = Player.y - cy;
    const f32 d = std::sqrt(dx * dx + dy * dy);
    for (i32 r = 0; r < 8; ++r) {
        const f32 ex = r < 4 ? m->x - 9.0f : m->x + 11.0f;
        const f32 ey = m->y + 13.0f;
        for (i32 k = 0; k < kRayStep; ++k) {
            const f32 s = 1.0f + 0.1f * static_cast<f32>(k);
            f32 vx = 0.0f, vy = 0.0f;
            switch (r) {
                case 0:
                case 4:
                    // Aimed from the right emitter's point, scaled by the
                    // distance from her centre; straight down at distance 0.
                    if (d > 0.0f) {
                        vx = (Player.x - (m->x + 11.0f)) / d * s;
                        vy = (Player.y - (m->y + 13.0f)) / d * s;
                    } else {
                        vy = s;
                    }
                    break;
                case 1:
                    vx = s;
                    break;
                case 2:
                    vx = s;
                    vy = s;
                    break;
                case 3:
                    vx = s;
                    vy = -s;
                    break;
                case 5:
                    vx = -s;
                    break;
                case 6:
                    vx = -s;
                    vy = s;
                    break;
                default:
                    vx = -s;
                    vy = -s;
                    break;
            }
            Bullet_Launch(pool[start + kRayStep * r + k], ex, ey, vx, vy);
        }
    }
}

void MidBoss_FireTwinDrops(Enemy* m, EnemyBullet* pool, i32 cadence, i32 limit)
{
    if (bRevival) return;
    const i32 i = Bullet_FirstFree(pool);
    if (i < 0) return;
    const bool time = m->age == cadence - 20 || m->age == cadence - 10 || m->age == cadence;
    if (!time || m->y >= static_cast<f32>(limit)) return;
    PlaySe(SE_RIVAL_DROPS);
    if (i >= Bullet_PoolCount(pool) - 3) return;
    Bullet_Launch(pool[i], m->x, m->y + 28.0f, 0.0f, 5.0f);
    Bullet_Launch(pool[i + 1], m->x + 32.0f, m->y + 28.0f, 0.0f, 5.0f);
}

void MidBoss_FireOrbitals(Enemy* m, EnemyBullet* centre, EnemyBullet* inner, EnemyBullet* outer, i32 cadence, i32 limit)
{
    if (bRevival) return;
    const i32 size = Bullet_PoolCount(centre);
    i32 i = 0;
    for (;; i += 3) {
        if (i >= size - 3) return;
        if (!centre[i].active || !inner[i].active || !outer[i].active) break;
    }
    const bool volley = m->age > cadence || (m->age >= cadence - 90 && m->age <= cadence - 10 && m->age % 10 == 0);
    if (!volley || m->y >= static_cast<f32>(limit)) return;
    PlaySe(SE_RIVAL_ORBITS);
    EnemyBullet& c = centre[i];
    c.active = 1;
    c.x = m->x;
    c.y = m->y;
    if (m->age > cadence) m->age = 0;
    for (i32 k = 0; k < 3; ++k) {
        inner[i + k].active = outer[i + k].active = 1;
        inner[i + k].angle = outer[i + k].angle = 2.0f * static_cast<f32>(k);
    }
    if (Player.y >= m->y) {
        const i32 r = KestMath::RandomRaw() & 3;
        const f32 vy = static_cast<f32>(KestMath::RandomRaw() % 3 + 1);
        const bool right = i == 0 || i % 2 == 1;
        c.vx = static_cast<f32>(right ? 4 - r : r - 4);
        c.vy = vy;
    } else {
        f32 ux, uy;
        AimAtPlayer(m->x, m->y, &ux, &uy);
        c.vx = ux * 3.0f;
        c.vy = uy * 3.0f;
    }
}

void MidBoss_MoveBullets(EnemyBullet* pool, const BulletKind* kinds)
{
    Bullet_StepRecords(pool, Bullet_PoolCount(pool), kinds,
                       {Bullet_FlyStraight, 5.0f, kShotBounds, false, BulletRadius::kHalfWidth});
}

void MidBoss_MoveOrbitals(EnemyBullet* centre, EnemyBullet* inner, EnemyBullet* outer)
{
    if (bGameOverExit) return;
    const i32 size = Bullet_PoolCount(centre);
    for (i32 i = 0; i + 3 < size; i += 3) {
        EnemyBullet& c = centre[i];
        if (!c.active) continue;
        c.x += c.vx;
        c.y += c.vy;
        for (i32 k = 0; k < 3; ++k) {
            EnemyBullet& a = inner[i + k];
            EnemyBullet& b = outer[i + k];
            if (bDemo) c.active = a.active = b.active = 0;
            a.angle += 0.03f;
            b.angle -= 0.03f;
            a.x = c.x + 30.0f * std::cos(a.angle);
            a.y = c.y + 30.0f * std::sin(a.angle);
            b.x = c.x + 60.0f * std::cos(b.angle);
            b.y = c.y + 60.0f * std::sin(b.angle);
            a.hitCircle = {a.x + 15.0f, a.y + 15.0f, 25.0f};
            b.hitCircle = {b.x + 7.0f, b.y + 7.0f, 10.0f};
        }
        if (!Bullet_Inside(c, kOrbitBounds) || bRevival) {
            c.active = 0;
            for (i32 k = 0; k < 3; ++k) inner[i + k].active = outer[i + k].active = 0;
        }
    }
}

// Back and forth between x 100 and 498 at `speed` pixels per frame.
void Bounce(Enemy* m, f32 speed)
{
    if (m->x > kBounceRight) MidBossDir = 1;
    if (m->x < kBounceLeft) MidBossDir = 2;
    if (MidBossDir == 1) m->x -= speed;
    if (MidBossDir == 2) m->x += speed;
}

// Her phase is chosen from her hit points as her move begins (the shots
// and the bombs strike her after it), and may leap from the first to the
// third; her defeat and retreat run outside the fight. So she is no table on the boss runner, which ends a
// phase after its move and one row at a time.
void Fight(Enemy* m)
{
    if (m->hitPoints >= kPhase3Below && m->hitPoints <= kPhase2From) MidBossPhase = 1;
    if (m->hitPoints < kPhase3Below && MidBossPhase != 3 && MidBossPhase != 4) MidBossPhase = 2;
    ++m->age;
    switch (MidBossPhase) {
        case 0:
            if (m->age >= kStartsMoving && MidBossDir == 0) MidBossDir = 1;
            Bounce(m, 1.0f);
            MidBoss_FireFan(m, Pool(MIDBOSS_POOL_FAN), 150, 640);
            break;
        case 1:
            if (m->age > kPhase2Cycle) m->age = 0;
            if (m->age < kPhase2Moving) Bounce(m, 1.0f);
            MidBoss_FireEightWay(m, Pool(MIDBOSS_POOL_EIGHT_WAY), 150, 640);
            MidBoss_FireTwinDrops(m, Pool(MIDBOSS_POOL_DROP), 100, 640);
            break;
        case 2:
            Bounce(m, 2.0f);
            MidBoss_FireOrbitals(m, Pool(MIDBOSS_POOL_ORBIT_CENTRE), Pool(MIDBOSS_POOL_ORBIT_INNER),
                                 Pool(MIDBOSS_POOL_ORBIT_OUTER), 200, 480);
            break;
        default:
            break;
    }
    if (strNo >= kResumeLine[Chara()] && ScrollValue < kStage1MidBossResumeScroll) bScrollStop = 0;
    m->hitCircle = {m->x + 16.0f, m->y + 28.0f, 20.0f};
}

}  // namespace

void MidBoss_Init()
{
    MidBoss = Enemy{};
    MidBoss.hitPoints = MidBoss.lastHitPoints = kStartHitPoints;
    MidBoss.poolSize = 1;
    MidBoss.x = -1000.0f;
    MidBoss.y = -60.0f;
    MidBoss.colour = 0xFFFFFFFF;
    MidBoss.hitCircle = {MidBoss.x + 16.0f, MidBoss.y + 28.0f, 20.0f};
    MidBossPhase = 0;
    MidBossDir = 0;
}

void MidBoss_Move()
{
    Enemy* m = &MidBoss;
    const i32 chara = Chara();
    if (bRevival) m->age = 0;
    if (MidBossPhase == 4) MidBossDir = 0;
    if (m->hitPoints < 0 && m->y > -52.0f && strNo < kHoldLine[chara]) {
        if (m->deathCounter == kDeathCryFrame) PlaySe(SE_RIVAL_DEATH);
        bDemo = 1;
        MidBossPhase = 3;
    }
    if (MidBossPhase == 3 && strNo >= kRetreatLine[chara]) {
        m->x -= 5.0f;
        m->y -= 5.0f;
        if (m->y < -60.0f) MidBossPhase = 4;
    }
    if (!bDemo && !bGameOverExit && bScrollStop) Fight(m);
    if (!bGameOverExit) {
        MidBoss_MoveBullets(Pool(MIDBOSS_POOL_FAN), BulletKinds);
        MidBoss_MoveBullets(Pool(MIDBOSS_POOL_EIGHT_WAY), BulletKinds);
        MidBoss_MoveBullets(Pool(MIDBOSS_POOL_DROP), BulletKinds);
        MidBoss_MoveOrbitals(Pool(MIDBOSS_POOL_ORBIT_CENTRE), Pool(MIDBOSS_POOL_ORBIT_INNER),
                             Pool(MIDBOSS_POOL_ORBIT_OUTER));
        if (++m->animTick >= kAnimFrames) m->animTick = 0;
    }
    if (bScrollStop && m->hitPoints >= 0 && !bDemo) {
        Hit_ShotsVsMidBoss(MainShots, m);
        Hit_HeldShotsVsMidBoss(HeldShots, m);
    }
}

void MidBoss_Draw(Enemy* midBoss, i32 slot)
{
    if (slot < 0 || slot >= SCENE_TEXTURE_SLOTS) return;
    const i32 dir = std::clamp(MidBossDir, 0, 2);
    const KestRect destination{midBoss->x, midBoss->y, 32.0f, 56.0f};
    const KestRect source{32.0f * static_cast<f32>(std::clamp(midBoss->animTick, 0, 39) / 10),
                          224.0f + 56.0f * static_cast<f32>(dir), 32.0f, 56.0f};
    KestTexture::Blt(SceneTexture(slot), &destination, &source, midBoss->colour);
}
