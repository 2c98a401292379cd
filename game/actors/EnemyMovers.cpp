// The enemy movers as one table over the skeleton every pool mover shares.
#include "EnemyMovers.h"

#include <cmath>
#include <limits>

#include "GameState.h"
#include "KestMath.h"
#include "Player.h"

namespace {

// Closes an open-ended range. As the last weave band's edge it matches every finite y, and negated
// it gives the arc mover a window with no top, since that path starts hundreds of pixels above the
// screen.
constexpr f32 kNoEdge = std::numeric_limits<f32>::infinity();

// The player's centre on its 32 x 56 sprite.
constexpr f32 kPlayerHalfWidth = 16.0f;
constexpr f32 kPlayerHalfHeight = 28.0f;

constexpr i32 kLowestSpawn = 150;
constexpr i32 kTicksPerFrame = 10;

// What a mover adds to the skeleton. `place` sets the start (besides
// active = 1); `motion` is one unfrozen frame of the path; the move test
// holds while top <= y <= bottom; `removed` is the removal test. Dash movers
// set the hit circle before the motion and animate once through.
struct Mover {
    // Handed to Enemy_Appears together with the record's spawn value t.
    i32 lowestSpawn;
    // May be null only for a row that never goes through MovePool, which calls it unchecked.
    // Fields it leaves unset keep the record's earlier values, and the y it sets must lie within
    // top..bottom or the record will not move.
    void (*place)(Enemy& e, i32 startX, i32 index, const EnemyImageEntry& image);
    void (*motion)(Enemy& e, const EnemyImageEntry& image);
    f32 top;
    f32 bottom;
    bool (*removed)(const Enemy& e);
    bool dash;
};

// Stops paths, hit circles and animation only: death steps, appearances and removal tests still
// run in frozen frames.
bool Frozen()
{
    return PlayState_Halted() || bGameOverExit;
}

// Ten pixels clear of the top edge: a picture 64 high starts at y = -74, inside a window whose top
// is -100.
f32 AboveScreen(const EnemyImageEntry& image)
{
    return static_cast<f32>(-image.h - 10);
}

// x and y are the sprite's top-left corner, so half the picture is added to reach the centre. The
// radius is a quarter of width plus height; dividing by 4.0 keeps the fraction, so 33 x 32 gives
// 16.25.
void SetHitCircle(Enemy& e, const EnemyImageEntry& image)
{
    e.hitCircle.x = e.x + static_cast<f32>(image.w / 2);
    e.hitCircle.y = e.y + static_cast<f32>(image.h / 2);
    e.hitCircle.radius = static_cast<f32>((image.w + image.h) / 4.0);
}

// With 4 frames the tick runs 0 to 39 and wraps. An image row with no frames leaves it alone.
void Animate(Enemy& e, const EnemyImageEntry& image)
{
    if (image.frames > 0 && ++e.animTick >= image.frames * kTicksPerFrame) e.animTick = 0;
}

// The dash movers run their frames once and stop on the last.
void AnimateOnce(Enemy& e, const EnemyImageEntry& image)
{
    // The tick waits until the enemy is below the top edge, then climbs to one past frames * 9 and
    // halts: 4 frames stop at 37.
    if (e.y > 0 && image.frames > 0 && e.animTick <= image.frames * 9) ++e.animTick;
}

// --- starts ---------------------------------------------------------------

void PlaceAbove(Enemy& e, i32 startX, i32, const EnemyImageEntry& image)
{
    e.x = static_cast<f32>(startX);
    e.y = AboveScreen(image);
}

// For paths timed by the step counter: a reused record with an old count would otherwise join its
// path halfway.
void PlaceAboveCounted(Enemy& e, i32 startX, i32 index, const EnemyImageEntry& image)
{
    PlaceAbove(e, startX, index, image);
    e.age = 0;
    e.stepCounter = 0;
}

// The position from PlaceAbove only has to pass the move test, as the first MoveOrbit overwrites
// it from radius and angle. 17 radians is two full turns plus about 254 degrees, so the circle is
// entered from above, slightly left of centre.
void PlaceOrbit(Enemy& e, i32 startX, i32 index, const EnemyImageEntry& image)
{
    PlaceAbove(e, startX, index, image);
    e.radius = 300.0f;
    e.angle = 17.0f;
}

void PlaceTop(Enemy& e, i32 startX, i32, const EnemyImageEntry&)
{
    e.x = static_cast<f32>(startX);
    e.y = 0.0f;
}

// MoveDiveReturn takes 0.1 off vy before each step, so a start speed of 8 is used up after 80
// frames, 316 pixels down at y = 256, and the enemy then climbs out again.
void PlaceDive(Enemy& e, i32 startX, i32, const EnemyImageEntry&)
{
    e.x = static_cast<f32>(startX);
    e.y = -60.0f;
    e.vy = 8.0f;
}

void PlaceSwerve(Enemy& e, i32 startX, i32, const EnemyImageEntry&)
{
    e.x = static_cast<f32>(startX);
    e.y = -90.0f;
    e.vy = 5.0f;
}

// Starts below the screen moving up, which is why this mover's window reaches down to 500. x = 600
// just escapes OutSideways, which removes only beyond 600.
void PlaceSide(Enemy& e, i32 startX, i32, const EnemyImageEntry&)
{
    e.x = startX >= 320 ? 600.0f : 40.0f;
    e.y = 490.0f;
    e.vy = -7.0f;
}

void PlaceRandomDash(Enemy& e, i32 startX, i32 index, const EnemyImageEntry& image)
{
    e.x = startX >= 320 ? 570.0f : static_cast<f32>(70 - image.w);
    const i32 r = KestMath::RandomRaw() % 200;
    // Index 0 and the odd indices go to 240 plus the random offset, the other even ones to 240
    // minus it, which spreads the pool around mid-screen.
    e.y = static_cast<f32>((index == 0 || index % 2 == 1) ? r + 240 : 240 - r);
}

void PlaceArc(Enemy& e, i32 startX, i32, const EnemyImageEntry& image)
{
    e.x = static_cast<f32>(startX);
    e.y = static_cast<f32>(-10 - image.h);
    e.radius = 480.0f;
    e.age = 0;
    e.stepCounter = 0;
    // In the arc path vy and vx are flags, not speeds: vy is 1 while swinging and -1 while
    // pausing, and the sign of vx tells the side it came from.
    e.vy = 1.0f;
    if (startX > 320) {
        e.angle = 0.0f;
        e.vx = 1.0f;
    } else {
        e.angle = 16.0f;
        e.vx = -1.0f;
    }
}

// --- paths ----------------------------------------------------------------

// The weaving movers turn by bands of y: below each band's edge the sign of
// the turn; y < 0 turns nothing.
struct WeaveBand {
    f32 below;
    i32 sign;
};
// Edges must rise, because Weave takes the first band whose edge lies above y: y = 120 passes 50
// and stops at 150, turning left.
constexpr WeaveBand kWeaveBands[] = {{50, 1}, {150, -1}, {250, 1}, {350, -1}, {400, 1}, {kNoEdge, -1}};
constexpr WeaveBand kWeaveSlowBands[] = {{50, 1}, {150, -1}, {250, 1}, {350, -1}, {kNoEdge, 1}};

template <size_t N>
void Weave(Enemy& e, const WeaveBand (&bands)[N], f32 turn, bool limited)
{
    if (e.y >= 0.0f) {
        for (const WeaveBand& band : bands) {
            if (e.y >= band.below) continue;
            // The limits stop only the push, not the motion: beyond x = 500 a rightward vx is kept
            // but no longer grows, and likewise leftward at 140.
            if (band.sign > 0 && (!limited || e.x < 500.0f)) e.vx += turn;
            if (band.sign < 0 && (!limited || e.x > 140.0f)) e.vx -= turn;
            break;
        }
    }
    e.x += e.vx;
    e.y += 1.0f;
}

void MoveWeave(Enemy& e, const EnemyImageEntry&)
{
    Weave(e, kWeaveBands, 0.04f, true);
}

void MoveWeaveSlow(Enemy& e, const EnemyImageEntry&)
{
    Weave(e, kWeaveSlowBands, 0.01f, false);
}

// The radius shrinks from 300 to 150 in 150 frames, then the enemy keeps circling, one turn in
// about 314 frames. y never gets past 480, so BelowScreen does not end it.
void MoveOrbit(Enemy& e, const EnemyImageEntry& image)
{
    if (e.radius > 150.0f) e.radius -= 1.0f;
    e.angle += 0.02f;
    e.x = static_cast<f32>(std::cos(f64(e.angle)) * e.radius + (320 - image.w / 2));
    e.y = static_cast<f32>(std::sin(f64(e.angle)) * e.radius + (240 - image.h / 2));
}

// A constant pull towards x = 305 that flips on crossing it, so the enemy overshoots and swings
// from side to side while sinking.
void MoveSwayCentre(Enemy& e, const EnemyImageEntry&)
{
    e.vx += e.x <= 305.0f ? 0.08f : -0.08f;
    e.x += e.vx;
    e.y += 1.0f;
}

void MoveDiveReturn(Enemy& e, const EnemyImageEntry&)
{
    e.vy -= 0.1f;
    e.y += e.vy;
}

// From y = -90 at speed 5 the descent ends at exactly 100 after 38 frames; from then on only the
// sway around x = 278 remains.
void MoveSwerve(Enemy& e, const EnemyImageEntry&)
{
    if (e.y < 100.0f) e.y += e.vy;
    e.vx += e.x <= 278.0f ? 0.03f : -0.03f;
    e.x += e.vx;
}

void MoveSide(Enemy& e, const EnemyImageEntry& image)
{
    const f32 centre = static_cast<f32>(320 - image.w / 2);
    const i32 sense = e.x > centre ? -1 : 1;
    if (e.y < 30.0f) e.parameter += 3 * sense;
    // Above y = 240 the enemy is pulled towards the centre line and downwards. Rising at 7 from
    // 490 it gets there after 36 frames, slows to a halt 70 frames later near y = -3, and falls
    // back.
    if (e.y < 240.0f) {
        e.vx += sense > 0 ? 0.04f : -0.04f;
        e.vy += 0.1f;
    }
    e.y += e.vy;
    e.x += e.vx;
}

void MoveStraight(Enemy& e, const EnemyImageEntry&)
{
    e.y += 1.0f;
}

// At age 80 the dash movers turn once towards the player's centre at speed 3;
// from a centre on the player's centre they go straight down.
void AimDash(Enemy& e, const EnemyImageEntry& image)
{
    const f32 dx = (Player.x + kPlayerHalfWidth) - (e.x + static_cast<f32>(image.w / 2));
    const f32 dy = (Player.y + kPlayerHalfHeight) - (e.y + static_cast<f32>(image.h / 2));
    const f32 d = static_cast<f32>(std::sqrt(f64(dx) * dx + f64(dy) * dy));
    if (d == 0.0f) {
        e.vx = 0.0f;
        e.vy = 3.0f;
        return;
    }
    // The offset is scaled to length 3: dx = 30 and dy = 40 give d = 50 and a velocity of (1.8,
    // 2.4).
    e.vx = dx / d * 3.0f;
    e.vy = dy / d * 3.0f;
}

// MoveRecord raises age before calling this, so from age 0 the approach covers ages 1 to 79, frame
// 80 only aims, and movement starts at 81. The aim is never refreshed afterwards.
void Dash(Enemy& e, const EnemyImageEntry& image, void (*approach)(Enemy&, const EnemyImageEntry&))
{
    if (e.age < 80) {
        approach(e, image);
    } else if (e.age == 80) {
        AimDash(e, image);
    } else {
        e.x += e.vx;
        e.y += e.vy;
    }
}

void ApproachDown(Enemy& e, const EnemyImageEntry&)
{
    if (e.y < 100.0f) e.y += 2.0f;
}

// From PlaceRandomDash's starts the left side moves in 30 pixels in 15 frames and the right side
// 100 in 50, so both stand waiting before the aim at 80.
void ApproachSide(Enemy& e, const EnemyImageEntry& image)
{
    if (e.x < static_cast<f32>(100 - image.w)) e.x += 2.0f;
    if (e.x > 470.0f) e.x -= 2.0f;
}

void MoveAimedDash(Enemy& e, const EnemyImageEntry& image)
{
    Dash(e, image, ApproachDown);
}

void MoveRandomDash(Enemy& e, const EnemyImageEntry& image)
{
    Dash(e, image, ApproachSide);
}

void MoveDrop(Enemy& e, const EnemyImageEntry&)
{
    e.y += e.y < 100.0f ? 3.0f : 0.2f;
}

// Strokes of the step counter: down-right for 1 to 9, then nine-frame
// windows 40 + 30j < c < 50 + 30j going down and to the side, standing
// still between them and after the last.
void MoveZigzag(Enemy& e, const EnemyImageEntry&)
{
    const i32 c = ++e.stepCounter;
    if (c >= 1 && c <= 9) {
        e.x += 5.0f;
        e.y += 3.0f;
        return;
    }
    // Needed before the arithmetic below: for c = 20, (c - 41) / 30 truncates to 0 and the
    // remainder is negative, which would pass as a stroke of window 0.
    if (c <= 40) return;
    const i32 j = (c - 41) / 30;
    if (j > 18 || (c - 41) % 30 >= 9) return;
    e.y += 3.0f;
    // Windows alternate left and right from 0 to 15, then 16, 17 and 18 all go left. Window 0 is c
    // = 41 to 49, and a stroke covers 45 pixels sideways and 27 down.
    const bool left = (j % 2 == 0 && j <= 14) || j >= 16;
    e.x += left ? -5.0f : 5.0f;
}

void MoveArc(Enemy& e, const EnemyImageEntry& image)
{
    if (e.vy < 0.0f) ++e.stepCounter;
    const bool right = e.vx > 0.0f;
    const bool passed = right ? e.x < 320.0f : e.x > 320.0f;
    // Crossing the middle starts one pause: the angle holds while the counter climbs to 51, then
    // vy turns positive again. The counter is never reset on the path, so a nonzero value prevents
    // a second pause.
    if (passed && e.stepCounter == 0) e.vy = -1.0f;
    if (e.vy > 0.0f) {
        e.angle += right ? 0.02f : -0.02f;
    } else if (e.stepCounter > 50) {
        e.vy = 1.0f;
    }
    e.x = static_cast<f32>(std::cos(f64(e.angle)) * 480.0 + (320 - image.w / 2));
    e.y = static_cast<f32>(std::sin(f64(e.angle)) * 480.0 - (240 + image.h / 2));
}

void MoveHoverRise(Enemy& e, const EnemyImageEntry&)
{
    ++e.stepCounter;
    if (e.y < 50.0f && e.stepCounter < 50) e.y += 5.0f;
    // The count runs double while y is at least 50, shortening the hover. From y = -74 the enemy
    // reaches 51 on frame 25 and starts rising on frame 62. The limit of 50 on the descent keeps
    // it from coming down again.
    if (e.y >= 50.0f) ++e.stepCounter;
    if (e.stepCounter >= 100) e.y -= 5.0f;
}

void MoveCarrier(Enemy& e, const EnemyImageEntry&)
{
    e.y += 0.7f;
}

// --- removal tests --------------------------------------------------------

bool BelowScreen(const Enemy& e)
{
    return e.y > 480.0f;
}

bool OutVertically(const Enemy& e)
{
    return e.y > 480.0f || e.y < -100.0f;
}

bool OutSideways(const Enemy& e)
{
    return e.x > 600.0f || e.x < -10.0f;
}

bool OutRandomDash(const Enemy& e)
{
    return e.y > 480.0f || e.x > 800.0f || e.x < -300.0f;
}

// Only the far side counts, since both starts already lie beyond the screen's near edge: from the
// right x begins around 800 less half the width.
bool OutArc(const Enemy& e)
{
    return (e.vx > 0.0f && e.x < -100.0f) || (e.vx < 0.0f && e.x > 740.0f);
}

// A hovering enemy that has risen out of its window leaves instead of
// waiting above the screen for the rest of the stage.
bool RisenAway(const Enemy& e)
{
    return e.y < -100.0f;
}

// Indexes kMovers, so both must keep the same order. The static_assert below checks only the
// number of rows and relies on kCarrier being last.
enum MoverId {
    kWeave,
    kWeaveSlow,
    kOrbit,
    kSwayCentre,
    kDiveReturn,
    kSwerve,
    kSide,
    kStraight,
    kAimedDash,
    kRandomDash,
    kDrop,
    kZigzag,
    kArc,
    kHoverRise,
    kCarrier,
};

constexpr Mover kMovers[] = {
    /* kWeave */ {kLowestSpawn, PlaceAbove, MoveWeave, -100, 480, BelowScreen, false},
    /* kWeaveSlow */ {kLowestSpawn, PlaceAbove, MoveWeaveSlow, -100, 480, BelowScreen, false},
    /* kOrbit */ {190, PlaceOrbit, MoveOrbit, -100, 480, BelowScreen, false},
    /* kSwayCentre */ {kLowestSpawn, PlaceTop, MoveSwayCentre, -100, 480, BelowScreen, false},
    /* kDiveReturn */ {kLowestSpawn, PlaceDive, MoveDiveReturn, -100, 480, OutVertically, false},
    /* kSwerve */ {kLowestSpawn, PlaceSwerve, MoveSwerve, -100, 480, OutVertically, false},
    /* kSide */ {kLowestSpawn, PlaceSide, MoveSide, -100, 500, OutSideways, false},
    /* kStraight */ {kLowestSpawn, PlaceAbove, MoveStraight, -100, 480, BelowScreen, false},
    /* kAimedDash */ {kLowestSpawn, PlaceAbove, MoveAimedDash, -100, 480, BelowScreen, true},
    /* kRandomDash */ {kLowestSpawn, PlaceRandomDash, MoveRandomDash, -100, 480, OutRandomDash, true},
    /* kDrop */ {kLowestSpawn, PlaceAbove, MoveDrop, -200, 480, BelowScreen, false},
    /* kZigzag */ {kLowestSpawn, PlaceAboveCounted, MoveZigzag, -100, 480, BelowScreen, false},
    /* kArc */ {kLowestSpawn, PlaceArc, MoveArc, -kNoEdge, 480, OutArc, false},
    /* kHoverRise */ {kLowestSpawn, PlaceAboveCounted, MoveHoverRise, -100, 480, RisenAway, false},
    /* kCarrier */ {0, nullptr, MoveCarrier, -100, 480, BelowScreen, false},
};
static_assert(sizeof(kMovers) / sizeof(kMovers[0]) == kCarrier + 1);

// Steps 3 to 5 of the skeleton for one record.
void MoveRecord(const Mover& m, Enemy& e, const EnemyImageEntry& image, bool frozen)
{
    // A record outside its window is skipped entirely, neither moved nor removed. Paths that leave
    // the window must therefore be caught by the removal test in the same frame, which is why it
    // follows the motion.
    if (!(e.hitPoints >= 0 && e.active && m.top <= e.y && e.y <= m.bottom)) return;
    if (!frozen) {
        ++e.age;
        // Dash movers take the hit circle from the position before this frame's step, so it trails
        // the sprite by one step; the others take it afterwards.
        if (m.dash) {
            SetHitCircle(e, image);
            AnimateOnce(e, image);
            m.motion(e, image);
        } else {
            m.motion(e, image);
            SetHitCircle(e, image);
            Animate(e, image);
        }
    }
    if (m.removed(e)) e.active = 0;
}

// Each record runs its death step, then its appearance, then its move, so an enemy placed this
// frame also takes its first step. Hit points are not set here: a record whose hit points are
// negative is activated but stays put.
void MovePool(MoverId id, Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images)
{
    const Mover& m = kMovers[id];
    const bool frozen = Frozen();
    const i32 count = Enemy_PoolCount(pool);
    for (i32 i = 0; i < count; ++i) {
        Enemy& e = pool[i];
        Enemy_DeathStep(&e);
        // kind is used as a row index directly, so it must be valid even for inactive records.
        const EnemyImageEntry& image = images[e.kind];
        if (Enemy_Appears(spawn->t[i], m.lowestSpawn)) {
            m.place(e, spawn->x[i], i, image);
            e.active = 1;
        }
        MoveRecord(m, e, image, frozen);
    }
}

}  // namespace

