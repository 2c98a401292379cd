/*
 * Runs a six-part boss through a table of phases, each with an optional entry step, a move for
 * every frame and a test that ends it. An update stores the parts in s_parts, hands the table to
 * Boss_Update, moves the five bullet pools, and only then rebuilds the models and projects the
 * screen rectangles. The guns, the shields and the hit tests all read those rectangles, so a gun
 * firing in the phase move uses the ones projected a frame earlier. Stage2BossPhase and the parts'
 * timers decide together when the boss can be hurt and when it hurts the player.
 */
#include "Stage2Boss.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Bomb.h"
#include "Boss.h"
#include "BulletStep.h"
#include "Effect.h"
#include "EnemyBullet.h"
#include "GameColours.h"
#include "GameState.h"
#include "Hit.h"
#include "Kest3D.h"
#include "KestMath.h"
#include "KestModel.h"
#include "KestTexture.h"
#include "KestVector3.h"
#include "Player.h"
#include "PlayerShot.h"
#include "Score.h"
#include "SoundTable.h"
#include "Stage.h"
#include "Stage2Timeline.h"
#include "Sword.h"

BossPart Stage2BossHead;
BossPart Stage2BossBody;
BossPart Stage2BossRArm;
BossPart Stage2BossLArm;
BossPart Stage2BossRHand;
BossPart Stage2BossLHand;
// Doubles as the index into kPhases. STAGE2BOSS_DYING lies one past the last row, so it has no row
// of its own.
i32 Stage2BossPhase = STAGE2BOSS_ENTRANCE;

