// Stage 1's talks, one table per character: a line a row, shown one after
// another in the dialogue window. The row number is the talk line the
// stage's script and portraits key on, so the counts are exact.
#pragma once

#include "KestTypes.h"
#include "TalkLimits.h"

inline constexpr i32 kStage1TalkLines[3] = {31, 53, 37};
// The buffer the talk's font sprite is built from.
inline constexpr i32 kStage1TalkBufferBytes = 2048;

extern const TalkRow Stage1TalkChara1[31];
extern const TalkRow Stage1TalkChara2[53];
extern const TalkRow Stage1TalkChara3[37];

// The table of character 0, 1 or 2 (character 0's for any other number),
// its sword's line naming the key C and the pad button `weaponButton` (the
// one the special weapon is on); a copy, which the next call fills again.
const TalkRow* Stage1Talk_Rows(i32 chara, const char* weaponButton);
i32 Stage1Talk_LineCount(i32 chara);