// This and the following wrappers only pick a table row. A new path needs an enum entry, a row at
// the same position and a wrapper.
void Enemy_MoveWeave(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images)
{
    MovePool(kWeave, pool, spawn, images);
}

void Enemy_MoveWeaveSlow(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images)
{
    MovePool(kWeaveSlow, pool, spawn, images);
}

void Enemy_MoveOrbit(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images)
{
    MovePool(kOrbit, pool, spawn, images);
}

void Enemy_MoveSwayCentre(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images)
{
    MovePool(kSwayCentre, pool, spawn, images);
}

void Enemy_MoveDiveReturn(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images)
{
    MovePool(kDiveReturn, pool, spawn, images);
}

void Enemy_MoveSwerve(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images)
{
    MovePool(kSwerve, pool, spawn, images);
}

void Enemy_MoveSide(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images)
{
    MovePool(kSide, pool, spawn, images);
}

void Enemy_MoveStraight(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images)
{
    MovePool(kStraight, pool, spawn, images);
}

void Enemy_MoveAimedDash(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images)
{
    MovePool(kAimedDash, pool, spawn, images);
}

void Enemy_MoveRandomDash(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images)
{
    MovePool(kRandomDash, pool, spawn, images);
}

void Enemy_MoveDrop(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images)
{
    MovePool(kDrop, pool, spawn, images);
}

void Enemy_MoveZigzag(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images)
{
    MovePool(kZigzag, pool, spawn, images);
}

void Enemy_MoveArc(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images)
{
    MovePool(kArc, pool, spawn, images);
}

void Enemy_MoveHoverRise(Enemy* pool, const EnemySpawnRecord* spawn, const EnemyImageEntry* images)
{
    MovePool(kHoverRise, pool, spawn, images);
}

void Carrier_Move(Enemy* carrier, const EnemyImageEntry* images, f32 trigger)
{
    Enemy_DeathStep(carrier);
    const EnemyImageEntry& image = images[carrier->kind];
    // A range one unit wide, ends included, so a scroll advancing by fractions cannot step over
    // the trigger. With trigger 500 the carrier is put back at its start with full hit points on
    // each call while the scroll is between 499 and 500.
    if (trigger - 1.0f <= ScrollValue && ScrollValue <= trigger) {
        carrier->hitPoints = 10;
        carrier->x = 320.0f;
        carrier->y = AboveScreen(image);
        carrier->active = 1;
    }
    MoveRecord(kMovers[kCarrier], *carrier, image, Frozen());
}
