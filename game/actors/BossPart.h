// One part of a 3D boss (body, arm, head, hand): its hit points, timers,
// angles, position, motion values, hit rectangles and model.
#pragma once

#include "HitShapes.h"
#include "KestTypes.h"

inline constexpr i32 kBossPartHitRects = 4;

struct BossPart {
    i32 hitPoints;
    i32 lastHitPoints;  // hit points when a combo rise was last decided
    i32 stateTimer;
    i32 fireAge;
    i32 armAngle;   // degrees about the model's X axis
    i32 bodyAngle;  // degrees about the model's Y axis
    f32 x;          // screen pixels; 270 is the models' centre line
    f32 height;     // above the ground, model units
    f32 screenY;
    f32 MoveA, MoveB;
    HitBox hitRects[kBossPartHitRects];
    KestHandle model;
};
