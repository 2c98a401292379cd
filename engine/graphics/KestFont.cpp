/*
 * Draws text by fetching glyph bitmaps from GDI and writing their pixels straight into a locked
 * texture or the back buffer. Create takes a slot with a font and a glyph buffer; Begin opens a
 * device context on it, measures the font and decides whether grey drawing is possible; End closes
 * the context. Between the two, a text call locks the target once, walks the string with a pen,
 * and has each glyph fetched, clipped and written before the target is unlocked. All of it works
 * on the one block handed to Initialize, and calls that find no used slot there do nothing or
 * return an empty result.
 */
#include "KestFont.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Kest3D.h"
#include "KestLog.h"
#include "KestMemory.h"
#include "KestSjis.h"
#include "KestSlotTable.h"
#include "KestSystemCore.h"
#include "KestTexture.h"
#include "platform/os/PlatText.h"

namespace {

// Set by Initialize and dropped by Finalize. RunText and WritePixels use it unchecked, because
// they are only reached with a slot that was found through it.
KestFontBlock* s_block = nullptr;

// What a lock of the target gives: its bits, pitch in bytes, pixel format,
// width and height.
struct KestFontTarget {
    u8* bits;
    i32 pitch;
    u32 format;
    i32 width;
    i32 height;
};

const KestSlotTexts kTexts{"KestFontクラスの初期化", "フォント用メモリ確保", "　　　最大フォント数 [ %u ]",
                           "　　　フォント用メモリの確保に失敗"};

KestFontSlot* Slot(KestHandle h)
{
    return s_block ? KestSlots_Get(s_block->table, s_block->count, h) : nullptr;
}

// Gives back the font, the glyph buffer and a device context left open.
void FreeSlot(KestFontSlot& slot)
{
    // The previous font is selected back before the delete below, since GDI does not properly
    // delete a font that is still selected into a device context.
    if (slot.dc) {
        plat::GdiSelectFont(slot.dc, slot.previous);
        plat::GdiReleaseDc(KestSystemCore::GetWindowHandle(), slot.dc);
    }
    plat::GdiDeleteFont(slot.font);
    if (slot.glyphBuffer) KestMemory::Free(slot.glyphBuffer);
    KestSlots_Clear(&slot);
}

void UnlockTargetOf(const KestFontSlot& slot)
{
    // The branch is chosen from the slot's target at this moment, so the target must not change
    // between a lock and its unlock.
    if (slot.target != KEST_NONE) {
        KestTexture::Unlock(slot.target);
    } else if (Kest3D::GetDevice()) {
        Kest3D::UnlockBackBuffer();
    }
}

// Locks a texture target through the texture class, or the back buffer for
// KEST_NONE, which only exists once the device is made.
bool LockTargetOf(const KestFontSlot& slot, KestFontTarget* out)
{
    *out = {};
    void* bits = nullptr;
    u32 width = 0, height = 0;
    if (slot.target == KEST_NONE) {
        if (!Kest3D::GetDevice() || !Kest3D::LockBackBuffer(&bits, &out->pitch, &out->format, &width, &height))
            return false;
    } else if (!KestTexture::Lock(slot.target, &bits, &out->pitch, &out->format, &width, &height)) {
        return false;
    }
    // A lock that hands out no memory is undone and draws nothing.
    if (!bits) {
        UnlockTargetOf(slot);
        return false;
    }
    out->bits = static_cast<u8*>(bits);
    out->width = static_cast<i32>(width);
    out->height = static_cast<i32>(height);
    return true;
}

// Where one glyph goes in the target and which part of its bitmap is drawn.
struct Placement {
    i32 left, top, right, bottom;                  // target pixels, right and bottom exclusive
    i32 firstColumn, firstRow, endColumn, endRow;  // bitmap pixels
    u32 sourcePitch;
};

// Cuts the glyph to the target; false when nothing of it is left.
bool ClipGlyph(Placement& p, i32 width, i32 height)
{
    // Each cut moves the bitmap range along with the target edge. A 10 pixel wide glyph at left -3
    // gets firstColumn 3 and left 0; one at 635 in a 640 wide target has right 645, so endColumn
    // drops to 5 and right to 640.
    if (p.left < 0) {
        p.firstColumn += -p.left;
        p.left = 0;
    }
    if (p.right > width) {
        p.endColumn -= p.right - width;
        p.right = width;
    }
    if (p.top < 0) {
        p.firstRow += -p.top;
        p.top = 0;
    }
    if (p.bottom > height) {
        p.endRow -= p.bottom - height;
        p.bottom = height;
    }
    // A glyph wholly outside ends with its edges crossed: left -20 and right -10 become 0 and -10.
    // Equal edges pass, and the write loops then run zero times.
    return p.right >= p.left && p.bottom >= p.top;
}

// Writes a bitmap of one bit per pixel, the highest bit leftmost: column 10 is tested in byte 1
// with mask 0x20. Clear bits leave the target as it was, so only the ink is drawn.
template <class Pixel>
void WriteMono(const KestFontTarget& t, const Placement& p, const u8* bits, Pixel value)
{
    for (i32 r = p.firstRow; r < p.endRow; ++r) {
        const u8* row = bits + static_cast<size_t>(r) * p.sourcePitch;
        u8* dst = t.bits + static_cast<ptrdiff_t>(p.top + r - p.firstRow) * t.pitch;
        for (i32 c = p.firstColumn; c < p.endColumn; ++c) {
            if (!(row[c / 8] & (0x80 >> (c % 8)))) continue;
            std::memcpy(dst + static_cast<size_t>(p.left + c - p.firstColumn) * sizeof(Pixel), &value, sizeof(Pixel));
        }
    }
}

// Writes a bitmap of one byte per pixel. Unlike WriteMono it writes the whole box, so a pixel of
// level 0 replaces what was there with the colour at alpha 0.
template <class Pixel, class Make>
void WriteGrey(const KestFontTarget& t, const Placement& p, const u8* bits, Make make)
{
    for (i32 r = p.firstRow; r < p.endRow; ++r) {
        const u8* row = bits + static_cast<size_t>(r) * p.sourcePitch;
        u8* dst = t.bits + static_cast<ptrdiff_t>(p.top + r - p.firstRow) * t.pitch;
        for (i32 c = p.firstColumn; c < p.endColumn; ++c) {
            // Levels run from 0 to 64; the cap keeps the index inside the entries of the alpha
            // table that Initialize fills.
            const Pixel value = make(row[c] > 64 ? 64 : row[c]);
            std::memcpy(dst + static_cast<size_t>(p.left + c - p.firstColumn) * sizeof(Pixel), &value, sizeof(Pixel));
        }
    }
}

// The alpha byte of the colour is ignored: mono ink is opaque, and grey ink takes its alpha from
// the glyph level. A format without a branch draws nothing.
void WritePixels(const KestFontTarget& t, const Placement& p, const u8* bits, KestColor colour, bool grey)
{
    using namespace plat;
    const u32 r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    const u8* alpha = s_block->alpha;
    if (grey) {
        if (t.format == kFmtA8R8G8B8 || t.format == kFmtX8R8G8B8) {
            WriteGrey<u32>(t, p, bits, [&](u8 level) { return u32(alpha[level]) << 24 | (colour & 0x00FFFFFF); });
        } else if (t.format == kFmtA4R4G4B4 || t.format == kFmtX4R4G4B4) {
            // With colour 0xFF8040 and level 32 the table gives 127 (0x7F), of which the high
            // nibble stays, and the pixel becomes 0x7F84.
            WriteGrey<u16>(t, p, bits, [&](u8 level) {
                return static_cast<u16>((alpha[level] & 0xF0) << 8 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4);
            });
        }
        return;
    }
    switch (t.format) {
        case kFmtA8R8G8B8:
        case kFmtX8R8G8B8:
            WriteMono<u32>(t, p, bits, colour | 0xFF000000u);
            break;
        case kFmtR5G6B5:
            // Each channel loses its low bits to fit 5, 6 and 5 bits: 0xFF8040 becomes 0xFC08.
            WriteMono<u16>(t, p, bits, static_cast<u16>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3));
            break;
        case kFmtX1R5G5B5:
        case kFmtA1R5G5B5:
            WriteMono<u16>(t, p, bits, static_cast<u16>(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3));
            break;
        case kFmtA4R4G4B4:
        case kFmtX4R4G4B4:
            WriteMono<u16>(t, p, bits, static_cast<u16>(0xF000 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4));
            break;
        default:
            break;
    }
}

