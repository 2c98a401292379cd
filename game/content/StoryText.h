// The story before each stage: per story part and character a few spoken
// lines, each with its voice, and one empty row after them, the row shown
// while the scene fades out.
#pragma once

#include "KestTypes.h"

inline constexpr i32 kStoryParts = 3;  // before stage 1, before stage 2, after stage 2
inline constexpr i32 kStoryRowBytes = 64;
inline constexpr i32 kStoryWideRowBytes = 128;  // the one table with longer rows

// One table: `spokenLines` rows of `rowBytes` bytes, then the empty row.
struct StoryTable {
    const char* rows;
    i32 rowBytes;
    i32 spokenLines;
};

// The table of story part `storyNo` and character `charaNo`. A part past
// the story (3 and on) or a character outside 0..2 has no lines: only the
// empty row.
StoryTable StoryText_Table(i32 storyNo, i32 charaNo);
