// Stage 1's boss: a body and two arms in 3D. It rises during the warning,
// fights sealed until the sword strikes it, then through four phases by
// the body's hit points, and at its death explodes, sinks into the ground
// and ends in a white flash before the tally.
#include "Stage1Boss.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Bomb.h"
#include "Boss.h"
#include "BulletStep.h"
#include "Effect.h"
#include "EnemyBullet.h"
#include "Flame.h"
#include "GameColours.h"
#include "GameState.h"
#include "Hit.h"
#include "KestMath.h"
#include "KestModel.h"
#include "KestTexture.h"
#include "Player.h"
#include "PlayerShot.h"
#include "Score.h"
#include "SoundTable.h"
#include "Stage.h"
#include "Stage1.h"
#include "Stage1Timeline.h"
#include "Sword.h"

BossPart Stage1BossBody;
BossPart Stage1BossRArm;
BossPart Stage1BossLArm;
i32 Stage1BossState = 0;
i32 Stage1BossDir = 0;
i32 Stage1BossSway = 0;

namespace {

constexpr f32 kCentreX = 270.0f;
constexpr f32 kRestY = 95.0f;
constexpr f32 kArmOffset = 80.0f;
constexpr f32 kRiseTop = 5.0f;
constexpr f32 kSunk = -2.5f;
// It turns at the field's sides and sways between two heights.
constexpr f32 kBounceLeft = 140.0f, kBounceRight = 410.0f;
constexpr f32 kSwayTop = 85.0f, kSwayBottom = 105.0f;
// The third phase's arms part until the right one is at the first value,
// and close until it is the second from the body.
constexpr f32 kArmsApartLeft = 60.0f, kArmsClosed = 70.0f;
constexpr i32 kRingBullets = 20;
constexpr i32 kTurnFrames = 180;
constexpr BulletBounds kShotBounds = {-30.0f, 670.0f, -30.0f, 510.0f};
constexpr BulletBounds kShowerBounds = {-100.0f, 720.0f, -200.0f, 600.0f};

EnemyBullet* Pool(i32 pool)
{
    return BossBulletPools[pool];
}

void Turn(f32 vx, f32 vy, f32 a, f32* ox, f32* oy)
{
    *ox = vx * std::cos(a) - vy * std::sin(a);
    *oy = vx * std::sin(a) + vy * std::cos(a);
}

void FireTriple(BossPart* p, EnemyBullet* pool, i32 cadence)
{
    if (bRevival) return;
    const i32 i = Bullet_FirstFree(pool, 3);
    if (i < 0 || p->fireAge <= cadence || i >= Bullet_PoolCount(pool) - 4) return;
    const f32 x = p->x + 40.0f, y = p->screenY;
    Bullet_Launch(pool[i], x, y, 0.0f, 2.0f);
    f32 vx, vy;
    Turn(0.0f, 2.0f, -0.052333333f, &vx, &vy);
    Bullet_Launch(pool[i + 1], x, y, vx, vy);
    Turn(0.0f, 2.0f, 0.052333333f, &vx, &vy);
    Bullet_Launch(pool[i + 2], x, y, vx, vy);
    p->fireAge = 0;
}

void FireRing(BossPart* p, EnemyBullet* pool, i32 cadence)
{
    if (bRevival) return;
    const i32 size = Bullet_PoolCount(pool);
    i32 start = -1;
    for (i32 s = 0; s + 15 < size; s += 20) {
        if (!pool[s].active && !pool[s + 3].active && !pool[s + 9].active && !pool[s + 15].active) {
            start = s;
            break;
        }
    }
    if (start < 0) return;
    if (p->fireAge != cadence && p->fireAge != cadence - 30) return;
    if (start >= size - 21) return;
    for (i32 k = 0; k < kRingBullets; ++k) {
        const f32 a = 0.314f * static_cast<f32>(k);
        Bullet_Launch(pool[start + k], p->x + 40.0f, p->screenY + 70.0f, 2.0f * std::cos(a), 2.0f * std::sin(a));
    }
    if (p->fireAge == cadence) p->fireAge = 0;
}

void FireShower(BossPart* p, EnemyBullet* pool, i32 cadence)
{
    if (bRevival) return;
    const i32 start = Bullet_FirstFree(pool, 20);
    if (start < 0 || p->fireAge <= cadence || start >= Bullet_PoolCount(pool) - 11) return;
    // The last block may be cut short by the pool's end.
    const i32 count = std::min(20, Bullet_PoolCount(pool) - start);
    for (i32 k = 0; k < count; ++k) {
        const f32 vx = static_cast<f32>(KestMath::RandomRaw() % 15) / 6.0f;
        Bullet_Launch(pool[start + k], p->x + 40.0f, p->screenY + 70.0f, k % 2 == 1 ? vx : -vx, -4.0f);
    }
    p->fireAge = 0;
}

void FireTwinDrops(BossPart* p, EnemyBullet* pool, i32 cadence)
{
    if (bRevival) return;
    const i32 i = Bullet_FirstFree(pool, 1);
    if (i < 0 || p->fireAge <= cadence || i >= Bullet_PoolCount(pool) - 3) return;
    Bullet_Launch(pool[i], p->x + 40.0f, p->screenY + 70.0f, 0.0f, 5.0f);
    Bullet_Launch(pool[i + 1], p->x + 50.0f, p->screenY + 70.0f, 0.0f, 5.0f);
    p->fireAge = 0;
}

void FireAimedFan(BossPart* p, EnemyBullet* pool, i32 cadence)
{
    if (bRevival) return;
    const i32 start = Bullet_FirstFree(pool, 9);
    if (start < 0 || p->fireAge <= cadence || start >= Bullet_PoolCount(pool) - 10) return;
    const f32 ox = p->x + 30.0f, oy = p->screenY;
    const f32 dx = Player.x + 16.0f - ox, dy = Player.y + 32.0f - oy;
    const f32 d = std::sqrt(dx * dx + dy * dy);
    // Straight down when the player stands on the muzzle.
    const f32 ux = d > 0.0f ? dx / d : 0.0f, uy = d > 0.0f ? dy / d : 1.0f;
    for (i32 k = 0; k < 9; ++k) {
        const f32 fk = static_cast<f32>(k);
        const f32 a = k == 0 ? 0.0f : k % 2 == 0 ? 0.157f * fk : -(0.157f * fk + 0.1f);
        f32 vx, vy;
        Turn(ux * 2.0f, uy * 2.0f, a, &vx, &vy);
        Bullet_Launch(pool[start + k], ox, oy, vx, vy);
    }
    p->fireAge = 0;
}

void FireDrop(BossPart* p, EnemyBullet* pool, i32 cadence)
{
    if (bRevival) return;
    const i32 i = Bullet_FirstFree(pool, 1);
    if (i < 0 || p->fireAge <= cadence) return;
    Bullet_Launch(pool[i], p->x + 40.0f, p->screenY + 70.0f, 0.0f, 6.0f);
    p->fireAge = 0;
}

void MoveBullets(EnemyBullet* pool)
{
    Bullet_StepRecords(pool, Bullet_PoolCount(pool), BulletKinds, {Bullet_FlyStraight, 6.0f, kShotBounds, false});
}

// The shower falls faster and faster, also in the game-over exit; talks
// and warnings leave it alone.
void MoveShower(EnemyBullet* pool)
{
    const i32 size = Bullet_PoolCount(pool);
    for (i32 i = 0; i < size; ++i) {
        EnemyBullet& b = pool[i];
        if (!b.active) continue;
        b.vy += (static_cast<f32>(KestMath::RandomRaw() % 3) + 0.01f) / 12.0f;
        b.x += b.vx;
        b.y += b.vy;
        Bullet_SetHitCircle(b, BulletKinds[std::clamp(b.kind, 0, kBulletKindRows - 1)], 3.0f);
        if (!Bullet_Inside(b, kShowerBounds) || bRevival) b.active = 0;
    }
}

void Follow(BossPart* b, BossPart* r, BossPart* l)
{
    r->x = b->x - kArmOffset;
    l->x = b->x + kArmOffset;
    r->screenY = l->screenY = b->screenY;
}

void Bounce(BossPart* b)
{
    if (b->x < kBounceLeft) Stage1BossDir = 1;
    if (b->x > kBounceRight) Stage1BossDir = 2;
    if (Stage1BossDir == 1) b->x += 1.0f;
    if (Stage1BossDir == 2) b->x -= 1.0f;
}

void Sway(BossPart* b)
{
    b->screenY += Stage1BossSway == 0 ? 0.2f : -0.2f;
    if (b->screenY < kSwayTop) Stage1BossSway = 0;
    if (b->screenY > kSwayBottom) Stage1BossSway = 1;
}

f32 Towards(f32 v, f32 target, f32 step)
{
    if (v < target) return std::min(v + step, target);
    if (v > target) return std::max(v - step, target);
    return v;
}

void ResetFireAges(BossPart* b, BossPart* r, BossPart* l)
{
    b->fireAge = r->fireAge = l->fireAge = 0;
}

void SpawnExplosion(BossPart* body)
{
    Effect* pool = EffectPools[EFFECT_POOL_BOSS_EXPLOSION];
    const i32 size = std::clamp(pool[0].poolSize, 0, kEffectPoolSize);
    for (i32 i = 0; i < size; ++i) {
        Effect& e = pool[i];
        if (e.active) continue;
        const EffectKind& kind = EffectKinds[std::clamp(e.kind, 0, kEffectKindRows - 1)];
        const HitBox& r = body->hitRects[0];
        e.active = 1;
        e.tick = 0;
        PlaySe(SE_BOSS_BURST1);
        e.x = (r.left + r.right) / 2.0f - static_cast<f32>(kind.width) / 2.0f +
              static_cast<f32>(KestMath::RandomInt(-80, 80));
        e.y = (r.top + r.bottom) / 2.0f - static_cast<f32>(kind.height) / 2.0f +
              static_cast<f32>(KestMath::RandomInt(-80, 80));
        return;
    }
}

void PlaceModel(const BossPart* p, bool body)
{
    if (p->model == KEST_NONE) return;
    KestModel::TransformReset(p->model);
    KestModel::SetPosition(p->model, (p->x - kCentreX) / 60.0f, p->height, 1.0f - (p->screenY - 30.0f) / 50.0f);
    if (body)
        KestModel::RotationY(p->model, p->bodyAngle * 65536 / 360);
    else
        KestModel::RotationX(p->model, -p->armAngle * 65536 / 360);
    KestModel::TransformUpdate(p->model, 0);
}

void SetRects(BossPart* b, BossPart* r, BossPart* l)
{
    b->hitRects[0] = {b->x, b->screenY, b->x + 100.0f, b->screenY + 30.0f};
    b->hitRects[1] = {b->x, b->screenY - 100.0f, b->x + 100.0f, b->screenY + 80.0f};
    r->hitRects[0] = {r->x + 30.0f, r->screenY - 90.0f, r->x + 80.0f, r->screenY + 110.0f};
    l->hitRects[0] = {l->x + 20.0f, l->screenY - 90.0f, l->x + 70.0f, l->screenY + 110.0f};
}

// ---- The states ------------------------------------------------------

// The parts of the frame's update and hit tests.
struct Parts {
    BossPart *b, *r, *l;
};
Parts s_parts{&Stage1BossBody, &Stage1BossRArm, &Stage1BossLArm};

// The boss fires once its scroll mark is passed, outside talks and the
// warning.
bool Awake()
{
    return ScrollValue > kStage1BossScroll && !bDemo && !bWarning;
}

void Sealed(BossPart* b, BossPart* r, BossPart* l)
{
    if (Awake()) {
        ++b->fireAge;
        if (l->hitPoints > 0) FireTriple(b, Pool(STAGE1BOSS_POOL_TRIPLE), 100);
    }
    Follow(b, r, l);
}

void State1(BossPart* b, BossPart* r, BossPart* l)
{
    if (++b->stateTimer > kStage1BossLaserLast) {
        b->stateTimer = 0;
        PlaySe(STAGE1_SE_BOSS_LASER);
    }
    ++r->fireAge;
    ++l->fireAge;
    FireDrop(l, Pool(STAGE1BOSS_POOL_DROP), 1);
    FireDrop(r, Pool(STAGE1BOSS_POOL_DROP), 1);
    Bounce(b);
    Follow(b, r, l);
}

void State2(BossPart* b, BossPart* r, BossPart* l)
{
    ++r->fireAge;
    ++l->fireAge;
    Sway(b);
    Bounce(b);
    FireRing(l, Pool(STAGE1BOSS_POOL_RING), 250);
    FireRing(r, Pool(STAGE1BOSS_POOL_RING), 200);
    Follow(b, r, l);
}

void State3(BossPart* b, BossPart* r, BossPart* l)
{
    ++b->fireAge;
    ++r->fireAge;
    ++l->fireAge;
    ++b->stateTimer;
    if (b->stateTimer <= kTurnFrames) {
        b->bodyAngle = r->armAngle = l->armAngle = b->stateTimer;
        b->x = Towards(b->x, kCentreX, 1.0f);
        b->screenY = Towards(b->screenY, kRestY, 0.2f);
        ResetFireAges(b, r, l);
        Follow(b, r, l);
        Stage1BossDir = 1;
    } else {
        if (r->x < kArmsApartLeft) Stage1BossDir = 2;
        if (r->x > b->x - kArmsClosed) Stage1BossDir = 1;
        const f32 step = Stage1BossDir == 1 ? 1.0f : -1.0f;
        r->x -= step;
        l->x += step;
        FireAimedFan(b, Pool(STAGE1BOSS_POOL_FAN), 35);
        FireTwinDrops(l, Pool(STAGE1BOSS_POOL_TWIN), 10);
        FireTwinDrops(r, Pool(STAGE1BOSS_POOL_TWIN), 10);
    }
}

void State4(BossPart* b, BossPart* r, BossPart* l)
{
    ++b->fireAge;
    ++r->fireAge;
    ++l->fireAge;
    ++b->stateTimer;
    if (b->stateTimer <= kTurnFrames) {
        ResetFireAges(b, r, l);
        if (r->x < b->x - kArmOffset) {
            r->x += 1.0f;
            l->x -= 1.0f;
            Stage1BossDir = 1;
        }
    } else {
        Sway(b);
        Bounce(b);
        FireRing(b, Pool(STAGE1BOSS_POOL_RING), 350);
        FireShower(l, Pool(STAGE1BOSS_POOL_SHOWER), 230);
        FireShower(r, Pool(STAGE1BOSS_POOL_SHOWER), 200);
        Follow(b, r, l);
    }
}

void Dying(BossPart* b, BossPart* r, BossPart* l)
{
    if (b->height > 2.0f) {
        const i32 t = ++b->stateTimer;
        for (i32 m : {11, 35, 23, 43})
            if (t % m == 0) SpawnExplosion(b);
    } else {
        ++r->stateTimer;
    }
    b->x = Towards(b->x, kCentreX, 1.0f);
    b->screenY = Towards(b->screenY, kRestY, 1.0f);
    b->height -= 0.01f;
    r->height -= 0.01f;
    l->height -= 0.01f;
    Follow(b, r, l);
}

// ---- The table ---------------------------------------------------------

// A phase's move on the frame's parts.
template <void (*Move)(BossPart*, BossPart*, BossPart*)>
void OnParts()
{
    Move(s_parts.b, s_parts.r, s_parts.l);
}

// Below `HitPoints` of the body's.
template <i32 HitPoints>
bool BodyBelow()
{
    return s_parts.b->hitPoints < HitPoints;
}

// The ages and the timer start again with each fighting phase.
void Restart()
{
    ResetFireAges(s_parts.b, s_parts.r, s_parts.l);
    s_parts.b->stateTimer = 0;
}

// In the order of Stage1BossStateId: sealed until the sword breaks the left
// arm's seal, four phases by the body's hit points; the last lasts until
// the death.
const BossPhase kPhases[] = {
    {"sealed", nullptr, OnParts<Sealed>, [] { return Awake() && s_parts.l->hitPoints < 0; }},
    {"lasers", [] { Stage1BossDir = 1; }, OnParts<State1>, BodyBelow<kStage1BossPhase2Below>},
    {"rings", Restart, OnParts<State2>, BodyBelow<kStage1BossPhase3Below>},
    {"arms apart", [] { s_parts.b->stateTimer = 0; }, OnParts<State3>, BodyBelow<kStage1BossPhase4Below>},
    {"showers", Restart, OnParts<State4>, nullptr},
};
static_assert(std::size(kPhases) == STAGE1BOSS_DYING, "a phase without its row");

// ---- The hit tests ---------------------------------------------------

// Shots on the sealed body wear the jewel down; the sword's strike breaks
// the seal.
void SealedHits(BossPart* b, BossPart* jewel, BossPart* seal)
{
    for (PlayerShot* pool : {MainShots, HeldShots}) {
        for (i32 s = 0; s < kPlayerShotPoolSize; ++s) {
            PlayerShot& shot = pool[s];
            if (!shot.active || b->hitPoints < 0 || !Hit_Touch(b->hitRects[0], shot.hitCircle)) continue;
            PlaySe(SE_REFLECT);
            jewel->hitPoints -= shot.damage;
            shot.active = 0;
        }
    }
    if (seal->hitPoints >= 1 && Hit_SwordStrikes(b->hitRects[1], true)) {
        Effect_SpawnAtBossScore(EffectPools[EFFECT_POOL_SWORD_SPARK], EffectKinds, b);
        seal->hitPoints = -1;
    }
}

void AbsorbShots(BossPart* b)
{
    for (i32 s = 0; s < kPlayerShotPoolSize; ++s) {
        PlayerShot& shot = MainShots[s];
        if (shot.active && Hit_Touch(b->hitRects[0], shot.hitCircle)) shot.active = 0;
    }
}

void FlameHits(BossPart* b)
{
    const FlameRecord& f = PlayerFlame;
    if (!Flame_Strikes(&f)) return;
    for (i32 i = 0; i < kFlameSegments; ++i) {
        if (!Flame_SegmentLive(&f, i) || b->hitPoints < 0 || !Hit_Touch(b->hitRects[0], f.hitCircles[i])) continue;
        Effect_SpawnAtRect(EffectPools[EFFECT_POOL_SPARK], EffectKinds, b);
        b->hitPoints -= 1;
    }
}

// Phases 3 and 4 open with their turn, in which the body swallows shots.
bool Turning()
{
    return (Stage1BossState == STAGE1BOSS_ARMS_APART || Stage1BossState == STAGE1BOSS_SHOWERS) &&
           s_parts.b->stateTimer <= kTurnFrames;
}

bool Open()
{
    return Stage1BossState > STAGE1BOSS_SEALED && Stage1BossState < STAGE1BOSS_DYING && !Turning();
}

bool Target(BossTarget* out)
{
    BossPart* b = s_parts.b;
    if (!Open()) return false;
    *out = {.hurt = b,
            .alsoHurt = nullptr,
            .comboCheck = b,
            .sparksAt = b,
            .rect = b->hitRects[0],
            .swordRect = b->hitRects[1],
            .swordFirst = false,
            .swordNeedsActive = true,
            .comboBeforeScore = true};
    return true;
}

void Guard()
{
    if (Stage1BossState == STAGE1BOSS_SEALED)
        SealedHits(s_parts.b, s_parts.r, s_parts.l);
    else if (Turning())
        AbsorbShots(s_parts.b);
    else if (Stage1BossState == STAGE1BOSS_LASERS || Stage1BossState == STAGE1BOSS_RINGS)
        FlameHits(s_parts.b);
}

// The body's four rectangles and each arm's first.
bool Solid(const HitBox& player)
{
    bool touch = Hit_Touch(player, s_parts.r->hitRects[0]) || Hit_Touch(player, s_parts.l->hitRects[0]);
    for (const HitBox& rect : s_parts.b->hitRects) touch = touch || Hit_Touch(player, rect);
    return touch;
}

}  // namespace