// One glyph with the left edge of its ink at x and its cell top at y into
// a target already locked.
void PutGlyph(KestFontSlot& slot, const KestFontTarget& t, i32 x, i32 y, KestColor colour, u16 code, bool grey)
{
    KestGlyphMetrics gm{};
    // Must match the size Create allocated for the glyph buffer; GetGlyphOutline refuses a bitmap
    // larger than this.
    const u32 capacity = static_cast<u32>(slot.size) * static_cast<u32>(slot.size) * 4;
    const u32 bytes = KestFont::GetGlyphOutline(slot.dc, code, &gm, &slot.glyphBuffer, capacity, grey);
    // Blank glyphs and failures end here, which also keeps the division by blackBoxY below from
    // dividing by zero.
    if (bytes == 0 || gm.blackBoxY == 0) return;
    Placement p{};
    p.left = x;
    // originY is the height of the ink's top above the baseline. With y 100, ascent 20 and originY
    // 15 the ink starts at row 105.
    p.top = y + slot.metrics.ascent - gm.originY;
    p.right = p.left + static_cast<i32>(gm.blackBoxX);
    p.bottom = p.top + static_cast<i32>(gm.blackBoxY);
    p.endColumn = static_cast<i32>(gm.blackBoxX);
    p.endRow = static_cast<i32>(gm.blackBoxY);
    // GDI pads bitmap rows to 4 bytes, so the pitch comes from the total size: a mono glyph 10
    // wide and 12 high has 48 bytes, 4 per row, and a grey one 144 bytes, 12 per row.
    p.sourcePitch = bytes / gm.blackBoxY / 4 * 4;
    if (ClipGlyph(p, t.width, t.height)) WritePixels(t, p, slot.glyphBuffer, colour, grey);
}

