#include "platform/gdi/PlatFont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/gdi/PlatGdiDc.h"
#include "platform/os/PlatText.h"

namespace plat {

struct GdiFont {
    FT_Face face = nullptr;
    // A Japanese face at the same size, opened the first time a character
    // the face lacks is asked for: a Shift-JIS font always has its
    // characters, so those come from here instead of as the empty box.
    FT_Face standIn = nullptr;
    bool standInTried = false;
    FT_Face rendered = nullptr;  // the face whose slot holds the rendered glyph
    std::string family;
    std::string file;
    GdiTextMetrics metrics{};
    bool synthBold = false;
    bool synthItalic = false;
    bool requestedFace = false;
    // The glyph now in the face's slot: the engine asks for the widths,
    // the size and the bitmap of one glyph in a row, rendered once.
    std::uint32_t renderedCode = 0xFFFFFFFFu;
    bool renderedMono = false;
};

namespace {

// The Japanese faces the engine and the game ask for, mapped to the IPA
// fonts (fonts-ipafont-gothic, fonts-ipafont-mincho). Fixed-pitch faces go
// to IPAGothic / IPAMincho, proportional ones to their P forms.
constexpr const char8_t kAliasConfig[] =
    u8R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="strong"><family>ＭＳ ゴシック</family><prefer><family>IPAGothic</family></prefer></alias>
  <alias binding="strong"><family>MS Gothic</family><prefer><family>IPAGothic</family></prefer></alias>
  <alias binding="strong"><family>ＭＳ Ｐゴシック</family><prefer><family>IPAPGothic</family></prefer></alias>
  <alias binding="strong"><family>MS PGothic</family><prefer><family>IPAPGothic</family></prefer></alias>
  <alias binding="strong"><family>ＭＳ ＵＩ Ｇｏｔｈｉｃ</family><prefer><family>IPAPGothic</family></prefer></alias>
  <alias binding="strong"><family>MS UI Gothic</family><prefer><family>IPAPGothic</family></prefer></alias>
  <alias binding="strong"><family>ＭＳ 明朝</family><prefer><family>IPAMincho</family></prefer></alias>
  <alias binding="strong"><family>MS Mincho</family><prefer><family>IPAMincho</family></prefer></alias>
  <alias binding="strong"><family>ＭＳ Ｐ明朝</family><prefer><family>IPAPMincho</family></prefer></alias>
  <alias binding="strong"><family>MS PMincho</family><prefer><family>IPAPMincho</family></prefer></alias>
</fontconfig>
)";

struct FontSystem {
    FT_Library library = nullptr;
    FcConfig* config = nullptr;
    std::mutex lock;  // FreeType faces of one library are not used from two threads at once
};

FontSystem& System()
{
    static FontSystem system;
    static std::once_flag once;
    std::call_once(once, [] {
        if (FT_Init_FreeType(&system.library) != 0) system.library = nullptr;
        system.config = FcInitLoadConfig();
        if (system.config) {
            FcConfigParseAndLoadFromMemory(system.config, reinterpret_cast<const FcChar8*>(kAliasConfig), FcTrue);
            FcConfigBuildFonts(system.config);
        }
        // Fontconfig keeps caches of its own until it is shut down.
        std::atexit([] {
            if (system.config) FcConfigDestroy(system.config);
            FcFini();
            if (system.library) FT_Done_FreeType(system.library);
        });
    });
    return system;
}

// The Unicode code point of a single byte or a Shift-JIS pair; 0 when the
// code has no character.
std::uint32_t CodePoint(std::uint32_t code)
{
    char bytes[2];
    std::size_t n = 0;
    if (code > 0xFF) bytes[n++] = static_cast<char>(code >> 8);
    bytes[n++] = static_cast<char>(code & 0xFF);
    const std::string utf8 = Cp932ToUtf8(std::string_view(bytes, n));
    if (utf8.empty()) return 0;
    const auto* u = reinterpret_cast<const unsigned char*>(utf8.data());
    if (u[0] < 0x80) return u[0];
    if ((u[0] & 0xE0) == 0xC0 && utf8.size() >= 2) return ((u[0] & 0x1Fu) << 6) | (u[1] & 0x3Fu);
    if ((u[0] & 0xF0) == 0xE0 && utf8.size() >= 3)
        return ((u[0] & 0x0Fu) << 12) | ((u[1] & 0x3Fu) << 6) | (u[2] & 0x3Fu);
    return 0;
}

std::int32_t Round26(FT_Pos v)
{
    return static_cast<std::int32_t>((v + 32) >> 6);
}

// No glyph of a usable font reaches this many ems across.
constexpr FT_Pos kGlyphEmLimit = 8;

// Opens the font's Japanese stand-in once: the face fontconfig gives for
// the language alone, sized to the font's em; null when there is none.
FT_Face StandIn(GdiFont* font)
{
    if (font->standInTried) return font->standIn;
    font->standInTried = true;
    FontSystem& sys = System();
    if (!sys.config) return nullptr;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcConfigSubstitute(sys.config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(sys.config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    FcPatternGetString(match, FC_FILE, 0, &file);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FT_Face face = nullptr;
    if (file && std::string(reinterpret_cast<const char*>(file)) != font->file &&
        FT_New_Face(sys.library, reinterpret_cast<const char*>(file), index, &face) == 0) {
        if (FT_Set_Pixel_Sizes(face, font->face->size->metrics.x_ppem, font->face->size->metrics.y_ppem) != 0) {
            FT_Done_Face(face);
            face = nullptr;
        }
    }
    FcPatternDestroy(match);
    font->standIn = face;
    return face;
}

// Loads and renders one glyph of the selected font (or of its stand-in,
// for a character the font lacks) into font->rendered's slot; false when
// it cannot.
bool RenderGlyph(GdiFont* font, std::uint32_t code, bool mono)
{
    if (font->renderedCode == code && font->renderedMono == mono) return true;
    font->renderedCode = 0xFFFFFFFFu;
    FT_Face face = font->face;
    const std::uint32_t point = CodePoint(code);
    FT_UInt index = FT_Get_Char_Index(face, point);
    if (index == 0 && point != 0) {
        FT_Face standIn = StandIn(font);
        const FT_UInt other = standIn ? FT_Get_Char_Index(standIn, point) : 0;
        if (other != 0) {
            face = standIn;
            index = other;
        }
    }
    font->rendered = face;
    const FT_Int32 load = FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Glyph(face, index, load) != 0) return false;
    if (font->synthItalic) FT_GlyphSlot_Oblique(face->glyph);
    if (font->synthBold) FT_GlyphSlot_Embolden(face->glyph);
    // A damaged font can place a glyph's points far outside its em: such a
    // glyph is refused before it is rendered into a bitmap of that size.
    if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box{};
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        const FT_Pos limit = (static_cast<FT_Pos>(face->size->metrics.y_ppem) * kGlyphEmLimit + 64) * 64;
        if (box.xMax - box.xMin > limit || box.yMax - box.yMin > limit) return false;
    }
    if (FT_Render_Glyph(face->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return false;
    font->renderedCode = code;
    font->renderedMono = mono;
    return true;
}

// Control characters have neither ink nor width.
bool IsControl(std::uint32_t code)
{
    return code < 0x20 || code == 0x7F;
}

std::uint32_t RowBytes(std::uint32_t width, bool mono)
{
    return mono ? (width + 31) / 32 * 4 : (width + 3) / 4 * 4;
}

// Opens the font's file at the requested size and fills its metrics; the
// font is deleted and null returned when FreeType cannot use the file.
GdiFont* OpenFace(GdiFont* font, std::int32_t index, const GdiFontRequest& request)
{
    FontSystem& sys = System();
    const bool bold = request.weight >= 600;
    std::lock_guard<std::mutex> guard(sys.lock);
    if (font->file.empty() || index < 0 || FT_New_Face(sys.library, font->file.c_str(), index, &font->face) != 0) {
        delete font;
        return nullptr;
    }
    const std::int32_t height = request.height == 0 ? 16 : request.height;
    FT_Size_RequestRec size{};
    size.type = height > 0 ? FT_SIZE_REQUEST_TYPE_CELL : FT_SIZE_REQUEST_TYPE_NOMINAL;
    size.height = static_cast<FT_Long>(height > 0 ? height : -height) * 64;
    // A damaged font whose ascent and descent are a sliver of its em turns a
    // cell height into an em of any size; such a face is refused, as no usable
    // font needs an em many times its cell.
    const FT_UShort ppemLimit = static_cast<FT_UShort>(std::min<std::int64_t>(4 * size.height / 64 + 16, 0xFFFF));
    if (FT_Request_Size(font->face, &size) != 0 || font->face->size->metrics.y_ppem > ppemLimit ||
        font->face->size->metrics.x_ppem > ppemLimit) {
        FT_Done_Face(font->face);
        delete font;
        return nullptr;
    }
    const FT_Size_Metrics& m = font->face->size->metrics;
    GdiTextMetrics& tm = font->metrics;
    tm.ascent = Round26(m.ascender);
    tm.height = height > 0 ? height : Round26(m.ascender - m.descender);
    tm.descent = tm.height - tm.ascent;
    tm.maxCharWidth = Round26(m.max_advance);
    tm.averageCharWidth = (tm.maxCharWidth + 1) / 2;
    tm.weight = bold ? request.weight : 400;
    tm.italic = request.italic ? 1 : 0;
    return font;
}

// Whether the matched font is the face asked for: one of the match's
// family names equals the requested family or one that the configuration's
// rules placed before it (an alias's preferred face); families added after
// it are only the system's fallbacks.
bool MatchesRequestedFace(FcPattern* substituted, FcPattern* match, const std::string& face)
{
    if (face.empty()) return false;
    const auto* wanted = reinterpret_cast<const FcChar8*>(face.c_str());
    std::vector<const FcChar8*> accepted;
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(substituted, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        accepted.push_back(family);
        if (FcStrCmpIgnoreCase(family, wanted) == 0) break;
    }
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        for (const FcChar8* name : accepted)
            if (FcStrCmpIgnoreCase(family, name) == 0) return true;
    }
    return false;
}

}  // namespace

GdiFont* GdiCreateFont(const GdiFontRequest& request)
{
    FontSystem& sys = System();
    if (!sys.library || !sys.config) return nullptr;

    const std::string face = Cp932ToUtf8(request.face);
    FcPattern* pattern = FcPatternCreate();
    if (!face.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    const bool bold = request.weight >= 600;
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(sys.config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(sys.config, pattern, &result);
    const bool requestedFace = match && MatchesRequestedFace(pattern, match, face);
    FcPatternDestroy(pattern);
    if (!match) return nullptr;

    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetString(match, FC_FILE, 0, &file);
    FcPatternGetString(match, FC_FAMILY, 0, &family);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    // The system's rules may already mark a regular face for emboldening
    // and report it as bold; either way the outline is made heavier here.
    FcBool embolden = FcFalse;
    FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
    FcMatrix* matrix = nullptr;
    const bool obliqued = FcPatternGetMatrix(match, FC_MATRIX, 0, &matrix) == FcResultMatch;

    auto* font = new GdiFont;
    if (file) font->file = reinterpret_cast<const char*>(file);
    if (family) font->family = reinterpret_cast<const char*>(family);
    font->synthBold = bold && (weight < FC_WEIGHT_DEMIBOLD || embolden);
    font->synthItalic = request.italic && (slant == FC_SLANT_ROMAN || obliqued);
    font->requestedFace = requestedFace;
    FcPatternDestroy(match);
    return OpenFace(font, index, request);
}

GdiFont* GdiCreateFontFromFile(const std::string& file, std::int32_t faceIndex, const GdiFontRequest& request)
{
    if (!System().library) return nullptr;
    auto* font = new GdiFont;
    font->file = file;
    font->synthBold = request.weight >= 600;
    font->synthItalic = request.italic;
    return OpenFace(font, faceIndex, request);
}
void GdiDeleteFont(GdiFont* font)
{
    if (!font) return;
    std::lock_guard<std::mutex> guard(System().lock);
    if (font->standIn) FT_Done_Face(font->standIn);
    FT_Done_Face(font->face);
    delete font;
}

std::string GdiFontFamily(const GdiFont* font)
{
    return font ? font->family : std::string();
}

bool GdiFontHasRequestedFace(const GdiFont* font)
{
    return font && font->requestedFace;
}

std::string GdiFontFile(const GdiFont* font)
{
    return font ? font->file : std::string();
}

GdiDc* GdiGetDc(void*)
{
    return new GdiDc;
}

void GdiReleaseDc(void*, GdiDc* dc)
{
    delete dc;
}

GdiFont* GdiSelectFont(GdiDc* dc, GdiFont* font)
{
    if (!dc) return nullptr;
    GdiFont* previous = dc->font;
    dc->font = font;
    return previous;
}

bool GdiGetTextMetrics(GdiDc* dc, GdiTextMetrics* metrics)
{
    if (!dc || !dc->font || !metrics) return false;
    *metrics = dc->font->metrics;
    return true;
}

bool GdiGetCharAbcWidths(GdiDc* dc, std::uint32_t first, std::uint32_t last, GdiAbc* abc)
{
    if (!dc || !dc->font || !abc || last < first) return false;
    std::lock_guard<std::mutex> guard(System().lock);
    for (std::uint32_t code = first; code <= last; ++code) {
        GdiAbc& out = abc[code - first];
        if (IsControl(code)) {
            out = {};
            continue;
        }
        if (!RenderGlyph(dc->font, code, false)) return false;
        const FT_GlyphSlot g = dc->font->rendered->glyph;
        const std::int32_t advance = Round26(g->advance.x);
        const bool ink = g->bitmap.width > 0 && g->bitmap.rows > 0;
        out.a = ink ? g->bitmap_left : 0;
        out.b = ink ? g->bitmap.width : 0;
        out.c = advance - out.a - static_cast<std::int32_t>(out.b);
    }
    return true;
}

std::uint32_t GdiGetGlyphOutline(GdiDc* dc, std::uint32_t code, std::uint32_t format, GdiGlyphMetrics* metrics,
                                 std::uint32_t bufferSize, void* buffer)
{
    if (!dc || !dc->font || !metrics) return kGdiError;
    if (format != kGdiGlyphBitmap && format != kGdiGlyphGray8) return kGdiError;
    const bool mono = format == kGdiGlyphBitmap;
    if (IsControl(code)) {
        *metrics = {1, 1, 0, 0, 0, 0};
        return 0;
    }
    std::lock_guard<std::mutex> guard(System().lock);
    if (!RenderGlyph(dc->font, code, mono)) return kGdiError;
    const FT_GlyphSlot g = dc->font->rendered->glyph;
    const FT_Bitmap& bm = g->bitmap;
    const bool ink = bm.width > 0 && bm.rows > 0;
    metrics->blackBoxX = ink ? bm.width : 1;
    metrics->blackBoxY = ink ? bm.rows : 1;
    metrics->originX = g->bitmap_left;
    metrics->originY = g->bitmap_top;
    metrics->cellIncX = static_cast<std::int16_t>(Round26(g->advance.x));
    metrics->cellIncY = 0;
    if (!ink) return 0;

    const std::uint32_t row = RowBytes(bm.width, mono);
    const std::uint32_t size = row * bm.rows;
    if (!buffer || bufferSize == 0) return size;
    if (bufferSize < size) return kGdiError;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::memset(out, 0, size);
    for (std::uint32_t y = 0; y < bm.rows; ++y) {
        const std::uint8_t* src = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        std::uint8_t* dst = out + y * row;
        if (mono) {
            std::memcpy(dst, src, (bm.width + 7) / 8);
        } else {
            // 256 coverage levels to the 65 levels 0-64.
            for (std::uint32_t x = 0; x < bm.width; ++x) dst[x] = static_cast<std::uint8_t>((src[x] * 64 + 127) / 255);
        }
    }
    return size;
}

namespace {

// Collects a glyph's outline as polygons while FreeType walks its curves.
struct ContourWalk {
    float scale;      // em per font unit
    float deviation;  // em
    std::vector<GdiContour>* out;
    float x = 0, y = 0;  // the pen, in em

    void LineTo(float tx, float ty)
    {
        out->back().push_back({tx, ty});
        x = tx;
        y = ty;
    }
    // Pieces a curve is cut into: its flatness estimate (the control
    // polygon's largest second difference) falls with the square of the
    // count. Bounded so one damaged glyph cannot ask for millions.
    int Pieces(float bend) const
    {
        const float n = std::ceil(std::sqrt(bend / (4.0f * deviation)));
        return std::clamp(static_cast<int>(std::isfinite(n) ? n : 1.0f), 1, 64);
    }
};

ContourWalk& Walk(void* user)
{
    return *static_cast<ContourWalk*>(user);
}

int MoveTo(const FT_Vector* to, void* user)
{
    ContourWalk& w = Walk(user);
    w.out->emplace_back();
    w.LineTo(to->x * w.scale, to->y * w.scale);
    return 0;
}

int LineTo(const FT_Vector* to, void* user)
{
    ContourWalk& w = Walk(user);
    w.LineTo(to->x * w.scale, to->y * w.scale);
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    ContourWalk& w = Walk(user);
    const float x0 = w.x, y0 = w.y;
    const float x1 = control->x * w.scale, y1 = control->y * w.scale;
    const float x2 = to->x * w.scale, y2 = to->y * w.scale;
    const int n = w.Pieces(std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2));
    for (int i = 1; i <= n; ++i) {
        const float t = static_cast<float>(i) / n, u = 1 - t;
        w.LineTo(u * u * x0 + 2 * u * t * x1 + t * t * x2, u * u * y0 + 2 * u * t * y1 + t * t * y2);
    }
    return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    ContourWalk& w = Walk(user);
    const float x0 = w.x, y0 = w.y;
    const float x1 = c1->x * w.scale, y1 = c1->y * w.scale;
    const float x2 = c2->x * w.scale, y2 = c2->y * w.scale;
    const float x3 = to->x * w.scale, y3 = to->y * w.scale;
    const float bend =
        1.5f * std::max(std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2), std::hypot(x1 - 2 * x2 + x3, y1 - 2 * y2 + y3));
    const int n = w.Pieces(bend);
    for (int i = 1; i <= n; ++i) {
        const float t = static_cast<float>(i) / n, u = 1 - t;
        const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        w.LineTo(a * x0 + b * x1 + c * x2 + d * x3, a * y0 + b * y1 + c * y2 + d * y3);
    }
    return 0;
}

}  // namespace

bool GdiGetGlyphContours(GdiDc* dc, std::uint32_t codePoint, float deviation, std::vector<GdiContour>* contours,
                         float* advance)
{
    if (!dc || !dc->font || !contours || !advance) return false;
    contours->clear();
    *advance = 0;
    std::lock_guard<std::mutex> guard(System().lock);
    GdiFont* font = dc->font;
    FT_Face face = font->face;
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return false;
    // The outline is read unscaled into the face's slot, which no longer
    // holds the last rendered bitmap.
    font->renderedCode = 0xFFFFFFFFu;
    FT_UInt index = FT_Get_Char_Index(face, codePoint);
    if (index == 0 && codePoint != 0x20) {
        // A character the face lacks is outlined from the Japanese stand-in.
        FT_Face standIn = StandIn(font);
        index = standIn ? FT_Get_Char_Index(standIn, codePoint) : 0;
        if (index == 0 || !FT_IS_SCALABLE(standIn) || standIn->units_per_EM == 0) return false;
        face = standIn;
    }
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) return false;
    const FT_GlyphSlot g = face->glyph;
    if (g->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    const float scale = 1.0f / static_cast<float>(face->units_per_EM);
    *advance = static_cast<float>(g->advance.x) * scale;
    ContourWalk walk{scale, deviation > 0 ? deviation : scale, contours};
    const FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
    if (FT_Outline_Decompose(&g->outline, &funcs, &walk) != 0) {
        contours->clear();
        return false;
    }
    // A contour's closing point repeats its first one; fewer than three
    // points enclose nothing. Outlines that fill to the left of their
    // direction are turned round, so every glyph fills to the right.
    const bool fillsLeft = FT_Outline_Get_Orientation(&g->outline) == FT_ORIENTATION_POSTSCRIPT;
    for (GdiContour& c : *contours) {
        if (c.size() > 1 && c.front().x == c.back().x && c.front().y == c.back().y) c.pop_back();
        if (fillsLeft) std::reverse(c.begin(), c.end());
    }
    contours->erase(
        std::remove_if(contours->begin(), contours->end(), [](const GdiContour& c) { return c.size() < 3; }),
        contours->end());
    return true;
}

}  // namespace plat
