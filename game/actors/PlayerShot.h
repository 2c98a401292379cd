// The player's shots: main shots fired in volleys on each press of button 4,
// and held shots fired at a steady rate while it stays held, each kind in a
// pool of 200, looking and flying by character and power.
#pragma once

#include "HitShapes.h"
#include "KestTypes.h"

inline constexpr i32 kPlayerShotPoolSize = 200;

struct PlayerShot {
    i32 damage;  // hit points taken from an enemy per hit
    i32 angle;   // degrees; character 2's held shots turn
    i32 active;
    f32 x, y;  // top-left corner of the sprite
    f32 vx, vy;
    KestColor colour;
    KestRect destination;
    KestRect source;
    HitCircle hitCircle;  // from the position before the last step
};

extern PlayerShot MainShots[kPlayerShotPoolSize];
extern PlayerShot HeldShots[kPlayerShotPoolSize];

extern i32 ShotAnimTick;
extern i32 ShotCadence;  // +1 in each mover, 0 at every fire
extern i32 VolleyActive;
extern i32 VolleyFrames;


// The combo step of a held shot's hit on the mid boss or a boss part: 4
// for character 2, 1 for the others.
i32 PlayerShot_HeldCombo();

// A stage's init, for both pools; also restarts the module counters.
void PlayerShot_InitPool(PlayerShot* pool);

// The stage input's fire step, each frame: a push of button 4 starts a
// volley, holding it fires held shots at the character's cadence. Nothing
// fires during the first 11 play frames or while the tally, the game over,
// the entry, a talk, the warning or the game-over exit runs.
void PlayerShot_UpdateFire(i32 volleyStep);

void PlayerShot_FireMain();
void PlayerShot_FireSide();
void PlayerShot_FireHeld();

// Each frame unless the game over runs, main pool first.
void PlayerShot_MoveMain();
void PlayerShot_MoveHeld();

void PlayerShot_DrawMain(i32 slot);
void PlayerShot_DrawHeld(i32 slot);