// Locks and unlocks the target for a single glyph; a string is cheaper through DrawTextV, which
// holds one lock for all its glyphs.
void DrawGlyph(KestHandle h, i32 x, i32 y, KestColor colour, u16 code, bool grey)
{
    KestFontSlot* slot = Slot(h);
    if (!slot || !slot->dc) return;
    KestFontTarget t;
    if (!LockTargetOf(*slot, &t)) return;
    PutGlyph(*slot, t, x, y, colour, code, grey);
    UnlockTargetOf(*slot);
}

// The pen rules of the text operations; draws when target is given.
i32 RunText(KestFontSlot& slot, const KestFontTarget* target, i32 x, i32 y, KestColor colour, const char* text,
            bool grey, bool tight)
{
    const i32 height = slot.metrics.height;
    i32 penX = x, penY = y;
    const char* p = text;
    while (*p) {
        u16 code = 0;
        p += SjisGetChar(p, &code);
        KestAbc abc{};
        KestFont::GetCharMetrics(static_cast<KestHandle>(&slot - s_block->table), code, &abc);
        // Added before the switch, so the control codes below get it too; a line feed discards it
        // by setting the pen back to x. With a 1, b 8 and c 2, a pen at 10 draws at 11 and ends at
        // 21; tight text draws at 10 and ends at 18.
        if (!tight) penX += abc.a;
        switch (code) {
            case 0x0A:
                penX = x;
                penY += height;
                break;
            case 0x09:
                penX += 4 * height;
                break;
            case 0x08:
                penX -= height;
                break;
            case 0x02:
                penX += height / 2;
                break;
            // The full-width space of Shift-JIS: the pen moves by one line height and no glyph is
            // fetched.
            case 0x8140:
                penX += height;
                break;
            default:
                if (target) PutGlyph(slot, *target, penX, penY, colour, code, grey);
                penX += static_cast<i32>(abc.b) + (tight ? 0 : abc.c);
                break;
        }
    }
    // A line feed restarts the pen at x, so for text of several lines this is the advance of the
    // last line only.
    return penX - x;
}