const BossDescription Stage1Boss = {
    .fight = kPhases,
    .fightPhases = STAGE1BOSS_DYING,
    .phase = &Stage1BossState,
    .dead = [] { return s_parts.b->hitPoints < 0; },
    .dies = [] { s_parts.b->stateTimer = s_parts.r->stateTimer = 0; },
    .dying = OnParts<Dying>,
    .sunk = [] { return s_parts.b->height < kSunk; },
    .engaged = [] { return ScrollValue > kStage1BossScroll && bScrollStop; },
    .target = Target,
    .guard = Guard,
    .solid = Solid,
    .touchFirst = true,
    .drawFlash = [](i32 slot) { Stage1Boss_DrawDeathFlash(slot, s_parts.r); },
};

void Stage1Boss_Init()
{
    Stage1BossState = Stage1BossDir = Stage1BossSway = 0;
}

void Stage1Boss_Update(BossPart* body, BossPart* rightArm, BossPart* leftArm)
{
    BossPart *b = body, *r = rightArm, *l = leftArm;
    if (BossSequenceFrames > kStage1BossRiseAfter && b->height < kRiseTop && Stage1BossState == STAGE1BOSS_SEALED) {
        b->height += 0.02f;
        r->height += 0.02f;
        l->height += 0.02f;
    }
    if (bRevival) b->fireAge = 0;
    s_parts = {b, r, l};
    Boss_Update(Stage1Boss);
    for (i32 p : {STAGE1BOSS_POOL_TRIPLE, STAGE1BOSS_POOL_RING, STAGE1BOSS_POOL_TWIN, STAGE1BOSS_POOL_FAN,
                  STAGE1BOSS_POOL_DROP})
        MoveBullets(Pool(p));
    MoveShower(Pool(STAGE1BOSS_POOL_SHOWER));
    PlaceModel(b, true);
    PlaceModel(r, false);
    PlaceModel(l, false);
    SetRects(b, r, l);
}

