// Engine maths: the one random generator of the whole system.
#pragma once

#include "KestTypes.h"

class KestMath {
public:
    // The generator: state = state x 214013 + 2531011, each draw
    // (state >> 16) & 0x7FFF. The engine and the game share its state.
    static void SeedRandom(u32 seed);
    // One raw 15-bit draw (0 to 32767); the game's own random draws.
    static i32 RandomRaw();
};