namespace {

constexpr i32 kBodyHitPoints = 10000;
// The body's timer is raised before it is compared, so the arms get 89 opening frames (1 to 89)
// and the fight of this phase starts on frame 90.
constexpr i32 kBodyOpenPhase1 = 90;
constexpr i32 kBodyOpenPhase2 = 101;
constexpr i32 kOrbitStart = 200;
// The orbit opens with every gun this far on.
constexpr i32 kOrbitFireAge = 200;
constexpr i32 kOrbitRise = 210;
constexpr i32 kOrbitFight = 300;
// With the centre at depth -2 the circle runs from depth -6 to 2 and from x -4 to 4.
constexpr f32 kOrbitRadius = 4.0f;
constexpr f32 kOrbitCentreZ = -2.0f;
constexpr f32 kArmBehindHand = 0.7f;
// A part fires only while the top of its screen rectangle is above this height in pixels.
constexpr i32 kLimit = 480;
constexpr f32 kSunk = -5.0f;
constexpr i32 kRingBullets = 20;
// A bullet leaves beyond these; new ones are placed only above the field's foot.
constexpr BulletBounds kBounds = {-30.0f, 670.0f, -30.0f, 510.0f};
constexpr f32 kFieldFoot = 480.0f;
// A turning bullet turns once, within its first 50 frames, towards the
// player, by the screen's centre lines.
constexpr i32 kTurnWithin = 50;
// Any value of at least kTurnWithin would do: it makes both turn tests fail, so a bullet that has
// turned once keeps its new course.
constexpr i32 kTurned = 100;
constexpr f32 kCentreX = 320.0f, kCentreY = 240.0f;

// The dying parts' explosions: one for each modulus dividing the timer.
constexpr i32 kHeadModuli[4] = {11, 35, 23, 43};
constexpr i32 kRightHandModuli[4] = {15, 38, 27, 49};
constexpr i32 kLeftHandModuli[4] = {13, 39, 29, 41};

EnemyBullet* Pool(i32 id)
{
    return BossBulletPools[id];
}

// Only ScreenRect fills this rectangle, and it is never called for the arms, so theirs stays as
// StartParts left it.
const HitBox& Rect(const BossPart* part)
{
    return part->hitRects[0];
}

void Follow(BossPart* arm, const BossPart* hand)
{
    arm->x = hand->x;
    arm->height = hand->height;
    arm->screenY = hand->screenY + kArmBehindHand;
}

// MoveA is the angle in radians here, though SweepHand uses the same field as a sideways speed.
// Angle 0 gives x 4 and depth -2. The height is left to the caller.
void PlaceOnOrbit(BossPart* part)
{
    part->x = std::cos(part->MoveA) * kOrbitRadius;
    part->screenY = std::sin(part->MoveA) * kOrbitRadius + kOrbitCentreZ;
}

// A hand of phase 1 sweeping in depth: new speeds at its timer's first
// frame, back at the far end, a new sweep at the near end.
void SweepHand(BossPart* hand, f32 side)
{
    // The timer must be 0 when the phase begins, or the first sweep would have no speeds of its
    // own. The side is 1 for the right hand and -1 for the left, so both drift inwards on the way
    // out.
    ++hand->stateTimer;
    if (hand->stateTimer == 1) {
        hand->MoveB = -KestMath::RandomFloat(0.1f, 0.13f);
        hand->MoveA = side * KestMath::RandomFloat(0.0f, 0.03f);
    }
    // Turning both speeds round sends the hand back along the line it came by. The step back
    // undoes the one that crossed -6, so the test does not reverse it again on the next frame.
    if (hand->screenY < -6.0f) {
        hand->MoveA = -hand->MoveA;
        hand->MoveB = -hand->MoveB;
    }
    // A zeroed timer makes the next call draw new speeds. That repeats each frame until the hand
    // has moved out past -0.2 again.
    if (hand->screenY > -0.2f) hand->stateTimer = 0;
    hand->screenY += hand->MoveB;
    hand->x += hand->MoveA;
}

// Each of the two phases restarts the body's timer on entry, so the body is closed to weapons
// again for the first 100 frames after the hands begin to part.
bool BodyOpen(const BossPart* body)
{
    return (Stage2BossPhase == STAGE2BOSS_BODY_OPEN && body->stateTimer >= kBodyOpenPhase1) ||
           (Stage2BossPhase == STAGE2BOSS_HANDS_APART && body->stateTimer >= kBodyOpenPhase2);
}

bool HeadExposed(const BossPart* head)
{
    return Stage2BossPhase == STAGE2BOSS_ORBIT && head->stateTimer >= kOrbitFight;
}

// Each touching shot of either pool is used up with its own reflect sound. A hand at exactly 0 hit
// points still shields; only a negative count stops it.
void Shield(BossPart* hand)
{
    if (hand->hitPoints < 0) return;
    for (PlayerShot* pool : {MainShots, HeldShots})
        for (i32 s = 0; s < kPlayerShotPoolSize; ++s) {
            PlayerShot& shot = pool[s];
            if (!shot.active || !Hit_Touch(Rect(hand), shot.hitCircle)) continue;
            PlaySe(SE_REFLECT);
            shot.active = 0;
        }
}

// The aimed spread of 7 from (left + 5, top + 40): the first record flies
// at the player at speed 3, the others scattered by the record's index.
void Spread7(const BossPart* part, EnemyBullet* pool)
{
    const i32 count = Bullet_PoolCount(pool);
    // A negative place means no room, and the volley is dropped. The caller has dealt with the
    // fire age by then, so there is no second try on the next frame.
    const i32 j = Bullet_FindPlace(7, count - 8, [&](i32 k) { return !pool[k].active && pool[k].y < kFieldFoot; });
    if (j < 0) return;
    const f32 sx = Rect(part).left + 5.0f, sy = Rect(part).top + 40.0f;
    f32 dx = Player.x - sx, dy = Player.y - sy;
    // When the muzzle lies exactly on the player the distance is 0; the division is skipped and
    // the base speed stays 0.
    const f32 d = std::sqrt(dx * dx + dy * dy);
    if (d > 0.0f) {
        dx = dx / d * 3.0f;
        dy = dy / d * 3.0f;
    }
    for (i32 b = 0; b < 7; ++b) {
        const i32 s = j + b;
        f32 vx = dx, vy = dy;
        // s counts from the start of the pool, not of the volley, so only record 0 flies exactly
        // at the player. A volley placed at 7 has all seven scattered: record 7 takes sign +1,
        // record 8 takes -1. The offsets go in steps of 0.2, at most 0.4 an axis, with one sign
        // for both axes.
        if (s > 0) {
            const f32 sign = (s % 2 == 1) ? 1.0f : -1.0f;
            vx += sign * static_cast<f32>(KestMath::RandomRaw() % 3) * 0.2f;
            vy += sign * static_cast<f32>(KestMath::RandomRaw() % 3) * 0.2f;
        }
        Bullet_Launch(pool[s], sx, sy, vx, vy);
    }
}

bool Outside(const EnemyBullet& b)
{
    return b.y > kBounds.bottom || b.x < kBounds.left || b.x > kBounds.right || b.y < kBounds.top;
}

void SetCircle(EnemyBullet& b, const BulletKind* kinds, f32 shrink)
{
    // The kind is clamped so that a stray value cannot read outside the table. The centre uses
    // whole halves and the radius exact ones: a width of 17 with shrink 6 puts the centre 8 to the
    // right of b.x with radius 2.5.
    const BulletKind& k = kinds[std::clamp(b.kind, 0, kBulletKindRows - 1)];
    b.hitCircle = {b.x + static_cast<f32>(k.width / 2), b.y + static_cast<f32>(k.height / 2),
                   static_cast<f32>(k.width) / 2.0f - shrink};
}

void UpdateModel(BossPart* part, bool arm)
{
    KestModel::TransformReset(part->model);
    // screenY is handed over as the third coordinate, so despite its name it is the depth in the
    // 3D scene, not a pixel row.
    KestModel::SetPosition(part->model, part->x, part->height, part->screenY);
    // Turns degrees into units of 65536 to a full turn: 90 degrees would be 16384. The minus sign
    // sets the direction of the swing.
    if (arm) KestModel::RotationX(part->model, -(part->armAngle * 65536) / 360);
    KestModel::TransformUpdate(part->model, 0.0f);
}

// The part's screen rectangle about its projected position. The
// projection works in place, so it is handed a copy.
void ScreenRect(BossPart* part, f32 halfWidth, f32 halfHeight)
{
    KestVector3 position(part->x, part->height, part->screenY);
    KestVector2 screen{0.0f, 0.0f};
    Kest3D::WorldToScreen(&position, &screen);
    // The half sizes are pixels and do not shrink with depth, so a distant part keeps as large a
    // rectangle as a near one.
    part->hitRects[0] = {screen.x - halfWidth, screen.y - halfHeight, screen.x + halfWidth, screen.y + halfHeight};
}

void Explode(BossPart* part, const i32 (&moduli)[4])
{
    // The window starts at 1 because every modulus divides 0, which would set off all four
    // explosions at once. Later, each modulus that divides the timer adds its own: the head bursts
    // at 11, 22, 23, 33 and so on.
    if (part->stateTimer < 1 || part->stateTimer > kStage2BossExplodeLast) return;
    for (i32 m : moduli)
        if (part->stateTimer % m == 0)
            Stage2Boss_SpawnExplosion(EffectPools[EFFECT_POOL_BOSS_EXPLOSION], EffectKinds, part);
}

// ---- The phases ------------------------------------------------------

// The parts of the frame's update.
struct Parts {
    BossPart *head, *body, *rightArm, *leftArm, *rightHand, *leftHand;
};
// Points at the global parts until the first update replaces the pointers.
Parts s_parts{&Stage2BossHead, &Stage2BossBody, &Stage2BossRArm, &Stage2BossLArm, &Stage2BossRHand, &Stage2BossLHand};

void ArmsFollow()
{
    Follow(s_parts.rightArm, s_parts.rightHand);
    Follow(s_parts.leftArm, s_parts.leftHand);
}

void ResetFireAges(i32 age)
{
    // The guns fire when the age equals their cadence, not when it passes it. An age of 60 carried
    // from the parted hands into the sinking, where the cadences are 20 and 25, would never match
    // again.
    s_parts.rightHand->fireAge = s_parts.leftHand->fireAge = s_parts.head->fireAge = age;
}

bool Fighting()
{
    return BossSequenceFrames >= kStage2SeqFight;
}

// The boss rises part by part during the sequence, in its rest place.
void EntranceMove()
{
    const i32 bsf = BossSequenceFrames;
    auto& [head, body, rightArm, leftArm, rightHand, leftHand] = s_parts;
    // Only the body comes up, from -5 to 3.5 in about 425 frames; the other parts come down from
    // 10. Testing the right arm or hand serves for both sides, since each pair starts level and
    // moves together.
    if (bsf > kStage2BossBodyRiseAfter && body->height < 3.5f) body->height += 0.02f;
    if (bsf > kStage2SeqBossMusic && rightArm->height > 4.0f) {
        rightArm->height -= 0.08f;
        leftArm->height -= 0.08f;
    }
    if (bsf > kStage2BossHandsSinkAfter && rightHand->height > 5.2f) {
        rightHand->height -= 0.08f;
        leftHand->height -= 0.08f;
    }
    if (bsf > kStage2BossHeadSinkAfter && head->height > 5.0f) head->height -= 0.08f;
    body->x = head->x = 0.0f;
    body->screenY = head->screenY = 0.0f;
    rightArm->x = -1.6f, leftArm->x = 1.6f;
    rightArm->screenY = leftArm->screenY = 0.0f;
    rightHand->x = -1.6f, leftHand->x = 1.6f;
    rightHand->screenY = leftHand->screenY = -0.2f;
}

bool EntranceUntil()
{
    return BossSequenceFrames > kStage2SeqEnd;
}

void BodyOpenEnter()
{
    ResetFireAges(0);
    s_parts.rightHand->stateTimer = s_parts.leftHand->stateTimer = s_parts.body->stateTimer = 0;
}

// The arms open the body; then the hands sweep and the head fires fans.
void BodyOpenMove()
{
    auto& [head, body, rightArm, leftArm, rightHand, leftHand] = s_parts;
    ++body->stateTimer;
    // After 89 opening frames the arms have turned by 89 degrees and moved 0.89 up and in depth.
    // From frame 90 ArmsFollow sets their place from the hands, while the angle stays as it is.
    if (body->stateTimer >= kBodyOpenPhase1) {
        ++head->fireAge;
        SweepHand(rightHand, 1.0f);
        SweepHand(leftHand, -1.0f);
        ArmsFollow();
        Stage2Boss_FireFan9(head, Pool(STAGE2BOSS_POOL_FAN), 50, kLimit);
    } else {
        for (BossPart* arm : {rightArm, leftArm}) {
            ++arm->armAngle;
            arm->screenY += 0.01f;
            arm->height += 0.01f;
        }
    }
}

bool BodyOpenUntil()
{
    return Fighting() && s_parts.head->hitPoints < kStage2BossHandsApartBelow;
}

void HandsApartEnter()
{
    ResetFireAges(0);
    s_parts.rightHand->stateTimer = s_parts.body->stateTimer = 0;
}

// The hands part to the sides and fire turning pairs, the head spreads.
void HandsApartMove()
{
    auto& [head, body, rightArm, leftArm, rightHand, leftHand] = s_parts;
    ++body->stateTimer;
    if (rightHand->x > -4.0f) rightHand->x -= 0.05f;
    if (leftHand->x < 4.0f) leftHand->x += 0.05f;
    for (BossPart* hand : {rightHand, leftHand})
        if (hand->screenY < 1.0f) hand->screenY += 0.05f;
    ArmsFollow();
    // The hands and arms glide for 100 frames before any gun counts, the same frame at which
    // BodyOpen lets weapons through.
    if (body->stateTimer < kBodyOpenPhase2) return;
    ++rightHand->fireAge;
    ++leftHand->fireAge;
    ++head->fireAge;
    // Each hand fires twice in a cycle: the right at ages 80 and 100, the left at 50 and 70. As
    // the cycles differ in length, the two hands drift in and out of step.
    Stage2Boss_FireTurnPair(rightHand, Pool(STAGE2BOSS_POOL_TURNING), 100, kLimit);
    Stage2Boss_FireTurnPair(leftHand, Pool(STAGE2BOSS_POOL_TURNING), 70, kLimit);
    Stage2Boss_FireSpread7(head, Pool(STAGE2BOSS_POOL_SPREAD), 150, kLimit);
    ArmsFollow();
}

bool HandsApartUntil()
{
    return Fighting() && s_parts.head->hitPoints < kStage2BossSinkingBelow;
}

void SinkingEnter()
{
    ResetFireAges(0);
    s_parts.rightHand->stateTimer = s_parts.body->stateTimer = s_parts.head->stateTimer = 0;
}

// Head and body sink into the magma while the hands fire fans.
void SinkingMove()
{
    auto& [head, body, rightArm, leftArm, rightHand, leftHand] = s_parts;
    // The head's timer is the clock that ends this phase; hit points play no part, and Target
    // offers nothing to strike while it runs.
    ++head->stateTimer;
    head->height -= 0.05f;
    body->height -= 0.05f;
    if (head->stateTimer >= kStage2BossSinkingFrames) return;
    ++rightHand->fireAge;
    ++leftHand->fireAge;
    Stage2Boss_FireFan9(rightHand, Pool(STAGE2BOSS_POOL_FAN), 20, kLimit);
    Stage2Boss_FireFan9(leftHand, Pool(STAGE2BOSS_POOL_FAN), 25, kLimit);
}

bool SinkingUntil()
{
    return s_parts.head->stateTimer >= kStage2BossSinkingFrames;
}

void OrbitEnter()
{
    // Ages stand still until orbit frame 300, which makes them 201. The first ring, at age 220,
    // therefore comes on frame 319.
    ResetFireAges(kOrbitFireAge);
    s_parts.head->stateTimer = s_parts.body->stateTimer = 0;
}

// The hands sink, the head and hands come up on one circle, and turn on
// it firing rings and spreads.
void OrbitMove()
{
    auto& [head, body, rightArm, leftArm, rightHand, leftHand] = s_parts;
    const i32 t = ++head->stateTimer;
    BossPart* circle[3] = {head, rightHand, leftHand};
    if (t < kOrbitStart) {
        rightHand->height -= 0.5f;
        leftHand->height -= 0.5f;
        ArmsFollow();
    } else if (t < kOrbitRise) {
        // The angles 0, 2 and 4 radians space the three parts nearly evenly round the circle.
        // Height and place are overwritten outright, so how far the hands sank before does not
        // matter. The arms no longer follow and stay below.
        rightHand->MoveA = 2.0f;
        leftHand->MoveA = 4.0f;
        head->MoveA = 0.0f;
        for (BossPart* p : circle) {
            p->height = -5.0f;
            PlaceOnOrbit(p);
        }
    } else if (t < kOrbitFight) {
        // All three start level at -5 and rise together, so the right hand's height speaks for the
        // circle. The climb to 5 takes about 50 of the 90 frames allowed.
        if (rightHand->height < 5.0f)
            for (BossPart* p : circle) p->height += 0.2f;
    } else {
        for (BossPart* p : circle) {
            ++p->fireAge;
            // At 0.02 radians a frame a full turn takes about 314 frames.
            p->MoveA += 0.02f;
            PlaceOnOrbit(p);
        }
        for (BossPart* p : circle) Stage2Boss_FireRing20(p, Pool(STAGE2BOSS_POOL_RING), 350, kLimit);
        // The head's ring and spread share one fire age. The spread must leave it running, or the
        // age would never reach the ring's 220 to 350; the ring resets it at 350, and the spread
        // follows 100 frames later.
        Stage2Boss_FireSpread7Keep(head, Pool(STAGE2BOSS_POOL_SPREAD_KEEP), 100, kLimit);
    }
}

// Head and hands explode and sink.
void DyingMove()
{
    auto& [head, body, rightArm, leftArm, rightHand, leftHand] = s_parts;
    for (BossPart* p : {head, rightHand, leftHand}) {
        // The timers start from 0 through the description's dies step, so the first pass here
        // makes them 1, the start of the explosion window. From the orbit's height of about 5 the
        // sinking below kSunk takes some 500 frames.
        ++p->stateTimer;
        p->height -= 0.02f;
    }
    Explode(head, kHeadModuli);
    Explode(rightHand, kRightHandModuli);
    Explode(leftHand, kLeftHandModuli);
}

// In the order of Stage2BossPhaseId; the orbit lasts until the death.
const BossPhase kPhases[] = {
    {"entrance", nullptr, EntranceMove, EntranceUntil},
    {"body open", BodyOpenEnter, BodyOpenMove, BodyOpenUntil},
    {"hands apart", HandsApartEnter, HandsApartMove, HandsApartUntil},
    {"sinking", SinkingEnter, SinkingMove, SinkingUntil},
    {"orbit", OrbitEnter, OrbitMove, nullptr},
};
// The phase number picks the row, so a new phase id before STAGE2BOSS_DYING needs its row at the
// same position.
static_assert(std::size(kPhases) == STAGE2BOSS_DYING, "a phase without its row");

// ---- The hit tests ---------------------------------------------------

// While the body is open the weapons strike its rectangle and lower the
// head and the body (the body's check keeps the combo); once the head is
// exposed, the head's, lowering only the head.
bool Target(BossTarget* out)
{
    BossPart* head = s_parts.head;
    const bool bodyTarget = BodyOpen(s_parts.body);
    // Nothing can be struck while the arms open, while the hands first part, during the sinking,
    // or in the orbit's first 299 frames.
    if (!bodyTarget && !HeadExposed(head)) return false;
    BossPart* target = bodyTarget ? s_parts.body : head;
    const HitBox& rect = Rect(target);
    *out = {.hurt = head,
            .alsoHurt = bodyTarget ? target : nullptr,
            .comboCheck = target,
            .sparksAt = target,
            .rect = rect,
            .swordRect = rect,
            .swordFirst = true,
            .swordNeedsActive = !bodyTarget,
            .comboBeforeScore = false};
    return true;
}

// The hands shield the boss while it lives and the scroll stands.
void Guard()
{
    if (s_parts.head->hitPoints < 0 || !bScrollStop) return;
    Shield(s_parts.rightHand);
    Shield(s_parts.leftHand);
}

// The parts that hurt the player: head and hands while the body is open,
// and again once the head is exposed; only the hands while sinking. The
// body never does.
bool Solid(const HitBox& player)
{
    const auto touches = [&](const BossPart* p) { return Hit_Touch(Rect(p), player); };
    const auto& [head, body, rightArm, leftArm, rightHand, leftHand] = s_parts;
    switch (Stage2BossPhase) {
        case STAGE2BOSS_ORBIT:
            if (!HeadExposed(head)) return false;
            [[fallthrough]];
        // There is no timer test here, so head and hands hurt from the first frame of both phases,
        // even before the body is open to weapons. The orbit joins only once the head is exposed,
        // so the parts do no harm while rising.
        case STAGE2BOSS_BODY_OPEN:
        case STAGE2BOSS_HANDS_APART:
            return touches(head) || touches(rightHand) || touches(leftHand);
        case STAGE2BOSS_SINKING:
            return touches(rightHand) || touches(leftHand);
        default:
            return false;
    }
}

void DrawFlash(i32 slot)
{
    // The head's timer also runs in the sinking and the orbit, so this test means something only
    // after the death has restarted it.
    if (s_parts.head->stateTimer <= kStage2BossFlashStart) return;
    for (const BossPart* part : {s_parts.head, s_parts.rightHand, s_parts.leftHand})
        Stage2Boss_DrawDeathFlash(slot, part);
}

}  // namespace

