/*
 * Joins a text table's rows into one temporary string, makes a font sprite from it, and centres
 * rows by the width that sprite reports.
 */
#include "SceneText.h"

#include <cstring>

#include "KestFont.h"
#include "KestFontSprite.h"
#include "KestMemory.h"

namespace {

constexpr const char* kFace = "ＭＳ ゴシック";
constexpr u16 kBufferTag = 0xFFFF;
constexpr i32 kScreenWidth = 640;

}  // namespace

KestHandle SceneText_Create(const char* rows, u32 rowSize, u32 rowCount, i32 size, u32 bufferSize, u32 vertices,
                            const char* file, i32 line)
{
    if (!rows || bufferSize == 0) return KEST_NONE;
    char* buffer = static_cast<char*>(KestMemory::AllocQuietClear(bufferSize, kBufferTag, file, line));
    if (!buffer) return KEST_NONE;
    // One text of every row's characters, each after the previous one's,
    // always ending in its zero inside the buffer.
    u32 used = 0;
    for (u32 r = 0; r < rowCount; ++r) {
        const char* row = rows + static_cast<size_t>(r) * rowSize;
        // The length is bounded by the row, so a row without a zero is not read past its end.
        const u32 length = static_cast<u32>(strnlen(row, rowSize));
        // The comparison keeps a byte for the closing zero: 1024 bytes hold 1023 characters. The
        // first row that does not fit ends the joining, so shorter rows after it are left out too.
        if (used + length >= bufferSize) break;
        std::memcpy(buffer + used, row, length);
        used += length;
    }
    const KestHandle font = KestFont::Create(kFace, size, 0, 0);
    const KestHandle text = KestFontSprite::Create(buffer, 1, vertices, font, 0, 1);
    KestFont::Release(font);
    KestMemory::FreeQuiet(buffer);
    return text;
}

void SceneText_Release(KestHandle* text)
{
    KestFontSprite::Release(*text);
    *text = KEST_NONE;
}

i32 SceneText_CentreX(KestHandle text, const char* row)
{
    // A row 200 pixels wide starts at 220; one wider than the screen gets a negative x.
    return (kScreenWidth - KestFontSprite::GetStringEnd(text, row, 0, 0).x) / 2;
}
