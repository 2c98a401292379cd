// Drawing into pixels through a device context: the text and fill calls the
// engine makes on a context it got from a surface. The context's pixels are
// 32-bit 0xAARRGGBB words; the surface that hands out the context converts
// its own format to and from them. Colours are given as 0x00BBGGRR, as the
// windowing system's colour values are; everything drawn is opaque.
#pragma once

#include <cstdint>

#include "platform/gdi/PlatFont.h"

namespace plat {

using GdiColour = std::uint32_t;

// Background modes of the text calls.
constexpr int kGdiTransparent = 1;
constexpr int kGdiOpaque = 2;

struct GdiRect {
    std::int32_t left, top, right, bottom;  // right and bottom exclusive
};

// A context over width x height pixels, rows `stride` pixels apart; the
// caller keeps the pixels alive until GdiDeleteDc. Null for no pixels.
GdiDc* GdiCreateBitmapDc(std::uint32_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t stride);
// Frees a context of GdiCreateBitmapDc (the selected font stays the caller's).
void GdiDeleteDc(GdiDc* dc);

// Each returns the value it replaces (kGdiError / 0 without a context).
GdiColour GdiSetTextColor(GdiDc* dc, GdiColour colour);
GdiColour GdiSetBkColor(GdiDc* dc, GdiColour colour);
int GdiSetBkMode(GdiDc* dc, int mode);

// Draws `length` bytes of Shift-JIS text with the selected font (a stock
// gothic of 16 pixels when none is) with the top left of its first cell at
// x, y: in opaque mode the cells are filled with the background colour
// first, then the glyphs are laid over in the text colour, their edges
// blended with what lies beneath. Parts outside the pixels are cut. False
// without pixels or a font.
bool GdiTextOut(GdiDc* dc, std::int32_t x, std::int32_t y, const char* text, std::int32_t length);
// The width of that text in pixels (the sum of the pen advances); -1 as
// for GdiTextOut.
std::int32_t GdiTextWidth(GdiDc* dc, const char* text, std::int32_t length);
// The glyph drawing behind GdiTextOut, for drawing into pixels of one's
// own: `length` bytes of Shift-JIS text in the font selected into `dc`
// laid over 32-bit pixels (rows `stride` apart) in the pixel word `ink`,
// whose four bytes are blended as they are, the top left of the first
// cell at x, y. Only the pixels inside `clip`, which the caller keeps
// within its pixels, change. Nothing without a font selected.
void GdiBlendText(GdiDc* dc, std::uint32_t* pixels, std::uint32_t stride, const GdiRect& clip, std::int32_t x,
                  std::int32_t y, std::uint32_t ink, const char* text, std::int32_t length);
// Fills a rectangle (cut to the pixels) with one colour.
bool GdiFillRect(GdiDc* dc, const GdiRect& rect, GdiColour colour);

}  // namespace plat