// Dead means below 0, so a head at exactly 0 hit points fights on. Guard uses the same limit.
const BossDescription Stage2Boss = {
    .fight = kPhases,
    .fightPhases = STAGE2BOSS_DYING,
    .phase = &Stage2BossPhase,
    .dead = [] { return s_parts.head->hitPoints < 0; },
    .dies = [] { s_parts.head->stateTimer = s_parts.rightHand->stateTimer = s_parts.leftHand->stateTimer = 0; },
    .dying = DyingMove,
    .sunk = [] { return s_parts.head->height < kSunk; },
    .engaged = nullptr,
    .target = Target,
    .guard = Guard,
    .solid = Solid,
    .touchFirst = false,
    .drawFlash = DrawFlash,
};

void Stage2Boss_Init()
{
    Stage2BossPhase = STAGE2BOSS_ENTRANCE;
}

void Stage2Boss_StartParts()
{
    BossPart* parts[] = {&Stage2BossHead, &Stage2BossBody,  &Stage2BossRArm,
                         &Stage2BossLArm, &Stage2BossRHand, &Stage2BossLHand};
    for (BossPart* part : parts) {
        // Resetting the part would lose its model handle, so the handle is carried across.
        const KestHandle model = part->model;
        *part = BossPart{};
        part->model = model;
        part->height = 10.0f;
    }
    Stage2BossHead.hitPoints = Stage2BossHead.lastHitPoints = kStage2BossHeadHitPoints;
    Stage2BossBody.hitPoints = Stage2BossBody.lastHitPoints = kBodyHitPoints;
    Stage2BossBody.height = -5.0f;
}

