// Text drawn in 3D space from glyph sheets.
//
// The 3D twin of the font sprite: the same slot, glyph table, sheet
// rendering and KFD files (KestFontSprite.h), with one KestSprite3D per
// sheet. Text is laid out in the x-y plane of a transform, centred on its
// longest line, lines running towards -y; each glyph is one quad pushed
// into its sheet's sprite. A frame's text: Begin, draws, End, then
// Rendering inside the scene.
#pragma once

#include "KestFontSprite.h"
#include "KestTransform.h"
#include "KestTypes.h"

using KestFontSprite3DSlot = KestFontSpriteSlot;

struct KestFontSprite3DBlock {
    KestFontSprite3DSlot* table;
    u32 count;
};

class KestFontSprite3D {
public:
    static bool Initialize(KestFontSprite3DBlock* block);
    static void Finalize();

    // Every character of text rendered once through font; each sheet
    // sprite holds vertexCount vertices (six per glyph).
    static KestHandle Create(const char* text, u8 alpha, u32 vertexCount, KestHandle font, u8 antiAlias);
    // A KFD image of size bytes; the sheet source is the extension of the
    // sheet image files (".png") or the image archive holding them, null
    // for sheets without textures.
    static KestHandle CreateFromKFD(const void* image, u32 size, const char* sheetSource, u8 alpha, u32 vertexCount);
    static KestHandle CreateFromFile(const char* fileName, const char* sheetSource, u8 alpha, u32 vertexCount);
    static void Release(KestHandle fontSprite);
    static bool Delete(KestHandle fontSprite);
    static void ClearSlot(KestHandle fontSprite);
    static KestHandle AllocSlot();

    static void Begin(KestHandle fontSprite);
    static void End(KestHandle fontSprite);
    static void Rendering(KestHandle fontSprite);

    // Fixed pitch: half a font size per single-byte character, a whole one
    // per double-byte one. Proportional: each glyph's width plus one.
    static void DrawString(KestHandle fontSprite, const char* text, const KestTransform* transform, f32 height,
                           KestColor colour);
    static void DrawStringProportional(KestHandle fontSprite, const char* text, const KestTransform* transform,
                                       f32 height, KestColor colour);
    // The longest line in bytes, a tab counting 4.
    static i32 GetMaxLineLength(const char* text);
    static u32 GetGlyphIndex(u32 code);
};
