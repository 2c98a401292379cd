// The prologue's story text: 25 rows rolling up the screen, 30 pixels
// apart; empty rows are the gaps between its paragraphs.
#pragma once

#include "KestTypes.h"

inline constexpr i32 kPrologueRowBytes = 64;
inline constexpr i32 kPrologueRows = 25;

extern const char PrologueText[kPrologueRows][kPrologueRowBytes];
