// The game's two hit shapes. They are the engine's own shapes, so every
// actor hands its circle or box to the engine's hit tests as it is.
#pragma once

#include "KestHitShapes.h"

// Centre x, centre y, radius (virtual-screen pixels).
using HitCircle = KestCircle;
// Left, top, right, bottom.
using HitBox = KestHitRect;
