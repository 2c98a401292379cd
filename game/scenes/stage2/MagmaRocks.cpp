/*
 * Drops a fixed list of rocks down the screen as the scroll reaches each one's trigger, and
 * handles their contact with the player, shots and sword, their dying frames and their warning
 * signs. MagmaRock_InitList fills the shared arrays, and MagmaRock_Update then places, moves and
 * ends the rocks. The hit tests and draws read the position, hit circle, tick and hit points it
 * leaves behind. The sign of the hit points carries the state: positive is whole, negative is
 * dying. The alerts have no update of their own; MagmaAlert_Draw starts and ages them.
 */
#include "MagmaRocks.h"

#include "GameColours.h"
#include "GameState.h"
#include "Kest3D.h"
#include "Kest3DConstants.h"
#include "KestMath.h"
#include "KestTexture.h"
#include "Player.h"
#include "PlayerShot.h"
#include "SoundTable.h"
#include "Stage2.h"
#include "Sword.h"
#include "Weapon.h"

MagmaRock MagmaRocks[kMagmaRockSlots];
MagmaAlert MagmaAlerts[kMagmaAlertCount];

namespace {

constexpr i32 kStartHitPoints = 10;
constexpr i32 kCutHitPoints = -30;
// The first update after a cut counts from -30 to this value, which marks the one moment at which
// the tick restarts.
constexpr i32 kDeathTickReset = -31;
// Each picture lasts 5 ticks, so tick / 5 gives pictures 0 to 3.
constexpr i32 kTickCycle = 20;
constexpr f32 kFallSpeed = 5.0f;
constexpr f32 kBottom = 600.0f;
// Being below zero, this y also lets a rock that has not yet fallen pass the y test in
// MagmaAlert_Draw.
constexpr f32 kRest = -5000.0f;

// The x of columns 1 to 9 (index 0 unused).
constexpr f32 kColumnX[10] = {0.0f, 80.0f, 200.0f, 330.0f, 450.0f, 260.0f, 100.0f, 350.0f, 80.0f, 300.0f};

struct RockEntry {
    i32 trigger, column;
};
// The index decides the size: entries 0 to 22 are small and the last three, from trigger 6800 on,
// are large. A new small rock must go before those three, with both counts raised.
constexpr RockEntry kRockList[kMagmaRockCount] = {
    {4800, 1}, {4850, 3}, {4900, 2}, {5000, 2}, {5200, 1}, {5250, 2}, {5300, 4}, {5320, 5}, {5340, 1},
    {5400, 3}, {5550, 2}, {5600, 3}, {5700, 5}, {5800, 1}, {5900, 7}, {5950, 2}, {6100, 3}, {6150, 5},
    {6200, 1}, {6300, 7}, {6350, 2}, {6400, 3}, {6480, 1}, {6800, 5}, {6900, 8}, {7000, 9},
};
constexpr f32 kSmallSize = 100.0f, kSmallGlowY = 200.0f;
constexpr f32 kLargeSize = 250.0f;
// The large rocks' pictures are 512 texels wide: a frame that would pass
// the edge is taken from the row below, three frames back.
constexpr f32 kLargePictureWidth = 512.0f;

// The alert: two frames of 120 x 60 blinking every 5 ticks, 41 frames long.
constexpr i32 kAlertLead = 40;
constexpr f32 kAlertWidth = 120.0f, kAlertHeight = 60.0f, kAlertY = 50.0f;
constexpr i32 kAlertTickCycle = 10;
constexpr i32 kAlertFrames = 40;

// Both ends count, so a window one unit wide holds for two frames while the scroll rises by 1 a
// frame.
bool InWindow(i32 from, i32 to)
{
    return static_cast<f32>(from) <= ScrollValue && ScrollValue <= static_cast<f32>(to);
}

// A column outside 1 to 9 falls back to column 1, x 80, which keeps the index inside the table.
f32 ColumnX(i32 column)
{
    return (column >= 1 && column <= 9) ? kColumnX[column] : kColumnX[1];
}

void Blt(i32 slot, const KestRect& destination, const KestRect& source, KestColor colour)
{
    const KestHandle texture = SceneTexture(slot);
    KestTexture::Blt(texture, &destination, &source, colour);
}

void Cut(MagmaRock* rock)
{
    // Negative hit points take the rock out of the player, shot and sword tests at once, while it
    // stays active so that its dying frames can be drawn.
    rock->hitPoints = kCutHitPoints;
    PlaySe(STAGE2_SE_MAGMA_BREAK);
}

}  // namespace

