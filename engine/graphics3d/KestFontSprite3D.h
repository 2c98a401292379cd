// Text drawn as 3D sprites from glyph sheets.
//
// The manager's start, end and device hooks; its objects come with the
// class's own operations.
#pragma once

#include "KestTypes.h"

struct KestFontSprite3DSlot {
    u8 used;
    KestHandle sheetTextures[32];
    KestHandle sheetSprites[32];
    void* glyphs;  // the glyph table, 65536 records
    i32 sheetWidth;
    i32 sheetHeight;
    i32 sheetCount;
    i32 fontSize;
};

struct KestFontSprite3DBlock {
    KestFontSprite3DSlot* table;
    u32 count;
};

class KestFontSprite3D {
public:
    static bool Initialize(KestFontSprite3DBlock* block);
    static void Finalize();
};
