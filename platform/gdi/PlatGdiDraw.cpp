/*
 * Draws Shift-JIS text and solid rectangles into 32-bit pixels that the caller owns. Text is split
 * into character codes, and each code's glyph is fetched as 0-64 coverage and blended at a pen
 * that moves on by the glyph's advance. The glyph calls read the font from the context, so drawing
 * or measuring with none selected puts a stock font there for the length of the call. UseFont and
 * DropStock must therefore bracket that work. The blending entry point at the end instead needs a
 * selected font and takes its own target and clip.
 */
#include "platform/gdi/PlatGdiDraw.h"

#include <algorithm>
#include <vector>

#include "platform/gdi/PlatGdiDc.h"

namespace plat {

namespace {

// The face text falls back to when the context has no font selected.
constexpr char kStockFace[] = "MS Gothic";
constexpr std::int32_t kStockHeight = 16;

std::uint32_t Pixel(GdiColour c)
{
    // Swaps red and blue and sets alpha to opaque: 0x00123456 becomes 0xFF563412.
    return 0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
}

bool IsLeadByte(unsigned char b)
{
    // The gap 0xA0-0xDF is left out because Shift-JIS keeps its single-byte katakana there.
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The character codes of the text: single bytes, Shift-JIS pairs as
// lead << 8 | trail (a lead byte at the very end stands alone).
std::vector<std::uint32_t> Codes(const char* text, std::int32_t length)
{
    std::vector<std::uint32_t> codes;
    const auto* b = reinterpret_cast<const unsigned char*>(text);
    for (std::int32_t i = 0; i < length; ++i) {
        // The length test keeps the trail byte inside the text. The bytes 0x82 0xA0 give the one
        // code 0x82A0.
        if (IsLeadByte(b[i]) && i + 1 < length) {
            codes.push_back(std::uint32_t(b[i]) << 8 | b[i + 1]);
            ++i;
        } else {
            codes.push_back(b[i]);
        }
    }
    return codes;
}

// The font the text calls use; the stock font is made at first need.
bool UseFont(GdiDc* dc)
{
    if (dc->font) return true;
    // Kept in the context, so later calls reuse it until the context is deleted.
    if (!dc->stockFont) dc->stockFont = GdiCreateFont({kStockHeight, 0, false, kStockFace});
    if (!dc->stockFont) return false;
    dc->font = dc->stockFont;
    return true;
}

// Selects the stock font back out again, so that it never leaks into the
// caller's selection.
void DropStock(GdiDc* dc)
{
    // Must follow each successful UseFont; a font the caller selected stays in place.
    if (dc->font == dc->stockFont) dc->font = nullptr;
}

// The sum of the pen advances of the codes in the context's font.
std::int32_t Extent(GdiDc* dc, const std::vector<std::uint32_t>& codes)
{
    std::int32_t width = 0;
    GdiGlyphMetrics gm{};
    for (std::uint32_t code : codes) {
        // Without a buffer only the metrics are filled. A failing code adds no width, just as
        // BlendGlyphs leaves the pen where it is for one.
        if (GdiGetGlyphOutline(dc, code, kGdiGlyphGray8, &gm, 0, nullptr) != kGdiError) width += gm.cellIncX;
    }
    return width;
}

// Lays coverage 0-64 of the colour over one pixel.
void Blend(std::uint32_t* p, std::uint32_t colour, std::uint32_t coverage)
{
    // Also keeps 64 - coverage below from wrapping, as it is unsigned.
    if (coverage >= 64) {
        *p = colour;
        return;
    }
    const std::uint32_t under = *p;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t a = colour >> shift & 0xFF, b = under >> shift & 0xFF;
        // The weights add up to 64, so no channel passes 255 and spills into the next; 32 rounds
        // to nearest. Level 32 of 255 over 0 gives (8160 + 32) / 64 = 128. Alpha is mixed the same
        // way.
        out |= ((a * coverage + b * (64 - coverage) + 32) / 64) << shift;
    }
    *p = out;
}

// Lays the glyphs of the codes, in the selected font, over 32-bit pixels
// in the pixel word `ink`: the pen starts at x on the line whose cells'
// tops are at y, and only the pixels inside `clip` change.
void BlendGlyphs(GdiDc* dc, const std::vector<std::uint32_t>& codes, std::uint32_t* pixels, std::uint32_t stride,
                 const GdiRect& clip, std::int32_t x, std::int32_t y, std::uint32_t ink)
{
    GdiTextMetrics tm{};
    GdiGetTextMetrics(dc, &tm);
    // Positions are 64-bit so that a pen or line far outside the target cannot overflow before
    // clipping.
    const std::int64_t baseline = std::int64_t(y) + tm.ascent;
    std::int64_t pen = x;
    std::vector<std::uint8_t> bitmap;
    for (std::uint32_t code : codes) {
        GdiGlyphMetrics gm{};
        const std::uint32_t size = GdiGetGlyphOutline(dc, code, kGdiGlyphGray8, &gm, 0, nullptr);
        if (size == kGdiError) continue;
        if (size > 0) {
            bitmap.resize(size);
            if (GdiGetGlyphOutline(dc, code, kGdiGlyphGray8, &gm, size, bitmap.data()) == kGdiError) continue;
            // Glyph rows are padded to 4 bytes: a 5-pixel-wide glyph has rows of 8.
            const std::uint32_t row = (gm.blackBoxX + 3) / 4 * 4;
            const std::int64_t left = pen + gm.originX, top = baseline - gm.originY;
            // The bounds are in glyph coordinates. With clip.left 0 and the ink starting at -3, x0
            // is 3, so the first three columns are skipped. A glyph wholly outside gives an empty
            // range.
            const std::int64_t y0 = std::max<std::int64_t>(clip.top - top, 0);
            const std::int64_t y1 = std::min<std::int64_t>(gm.blackBoxY, clip.bottom - top);
            const std::int64_t x0 = std::max<std::int64_t>(clip.left - left, 0);
            const std::int64_t x1 = std::min<std::int64_t>(gm.blackBoxX, clip.right - left);
            for (std::int64_t gy = y0; gy < y1; ++gy) {
                std::uint32_t* line = pixels + std::size_t(top + gy) * stride;
                const std::uint8_t* levels = bitmap.data() + std::size_t(gy) * row;
                for (std::int64_t gx = x0; gx < x1; ++gx)
                    if (levels[gx]) Blend(line + std::size_t(left + gx), ink, levels[gx]);
            }
        }
        // Reached for blank and fully clipped glyphs too, so spaces still take up room.
        pen += gm.cellIncX;
    }
}

}  // namespace

GdiDc* GdiCreateBitmapDc(std::uint32_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t stride)
{
    // A stride below the width would make rows overlap.
    if (!pixels || width == 0 || height == 0 || stride < width) return nullptr;
    auto* dc = new GdiDc;
    dc->pixels = pixels;
    dc->width = width;
    dc->height = height;
    dc->stride = stride;
    return dc;
}

void GdiDeleteDc(GdiDc* dc)
{
    if (!dc) return;
    // The context owns only its stock font; a selected font remains the caller's to delete.
    GdiDeleteFont(dc->stockFont);
    delete dc;
}

GdiColour GdiSetTextColor(GdiDc* dc, GdiColour colour)
{
    // Stored colours are masked to 24 bits, so this value cannot be mistaken for a previous
    // colour.
    if (!dc) return kGdiError;
    const GdiColour previous = dc->textColour;
    dc->textColour = colour & 0xFFFFFF;
    return previous;
}

GdiColour GdiSetBkColor(GdiDc* dc, GdiColour colour)
{
    if (!dc) return kGdiError;
    const GdiColour previous = dc->backColour;
    dc->backColour = colour & 0xFFFFFF;
    return previous;
}

int GdiSetBkMode(GdiDc* dc, int mode)
{
    // An unknown mode changes nothing and returns 0.
    if (!dc || (mode != kGdiTransparent && mode != kGdiOpaque)) return 0;
    const int previous = dc->backMode;
    dc->backMode = mode;
    return previous;
}

bool GdiFillRect(GdiDc* dc, const GdiRect& rect, GdiColour colour)
{
    if (!dc || !dc->pixels) return false;
    const std::int32_t x0 = std::max(rect.left, 0), y0 = std::max(rect.top, 0);
    // Compared in 64 bits because the edge is signed and the width unsigned; a negative edge stays
    // negative and fills nothing.
    const std::int32_t x1 = std::min<std::int64_t>(rect.right, dc->width);
    const std::int32_t y1 = std::min<std::int64_t>(rect.bottom, dc->height);
    const std::uint32_t c = Pixel(colour);
    for (std::int32_t y = y0; y < y1; ++y) {
        std::uint32_t* row = dc->pixels + std::size_t(y) * dc->stride;
        // The max turns a reversed or off-target rectangle into an empty range.
        std::fill(row + x0, row + std::max(x0, x1), c);
    }
    // True even when clipping left nothing to fill.
    return true;
}

std::int32_t GdiTextWidth(GdiDc* dc, const char* text, std::int32_t length)
{
    // UseFont is tested last, so an early return never leaves the stock font selected.
    if (!dc || (!text && length > 0) || !UseFont(dc)) return -1;
    const std::int32_t width = Extent(dc, Codes(text, std::max(length, 0)));
    DropStock(dc);
    return width;
}

bool GdiTextOut(GdiDc* dc, std::int32_t x, std::int32_t y, const char* text, std::int32_t length)
{
    if (!dc || !dc->pixels || (!text && length > 0) || !UseFont(dc)) return false;
    GdiTextMetrics tm{};
    GdiGetTextMetrics(dc, &tm);
    const std::vector<std::uint32_t> codes = Codes(text, std::max(length, 0));
    // The background goes down first, because glyph edges blend with whatever lies under them. It
    // spans the pen advances and the full cell height, not just the ink.
    if (dc->backMode == kGdiOpaque) GdiFillRect(dc, {x, y, x + Extent(dc, codes), y + tm.height}, dc->backColour);
    const GdiRect all{0, 0, std::int32_t(dc->width), std::int32_t(dc->height)};
    BlendGlyphs(dc, codes, dc->pixels, dc->stride, all, x, y, Pixel(dc->textColour));
    DropStock(dc);
    return true;
}

// Draws into the given pixels, not the context's own, so a window's context will do. The clip is
// the only bound on writes and must lie within the buffer. The ink is a finished pixel word, with
// no channel swap, and no background is filled.
void GdiBlendText(GdiDc* dc, std::uint32_t* pixels, std::uint32_t stride, const GdiRect& clip, std::int32_t x,
                  std::int32_t y, std::uint32_t ink, const char* text, std::int32_t length)
{
    if (!dc || !dc->font || !pixels || !text || clip.left >= clip.right || clip.top >= clip.bottom) return;
    BlendGlyphs(dc, Codes(text, std::max(length, 0)), pixels, stride, clip, x, y, ink);
}

}  // namespace plat