void MagmaRock_Init(MagmaRock* rock, f32 bodyWidth, f32 bodyHeight, f32 bodySourceX, f32 bodySourceY, f32 glowWidth,
                    f32 glowHeight, f32 glowSourceX, f32 glowSourceY, i32 trigger, i32 column)
{
    *rock = MagmaRock{};
    rock->bodyWidth = bodyWidth;
    rock->bodyHeight = bodyHeight;
    rock->bodySourceX = bodySourceX;
    rock->bodySourceY = bodySourceY;
    rock->glowWidth = glowWidth;
    rock->glowHeight = glowHeight;
    rock->glowSourceX = glowSourceX;
    rock->glowSourceY = glowSourceY;
    rock->trigger = trigger;
    rock->column = column;
    rock->hitPoints = kStartHitPoints;
    rock->x = rock->y = kRest;
}

void MagmaRock_InitList()
{
    // Clearing first also zeroes the slots past the 26 listed rocks and puts out any alert left
    // running.
    MagmaRock_ClearAll();
    for (i32 r = 0; r < kMagmaRockCount; ++r) {
        const RockEntry& e = kRockList[r];
        if (r < kMagmaSmallRocks)
            MagmaRock_Init(&MagmaRocks[r], kSmallSize, kSmallSize, 0, 0, kSmallSize, kSmallSize, 0, kSmallGlowY,
                           e.trigger, e.column);
        else
            MagmaRock_Init(&MagmaRocks[r], kLargeSize, kLargeSize, 0, 0, kLargeSize, kLargeSize, 0, 0, e.trigger,
                           e.column);
    }
}

// While bGameOverExit is set, only the fall and the tick stand still; placement, the hit circle
// and the dying count go on.
void MagmaRock_Update(MagmaRock* rocks)
{
    for (i32 r = 0; r < kMagmaRockCount; ++r) {
        MagmaRock& rock = rocks[r];
        // The x is set even for rocks at rest, because the alert is centred on it some 40 scroll
        // units before the rock is placed.
        rock.x = ColumnX(rock.column);
        // The scroll passes two values of the window: the rock is placed
        // twice, one frame apart.
        if (InWindow(rock.trigger - 1, rock.trigger)) {
            // The start is 10 above the screen plus the rock's height: a small rock is put at -110
            // and falls to -105 in the same update. The second placement puts it back at -110.
            rock.y = -10.0f - rock.bodyHeight;
            rock.active = 1;
            PlaySe(STAGE2_SE_MAGMA);
        }
        if (!rock.active) continue;
        // The radius is half the average side less 20, so the circle is smaller than the picture:
        // 30 for a small rock, 105 for a large one.
        rock.hitCircle = {rock.x + static_cast<f32>(static_cast<i32>(rock.bodyWidth) / 2),
                          rock.y + static_cast<f32>(static_cast<i32>(rock.bodyHeight) / 2),
                          (rock.bodyWidth + rock.bodyHeight) / 4.0f - 20.0f};
        if (!bGameOverExit) {
            rock.y += kFallSpeed;
            if (++rock.tick >= kTickCycle) rock.tick = 0;
        }
        if (rock.hitPoints < 1) {
            // Without the restart a rock cut late in its cycle would vanish early: cut at tick 18,
            // it would reach 19 in this same update and end. With it, the dying frames run from
            // tick 0 and the rock ends on reaching 19.
            if (--rock.hitPoints == kDeathTickReset) rock.tick = 0;
            if (rock.tick >= kTickCycle - 1) rock.active = 0;
        }
        if (rock.y > kBottom) rock.active = 0;
    }
}