i32 DrawTextV(KestHandle h, i32 x, i32 y, KestColor colour, bool grey, bool tight, const char* format, va_list args)
{
    KestFontSlot* slot = Slot(h);
    if (!slot || !slot->dc) return 0;
    // Grey text on a target that Begin did not find fit for it falls back to mono instead of
    // drawing nothing.
    if (grey && !slot->antiAlias) grey = false;
    KestFontTarget t;
    if (!LockTargetOf(*slot, &t)) return 0;
    // Text longer than the buffer is cut rather than written past it.
    char text[1024] = {};
    std::vsnprintf(text, sizeof(text), format, args);
    const i32 advance = RunText(*slot, &t, x, y, colour, text, grey, tight);
    UnlockTargetOf(*slot);
    return advance;
}

}  // namespace

// The table is sized from block->count, so SetSlotCount has to come before this.
bool KestFont::Initialize(KestFontBlock* block)
{
    s_block = block;
    if (!KestSlots_Create(block->table, block->count, kTexts)) return false;
    // The factor is 255 / 64, which a double holds exactly: level 64 gives 255, level 32 gives 127
    // (127.5 cut) and level 1 gives 3.
    for (u32 i = 0; i <= 64; ++i) block->alpha[i] = static_cast<u8>(i * 3.984375);
    KestLog::NewLine();
    return true;
}

void KestFont::Finalize()
{
    KestLog::WriteHeading("KestFontクラスの解放");
    KestLog::NewLine();
    if (s_block && s_block->table) {
        // The slots hold the only pointers to their fonts, buffers and contexts, so they are
        // emptied before the table is freed.
        for (u32 i = 0; i < s_block->count; ++i) {
            if (!KestSlots_IsUsed(s_block->table[i])) continue;
            FreeSlot(s_block->table[i]);
            KestLog::Write("Font Destroy [ No.%u ]", i);
            KestLog::NewLine();
        }
        KestMemory::Free(s_block->table);
        s_block->table = nullptr;
    }
    KestLog::NewLine();
    // The block goes with the work area at the engine's end: a call after
    // it finds no font class and does nothing.
    s_block = nullptr;
}

KestHandle KestFont::Create(const char* face, i32 size, u8 italic, u8 bold)
{
    KestLog::WriteBlue("KestFont::Create");
    const KestHandle h = s_block ? KestSlots_Take(s_block->table, s_block->count) : KEST_NONE;
    if (h == KEST_NONE) {
        KestLog::WriteRed("空きフォントが見つかりませんでした");
        KestLog::NewLine();
        return KEST_NONE;
    }
    KestFontSlot& slot = s_block->table[h];
    KestLog::Write("[ No.%u ] : ", h);
    KestLog::Write("フォントバッファ用メモリ確保 { ");
    KestLog::NewLine();
    KestLog::Write("　　");
    // A size without a cell, or one whose buffer cannot be sized, fails as
    // a failed allocation.
    const u64 bytes = size > 0 ? u64(size) * u64(size) * 4 : 0;
    // Four bytes for each pixel of a size x size cell. The largest size that passes is 32767
    // (4294705156 bytes); 32768 would need 2^32, which wraps to 0 in the 32-bit capacity of
    // PutGlyph.
    slot.glyphBuffer =
        bytes > 0 && bytes <= 0xFFFFFFF0u ? static_cast<u8*>(KEST_ALLOC_CLEAR(static_cast<u32>(bytes))) : nullptr;
    KestLog::Write(" } ");
    if (!slot.glyphBuffer) {
        KestLog::WriteRed("フォントバッファ用メモリの確保に失敗");
        KestLog::NewLine();
        // Only the slot itself is held so far, so clearing it is enough.
        KestSlots_Clear(&slot);
        return KEST_NONE;
    }
    plat::GdiFontRequest request;
    request.height = size;
    request.weight = bold ? 1000 : 0;
    request.italic = italic != 0;
    // A null face becomes an empty name, which also skips the check for a substituted face further
    // down.
    request.face = face ? face : "";
    slot.font = plat::GdiCreateFont(request);
    // Set before the font is checked, because FreeSlot on the failure path reads dc to decide
    // whether a context must be closed.
    slot.dc = nullptr;
    slot.previous = nullptr;
    slot.target = KEST_NONE;
    slot.antiAlias = 0;
    slot.size = size;
    KestLog::Write(" FONT FACE [ %s ] : FONT SIZE [ %u ] : ", request.face.c_str(), static_cast<u32>(size));
    // Without a font every glyph would come out blank: no handle, so the
    // caller sees the failure instead of invisible text.
    if (!slot.font) {
        KestLog::WriteRed("フォントの生成に失敗");
        KestLog::NewLine();
        FreeSlot(slot);
        return KEST_NONE;
    }
    // A face the system does not have is drawn in another one, as GDI
    // does; the log says so and names the face that stands in.
    if (!request.face.empty() && !plat::GdiFontHasRequestedFace(slot.font)) {
        KestLog::WriteRed("フォントが見つかりません : 代わりに [ %s ] : ",
                          plat::Utf8ToCp932(plat::GdiFontFamily(slot.font)).c_str());
    }
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
    return h;
}

