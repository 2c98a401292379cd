// Fonts in slots and their glyphs rasterised one at a time into a locked
// target: a texture, or the back buffer (target 0xFFFFFFFF). Glyphs come as
// 1-bit bitmaps, or as 65-level grey bitmaps turned into alpha when the
// target texture has an alpha-capable 32- or 16-bit format.
#pragma once

#include "KestTypes.h"
#include "platform/gdi/PlatFont.h"
#include "platform/gpu/PlatGpu.h"

// Widths of one character: A before the ink, B the ink, C after it.
using KestAbc = plat::GdiAbc;
using KestGlyphMetrics = plat::GdiGlyphMetrics;

struct KestFontSlot {
    u8 used;
    plat::GdiDc* dc;               // valid between Begin and End
    plat::GdiFont* font;           // made by Create
    plat::GdiFont* previous;       // what Begin's select replaced
    plat::GdiTextMetrics metrics;  // read at every Begin
    u8* glyphBuffer;               // size x size x 4 bytes
    i32 size;                      // the cell height given to Create
    u32 target;                    // texture handle, or KEST_NONE for the back buffer
    u8 antiAlias;                  // set by Begin for alpha-capable texture targets
};

struct KestFontBlock {
    KestFontSlot* table;
    u32 count;
    u8 alpha[65];  // grey level 0-64 -> 8-bit alpha
};

class KestFont {
public:
    static bool Initialize(KestFontBlock* block);
    static void Finalize();

    // face is a fontconfig family name ("IPAGothic", "DejaVu Sans", or
    // "ＭＳ ゴシック", "ＭＳ 明朝" and their P and UI forms, which the engine
    // maps to the IPA faces), never a file; a face fontconfig does not have
    // gets its nearest match. size is the cell height in pixels (the face's
    // ascent plus descent), not a point size; a size of 0 or less fails with
    // the glyph buffer's red line, as its buffer of size x size texels has no
    // room. A character the face lacks comes from the Japanese stand-in.
    static KestHandle Create(const char* face, i32 size, u8 italic, u8 bold);
    static void Release(KestHandle font);
    static i32 GetSize(KestHandle font);
    static void SetTargetTexture(KestHandle font, u32 texture);
    static void Begin(KestHandle font);
    static void End(KestHandle font);

    static void GetCharMetrics(KestHandle font, u16 code, KestAbc* abc);
    static void DrawChar(KestHandle font, i32 x, i32 y, KestColor colour, u16 code);
    static void DrawCharAntiAlias(KestHandle font, i32 x, i32 y, KestColor colour, u16 code);

    static i32 DrawText(KestHandle font, i32 x, i32 y, KestColor colour, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    static i32 DrawTextAntiAlias(KestHandle font, i32 x, i32 y, KestColor colour, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    static i32 DrawTextTight(KestHandle font, i32 x, i32 y, KestColor colour, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    static i32 DrawTextTightAntiAlias(KestHandle font, i32 x, i32 y, KestColor colour, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    static i32 GetTextWidth(KestHandle font, const char* format, ...) __attribute__((format(printf, 2, 3)));

    static bool LockTarget(KestHandle font, u8** bits, i32* pitch, u32* format, i32* width, i32* height);
    static void UnlockTarget(KestHandle font);

    // The glyph bitmap of code (grey: 65 levels, else 1 bit) into *buffer,
    // which holds capacity bytes; returns its size (0 when it does not fit
    // or there is none).
    static u32 GetGlyphOutline(plat::GdiDc* dc, u16 code, KestGlyphMetrics* metrics, u8** buffer, u32 capacity,
                               u8 grey);

    static void SetSlotCount(KestFontBlock* block, u32 count);
    static KestHandle FindFreeSlot();
    static void ClearSlot(KestHandle font);
    static bool ReleaseSlotQuiet(KestHandle font);
};