void MagmaRock_HitPlayer(PlayerRecord* player, MagmaRock* rocks)
{
    // A hit sets hitFlag, so later calls cost nothing for as long as it stays set, and at most one
    // life goes per call.
    if (player->hitFlag || player->lives < 1) return;
    for (i32 r = 0; r < kMagmaRockCount; ++r) {
        const MagmaRock& rock = rocks[r];
        // A rock does no harm until its top edge has passed the top of the screen, nor once it is
        // cut.
        if (!rock.active || rock.y <= 0.0f || rock.hitPoints < 0) continue;
        if (!KestMath::HitRectCircle(&player->hitBox, &rock.hitCircle)) continue;
        --player->lives;
        player->hitFlag = 1;
        return;
    }
}

void MagmaRock_BlockShots(PlayerShot* shots, MagmaRock* rocks)
{
    for (i32 r = 0; r < kMagmaRockCount; ++r) {
        const MagmaRock& rock = rocks[r];
        if (rock.hitPoints < 0) continue;
        for (i32 s = 0; s < kPlayerShotPoolSize; ++s) {
            PlayerShot& shot = shots[s];
            if (!shot.active || !rock.active || rock.hitPoints < 0 || rock.y <= 0.0f) continue;
            if (!KestMath::HitCircleCircle(&shot.hitCircle, &rock.hitCircle)) continue;
            PlaySe(SE_REFLECT);
            // Ending the shot here keeps the rocks later in the list from stopping it again and
            // repeating the sound.
            shot.active = 0;
        }
    }
}

// The caller keeps the large rocks whole by passing kMagmaSmallRocks as the count. There is no
// test of y here, so a rock still above the top edge can be cut.
void MagmaRock_HitSword(const SwordRecord* sword, MagmaRock* rocks, i32 count)
{
    for (i32 r = 0; r < count && r < kMagmaRockCount; ++r) {
        MagmaRock& rock = rocks[r];
        if (!rock.active || !sword->active || sword->swingFrame != kSwordStrikeFrame) continue;
        if (rock.hitPoints > 0 && KestMath::HitCircleCircle(&rock.hitCircle, &sword->hitCircle)) Cut(&rock);
        // The sword has a circle and a box, and touching either cuts. A cut by the circle leaves
        // the hit points at -30, so this second test fails and the sound plays once.
        if (rock.hitPoints > 0 && KestMath::HitRectCircle(&sword->hitBox, &rock.hitCircle)) Cut(&rock);
    }
}

void MagmaRock_DrawSmall(const MagmaRock* rocks, i32 slot)
{
    for (i32 r = 0; r < kMagmaSmallRocks; ++r) {
        const MagmaRock& rock = rocks[r];
        if (!rock.active) continue;
        const f32 f = static_cast<f32>(rock.tick / 5);
        const KestRect destination{rock.x, rock.y, rock.bodyWidth, rock.bodyHeight};
        if (rock.hitPoints < 0) {
            // A cut rock fades over its last frames.
            const i32 alpha = 255 - 12 * rock.tick;
            const KestColor colour = WhiteWithAlpha(alpha < 0 ? 0 : alpha);
            Kest3D::SetBlendingType(KestBlendingType::Alpha);
            Blt(slot, destination,
                {rock.bodySourceX + f * rock.bodyWidth, rock.bodySourceY + rock.bodyHeight, rock.bodyWidth,
                 rock.bodyHeight},
                colour);
            continue;
        }
        Kest3D::SetBlendingType(KestBlendingType::Alpha);
        Blt(slot, destination,
            {rock.bodySourceX + f * rock.bodyWidth, rock.bodySourceY, rock.bodyWidth, rock.bodyHeight}, kWhite);
        // The glow is added over the body, so it must come second. Add stays set afterwards, so a
        // later draw that needs another type must set it.
        Kest3D::SetBlendingType(KestBlendingType::Add);
        Blt(slot, {rock.x, rock.y, rock.glowWidth, rock.glowHeight},
            {rock.glowSourceX + f * rock.glowWidth, rock.glowSourceY, rock.glowWidth, rock.glowHeight}, kWhite);
    }
}

