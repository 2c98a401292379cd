// Fonts and glyph bitmaps in the shape the engine's font class expects of a
// windowing system's text layer, on fontconfig and FreeType.
//
// A font is asked for by face name (Shift-JIS), cell height in pixels,
// weight and italic; fontconfig picks the file. The Japanese gothic and
// mincho faces the engine names are mapped to the IPA fonts by an alias
// built into this layer. A device context is the place a font is selected
// into; the text calls read the selected font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct GdiFont;
struct GdiDc;

// Glyph bitmap forms: one bit a pixel, or one byte a pixel with levels 0-64.
// Rows of both are padded to 4 bytes.
constexpr std::uint32_t kGdiGlyphBitmap = 1;
constexpr std::uint32_t kGdiGlyphGray8 = 6;
// The answer of GdiGetGlyphOutline on failure.
constexpr std::uint32_t kGdiError = 0xFFFFFFFFu;

struct GdiTextMetrics {
    std::int32_t height;   // cell height: ascent + descent
    std::int32_t ascent;   // from the top of the cell to the baseline
    std::int32_t descent;  // from the baseline to the bottom of the cell
    std::int32_t averageCharWidth;
    std::int32_t maxCharWidth;
    std::int32_t weight;
    std::uint8_t italic;
};

struct GdiGlyphMetrics {
    std::uint32_t blackBoxX;  // ink width in pixels (1 for a glyph without ink)
    std::uint32_t blackBoxY;  // ink height in pixels (1 for a glyph without ink)
    std::int32_t originX;     // left edge of the ink from the pen
    std::int32_t originY;     // top edge of the ink above the baseline
    std::int16_t cellIncX;    // pen advance
    std::int16_t cellIncY;
};

struct GdiAbc {
    std::int32_t a;   // space before the ink
    std::uint32_t b;  // ink width
    std::int32_t c;   // space after the ink
};

struct GdiFontRequest {
    std::int32_t height = 0;  // > 0: cell height; < 0: em height; 0: 16
    std::int32_t weight = 0;  // 0 = regular; 600 and more = bold
    bool italic = false;
    std::string face;  // Shift-JIS
};

// Null when no font file at all can be found or opened.
GdiFont* GdiCreateFont(const GdiFontRequest& request);
// The face faceIndex of one font file, without fontconfig (the request's
// face name is not used; bold and italic are made from the regular
// outline); null when FreeType cannot use the file.
GdiFont* GdiCreateFontFromFile(const std::string& file, std::int32_t faceIndex, const GdiFontRequest& request);
void GdiDeleteFont(GdiFont* font);
// The family name (UTF-8) and file of the font fontconfig picked.
std::string GdiFontFamily(const GdiFont* font);
std::string GdiFontFile(const GdiFont* font);
// Whether the font is the face the request named: that family itself, or
// one the built-in or the system's rules put in its place; false when
// fontconfig has no such face and another stands in for it (as GDI does,
// a font is still made), and for a request without a face name.
bool GdiFontHasRequestedFace(const GdiFont* font);

// A device context of a window (the window is not used beyond identity).
GdiDc* GdiGetDc(void* window);
void GdiReleaseDc(void* window, GdiDc* dc);
// Selects a font, returning the one selected before (null at first).
GdiFont* GdiSelectFont(GdiDc* dc, GdiFont* font);

bool GdiGetTextMetrics(GdiDc* dc, GdiTextMetrics* metrics);
// Widths of the characters first..last; code is a single byte or a
// Shift-JIS pair as lead << 8 | trail.
bool GdiGetCharAbcWidths(GdiDc* dc, std::uint32_t first, std::uint32_t last, GdiAbc* abc);
// The glyph of code in form format. With no buffer (or size 0) only the
// metrics are filled and the bitmap's size is returned; otherwise the bitmap
// is written when it fits. kGdiError on failure.
std::uint32_t GdiGetGlyphOutline(GdiDc* dc, std::uint32_t code, std::uint32_t format, GdiGlyphMetrics* metrics,
                                 std::uint32_t bufferSize, void* buffer);

// One closed contour of a glyph outline: points in em units (the em is 1.0,
// x to the right of the pen, y up from the baseline), the last point joined
// back to the first.
struct GdiOutlinePoint {
    float x, y;
};
using GdiContour = std::vector<GdiOutlinePoint>;

// The outline of one character (a Unicode code point) of the selected font
// as closed polygons, curves flattened so that no point of a curve lies
// further than deviation em from its polygon (0: one design unit of the
// font). The filled area is where the contours wind nonzero, and it lies
// to the right of every contour's direction (outer contours run clockwise,
// holes counter-clockwise). *advance is
// the pen advance in em. False without a font or without such a glyph; a
// glyph without ink gives no contours and true.
bool GdiGetGlyphContours(GdiDc* dc, std::uint32_t codePoint, float deviation, std::vector<GdiContour>* contours,
                         float* advance);

}  // namespace plat
