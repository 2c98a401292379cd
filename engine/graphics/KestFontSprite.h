// Text drawn from glyph sheets.
//
// A font sprite renders every character of a list once, through a font,
// into square glyph sheets (textures), and keeps a 65536-entry glyph table
// saying where each character code's glyph lies. Drawing a string is then a
// table look-up and one textured quad per character, pushed into the sprite
// of the sheet that holds it; the sheet sprites draw once per frame. A font
// sprite can also be loaded ready-made from a KFD file: the glyph table and
// the names of the sheet images.
#pragma once

#include "KestFont.h"
#include "KestTypes.h"

inline constexpr u32 KEST_FONT_SPRITE_SHEETS = 32;
inline constexpr u32 KEST_FONT_SPRITE_MAX_SIZE = 128;
inline constexpr u32 KEST_KFD_GLYPHS = 65536;
inline constexpr u32 KEST_KFD_NAME_SIZE = 32;

// Where one character's glyph lies, the same in memory and in a KFD file.
struct KfdGlyph {
    i32 sheet;          // 0-31, or -1: the character has no glyph
    i32 left, top;      // the glyph's box in the sheet, with a one-texel margin
    i32 right, bottom;  // exclusive
    i32 a;              // space before the ink
    u32 b;              // ink width (at least the black box)
    i32 c;              // space after the ink
};
static_assert(sizeof(KfdGlyph) == 32, "a KFD glyph record is 32 bytes");

// The head of a KFD file: "KFD" and a zero byte, then four counts.
struct KfdHeader {
    char magic[4];
    u32 fontSize;
    u32 sheetCount;
    u32 sheetWidth;
    u32 sheetHeight;
};
static_assert(sizeof(KfdHeader) == 20, "a KFD head is 20 bytes");

inline constexpr u32 KEST_KFD_TABLE_BYTES = KEST_KFD_GLYPHS * sizeof(KfdGlyph);

// A KFD image checked against its size: the head, and where its sheet
// names and glyph records start inside the image.
struct KestKfdImage {
    KfdHeader header;
    const u8* names;
    const u8* glyphs;
};

struct KestFontSpriteSlot {
    u8 used;
    KestHandle sheetTextures[KEST_FONT_SPRITE_SHEETS];
    KestHandle sheetSprites[KEST_FONT_SPRITE_SHEETS];  // sprite i draws sheet texture i
    KfdGlyph* glyphs;                                  // 65536 records
    i32 sheetWidth, sheetHeight;                       // 0 for a font sprite from a KFD file
    i32 sheetCount;
    i32 fontSize;  // the pen unit of all layout
};

struct KestFontSpriteBlock {
    KestFontSpriteSlot* table;
    u32 count;
};

// Where the glyphs come from while a font sprite is made: the font class by
// default; tests put a source of their own in its place.
struct KestFontSpriteGlyphSource {
    i32 (*size)(KestHandle font);
    void (*setTarget)(KestHandle font, u32 texture);
    void (*begin)(KestHandle font);
    void (*end)(KestHandle font);
    void (*metrics)(KestHandle font, u16 code, KestAbc* abc);
    void (*draw)(KestHandle font, i32 x, i32 y, KestColor colour, u16 code, u8 antiAlias);
};

// The sheet sprites of one kind of font sprite and its slot table: the 2D
// font sprites draw through KestSprite, the 3D ones through KestSprite3D.
struct KestFontSheetKind {
    KestHandle (*takeSlot)();  // a free slot of the kind's table, marked used; KEST_NONE when full
    KestFontSpriteSlot* (*slotAt)(KestHandle fontSprite);
    KestHandle (*createSprite)(u32 vertexCount, u8 sort);
    void (*attachTexture)(KestHandle sprite, i32 stage, KestHandle texture);
    void (*releaseSprite)(KestHandle sprite);
};

// A pen position.
struct KestPen {
    i32 x, y;
};

class KestFontSprite {
public:
    static bool Initialize(KestFontSpriteBlock* block);
    static void Finalize();
    static void SetGlyphSource(const KestFontSpriteGlyphSource& source);
    static KestFontSpriteGlyphSource DefaultGlyphSource();
    // The source in use.
    static const KestFontSpriteGlyphSource& GetGlyphSource();

    static KestHandle Create(const char* characters, u8 alpha, u32 vertexCount, KestHandle font, u8 sort, u8 antiAlias);
    // The image holds size bytes. The texture source is the extension of
    // the sheet image files (".png") or the name of the image archive that
    // holds them; null leaves the sheets without textures.
    static KestHandle CreateFromKFD(const void* image, u32 size, const char* textureSource, u8 alpha, u32 vertexCount,
                                    u8 sort);
    static KestHandle CreateFromFile(const char* fileName, const char* textureSource, u8 alpha, u32 vertexCount,
                                     u8 sort);
    static void Release(KestHandle fontSprite);

