// What a talk table must fit, checked where the table is written: each row
// inside its 64 bytes (the array type already refuses a longer one; one
// story table has rows of 128), the whole table inside the font sprite's
// buffer, and every row inside the dialogue window at the talk's font size.
#pragma once

#include "KestTypes.h"

namespace talk_limits {

inline constexpr i32 kRowBytes = 64;
// The window holds four lines of 440 pixels at size 20: 22 two-byte or 44
// one-byte characters per line.
inline constexpr i32 kLineWidth = 440;
inline constexpr i32 kLines = 4;

constexpr bool IsLeadByte(u8 b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

constexpr i32 RowLength(const char* row, i32 rowBytes = kRowBytes)
{
    i32 n = 0;
    while (n < rowBytes && row[n] != '\0') ++n;
    return n;
}

// All rows joined, with the one zero at the end.
template <i32 Rows, i32 Bytes>
constexpr i32 JoinedBytes(const char (&table)[Rows][Bytes])
{
    i32 total = 1;
    for (i32 r = 0; r < Rows; ++r) total += RowLength(table[r], Bytes);
    return total;
}

// Whether a row's lines stay inside the window (or another box of
// `lineWidth` x `maxLines`): a two-byte character is `size` wide, a
// one-byte character size / 2, '\n' starts a new line.
constexpr bool RowFitsWindow(const char* row, i32 size, i32 rowBytes = kRowBytes, i32 lineWidth = kLineWidth,
                             i32 maxLines = kLines)
{
    i32 x = 0;
    i32 lines = 1;
    for (i32 i = 0; i < rowBytes && row[i] != '\0'; ++i) {
        const u8 b = static_cast<u8>(row[i]);
        if (b == '\n') {
            x = 0;
            ++lines;
            continue;
        }
        if (IsLeadByte(b)) {
            if (i + 1 >= rowBytes || row[i + 1] == '\0') return false;  // a lead byte without its trail
            ++i;
            x += size;
        } else {
            x += size / 2;
        }
        if (x > lineWidth) return false;
    }
    return lines <= maxLines;
}

// Whether every row holds a line: a table with fewer lines than its rows
// would leave its last rows empty without a word from the compiler.
template <i32 Rows, i32 Bytes>
constexpr bool AllRowsFilled(const char (&table)[Rows][Bytes])
{
    for (i32 r = 0; r < Rows; ++r)
        if (table[r][0] == '\0') return false;
    return true;
}

template <i32 Rows, i32 Bytes>
constexpr bool TableFitsWindow(const char (&table)[Rows][Bytes], i32 size)
{
    for (i32 r = 0; r < Rows; ++r)
        if (!RowFitsWindow(table[r], size, Bytes)) return false;
    return true;
}

}  // namespace talk_limits

// One row of a talk table: every stage's tables are written in it and the
// shared talk code steps through them by it, so a table of wider rows does
// not compile into that code.
using TalkRow = char[talk_limits::kRowBytes];