void MagmaRock_DrawLarge(const MagmaRock* rocks, i32 bodySlot, i32 glowSlot)
{
    // A frame that would pass the picture's edge comes from the next row,
    // three frames back (with 250-texel frames: (0, 0), (250, 0),
    // (-250, 250), (0, 250); the negative x reads the wrapped texels).
    const auto frame = [](f32 f, f32 sx, f32 sy, f32 w, f32 h) -> KestRect {
        // With 250-texel frames the limit is 262: picture 1 starts at 250 and stays in the row,
        // picture 2 would start at 500 and moves down.
        if (kLargePictureWidth - w <= f * w) return {sx + f * w - 3.0f * w, sy + h, w, h};
        return {sx + f * w, sy, w, h};
    };
    for (i32 r = kMagmaSmallRocks; r < kMagmaRockCount; ++r) {
        const MagmaRock& rock = rocks[r];
        if (!rock.active) continue;
        const f32 f = static_cast<f32>(rock.tick / 5);
        Kest3D::SetBlendingType(KestBlendingType::Alpha);
        Blt(bodySlot, {rock.x, rock.y, rock.bodyWidth, rock.bodyHeight},
            frame(f, rock.bodySourceX, rock.bodySourceY, rock.bodyWidth, rock.bodyHeight), kWhite);
        Kest3D::SetBlendingType(KestBlendingType::Add);
        Blt(glowSlot, {rock.x, rock.y, rock.glowWidth, rock.glowHeight},
            frame(f, rock.glowSourceX, rock.glowSourceY, rock.glowWidth, rock.glowHeight), kWhite);
    }
}

// Call it once a frame, since each call ages the alerts. It sets no blending type and draws with
// the one in force.
void MagmaAlert_Draw(const MagmaRock* rocks, MagmaAlert* alerts, i32 slot)
{
    for (i32 r = 0; r < kMagmaRockCount; ++r) {
        const MagmaRock& rock = rocks[r];
        // For trigger 4800 this holds at scroll 4759 and 4760, and the second start resets the
        // count.
        if (rock.y > 0.0f || !InWindow(rock.trigger - kAlertLead - 1, rock.trigger - kAlertLead)) continue;
        // Every alert moves to the newest rock, each with its sound.
        for (i32 a = 0; a < kMagmaAlertCount; ++a) {
            alerts[a].active = 1;
            alerts[a].x = rock.x + rock.bodyWidth / 2.0f - kAlertWidth / 2.0f;
            alerts[a].y = kAlertY;
            alerts[a].tick = 0;
            alerts[a].frameCount = 0;
            PlaySe(STAGE2_SE_ALERT);
        }
    }
    for (i32 a = 0; a < kMagmaAlertCount; ++a) {
        MagmaAlert& alert = alerts[a];
        if (!alert.active) continue;
        if (++alert.tick >= kAlertTickCycle) alert.tick = 0;
        // The alert is still drawn in the call that ends it, giving 41 draws: started at scroll
        // 4760, it lasts to 4800, when the rock falls in.
        if (++alert.frameCount > kAlertFrames) alert.active = 0;
        Blt(slot, {alert.x, alert.y, kAlertWidth, kAlertHeight},
            {kAlertWidth * static_cast<f32>(alert.tick / 5), 0.0f, kAlertWidth, kAlertHeight}, kWhite);
    }
}

void MagmaRock_ClearAll()
{
    for (MagmaRock& rock : MagmaRocks) rock = MagmaRock{};
    for (MagmaAlert& alert : MagmaAlerts) alert = MagmaAlert{};
}
