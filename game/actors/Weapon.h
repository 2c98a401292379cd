// The special weapons' records: the sword's swing and the flame's four
// segments, with the shapes their hit tests use.
#pragma once

#include "HitShapes.h"
#include "KestTypes.h"

inline constexpr i32 kFlameSegments = 4;

struct SwordRecord {
    i32 swingFrame;  // 0 to 14; the strike is frame 7
    i32 active;
    f32 x, y;  // the player's position minus (50, 80)
    f32 sourceX, sourceY;
    HitCircle hitCircle;
    HitBox hitBox;
};

struct FlameRecord {
    i32 holdCount;  // frames button 6 has been held
    i32 animTick;
    i32 Dir;
    i32 Angle;
    f32 segmentX[kFlameSegments];
    f32 segmentY[kFlameSegments];
    f32 segmentDistance[kFlameSegments];
    HitCircle hitCircles[kFlameSegments];
};
