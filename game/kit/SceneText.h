// The scene text: a font sprite made for exactly the characters of a
// scene's text table, and the centring of its rows.
#pragma once

#include "KestTypes.h"

// The font sprite of every character in the table's `rowCount` rows of
// `rowSize` bytes (each zero-terminated within its row), in the engine's
// gothic face at `size` pixels: the rows are joined into a zero-filled
// buffer of `bufferSize` bytes (1024; 2048 for stage 1's talk), then the
// font and the buffer are given back. Rows that no longer fit the buffer
// are left out. -1 when the buffer or the sprite cannot be had. The buffer
// is tagged with the caller's source place for the memory log.
KestHandle SceneText_Create(const char* rows, u32 rowSize, u32 rowCount, i32 size, u32 bufferSize = 1024,
                            u32 vertices = 1024, const char* file = __builtin_FILE(), i32 line = __builtin_LINE());
void SceneText_Release(KestHandle* text);
// The x that centres `row` on the 640-pixel screen.
i32 SceneText_CentreX(KestHandle text, const char* row);
