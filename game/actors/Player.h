// The player: one record shared by every stage.
#pragma once

#include "HitShapes.h"
#include "KestTypes.h"

struct PlayerRecord {
    i32 lives;
    i32 bombs;
    i32 hitTimer;  // frames of the current hit state, 0 to 199
    i32 power;     // shot power level 0, 1 or 2
    i32 optionMode;
    i32 hitFlag;  // 1 while a hit state runs
    f32 Energy;   // special-weapon energy 0 to 100
    f32 x, y;     // top-left corner of the 32 x 56 sprite
    KestColor colour;
    KestRect destination;
    KestRect source;
    HitBox hitBox;
};

extern PlayerRecord Player;
