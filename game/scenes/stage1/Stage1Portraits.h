// Which portraits each line of stage 1's talks shows under the window:
// none, one or two, the speaker lit and the listener dimmed, per
// character.
#pragma once

#include "KestTypes.h"

// Whose portrait family a picture comes from.
enum Stage1PortraitOwner : i32 {
    STAGE1_PORTRAIT_NONE = 0,
    STAGE1_PORTRAIT_CHARA = 1,  // the current character's 1..8
    STAGE1_PORTRAIT_RIVAL = 2,  // the rival's 1..7
};

// One portrait: the family's 1-based entry, where it stands and how wide
// (every portrait is 512 high, and its source has the same size at y 0).
struct Stage1Portrait {
    i32 owner;
    i32 entry;
    f32 x, y, w;
    f32 sourceX;
    KestColor colour;
};

// The portraits of line `line` of character `chara`'s table, in drawing
// order; the count (0, 1 or 2).
i32 Stage1Portraits_Of(i32 chara, i32 line, Stage1Portrait out[2]);
// Draws them from the stage's portrait handles.
void Stage1Portraits_Draw(i32 chara, i32 line, const KestHandle* charaPortraits, const KestHandle* rivalPortraits,
                          i32 portraitCount);