void Stage2Boss_SkipHeights(bool late)
{
    // The arms and hands land on the heights where EntranceMove stops, and the body above its own,
    // so none of them moves on. The head, at 5.5, can still settle to 5.0 while the entrance
    // lasts.
    Stage2BossHead.height = 5.5f;
    Stage2BossBody.height = late ? 4.0f : 4.5f;
    Stage2BossRArm.height = Stage2BossLArm.height = 4.0f;
    Stage2BossRHand.height = Stage2BossLHand.height = 5.2f;
}

void Stage2Boss_Update(BossPart* head, BossPart* body, BossPart* rightArm, BossPart* leftArm, BossPart* rightHand,
                       BossPart* leftHand)
{
    s_parts = {head, body, rightArm, leftArm, rightHand, leftHand};
    // While bRevival is set the ages restart every frame, so no gun reaches its cadence.
    if (bRevival) head->fireAge = rightHand->fireAge = leftHand->fireAge = 0;
    Boss_Update(Stage2Boss);

    // Bullets move after the boss, so one fired this frame takes its first step and gets its hit
    // circle at once.
    Stage2Boss_MoveBullets(Pool(STAGE2BOSS_POOL_FAN), BulletKinds);
    Stage2Boss_MoveTurning(Pool(STAGE2BOSS_POOL_TURNING), BulletKinds);
    Stage2Boss_MoveBullets(Pool(STAGE2BOSS_POOL_SPREAD), BulletKinds);
    Stage2Boss_MoveBullets(Pool(STAGE2BOSS_POOL_RING), BulletKinds);
    Stage2Boss_MoveBullets(Pool(STAGE2BOSS_POOL_SPREAD_KEEP), BulletKinds);

    UpdateModel(head, false);
    UpdateModel(body, false);
    UpdateModel(rightArm, true);
    UpdateModel(leftArm, true);
    UpdateModel(rightHand, false);
    UpdateModel(leftHand, false);

    // Projected last, from the final places of the frame, so that the hit tests see the parts
    // where they are drawn.
    ScreenRect(body, 80.0f, 65.0f);
    ScreenRect(head, 20.0f, 30.0f);
    ScreenRect(rightHand, 30.0f, 30.0f);
    ScreenRect(leftHand, 30.0f, 30.0f);
}

