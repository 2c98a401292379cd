// Stage 2's talks, one table per character: the opening talk at the foot
// of the fire mountain, then the final talk after its guardian falls. The
// row after the last line is empty (the final fade-out stays on it).
#pragma once

#include "KestTypes.h"
#include "TalkLimits.h"

inline constexpr i32 kStage2TalkLines[3] = {5, 7, 5};
// The last line of each opening talk + 1, which is the final talk's first.
inline constexpr i32 kStage2OpeningEnd[3] = {3, 4, 2};
// The buffer the talk's font sprite is built from.
inline constexpr i32 kStage2TalkBufferBytes = 1024;

extern const TalkRow Stage2TalkChara1[6];
extern const TalkRow Stage2TalkChara2[8];
extern const TalkRow Stage2TalkChara3[6];

// The table of character 0, 1 or 2 (character 0's for any other number).
const TalkRow* Stage2Talk_Rows(i32 chara);
i32 Stage2Talk_LineCount(i32 chara);
i32 Stage2Talk_OpeningEnd(i32 chara);