// Fonts are not counted: one call frees the font, even between Begin and End. The slot can then go
// to a later Create, so an old handle may name another font.
void KestFont::Release(KestHandle font)
{
    KestFontSlot* slot = Slot(font);
    if (!slot) return;
    FreeSlot(*slot);
    KestLog::WriteRed("KestFont::Release");
    KestLog::Write(" : [ No.%u ]", font);
    KestLog::NewLine();
}

i32 KestFont::GetSize(KestHandle font)
{
    const KestFontSlot* slot = Slot(font);
    return slot ? slot->size : 0;
}

void KestFont::SetTargetTexture(KestHandle font, u32 texture)
{
    // Set the target before Begin, which derives antiAlias from its format; a change after Begin
    // keeps the old flag until the next one.
    if (KestFontSlot* slot = Slot(font)) slot->target = texture;
}

void KestFont::Begin(KestHandle font)
{
    KestFontSlot* slot = Slot(font);
    if (!slot) return;
    if (slot->dc) End(font);  // a second Begin closes the first
    slot->dc = plat::GdiGetDc(KestSystemCore::GetWindowHandle());
    // The font must be selected before the metrics are read, as GDI measures the one currently in
    // the context. The font it replaces is kept for End to put back.
    slot->previous = plat::GdiSelectFont(slot->dc, slot->font);
    slot->metrics = {};
    plat::GdiGetTextMetrics(slot->dc, &slot->metrics);
    slot->antiAlias = 0;
    // The back buffer leaves antiAlias at 0, so text drawn to it is mono. The four formats
    // accepted here are those WritePixels has a grey branch for.
    if (slot->target != KEST_NONE) {
        using namespace plat;
        const u32 f = KestTexture::GetD3DFormat(slot->target);
        if (f == kFmtA8R8G8B8 || f == kFmtX8R8G8B8 || f == kFmtA4R4G4B4 || f == kFmtX4R4G4B4) slot->antiAlias = 1;
    }
}

void KestFont::End(KestHandle font)
{
    KestFontSlot* slot = Slot(font);
    // A second End, or one without a Begin, stops here.
    if (!slot || !slot->dc) return;
    plat::GdiSelectFont(slot->dc, slot->previous);
    plat::GdiReleaseDc(KestSystemCore::GetWindowHandle(), slot->dc);
    slot->dc = nullptr;
    slot->previous = nullptr;
}

void KestFont::GetCharMetrics(KestHandle font, u16 code, KestAbc* abc)
{
    KestFontSlot* slot = Slot(font);
    if (!slot || !abc) return;
    *abc = {};
    plat::GdiGetCharAbcWidths(slot->dc, code, code, abc);
    KestGlyphMetrics gm{};
    // With no buffer GDI only reports the size and metrics of the glyph.
    plat::GdiGetGlyphOutline(slot->dc, code, plat::kGdiGlyphGray8, &gm, 0, nullptr);
    // The grey ink box can be wider than the B width; taking the larger keeps the next glyph clear
    // of it. Mono text uses the same value, so both kinds advance alike.
    if (abc->b < gm.blackBoxX) abc->b = gm.blackBoxX;
}

void KestFont::DrawChar(KestHandle font, i32 x, i32 y, KestColor colour, u16 code)
{
    DrawGlyph(font, x, y, colour, code, false);
}

