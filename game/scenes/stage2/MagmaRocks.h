// Stage 2's magma rocks: glowing rocks that fall down fixed columns at
// fixed scroll values, announced by a blinking alert at the top of the
// screen. A rock costs a life on contact and swallows shots unharmed; the
// sword cuts the small ones, the three large ones cannot be destroyed.
#pragma once

#include "HitShapes.h"
#include "KestTypes.h"

struct PlayerRecord;
struct PlayerShot;
struct SwordRecord;

inline constexpr i32 kMagmaRockSlots = 50;
inline constexpr i32 kMagmaRockCount = 26;  // rocks 0 to 22 small, 23 to 25 large
inline constexpr i32 kMagmaSmallRocks = 23;
inline constexpr i32 kMagmaAlertCount = 5;

struct MagmaRock {
    i32 tick;       // animation tick 0 to 19
    i32 hitPoints;  // 10; -30 after a cut, then counting down while dying
    i32 column;     // 1 to 9: the rock's x
    i32 trigger;    // the scroll value at which it falls in
    i32 active;
    f32 x, y;  // top-left corner
    f32 bodyWidth, bodyHeight, bodySourceX, bodySourceY;
    f32 glowWidth, glowHeight, glowSourceX, glowSourceY;
    HitCircle hitCircle;
};

struct MagmaAlert {
    i32 tick;  // 0 to 9
    i32 active;
    f32 x, y;
    i32 frameCount;
};

extern MagmaRock MagmaRocks[kMagmaRockSlots];
extern MagmaAlert MagmaAlerts[kMagmaAlertCount];

// One record: the given frames, trigger and column, tick 0, 10 hit points,
// inactive at (-5000, -5000).
void MagmaRock_Init(MagmaRock* rock, f32 bodyWidth, f32 bodyHeight, f32 bodySourceX, f32 bodySourceY, f32 glowWidth,
                    f32 glowHeight, f32 glowSourceX, f32 glowSourceY, i32 trigger, i32 column);
// The stage's 26 rocks from their fixed list, and the alerts at rest.
void MagmaRock_InitList();
// Each frame outside a game over: placement at the trigger, the fall, the
// dying count and the end below the screen.
void MagmaRock_Update(MagmaRock* rocks);
// The first live rock touching the player costs one life.
void MagmaRock_HitPlayer(PlayerRecord* player, MagmaRock* rocks);
// Shots touching a live rock vanish with sound effect 15.
void MagmaRock_BlockShots(PlayerShot* shots, MagmaRock* rocks);
// The sword's strike frame cuts the first `count` rocks it touches.
void MagmaRock_HitSword(const SwordRecord* sword, MagmaRock* rocks, i32 count);
// The draws; the alert draw also starts and ages the alerts.
void MagmaRock_DrawSmall(const MagmaRock* rocks, i32 slot);
void MagmaRock_DrawLarge(const MagmaRock* rocks, i32 bodySlot, i32 glowSlot);
void MagmaAlert_Draw(const MagmaRock* rocks, MagmaAlert* alerts, i32 slot);
// The stage's release: every rock and alert zero.
void MagmaRock_ClearAll();
