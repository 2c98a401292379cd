// The in-stage talk: the line counter, the 120 frames of frozen play that
// open every talk, the font sprite of the character's whole table, the
// window with its portraits.
#pragma once

#include "KestTypes.h"
#include "TalkLimits.h"

extern i32 strNo;      // the current line of the character's talk table, in either stage
extern i32 DemoDelay;  // frames since the talk opened

// Text shows, and the talk keys work, from this many frames of a talk on.
inline constexpr i32 kTalkDelay = 121;

// The font sprite of every character of a talk table, built in a buffer of
// `bufferBytes` (and as many vertices; KEST_NONE when it cannot be had),
// and its release.
KestHandle StageDialogue_Create(const TalkRow* rows, i32 lineCount, i32 bufferBytes);
void StageDialogue_Release(KestHandle* text);
// The talk step of a move frame with bDemo set (before the boss's step):
// the delay counts, play stands still, and line `strNo` of the table is
// laid out.
void StageDialogue_Step(KestHandle text, const TalkRow* rows, i32 lineCount);
// The talk keys of a move frame, once the talk's delay has passed (nothing
// before, nor outside a talk): button 5 calls `skip`, then button 4 calls
// `turn`, unless the skip moved the talk on (changed the line or closed
// the talk). A skip takes the place of that frame's turn: both together
// would go one line past the line the skip chose, which in stage 1 is the
// last line the boss's warning waits for after the mid-boss talk, and in
// stage 2 the line the final talk opens on.
void StageDialogue_ReadKeys(void (*skip)(), void (*turn)());
// The dialogue layer: portraits (by `portraits`), window and text of the
// current line while it is inside the table.
void StageDialogue_Draw(KestHandle text, i32 lineCount, i32 windowSlot, void (*portraits)(i32 line));