void KestFont::DrawCharAntiAlias(KestHandle font, i32 x, i32 y, KestColor colour, u16 code)
{
    const KestFontSlot* slot = Slot(font);
    // Falls back to mono under the same flag as DrawTextV.
    DrawGlyph(font, x, y, colour, code, slot && slot->antiAlias);
}

i32 KestFont::DrawText(KestHandle font, i32 x, i32 y, KestColor colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const i32 r = DrawTextV(font, x, y, colour, false, false, format, args);
    va_end(args);
    return r;
}

i32 KestFont::DrawTextAntiAlias(KestHandle font, i32 x, i32 y, KestColor colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const i32 r = DrawTextV(font, x, y, colour, true, false, format, args);
    va_end(args);
    return r;
}

// Leaves out the A and C spacing, so the ink boxes of neighbouring glyphs stand edge to edge.
i32 KestFont::DrawTextTight(KestHandle font, i32 x, i32 y, KestColor colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const i32 r = DrawTextV(font, x, y, colour, false, true, format, args);
    va_end(args);
    return r;
}

i32 KestFont::DrawTextTightAntiAlias(KestHandle font, i32 x, i32 y, KestColor colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const i32 r = DrawTextV(font, x, y, colour, true, true, format, args);
    va_end(args);
    return r;
}

i32 KestFont::GetTextWidth(KestHandle font, const char* format, ...)
{
    KestFontSlot* slot = Slot(font);
    if (!slot || !slot->dc) return 0;
    char text[1024] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // A null target makes RunText measure without locking or drawing. The result matches the
    // advance of DrawText and DrawTextAntiAlias, not of the tight calls.
    return RunText(*slot, nullptr, 0, 0, 0, text, false, false);
}

// After true the caller must call UnlockTarget; after false nothing stays locked. Each output
// pointer may be null.
bool KestFont::LockTarget(KestHandle font, u8** bits, i32* pitch, u32* format, i32* width, i32* height)
{
    const KestFontSlot* slot = Slot(font);
    if (!slot) return false;
    KestFontTarget t;
    if (!LockTargetOf(*slot, &t)) return false;
    if (bits) *bits = t.bits;
    if (pitch) *pitch = t.pitch;
    if (format) *format = t.format;
    if (width) *width = t.width;
    if (height) *height = t.height;
    return true;
}

void KestFont::UnlockTarget(KestHandle font)
{
    if (const KestFontSlot* slot = Slot(font)) UnlockTargetOf(*slot);
}

// Asks GDI twice, first for the size and then for the bitmap. Returns the bytes written, or 0 for
// a blank glyph, an error or a bitmap over the capacity, which is dropped rather than cut.
u32 KestFont::GetGlyphOutline(plat::GdiDc* dc, u16 code, KestGlyphMetrics* metrics, u8** buffer, u32 capacity, u8 grey)
{
    const u32 form = grey ? plat::kGdiGlyphGray8 : plat::kGdiGlyphBitmap;
    const u32 size = plat::GdiGetGlyphOutline(dc, code, form, metrics, 0, nullptr);
    if (size == plat::kGdiError || size == 0 || !buffer || !*buffer || size > capacity) return 0;
    return plat::GdiGetGlyphOutline(dc, code, form, metrics, size, *buffer) == size ? size : 0;
}

// For use before Initialize: later the count would no longer agree with the table that was
// allocated from it.
void KestFont::SetSlotCount(KestFontBlock* block, u32 count)
{
    if (block) block->count = count;
}

// The slot found is also marked used, so it stays occupied until it is cleared or released.
KestHandle KestFont::FindFreeSlot()
{
    return s_block ? KestSlots_Take(s_block->table, s_block->count) : KEST_NONE;
}

// Zeroes the slot without giving back its font, buffer or context, and also accepts a slot that is
// not in use.
void KestFont::ClearSlot(KestHandle font)
{
    if (s_block) {
        if (KestFontSlot* slot = KestSlots_At(s_block->table, s_block->count, font)) KestSlots_Clear(slot);
    }
}

// Frees like Release but without its log lines, and returns false when the handle names no used
// slot.
bool KestFont::ReleaseSlotQuiet(KestHandle font)
{
    KestFontSlot* slot = Slot(font);
    if (!slot) return false;
    FreeSlot(*slot);
    return true;
}
