/*
 * Draws text as textured squares cut from sheet textures that hold ready-made glyphs. A font
 * sprite gets its sheets in one of two ways: Create renders the characters of a string through a
 * replaceable glyph source, while the KFD path copies a glyph table out of a file image and loads
 * the textures named there. Both ways end with one sprite per sheet and a table of glyph records
 * indexed by 16-bit character code. The draw calls decode the text, look up each record and hand a
 * square to the sprite of that record's sheet; Begin resets those sprites' buffers before the
 * drawing, and End and Rendering follow it. All handles refer to slots in the block given to
 * Initialize, so that call has to come first.
 */
#include "KestFontSprite.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Kest3D.h"
#include "KestBytes.h"
#include "KestFile.h"
#include "KestLog.h"
#include "KestMemory.h"
#include "KestSjis.h"
#include "KestSlotTable.h"
#include "KestSprite.h"
#include "KestTexture.h"

namespace {

// Borrowed from the caller of Initialize and null again after Finalize. The lookups below test it,
// which turns calls outside that span into calls on an unknown handle.
KestFontSpriteBlock* s_block = nullptr;

const KestSlotTexts kTexts{"KestFontSpriteクラスの初期化", "フォントスプライト用メモリ確保",
                           "　　　最大フォントスプライト数 [ %u ]", "　　　フォントスプライト用メモリの確保に失敗"};

// Sheets are 2D textures with one texture pair.
constexpr u32 kSheetVertexType = 1;
// All channels full: the text colour is not baked into a sheet but goes to the sprite with each
// square, so one sheet serves text of differing colours.
constexpr KestColor kGlyphInk = 0xFFFFFFFF;

// Folds KestFont's two draw functions into the single draw entry that a glyph source has.
void FontDraw(KestHandle font, i32 x, i32 y, KestColor colour, u16 code, u8 antiAlias)
{
    if (antiAlias) {
        KestFont::DrawCharAntiAlias(font, x, y, colour, code);
    } else {
        KestFont::DrawChar(font, x, y, colour, code);
    }
}

const KestFontSpriteGlyphSource kFontSource{KestFont::GetSize, KestFont::SetTargetTexture, KestFont::Begin,
                                            KestFont::End,     KestFont::GetCharMetrics,   FontDraw};
// Used only while sheets are being built. Drawing from a finished font sprite does not call it.
KestFontSpriteGlyphSource s_source = kFontSource;

KestFontSpriteSlot* At(KestHandle h)
{
    return s_block ? KestSlots_At(s_block->table, s_block->count, h) : nullptr;
}

KestFontSpriteSlot* Used(KestHandle h)
{
    return s_block ? KestSlots_Get(s_block->table, s_block->count, h) : nullptr;
}

// Fixes the vertex type so that KestSprite::Create fits the two-argument form a sheet kind
// expects.
KestHandle CreateSheetSprite(u32 vertexCount, u8 sort)
{
    return KestSprite::Create(vertexCount, kSheetVertexType, sort);
}

// The slot and sprite functions that may differ between kinds of font sprite. The OfKind creators
// and FreeSlot reach slots and sprites only through such a table, so the same building code can
// serve another slot table or sprite class.
const KestFontSheetKind kSheets{KestFontSprite::FindFreeSlot, At, CreateSheetSprite, KestSprite::AttachTexture,
                                KestSprite::Release};

// The glyph table of a new font sprite, every character without a glyph.
bool MakeGlyphTable(KestFontSpriteSlot& slot)
{
    slot.glyphs = static_cast<KfdGlyph*>(KEST_ALLOC_CLEAR(KEST_KFD_TABLE_BYTES));
    if (!slot.glyphs) return false;
    // A cleared record would name sheet 0, which is a real sheet. The -1 is what FindGlyph and
    // SheetBuilder::Place take as "no glyph yet".
    for (u32 i = 0; i < KEST_KFD_GLYPHS; ++i) slot.glyphs[i].sheet = -1;
    return true;
}

// Takes a free slot of the kind and makes its glyph table, with the
// creators' log lines; KEST_NONE after the red line when either fails.
KestHandle TakeSlotWithTable(const KestFontSheetKind& kind, bool indent)
{
    const KestHandle h = kind.takeSlot();
    if (h == KEST_NONE) {
        KestLog::WriteRed("空きフォントスプライトが見つかりませんでした");
        KestLog::NewLine();
        return KEST_NONE;
    }
    KestFontSpriteSlot& slot = *kind.slotAt(h);
    if (!KestFontSprite::StartGlyphTable(slot, h, indent)) {
        // The glyph pointer is null at this point, which FreeSlot skips; the call is here to give
        // the slot back.
        KestFontSprite::FreeSlot(kind, slot);
        return KEST_NONE;
    }
    return h;
}

// One sprite per sheet, drawing its sheet texture.
void MakeSheetSprites(const KestFontSheetKind& kind, KestFontSpriteSlot& slot, u32 vertexCount, u8 sort)
{
    for (i32 i = 0; i < slot.sheetCount; ++i) {
        // Sprite i draws texture i, so a record's sheet number indexes both arrays. Each sprite
        // gets the full vertexCount, not a share of it.
        slot.sheetSprites[i] = kind.createSprite(vertexCount, sort);
        kind.attachTexture(slot.sheetSprites[i], 0, slot.sheetTextures[i]);
    }
}

u32 SheetFormatCode(u8 alpha)
{
    return alpha ? 2 : 1;
}

// A pen position as a whole pixel, toward zero; positions beyond the
// integer range stop at its ends.
i32 PenToInt(f32 pen)
{
    // NaN is the one value unequal to itself. It has to go before the cast, as converting it to an
    // integer is undefined.
    if (!(pen == pen)) return 0;
    // 2147483520 is the largest float below 2^31; INT32_MAX itself has no exact float, so it could
    // not serve as the limit here.
    if (pen >= 2147483520.0f) return 2147483520;
    if (pen <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<i32>(pen);
}

// a + b, stopping at the ends of the integer range (records and sizes
// from a file may be anything).
i32 AddClamped(i64 a, i64 b)
{
    // The sum is taken in 64 bits so that it cannot wrap before the tests: 2147483520 + 200 gives
    // 2147483720, which is returned as 2147483647.
    const i64 sum = a + b;
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return static_cast<i32>(sum);
}

// The glyph's box in the sheet as a source rectangle in texels.
KestRect SourceOf(const KfdGlyph& g)
{
    // Right and left may come from a file, so the difference is taken in 64 bits before it becomes
    // a float. A box from 40 to 52 gives a width of 12.
    return {static_cast<f32>(g.left), static_cast<f32>(g.top), static_cast<f32>(i64(g.right) - g.left),
            static_cast<f32>(i64(g.bottom) - g.top)};
}

enum class Pitch { Fixed, Proportional };

// Walks text by the pen rules of the layout and hands every glyph with its
// destination x and y to place. Fixed pitch: a glyph lands at the pen plus
// its A width and advances one size for a two-byte code, half a size for a
// single byte; a character without a glyph advances one size. Proportional:
// a glyph lands one pixel right of the pen and advances its ink width plus
// one; a character without a glyph advances half a size.
template <class Place>
KestPen Walk(const KestFontSpriteSlot& slot, const char* text, i32 x, i32 y, Pitch pitch, Place place)
{
    // The pen is a float so that half advances add up: at size 15 two single-byte glyphs move it
    // 7.5 each, 15 together. It is cut to a whole pixel only when a glyph is placed or the end is
    // returned.
    f32 penX = static_cast<f32>(x);
    i32 penY = y;
    const i32 size = slot.fontSize;
    const f32 fsize = static_cast<f32>(size);
    // Null or empty text skips the loop, and the pen comes back where it started.
    for (const char* p = text; p && *p;) {
        u16 code = 0;
        p += SjisGetChar(p, &code);
        switch (code) {
            case 0x0A:
                // A new line returns to the x the caller gave and goes down by the font size, not
                // by the taller sheet cell.
                penX = static_cast<f32>(x);
                penY = AddClamped(penY, size);
                continue;
            case 0x09:
                // A tab adds four sizes to wherever the pen stands; there are no tab stops to
                // align to.
                penX += fsize * 4.0f;
                continue;
            case 0x08:
                penX -= fsize;
                continue;
            case 0x20:
                // Space is dealt with before the table lookup, so it advances half a size in both
                // pitches even if the sheet has a glyph for it.
                penX += fsize * 0.5f;
                continue;
            default:
                break;
        }
        const KfdGlyph* g = KestFontSprite::FindGlyph(slot, code);
        if (!g) {
            // The proportional gap is halved as an integer: size 15 gives 7 here, where a space
            // gives 7.5.
            penX += pitch == Pitch::Fixed ? fsize : static_cast<f32>(size / 2);
            continue;
        }
        if (pitch == Pitch::Fixed) {
            // The A width is signed, so a glyph with a negative A starts left of the pen.
            place(*g, AddClamped(PenToInt(penX), g->a), penY);
            penX += code > 0xFF ? fsize : fsize * 0.5f;
        } else {
            place(*g, AddClamped(PenToInt(penX), 1), penY);
            // Only the ink width counts in this mode; the record's A and C are not used.
            penX += static_cast<f32>(g->b) + 1.0f;
        }
    }
    // This is the pen after the last character, not the extent of the text: with several lines, x
    // belongs to the last one and y is that line's top.
    return {PenToInt(penX), penY};
}

void DrawWalk(KestHandle h, const char* text, i32 x, i32 y, f32 z, KestColor colour, Pitch pitch)
{
    const KestFontSpriteSlot* slot = Used(h);
    if (!slot) return;
    Walk(*slot, text, x, y, pitch, [&](const KfdGlyph& g, i32 dx, i32 dy) {
        const KestRect source = SourceOf(g);
        // The destination takes its width and height from the source, so glyphs are drawn one
        // texel to one pixel.
        const KestRect destination{static_cast<f32>(dx), static_cast<f32>(dy), source.w, source.h};
        KestSprite::DrawSquare(slot->sheetSprites[g.sheet], &destination, z, &source, colour, 1);
    });
}

// The character at text drawn stretched into destination by draw; the
// character's byte length.
template <class Draw>
i32 DrawOne(KestHandle h, const char* text, Draw draw)
{
    const KestFontSpriteSlot* slot = Used(h);
    if (!slot || !text) return 0;
    // Unlike in Walk, control codes and the space get no special treatment: whatever the code, it
    // is looked up in the table.
    const u16 code = SjisGetCode(text);
    if (const KfdGlyph* g = KestFontSprite::FindGlyph(*slot, code)) {
        const KestRect source = SourceOf(*g);
        draw(slot->sheetSprites[g->sheet], &source);
    }
    // The length is returned even when the character has no glyph, so a caller can step through a
    // string by it. The 0 above, for an unknown handle or null text, does not advance such a loop.
    return code > 0xFF ? 2 : 1;
}

// The glyph layout of Create: rows of cells filled left to right on the
// current sheet, new sheets when no row has room.
class SheetBuilder {
public:
    // The builder writes straight into the slot. After a failure the textures made so far stay
    // there, for the caller to free with the slot.
    SheetBuilder(KestFontSpriteSlot& slot, KestHandle font, u8 alpha, u8 antiAlias, i32 cell)
        : slot_(slot), font_(font), alpha_(alpha), antiAlias_(antiAlias), cell_(cell)
    {
    }
    ~SheetBuilder()
    {
        if (cursors_) KestMemory::FreeQuiet(cursors_);
    }

    // The row pens are as many as the sheet has rows.
    bool Start()
    {
        rows_ = slot_.sheetWidth / cell_;
        // At least one pen is kept even if no full row fits, because Place reads row 0 before it
        // compares with rows_.
        const u32 entries = rows_ > 0 ? static_cast<u32>(rows_) : 1;
        cursors_ = static_cast<i32*>(KEST_ALLOC_QUIET_CLEAR(entries * static_cast<u32>(sizeof(i32))));
        // The pens must exist before the first sheet is made, as NewSheet clears them.
        return cursors_ && NewSheet();
    }

    enum class Result { Placed, SheetFailed, TooManySheets };

    // Tries the rows of the newest sheet from the top and takes the first with room, so a narrow
    // character can still fill the end of an earlier row. Older sheets are not tried again.
    Result Place(u16 code)
    {
        i32 row = 0;
        for (;;) {
            const i32 sheet = slot_.sheetCount - 1;
            // The target goes in before begin, since KestFont::Begin decides on anti-aliasing from
            // the target texture. Each begin is matched by an end on both ways out of this step.
            s_source.setTarget(font_, slot_.sheetTextures[sheet]);
            s_source.begin(font_);
            KestAbc abc{};
            s_source.metrics(font_, code, &abc);
            // Two texels more than the ink, as the glyph is drawn one texel in from the box's left
            // edge. The cell height has the same two added to the font size.
            const i64 w = static_cast<i64>(abc.b) + 2;
            const i32 x = cursors_[row];
            // The comparison is strict, so a box never touches the right edge: on a sheet 64 wide,
            // x 40 with w 24 reaches 64 and goes to the next row.
            if (x + w < slot_.sheetWidth) {
                KfdGlyph& g = slot_.glyphs[code];
                // A character that is repeated in the string keeps its first box and is not drawn
                // again.
                if (g.sheet == -1) {
                    const i32 top = row * cell_;
                    s_source.draw(font_, x + 1, top + 1, kGlyphInk, code, antiAlias_);
                    // With size 16 the cell is 18. In row 2 at pen 40, an ink width of 10 gives w
                    // 12 and a box from (40, 36) to (52, 54), with the glyph drawn at (41, 37) and
                    // the pen moved to 52.
                    g = {sheet, x, top, static_cast<i32>(x + w), top + cell_, abc.a, abc.b, abc.c};
                    cursors_[row] = static_cast<i32>(x + w);
                }
                s_source.end(font_);
                return Result::Placed;
            }
            s_source.end(font_);
            if (++row < rows_) continue;
            // Tested before NewSheet, which stores into sheetTextures without a bound check of its
            // own.
            if (slot_.sheetCount + 1 >= static_cast<i32>(KEST_FONT_SPRITE_SHEETS)) return Result::TooManySheets;
            if (!NewSheet()) return Result::SheetFailed;
            row = 0;
        }
    }

private:
    bool NewSheet()
    {
        const KestHandle t = KestTexture::Create(static_cast<u32>(slot_.sheetWidth),
                                                 static_cast<u32>(slot_.sheetHeight), SheetFormatCode(alpha_));
        if (t == KEST_NONE) return false;
        // The count goes up only once a texture exists, so sheetCount covers just the sheets that
        // were really made.
        slot_.sheetTextures[slot_.sheetCount++] = t;
        // The pens describe the newest sheet only, so a fresh sheet starts with all its rows
        // empty.
        std::memset(cursors_, 0, static_cast<size_t>(rows_ > 0 ? rows_ : 1) * sizeof(i32));
        return true;
    }

    KestFontSpriteSlot& slot_;
    KestHandle font_;
    u8 alpha_, antiAlias_;
    i32 cell_;
    i32 rows_ = 0;
    i32* cursors_ = nullptr;
};

// The side of the square sheet that holds count cells: the smallest power
// of two whose square is at least count x cell x cell.
u32 SheetSide(u64 count, i32 cell)
{
    // For 100 cells of side 18 the need is 32400 texels; 128 squared is 16384 and 256 squared is
    // 65536, so the side is 256. The 64-bit product keeps long strings from wrapping, and doubling
    // stops at 65536.
    const u64 need = count * static_cast<u64>(cell) * static_cast<u64>(cell);
    u64 side = 1;
    while (side * side < need && side < (1u << 16)) side *= 2;
    return static_cast<u32>(side);
}

}  // namespace

bool KestFontSprite::Initialize(KestFontSpriteBlock* block)
{
    s_block = block;
    if (!KestSlots_Create(block->table, block->count, kTexts)) return false;
    // The texture and sprite handles must start as KEST_NONE, since a zero would read as handle 0.
    for (u32 i = 0; i < block->count; ++i) ResetSlot(block->table[i]);
    KestLog::NewLine();
    return true;
}

void KestFontSprite::Finalize()
{
    KestLog::WriteHeading("KestFontSpriteクラスの解放");
    KestLog::NewLine();
    if (s_block) {
        // The callback reads s_block itself, so the pointer may be cleared only after this call.
        KestSlots_Destroy(s_block->table, s_block->count, [](u32 i) {
            FreeSlot(kSheets, s_block->table[i]);
            KestLog::Write("FontSprite Destroy [ No.%u ]", i);
            KestLog::NewLine();
        });
    }
    KestLog::NewLine();
    // The block goes with the work area at the engine's end: a call after
    // it finds no font sprite class and does nothing.
    s_block = nullptr;
}

// The source is copied and affects only later Create calls. All its functions must be set, because
// they are called without a null test. It should not change while a font sprite is being built.
void KestFontSprite::SetGlyphSource(const KestFontSpriteGlyphSource& source)
{
    s_source = source;
}

// Gives a caller that replaced the source the means to put KestFont back.
KestFontSpriteGlyphSource KestFontSprite::DefaultGlyphSource()
{
    return kFontSource;
}

const KestFontSpriteGlyphSource& KestFontSprite::GetGlyphSource()
{
    return s_source;
}

KestHandle KestFontSprite::Create(const char* characters, u8 alpha, u32 vertexCount, KestHandle font, u8 sort,
                                  u8 antiAlias)
{
    KestLog::WriteBlue("KestFontSprite::Create");
    return CreateOfKind(kSheets, characters, alpha, vertexCount, font, sort, antiAlias);
}

KestHandle KestFontSprite::CreateOfKind(const KestFontSheetKind& kind, const char* characters, u8 alpha,
                                        u32 vertexCount, KestHandle font, u8 sort, u8 antiAlias)
{
    // A font without a size is no font to render from.
    const i32 size = font != KEST_NONE ? s_source.size(font) : 0;
    // The font is checked before a slot is taken, so these early returns have nothing to give
    // back.
    if (size <= 0) {
        KestLog::WriteRed("無効なフォントハンドルです");
        KestLog::NewLine();
        return KEST_NONE;
    }
    if (size > static_cast<i32>(KEST_FONT_SPRITE_MAX_SIZE)) {
        KestLog::WriteRed("フォントサイズがでかすぎます");
        KestLog::NewLine();
        return KEST_NONE;
    }
    const KestHandle h = TakeSlotWithTable(kind, false);
    if (h == KEST_NONE) return KEST_NONE;
    KestFontSpriteSlot& slot = *kind.slotAt(h);
    KestLog::Write(": ");

    // On failure FreeSlot gives back the glyph table, the sheets already made and the slot itself.
    if (!BuildSheets(slot, characters, font, alpha, antiAlias)) {
        FreeSlot(kind, slot);
        return KEST_NONE;
    }

    // Sprites come last because sheetCount is final only when all characters are placed.
    MakeSheetSprites(kind, slot, vertexCount, sort);
    KestLog::Write(" } SHEET_NUM [ %u ] : ", static_cast<u32>(slot.sheetCount));
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
    return h;
}

// Fills in the slot's sheet size, font size, textures and glyph records but makes no sprites. It
// needs the glyph table in place, and after false the caller must free the slot.
bool KestFontSprite::BuildSheets(KestFontSpriteSlot& slot, const char* characters, KestHandle font, u8 alpha,
                                 u8 antiAlias)
{
    const i32 size = s_source.size(font);
    const i32 cell = size + 2;
    // The length is in bytes, so a two-byte character is reckoned as two cells. Null or empty text
    // asks for a sheet of side 1 and ends with no glyphs.
    const u32 side = SheetSide(characters ? std::strlen(characters) : 0, cell);
    KestCaps caps{};
    Kest3D::GetCaps(&caps);
    // Each side is capped by what the device allows. If 4096 is wanted and 2048 is the limit, the
    // sheet is 2048 wide and the remaining characters go to further sheets.
    slot.sheetWidth = static_cast<i32>(side < caps.maxTextureWidth ? side : caps.maxTextureWidth);
    slot.sheetHeight = static_cast<i32>(side < caps.maxTextureHeight ? side : caps.maxTextureHeight);
    KestLog::Write("シートサイズ [ %u x %u ] : ", static_cast<u32>(slot.sheetWidth),
                   static_cast<u32>(slot.sheetHeight));
    slot.fontSize = size;

    SheetBuilder builder(slot, font, alpha, antiAlias, cell);
    SheetBuilder::Result result = builder.Start() ? SheetBuilder::Result::Placed : SheetBuilder::Result::SheetFailed;
    // The first character that cannot be placed ends the loop, and its result picks the log line
    // below.
    for (const char* p = characters; p && *p && result == SheetBuilder::Result::Placed;) {
        u16 code = 0;
        p += SjisGetChar(p, &code);
        result = builder.Place(code);
    }
    if (result == SheetBuilder::Result::TooManySheets) {
        KestLog::WriteRed("シート数が%dを超えました", static_cast<i32>(KEST_FONT_SPRITE_SHEETS));
        KestLog::NewLine();
    } else if (result == SheetBuilder::Result::SheetFailed) {
        // A sheet without a texture would send its glyphs to the back buffer.
        KestLog::WriteRed("シートの生成に失敗");
        KestLog::NewLine();
    }
    return result == SheetBuilder::Result::Placed;
}

// Needs the slot's glyph table to be allocated already. It returns false only when ReadKfd rejects
// the image, and then nothing has been written to the slot.
bool KestFontSprite::LoadKfd(KestFontSpriteSlot& slot, const void* image, u32 size, const char* textureSource, u8 alpha)
{
    KestKfdImage kfd{};
    if (!ReadKfd(image, size, &kfd)) {
        KestLog::WriteRed("ＫＦＤファイルではありません");
        KestLog::NewLine();
        return false;
    }
    slot.sheetCount = static_cast<i32>(kfd.header.sheetCount);
    slot.fontSize = static_cast<i32>(kfd.header.fontSize);
    KestLog::Write("シートサイズ [%dx%d] {", static_cast<i32>(kfd.header.sheetWidth),
                   static_cast<i32>(kfd.header.sheetHeight));
    KestLog::NewLine();
    for (i32 i = 0; i < slot.sheetCount; ++i) {
        KestLog::Write("　　");
        char name[KEST_KFD_NAME_SIZE];
        GetKfdSheetName(kfd, static_cast<u32>(i), name);
        // A source that begins with a dot is a file extension: ".tga" and the sheet name "font0"
        // give "font0.tga". Any other source is passed to CreateFromKAG along with the sheet name,
        // and a null one loads no textures.
        if (textureSource && textureSource[0] == '.') {
            char file[KEST_TEXTURE_NAME_SIZE];
            std::snprintf(file, sizeof file, "%s%s", name, textureSource);
            slot.sheetTextures[i] = KestTexture::CreateFromFile(file, SheetFormatCode(alpha), 0);
        } else if (textureSource) {
            slot.sheetTextures[i] = KestTexture::CreateFromKAG(textureSource, name, SheetFormatCode(alpha));
        }
        KestLog::Write("} ");
    }
    // Records are copied one by one rather than pointed to, so the slot does not depend on the
    // image afterwards.
    for (u32 c = 0; c < KEST_KFD_GLYPHS; ++c) slot.glyphs[c] = GetKfdGlyph(kfd, c);
    return true;
}

bool KestFontSprite::StartGlyphTable(KestFontSpriteSlot& slot, KestHandle h, bool indent)
{
    KestLog::Write("[ No.%u ] : ", h);
    KestLog::Write("文字データ用バッファ生成 {");
    KestLog::NewLine();
    if (indent) KestLog::Write("　　");
    const bool made = MakeGlyphTable(slot);
    KestLog::Write(" } ");
    if (!made) {
        KestLog::WriteRed("文字データ用メモリの確保に失敗");
        KestLog::NewLine();
    }
    return made;
}

// Copies the header, but names and glyphs point into the image, which must therefore outlive out.
// After false, out may already hold part of the header.
bool KestFontSprite::ReadKfd(const void* image, u32 size, KestKfdImage* out)
{
    if (!image || !out || size < sizeof(KfdHeader)) return false;
    const u8* p = static_cast<const u8*>(image);
    // The magic is compared as a string: "KFD" and its terminating zero.
    if (std::memcmp(p, "KFD", 4) != 0) return false;
    KfdHeader& h = out->header;
    std::memcpy(h.magic, p, 4);
    h.fontSize = KestReadU32LE(p + 4);
    h.sheetCount = KestReadU32LE(p + 8);
    h.sheetWidth = KestReadU32LE(p + 12);
    h.sheetHeight = KestReadU32LE(p + 16);
    // This bound keeps later loops over sheetCount inside the slot's sheet arrays.
    if (h.sheetCount > KEST_FONT_SPRITE_SHEETS) return false;
    const u64 namesBytes = u64(h.sheetCount) * KEST_KFD_NAME_SIZE;
    // The sum is made in 64 bits and checked before the pointers are set, so the name and record
    // reads stay inside the image. Extra bytes after the table are accepted.
    if (u64(size) < sizeof(KfdHeader) + namesBytes + KEST_KFD_TABLE_BYTES) return false;
    out->names = p + sizeof(KfdHeader);
    out->glyphs = out->names + namesBytes;
    return true;
}

// The name buffer must hold KEST_KFD_NAME_SIZE bytes. A sheet number out of range gives an empty
// name.
void KestFontSprite::GetKfdSheetName(const KestKfdImage& image, u32 sheet, char* name)
{
    name[0] = 0;
    if (sheet >= image.header.sheetCount) return;
    const char* field = reinterpret_cast<const char*>(image.names + sheet * KEST_KFD_NAME_SIZE);
    // A field need not end in a zero: the search stops one byte short of its size, which leaves
    // room for the terminator added below.
    const size_t n = strnlen(field, KEST_KFD_NAME_SIZE - 1);
    std::memcpy(name, field, n);
    name[n] = 0;
}

KfdGlyph KestFontSprite::GetKfdGlyph(const KestKfdImage& image, u32 code)
{
    // The mask keeps the index within 65536 records. With 32 bytes to a record, code 0x41 (65)
    // starts at byte 2080.
    const u8* r = image.glyphs + static_cast<size_t>(code & 0xFFFF) * sizeof(KfdGlyph);
    KfdGlyph g{};
    g.sheet = static_cast<i32>(KestReadU32LE(r));
    g.left = static_cast<i32>(KestReadU32LE(r + 4));
    g.top = static_cast<i32>(KestReadU32LE(r + 8));
    g.right = static_cast<i32>(KestReadU32LE(r + 12));
    g.bottom = static_cast<i32>(KestReadU32LE(r + 16));
    g.a = static_cast<i32>(KestReadU32LE(r + 20));
    g.b = KestReadU32LE(r + 24);
    g.c = static_cast<i32>(KestReadU32LE(r + 28));
    // A sheet number the file does not have becomes -1, the same mark that Create uses for a
    // missing glyph.
    if (g.sheet < 0 || static_cast<u32>(g.sheet) >= image.header.sheetCount) g.sheet = -1;
    return g;
}

KestHandle KestFontSprite::CreateFromKFD(const void* image, u32 size, const char* textureSource, u8 alpha,
                                         u32 vertexCount, u8 sort)
{
    return CreateFromKfdOfKind(kSheets, image, size, textureSource, alpha, vertexCount, sort);
}

// The image is not needed after the return, so the caller may free it whether or not a handle came
// back.
KestHandle KestFontSprite::CreateFromKfdOfKind(const KestFontSheetKind& kind, const void* image, u32 size,
                                               const char* textureSource, u8 alpha, u32 vertexCount, u8 sort)
{
    const KestHandle h = TakeSlotWithTable(kind, true);
    if (h == KEST_NONE) return KEST_NONE;
    KestFontSpriteSlot& slot = *kind.slotAt(h);
    // The caller gets no handle for a file that is not one, so the slot is
    // given back at once.
    if (!LoadKfd(slot, image, size, textureSource, alpha)) {
        FreeSlot(kind, slot);
        return KEST_NONE;
    }
    MakeSheetSprites(kind, slot, vertexCount, sort);
    KestLog::Write(" } SHEET_NUM [ %u ] : ", static_cast<u32>(slot.sheetCount));
    return h;
}

KestHandle KestFontSprite::CreateFromFile(const char* fileName, const char* textureSource, u8 alpha, u32 vertexCount,
                                          u8 sort)
{
    KestLog::WriteBlue("KestFontSprite::CreateFromFile");
    return CreateFromFileOfKind(kSheets, fileName, textureSource, alpha, vertexCount, sort);
}

KestHandle KestFontSprite::CreateFromFileOfKind(const KestFontSheetKind& kind, const char* fileName,
                                                const char* textureSource, u8 alpha, u32 vertexCount, u8 sort)
{
    void* image = nullptr;
    u32 size = 0;
    if (!fileName || !KestFile::Load(KestFileKind::Font, fileName, &image, &size)) {
        KestLog::WriteRed("ファイルの読み込みに失敗しました");
        KestLog::NewLine();
        return KEST_NONE;
    }
    const KestHandle h = CreateFromKfdOfKind(kind, image, size, textureSource, alpha, vertexCount, sort);
    // Freed on success and failure alike, since the records have been copied by now.
    KestMemory::FreeQuiet(image);
    // No line is needed for a failure here, because the inner call has already logged its cause in
    // red.
    if (h != KEST_NONE) {
        KestLog::WriteGreen("Success");
        KestLog::NewLine();
    }
    return h;
}

// The handles are set after the clear, which would otherwise leave them at 0 instead of KEST_NONE.
void KestFontSprite::ResetSlot(KestFontSpriteSlot& slot)
{
    KestSlots_Clear(&slot);
    for (KestHandle& t : slot.sheetTextures) t = KEST_NONE;
    for (KestHandle& s : slot.sheetSprites) s = KEST_NONE;
}

// Goes through the whole arrays, not just sheetCount entries, so a half-built slot is freed in
// full. The release functions, a kind's own included, are therefore handed KEST_NONE for unused
// entries and must accept it.
void KestFontSprite::FreeSlot(const KestFontSheetKind& kind, KestFontSpriteSlot& slot)
{
    if (slot.glyphs) KestMemory::Free(slot.glyphs);
    for (u32 i = 0; i < KEST_FONT_SPRITE_SHEETS; ++i) {
        KestTexture::Release(slot.sheetTextures[i]);
        kind.releaseSprite(slot.sheetSprites[i]);
    }
    ResetSlot(slot);
}

// A null slot does nothing, which lets Begin, End and Rendering pass the lookup's result on
// untested.
void KestFontSprite::ForEachSheet(const KestFontSpriteSlot* slot, void (*step)(KestHandle sprite))
{
    if (!slot) return;
    for (i32 i = 0; i < slot->sheetCount; ++i) step(slot->sheetSprites[i]);
}

// A record is returned only if its sheet lies within the slot's sheets, so callers may index
// sheetSprites with it directly. The pointer leads into the slot's table and dies when the slot is
// freed.
const KfdGlyph* KestFontSprite::FindGlyph(const KestFontSpriteSlot& slot, u16 code)
{
    const KfdGlyph& g = slot.glyphs[code];
    if (g.sheet < 0 || g.sheet >= slot.sheetCount) return nullptr;
    return &g;
}

void KestFontSprite::Release(KestHandle fontSprite)
{
    // An unknown handle logs nothing; the line below appears only when a slot was really freed.
    if (!ReleaseSlotQuiet(fontSprite)) return;
    KestLog::WriteRed("KestFontSprite::Release");
    KestLog::Write(" : [ No.%u ]", fontSprite);
    KestLog::NewLine();
}

void KestFontSprite::Begin(KestHandle fontSprite)
{
    ForEachSheet(Used(fontSprite), KestSprite::ResetBuffer);
}

void KestFontSprite::End(KestHandle fontSprite)
{
    ForEachSheet(Used(fontSprite), KestSprite::Update);
}

void KestFontSprite::Rendering(KestHandle fontSprite)
{
    // Rendering goes sheet by sheet, so characters are submitted in the order of their sheets, not
    // in the order of the text.
    ForEachSheet(Used(fontSprite), KestSprite::Rendering);
}

void KestFontSprite::DrawString(KestHandle fontSprite, const char* text, i32 x, i32 y, f32 z, KestColor colour)
{
    DrawWalk(fontSprite, text, x, y, z, colour, Pitch::Fixed);
}

void KestFontSprite::DrawStringProportional(KestHandle fontSprite, const char* text, i32 x, i32 y, f32 z,
                                            KestColor colour)
{
    DrawWalk(fontSprite, text, x, y, z, colour, Pitch::Proportional);
}

// Runs the same walk as DrawString with nothing to place, so measured and drawn positions agree.
// At size 16, two single-byte glyphs from x 100 end at 116. An unknown handle returns the start
// unchanged.
KestPen KestFontSprite::GetStringEnd(KestHandle fontSprite, const char* text, i32 x, i32 y)
{
    const KestFontSpriteSlot* slot = Used(fontSprite);
    if (!slot) return {x, y};
    return Walk(*slot, text, x, y, Pitch::Fixed, [](const KfdGlyph&, i32, i32) {});
}

// The counterpart for DrawStringProportional: ink widths of 9 and 10 from x 100 advance by 10 and
// 11 and end at 121.
KestPen KestFontSprite::GetStringEndProportional(KestHandle fontSprite, const char* text, i32 x, i32 y)
{
    const KestFontSpriteSlot* slot = Used(fontSprite);
    if (!slot) return {x, y};
    return Walk(*slot, text, x, y, Pitch::Proportional, [](const KfdGlyph&, i32, i32) {});
}

// The glyph is scaled to the caller's destination rectangle, whereas DrawString keeps the size it
// has on the sheet.
i32 KestFontSprite::DrawChar(KestHandle fontSprite, const char* text, const KestRect* destination, f32 z,
                             KestColor colour)
{
    return DrawOne(fontSprite, text, [&](KestHandle sprite, const KestRect* source) {
        KestSprite::DrawSquare(sprite, destination, z, source, colour, 1);
    });
}

i32 KestFontSprite::DrawCharRotate(KestHandle fontSprite, const char* text, const KestRect* destination, f32 z,
                                   KestColor colour, i32 angle)
{
    return DrawOne(fontSprite, text, [&](KestHandle sprite, const KestRect* source) {
        KestSprite::DrawSquareRotate(sprite, destination, z, source, colour, angle, 1);
    });
}

i32 KestFontSprite::DrawCharRotateXYZ(KestHandle fontSprite, const char* text, const KestRect* destination, f32 z,
                                      KestColor colour, i32 ax, i32 ay, i32 az)
{
    return DrawOne(fontSprite, text, [&](KestHandle sprite, const KestRect* source) {
        KestSprite::DrawSquareRotateXYZ(sprite, destination, z, source, colour, ax, ay, az, 1);
    });
}

// A character without a glyph still returns true, with zeros written. False means an unknown
// handle or null text and leaves the outputs untouched. Each output pointer may be null.
bool KestFontSprite::GetGlyphMetrics(KestHandle fontSprite, const char* text, i32* a, u32* b, i32* c)
{
    const KestFontSpriteSlot* slot = Used(fontSprite);
    if (!slot || !text) return false;
    const KfdGlyph* g = KestFontSprite::FindGlyph(*slot, SjisGetCode(text));
    if (a) *a = g ? g->a : 0;
    if (b) *b = g ? g->b : 0;
    if (c) *c = g ? g->c : 0;
    return true;
}

void KestFontSprite::GetFontSize(KestHandle fontSprite, i32* size)
{
    if (!size) return;
    // For an unknown handle the caller gets KEST_NONE as a signed number, so the result should be
    // tested before it is used as a size.
    const KestFontSpriteSlot* slot = Used(fontSprite);
    *size = slot ? slot->fontSize : static_cast<i32>(KEST_NONE);
}

u32 KestFontSprite::GetGlyphIndex(u32 code)
{
    return code & 0xFFFF;
}

// The record stays owned by the font sprite, so the pointer must not be kept beyond its release.
const KfdGlyph* KestFontSprite::GetGlyph(KestHandle fontSprite, u16 code)
{
    const KestFontSpriteSlot* slot = Used(fontSprite);
    return slot ? KestFontSprite::FindGlyph(*slot, code) : nullptr;
}

KestHandle KestFontSprite::FindFreeSlot()
{
    return s_block ? KestSlots_Take(s_block->table, s_block->count) : KEST_NONE;
}

// Resets the slot without releasing anything. The glyph table, textures and sprites it refers to
// would be lost, so it suits only a slot that owns none.
void KestFontSprite::ClearSlot(KestHandle fontSprite)
{
    if (KestFontSpriteSlot* slot = At(fontSprite)) ResetSlot(*slot);
}

// The result tells Release whether there was anything to log.
bool KestFontSprite::ReleaseSlotQuiet(KestHandle fontSprite)
{
    KestFontSpriteSlot* slot = Used(fontSprite);
    if (!slot) return false;
    FreeSlot(kSheets, *slot);
    return true;
}