void Stage2Boss_HitTests(BossPart* head, BossPart* body, BossPart* rightHand, BossPart* leftHand)
{
    // The arms take no part in the hits.
    s_parts.head = head;
    s_parts.body = body;
    s_parts.rightHand = rightHand;
    s_parts.leftHand = leftHand;
    Boss_HitTests(Stage2Boss);
}

void Stage2Boss_FireFan9(BossPart* part, EnemyBullet* pool, i32 cadence, i32 limit)
{
    if (part->fireAge != cadence || Rect(part).top >= static_cast<f32>(limit)) return;
    // Reset before the search for room, so a full pool costs this volley and the part waits a
    // whole cadence.
    part->fireAge = 0;
    const i32 j = Bullet_FindPlace(9, Bullet_PoolCount(pool) - 10, [&](i32 k) { return !pool[k].active; });
    if (j < 0) return;
    const HitBox& r = Rect(part);
    f32 ux = Player.x + 16.0f - (r.left + 20.0f), uy = Player.y + 32.0f - (r.top + 30.0f);
    const f32 d = std::sqrt(ux * ux + uy * uy);
    if (d > 0.0f) ux /= d, uy /= d;
    for (i32 b = 0; b < 9; ++b) {
        // Even bullets turn one way and odd ones the other, with 0.1 more: 0, -0.257, 0.314,
        // -0.571 up to 1.256 radians. Bullet 0 keeps the aimed direction and the fan spans about
        // 70 degrees to each side.
        const f32 a = (b % 2 == 1) ? -(0.157f * static_cast<f32>(b)) - 0.1f : 0.157f * static_cast<f32>(b);
        const f32 c = std::cos(a), s = std::sin(a);
        Bullet_Launch(pool[j + b], r.left + 8.0f, r.top + 40.0f, 2.0f * (ux * c - uy * s), 2.0f * (ux * s + uy * c));
    }
}

