// The high-score table: the five best runs with the character of each, kept
// in "ed/Score.dat" beside the program, and scene 7, which shows them.
#pragma once

#include "KestTypes.h"

// One run: the score in three base-10000 parts and the character (0-2).
struct HighScoreEntry {
    i32 low;
    i32 middle;
    i32 high;
    i32 character;
};
static_assert(sizeof(HighScoreEntry) == 16);

inline constexpr i32 HIGH_SCORE_ENTRIES = 5;

// Best first; all zero at program start, filled by the title's defaults and
// by reads of the file.
extern HighScoreEntry HighScoreTable[HIGH_SCORE_ENTRIES];

// The end of a run: the score (Score, carried into its parts) and CharaNo
// enter the table at their place and the table is written back. A run whose
// low part does not end in 0 (one that used a continue) is not recorded.
// When another copy of the game holds the file's folder past the wait, the
// run enters the table in memory and waits to be written.
void HighScore_Record();

// The next chance for runs that wait to be written: one try for the lock,
// silent while it is held (every frame), or, at the end of the program,
// the full wait and a box when it is held still.
void HighScore_WriteWaiting(bool last);

// The title's check: a missing file is made with the default records. A
// file that exists is left alone, also when it cannot be read. A temporary
// that a killed writer left beside it goes.
void HighScore_CreateFile();

// The file's records into the table, and the runs that wait to be written
// placed in it; false when it could not be opened (with a box; the table
// then stays) or holds no table the game wrote (the table then holds the
// defaults).
bool HighScore_ReadFile();

// Scene 7 for the dispatcher.
void HighScore_Init();
void HighScore_Move();
void HighScore_Draw();
void HighScore_Release();
void HighScore_UpdateFade();
void HighScore_DrawBars(i32 slot);
void HighScore_DrawScores(i32 slot);
