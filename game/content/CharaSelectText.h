// The character select's texts: each character's name, shown large at the
// top, and three rows about her in the box below (the third one empty).
#pragma once

#include "KestTypes.h"

inline constexpr i32 kCharaSelectRowBytes = 64;
inline constexpr i32 kCharaSelectCharacters = 3;
inline constexpr i32 kCharaSelectDescriptionRows = 3;  // per character

extern const char CharaSelectNames[kCharaSelectCharacters][kCharaSelectRowBytes];
// Rows 3k to 3k + 2 belong to character k.
extern const char CharaSelectDescriptions[kCharaSelectCharacters * kCharaSelectDescriptionRows][kCharaSelectRowBytes];