void Stage2Boss_FireTurnPair(BossPart* part, EnemyBullet* pool, i32 cadence, i32 limit)
{
    if (part->fireAge != cadence && part->fireAge != cadence - 20) return;
    if (Rect(part).top >= static_cast<f32>(limit)) return;
    // Only the second shot of the cycle resets the age; resetting at cadence - 20 would keep the
    // gun from ever reaching the cadence.
    if (part->fireAge == cadence) part->fireAge = 0;
    const i32 j = Bullet_FindPlace(2, Bullet_PoolCount(pool) - 3, [&](i32 k) {
        return !pool[k].active && !pool[k + 1].active && pool[k].y < kFieldFoot;
    });
    if (j < 0) return;
    const f32 x = Rect(part).left + 30.0f, y = Rect(part).top + 30.0f;
    // One bullet flies level towards the farther side of the screen, the other straight down, so
    // each can cross the player's column or row and turn there.
    Bullet_Launch(pool[j], x, y, x <= kCentreX ? 4.0f : -4.0f, 0.0f);
    Bullet_Launch(pool[j + 1], x, y, 0.0f, 4.0f);
    // A reused record may still hold kTurned, which would stop it from turning.
    pool[j].age = pool[j + 1].age = 0;
}

void Stage2Boss_FireSpread7(BossPart* part, EnemyBullet* pool, i32 cadence, i32 limit)
{
    if (part->fireAge != cadence || Rect(part).top >= static_cast<f32>(limit)) return;
    part->fireAge = 0;
    Spread7(part, pool);
}