void Stage1Boss_HitTests(BossPart* body, BossPart* rightArm, BossPart* leftArm)
{
    s_parts = {body, rightArm, leftArm};
    Boss_HitTests(Stage1Boss);
}

namespace {

struct BurstPiece {
    KestRect destination;
    i32 counter;
    i32 divisor;
    KestColor colour;
};
constexpr BurstPiece kBurst[9] = {
    {{300, 240, 80, 40}, 0, 3, 0xC8FFFFFF},   {{280, 260, 80, 40}, 1, 12, 0x96FFFFFF},
    {{270, 220, 80, 40}, 2, 24, 0xC8FFFFFF},  {{240, 235, 80, 40}, 3, 3, 0x96FFFFFF},
    {{250, 240, 150, 70}, 0, 3, 0x64FFFFFF},  {{300, 200, 80, 40}, 1, 12, 0x96FFFFFF},
    {{240, 200, 80, 40}, 2, 24, 0xC8FFFFFF},  {{230, 210, 80, 40}, 3, 3, 0x96FFFFFF},
    {{220, 180, 150, 70}, 2, 24, 0x64FFFFFF},
};
i32 g_burst[4] = {0, 0, 0, 0};

void DrawSquare(KestHandle texture, f32 side, const KestRect& source, i32 alpha)
{
    const KestRect destination{320.0f - side / 2.0f, 240.0f - side / 2.0f, side, side};
    KestTexture::Blt(texture, &destination, &source, WhiteWithAlpha(std::clamp(alpha, 0, 255)));
}

}  // namespace