    static void Begin(KestHandle fontSprite);
    static void End(KestHandle fontSprite);
    static void Rendering(KestHandle fontSprite);

    static void DrawString(KestHandle fontSprite, const char* text, i32 x, i32 y, f32 z, KestColor colour);
    static void DrawStringProportional(KestHandle fontSprite, const char* text, i32 x, i32 y, f32 z, KestColor colour);
    static KestPen GetStringEnd(KestHandle fontSprite, const char* text, i32 x, i32 y);
    static KestPen GetStringEndProportional(KestHandle fontSprite, const char* text, i32 x, i32 y);
    static i32 DrawChar(KestHandle fontSprite, const char* text, const KestRect* destination, f32 z, KestColor colour);
    static i32 DrawCharRotate(KestHandle fontSprite, const char* text, const KestRect* destination, f32 z,
                              KestColor colour, i32 angle);
    static i32 DrawCharRotateXYZ(KestHandle fontSprite, const char* text, const KestRect* destination, f32 z,
                                 KestColor colour, i32 ax, i32 ay, i32 az);
    static bool GetGlyphMetrics(KestHandle fontSprite, const char* text, i32* a, u32* b, i32* c);
    static void GetFontSize(KestHandle fontSprite, i32* size);
    static u32 GetGlyphIndex(u32 code);

    // The glyph record of a code, or null when the character has none.
    static const KfdGlyph* GetGlyph(KestHandle fontSprite, u16 code);

    // KFD images: false when the image is too short for its head, names and
    // records, has another magic or names more sheets than a font sprite
    // holds. The name of sheet i (i below the sheet count) is cut to 31
    // bytes and terminated; glyph records naming a sheet the file does not
    // have come back without a glyph.
    static bool ReadKfd(const void* image, u32 size, KestKfdImage* out);
    static void GetKfdSheetName(const KestKfdImage& image, u32 sheet, char* name);
    static KfdGlyph GetKfdGlyph(const KestKfdImage& image, u32 code);

    // The parts a font sprite shares with its 3D twin, on a slot already
    // taken. StartGlyphTable logs the slot and makes the glyph table with
    // every character absent. BuildSheets renders every character of the
    // text once through the font into sheets of the side that holds them
    // all (capped by the device), and LoadKfd takes the glyph table, the
    // font size and the sheet textures from a KFD image; each is false
    // after its red line, leaving the caller to free the slot.
    static bool StartGlyphTable(KestFontSpriteSlot& slot, KestHandle h, bool indent);
    static bool BuildSheets(KestFontSpriteSlot& slot, const char* characters, KestHandle font, u8 alpha, u8 antiAlias);
    static bool LoadKfd(KestFontSpriteSlot& slot, const void* image, u32 size, const char* textureSource, u8 alpha);

    // The creators of both kinds after their blue line, on the kind's own
    // table and sheet sprites (sort is the 2D sheet sprites' own).
    static KestHandle CreateOfKind(const KestFontSheetKind& kind, const char* characters, u8 alpha, u32 vertexCount,
                                   KestHandle font, u8 sort, u8 antiAlias);
    static KestHandle CreateFromKfdOfKind(const KestFontSheetKind& kind, const void* image, u32 size,
                                          const char* textureSource, u8 alpha, u32 vertexCount, u8 sort);
    static KestHandle CreateFromFileOfKind(const KestFontSheetKind& kind, const char* fileName,
                                           const char* textureSource, u8 alpha, u32 vertexCount, u8 sort);
    // A slot zeroed with no sheets; a slot's table, sheets and sprites
    // given back and the slot zeroed.
    static void ResetSlot(KestFontSpriteSlot& slot);
    static void FreeSlot(const KestFontSheetKind& kind, KestFontSpriteSlot& slot);
    // step(sprite) for every sheet sprite of a slot; nothing for null.
    static void ForEachSheet(const KestFontSpriteSlot* slot, void (*step)(KestHandle sprite));
    // The glyph record of a code in a slot, or null when it has none.
    static const KfdGlyph* FindGlyph(const KestFontSpriteSlot& slot, u16 code);

    static KestHandle FindFreeSlot();
    static void ClearSlot(KestHandle fontSprite);
    static bool ReleaseSlotQuiet(KestHandle fontSprite);
};
