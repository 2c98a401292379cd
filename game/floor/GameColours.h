// The colours and the depth the game draws with: the untinted white and
// white at any alpha, the two colour keys of its pictures, the one depth of
// every 2D draw, at which the order of submission is the order on screen,
// and the screen's rectangle.
#pragma once

#include "KestTypes.h"

inline constexpr KestColor kWhite = 0xFFFFFFFF;
// White at the alpha of the value's low byte (callers clamp where a value
// may leave 0 to 255).
constexpr KestColor WhiteWithAlpha(i32 alpha)
{
    return static_cast<KestColor>(alpha) << 24 | (kWhite & 0x00FFFFFF);
}
// Colour keys: the magenta-backed and the black-backed pictures, and none.
inline constexpr KestColor kMagenta = 0xFFFF00FF;
inline constexpr KestColor kBlack = 0xFF000000;
inline constexpr KestColor kNoKey = 0;
inline constexpr f32 kDepth = 32767.0f;
inline constexpr KestRect kScreen{0.0f, 0.0f, 640.0f, 480.0f};
