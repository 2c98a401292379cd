// The colours and the depth the game draws with: the untinted white, the
// two colour keys of its pictures, and the one depth of every 2D draw, at
// which the order of submission is the order on screen.
#pragma once

#include "KestTypes.h"

inline constexpr KestColor kWhite = 0xFFFFFFFF;
// Colour keys: the magenta-backed and the black-backed pictures, and none.
inline constexpr KestColor kMagenta = 0xFFFF00FF;
inline constexpr KestColor kBlack = 0xFF000000;
inline constexpr KestColor kNoKey = 0;
inline constexpr f32 kDepth = 32767.0f;