void Stage1Boss_DrawGroundBurst(i32 slot)
{
    const BossPart& b = Stage1BossBody;
    const bool rising =
        bWarning && BossSequenceFrames >= kStage1BossBurstFirst && BossSequenceFrames < kStage1BossBurstEnd;
    const bool sinking = b.hitPoints < 0 && b.height > -2.0f && b.height < 4.0f;
    if (!rising && !sinking) return;
    g_burst[0] = (g_burst[0] + 1) % 15;
    g_burst[1] = (g_burst[1] + 2) % 60;
    g_burst[2] = (g_burst[2] + 3) % 120;
    g_burst[3] = (g_burst[3] + 1) % 15;
    const KestHandle texture = SceneTexture(slot);
    for (const BurstPiece& p : kBurst) {
        const f32 f = static_cast<f32>(g_burst[p.counter] / p.divisor);
        const KestRect source{80.0f * f, 140.0f, 80.0f, 40.0f};
        KestTexture::Blt(texture, &p.destination, &source, p.colour);
    }
}

void Stage1Boss_DrawDeathFlash(i32 slot, BossPart* rightArm)
{
    const i32 t = rightArm->stateTimer;
    if (t == kStage1BossFlashGrow) PlaySe(SE_BOSS_BURST2);
    const KestHandle texture = SceneTexture(slot);
    const KestRect first{0.0f, 128.0f, 192.0f, 192.0f};
    const KestRect second{192.0f, 128.0f, 176.0f, 176.0f};
    if (t < kStage1BossFlashGrow) {
        DrawSquare(texture, 1000.0f - 10.0f * static_cast<f32>(t), first, 2 * t);
    } else if (t < kStage1BossFlashEnd) {
        const f32 side = 20.0f * static_cast<f32>(t - kStage1BossFlashGrow);
        DrawSquare(texture, side, first, 455 - 2 * t);
        DrawSquare(texture, side, second, 455 - 2 * t);
    }
}
