// The two interludes of a stage: the game over with its continue prompt and
// the 200-frame revival after a yes, and the stage-clear tally that counts
// up the score and its bonuses and adds them when the player confirms. The
// stage frame calls GameOver_Update and Revival_Update at their places,
// Continue_Update while the game over runs, and draws the prompt and the
// tally.
#pragma once

#include "KestTypes.h"
#include "Score.h"

inline constexpr i32 kContinueInputFrame = 121;  // the prompt's first frame of input and picture
inline constexpr i32 kRevivalFrames = 200;

// Each frame in which the player has no life left: the game over starts
// (power 0, the prompt from its first frame) and goes on; the music stops
// without credits, else plays at 60 per cent.
void GameOver_Update();
// The darkening square's colour while the game over runs: black, as opaque
// as the prompt has run frames, at most fully.
KestColor GameOver_DarkenColour();
// Where the stage draws the box around the chosen answer.
KestRect Continue_CursorRect();

void Continue_Update();
void Continue_Draw(i32 slot);

// Each frame of a revival: the player whole again, the game over ended,
// the music back at full; after 200 frames the point for a continue and
// play from its first frame.
void Revival_Update();

// Each drawn frame; nothing unless the tally runs.
void StageClear_Tally(i32 panelSlot, i32 glyphSlot);
// A fallen boss starts the tally, each frame it lies fallen, until the
// tally has come to its confirm frame once.
void StageClear_Start();
// The bonus of the tally and the score it leads to (carried in full).
i32 StageClear_Bonus();
ScoreValue StageClear_NewScore();