void Stage2Boss_FireRing20(BossPart* part, EnemyBullet* pool, i32 cadence, i32 limit)
{
    const i32 age = part->fireAge;
    // With the cadence of 350 the rings leave at ages 220, 250, 270 and 350.
    if (age != cadence && age != cadence - 80 && age != cadence - 100 && age != cadence - 130) return;
    if (Rect(part).top >= static_cast<f32>(limit)) return;
    if (age == cadence) part->fireAge = 0;
    const i32 j = Bullet_FindPlace(20, Bullet_PoolCount(pool) - 21, [&](i32 k) {
        return !pool[k].active && !pool[k + 9].active && !pool[k + 3].active && !pool[k + 15].active;
    });
    if (j < 0) return;
    for (i32 b = 0; b < kRingBullets; ++b) {
        // Twenty steps of 0.314 make 6.28, almost exactly a full circle, so the ring closes evenly
        // at speed 1.
        const f32 a = 0.314f * static_cast<f32>(b);
        Bullet_Launch(pool[j + b], Rect(part).left + 10.0f, Rect(part).top + 10.0f, std::cos(a), std::sin(a));
    }
}

void Stage2Boss_FireSpread7Keep(BossPart* part, EnemyBullet* pool, i32 cadence, i32 limit)
{
    if (part->fireAge != cadence || Rect(part).top >= static_cast<f32>(limit)) return;
    Spread7(part, pool);
}

void Stage2Boss_MoveBullets(EnemyBullet* pool, const BulletKind* kinds)
{
    const i32 count = Bullet_PoolCount(pool);
    for (i32 i = 0; i < count; ++i) {
        EnemyBullet& b = pool[i];
        if (!b.active) continue;
        if (PlayState_Halted() || bTally) b.active = 0;
        // On the game over exit the bullets stay in place with their old circles.
        if (!bGameOverExit) {
            b.x += b.vx;
            b.y += b.vy;
            SetCircle(b, kinds, 6.0f);
        }
        // Written as "inside stays", so a bullet without a finite place goes.
        if (!Bullet_Inside(b, kBounds)) b.active = 0;
        if (bRevival) b.active = 0;
    }
}

void Stage2Boss_MoveTurning(EnemyBullet* pool, const BulletKind* kinds)
{
    const i32 count = Bullet_PoolCount(pool);
    for (i32 i = 0; i < count; ++i) {
        EnemyBullet& b = pool[i];
        if (Outside(b)) b.active = 0;
        if (!b.active) continue;
        if (PlayState_Halted() || bTally) b.active = 0;
        if (bGameOverExit) continue;
        // A level bullet that has passed the player's column turns upright, down from the upper
        // half and up from the lower. Launched at x 200 with the player at 300, it passes at 304
        // and slows from 4 to 2.
        if (b.age < kTurnWithin && ((b.vx > 0.0f && b.x > Player.x) || (b.vx < 0.0f && b.x < Player.x))) {
            b.vx = 0.0f;
            b.vy = b.y <= kCentreY ? 2.0f : -2.0f;
            // Marking it here also keeps the next test from turning the bullet again in the same
            // frame, now that vy is set.
            b.age = kTurned;
        }
        if (b.age < kTurnWithin && ((b.vy > 0.0f && b.y > Player.y) || (b.vy < 0.0f && b.y < Player.y))) {
            b.vy = 0.0f;
            b.vx = b.x <= kCentreX ? 2.0f : -2.0f;
            b.age = kTurned;
        }
        b.x += b.vx;
        b.y += b.vy;
        SetCircle(b, kinds, 3.0f);
    }
}

void Stage2Boss_SpawnExplosion(Effect* pool, const EffectKind* kinds, const BossPart* part)
{
    // The pool's size is read from its first record and clamped to the array. If every record is
    // in use, no explosion and no sound come.
    const i32 count = std::clamp(pool[0].poolSize, 0, kEffectPoolSize);
    for (i32 i = 0; i < count; ++i) {
        Effect& e = pool[i];
        if (e.active) continue;
        PlaySe(SE_BOSS_BURST1);
        const EffectKind& k = kinds[std::clamp(e.kind, 0, kEffectKindRows - 1)];
        const HitBox& r = Rect(part);
        e.active = 1;
        e.tick = 0;
        // Centres the picture on the part's rectangle, then shifts it by up to 80 pixels on each
        // axis so the bursts scatter.
        e.x =
            (r.left + r.right) / 2.0f - static_cast<f32>(k.width / 2) + static_cast<f32>(KestMath::RandomInt(-80, 80));
        e.y =
            (r.top + r.bottom) / 2.0f - static_cast<f32>(k.height / 2) + static_cast<f32>(KestMath::RandomInt(-80, 80));
        return;
    }
}
