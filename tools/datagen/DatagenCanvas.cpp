/*
 * Turns cairo drawings into finished textures and PNG files, with optional contact sheets and a
 * review page to look them over. A Canvas holds the drawing, Cell narrows drawing to one frame of
 * it, and the shape and text helpers draw through the cairo context. Texels then converts
 * premultiplied pixels into what the colour key needs, and that one result feeds the saved file,
 * the contact sheet and the review clips, which all leave through WritePng. Fonts, the contact
 * folder and the collected clips are file-wide state. StartFonts must succeed before text is
 * drawn, contact sheets included, and SetContactFolder must come before the saves and clips that
 * are to use it.
 */
#include "DatagenCanvas.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "DatagenOutput.h"

namespace datagen {

namespace {

// Doubles as the "started" flag for StartFonts, so it is set only after the four faces have been
// found.
PangoFontMap* g_fontMap = nullptr;
FcConfig* g_fontConfig = nullptr;
cairo_font_options_t* g_fontOptions = nullptr;
std::string g_contactFolder;

// Indexed by the value of Face, so the order here must match that enum; StartFonts also loads
// exactly these families.
const char* const kFaceFamily[] = {"IPAGothic", "IPAMincho", "IPAPGothic", "IPAPMincho"};

// A copied picture waiting for WriteReviewPage. It owns its texels, so the canvas it came from may
// be gone by then.
struct ReviewClip {
    std::vector<std::uint32_t> texels;
    int w, h;
    std::string label;
};
std::vector<ReviewClip> g_review;

// The cairo pixel (premultiplied ARGB) as its straight colour and coverage.
void Split(std::uint32_t p, std::uint32_t* a, std::uint32_t* r, std::uint32_t* g, std::uint32_t* b)
{
    *a = p >> 24;
    *r = (p >> 16) & 0xFF;
    *g = (p >> 8) & 0xFF;
    *b = p & 0xFF;
}

// Undoes cairo's multiplication by coverage, rounding to nearest. For a = 128 and c = 64 it gives
// (64 * 255 + 64) / 128 = 128. Zero coverage has no colour to recover and would divide by zero, so
// it gives 0; the cap keeps the result within its byte, since the callers shift it into place
// unmasked.
std::uint32_t Unpremultiply(std::uint32_t a, std::uint32_t c)
{
    return a == 0 ? 0 : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a);
}

// Moves a drawn texel that happens to equal the key to a neighbouring colour, so it does not turn
// transparent. Magenta 0xFFFF00FF becomes 0xFFFE00FF; for black the two red bits cancel and
// 0xFF000000 becomes 0xFF000101.
std::uint32_t AvoidKey(std::uint32_t texel, std::uint32_t key)
{
    if (key != kKeyNone && texel == key) return texel ^ 0x00010000u ^ (key == kKeyBlack ? 0x00010101u : 0);
    return texel;
}

}  // namespace

// Takes 0xRRGGBB and ignores the top byte: 0xFF8000 gives red 1, green about 0.502 and blue 0.
Rgb Hex(std::uint32_t rgb)
{
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

// Linear per channel; t is not clamped, so values outside 0 to 1 run past the two colours.
Rgb Mix(Rgb a, Rgb b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Lighter(Rgb c, double t)
{
    return Mix(c, {1, 1, 1}, t);
}

Rgb Darker(Rgb c, double t)
{
    return Mix(c, {0, 0, 0}, t);
}

// --- canvas ------------------------------------------------------------------

Canvas::Canvas(const std::string& file, int width, int height, std::uint32_t key, Finish finish)
    : file_(file), width_(width), height_(height), key_(key), finish_(finish)
{
    // The surface starts fully transparent, so whatever is never drawn ends with coverage 0, which
    // Texels resolves according to the finish.
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cr_ = cairo_create(surface_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GOOD);
}

Canvas::~Canvas()
{
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void Canvas::Mark(int x, int y, int w, int h, const std::string& name)
{
    marks_.push_back({x, y, w, h, name});
}

// The frame number is appended to the name, counting from 0: three frames named "walk" become
// "walk 0", "walk 1" and "walk 2". A count of zero or less records nothing.
void Canvas::MarkRow(int x, int y, int w, int h, int frames, const std::string& name)
{
    for (int f = 0; f < frames; ++f) Mark(x + w * f, y, w, h, name + " " + std::to_string(f));
}

// Converts the whole surface anew at each call, so the result reflects the drawing at that moment
// and later drawing does not change it.
std::vector<std::uint32_t> Canvas::Texels() const
{
    // Pending drawing must reach the pixel memory before it is read directly.
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    // Rows are stepped by cairo's stride, which is in bytes, while the output is packed at width_
    // texels per row.
    const int stride = cairo_image_surface_get_stride(surface_);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y) {
        const std::uint32_t* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < width_; ++x) {
            std::uint32_t a, r, g, b;
            Split(row[x], &a, &r, &g, &b);
            std::uint32_t texel = 0;
            switch (finish_) {
                case Finish::Keyed:
                    // One-bit transparency: at half coverage or more the texel becomes opaque in
                    // its unpremultiplied colour, so antialiased edges do not darken towards
                    // black.
                    if (a < 128) {
                        texel = key_;
                    } else {
                        texel =
                            0xFF000000u | Unpremultiply(a, r) << 16 | Unpremultiply(a, g) << 8 | Unpremultiply(a, b);
                        texel = AvoidKey(texel, key_);
                    }
                    break;
                case Finish::Glow:
                    // The colour stays premultiplied, so soft edges fade to black, which adds
                    // nothing in additive drawing.
                    texel = 0xFF000000u | r << 16 | g << 8 | b;
                    // With the magenta key, coverage under 8 of 255 counts as empty. A black key
                    // needs no such step, as undrawn texels already come out as 0xFF000000.
                    if (key_ == kKeyMagenta) texel = a < 8 ? key_ : AvoidKey(texel, key_);
                    break;
                case Finish::Opaque:
                    // No unpremultiply here: this finish relies on the drawing having an opaque
                    // background, where premultiplied and straight colour are the same.
                    texel = AvoidKey(0xFF000000u | r << 16 | g << 8 | b, key_);
                    break;
                case Finish::Alpha:
                    texel = a << 24 | Unpremultiply(a, r) << 16 | Unpremultiply(a, g) << 8 | Unpremultiply(a, b);
                    if (a == 0) texel = 0;
                    break;
            }
            out[static_cast<std::size_t>(y) * width_ + x] = texel;
        }
    }
    return out;
}

namespace {

// One review sheet of a texture: the texels enlarged over a checker board
// where the key makes them transparent, every drawn rectangle outlined in
// its own colour and named.
bool WriteContactSheet(const std::string& path, int width, int height, const std::vector<std::uint32_t>& texels,
                       std::uint32_t key, bool alpha, const std::vector<NamedRect>& marks)
{
    // Small textures are enlarged more. A 512 x 256 texture has a longest side of 512, so scale is
    // 2 and the sheet is 1072 x 560 with its margins.
    const int longest = std::max(width, height);
    const int scale = longest <= 256 ? 3 : (longest <= 600 ? 2 : 1);
    const int margin = 24;
    const int sw = width * scale + 2 * margin;
    const int sh = height * scale + 2 * margin;
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh);
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0.16, 0.16, 0.18);
    cairo_paint(cr);

    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    {
        unsigned char* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        for (int y = 0; y < height; ++y) {
            std::uint32_t* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
            for (int x = 0; x < width; ++x) {
                std::uint32_t t = texels[static_cast<std::size_t>(y) * width + x];
                const bool transparent = (key != kKeyNone && t == key) || (alpha && (t >> 24) == 0);
                // The checks are 8 texels wide in texture space, so they grow with the scale.
                const bool dark = ((x / 8) + (y / 8)) % 2 == 0;
                if (transparent) {
                    row[x] = dark ? 0xFF505058u : 0xFF68686Fu;
                } else if (alpha) {
                    // Soft alpha shown over the checker board.
                    const std::uint32_t a = t >> 24;
                    const std::uint32_t bg = dark ? 0x50 : 0x68;
                    // Blends straight colour over the check with integers: c = 255 at a = 128 over
                    // 0x50 gives (32640 + 10160) / 255 = 167.
                    auto over = [&](std::uint32_t c) { return (c * a + bg * (255 - a)) / 255; };
                    row[x] = 0xFF000000u | over((t >> 16) & 0xFF) << 16 | over((t >> 8) & 0xFF) << 8 | over(t & 0xFF);
                } else {
                    row[x] = t | 0xFF000000u;
                }
            }
        }
        // Tells cairo that the pixels were written behind its back; without it the paint below
        // could use stale contents.
        cairo_surface_mark_dirty(image);
    }
    cairo_save(cr);
    cairo_translate(cr, margin, margin);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, image, 0, 0);
    // The filter belongs to the source pattern, so it has to be set after the source. Nearest
    // keeps each enlarged texel a hard-edged square instead of blurring it.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    // Drops the scale before the outlines are drawn, so line widths and label sizes below are in
    // sheet pixels.
    cairo_restore(cr);
    cairo_surface_destroy(image);

    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_set_line_width(cr, 1);
    // The half-pixel offset centres a 1-pixel line on a pixel row, keeping it crisp; the frame
    // lies just outside the texture and hides none of it.
    cairo_rectangle(cr, margin - 0.5, margin - 0.5, width * scale + 1, height * scale + 1);
    cairo_stroke(cr);

    TextStyle label;
    label.face = Face::PGothic;
    label.size = 10;
    label.outline = {0, 0, 0};
    label.outlineWidth = 2.5;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const NamedRect& m = marks[i];
        // Steps round the colour wheel by the golden ratio, which keeps neighbouring marks far
        // apart in hue. Mark 1 gives 0.618 * 6 = 3.708, so sector 3 with f = 0.708 and the blue
        // {0.2, 0.292, 1}. The result stays below 6, so the default case is sector 5.
        const double hue = std::fmod(i * 0.61803398875, 1.0) * 6.0;
        const double f = hue - std::floor(hue);
        Rgb c{1, 1, 1};
        switch (static_cast<int>(hue)) {
            case 0:
                c = {1, f, 0.2};
                break;
            case 1:
                c = {1 - f, 1, 0.2};
                break;
            case 2:
                c = {0.2, 1, f};
                break;
            case 3:
                c = {0.2, 1 - f, 1};
                break;
            case 4:
                c = {f, 0.2, 1};
                break;
            default:
                c = {1, 0.2, 1 - f};
                break;
        }
        SetColour(cr, c, 0.95);
        cairo_set_line_width(cr, 1);
        // Inset by half a pixel and one pixel shorter, so the line stays inside its own rectangle
        // and adjacent frames do not share an edge.
        cairo_rectangle(cr, margin + m.x * scale + 0.5, margin + m.y * scale + 0.5, m.w * scale - 1, m.h * scale - 1);
        cairo_stroke(cr);
        label.fill = c;
        Text(cr, margin + m.x * scale + 2, margin + m.y * scale + 1, m.name.c_str(), label);
    }
    TextStyle title;
    title.size = 14;
    title.fill = {1, 1, 1};
    Text(cr, margin, 4,
         (std::filesystem::path(path).filename().string() + "  " + std::to_string(width) + " x " +
          std::to_string(height))
             .c_str(),
         title);

    cairo_surface_flush(sheet);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(sw) * sh);
    const unsigned char* data = cairo_image_surface_get_data(sheet);
    const int stride = cairo_image_surface_get_stride(sheet);
    // Copied row by row because the sheet's stride need not equal sw * 4; it has to happen before
    // the surface is destroyed.
    for (int y = 0; y < sh; ++y)
        std::memcpy(&out[static_cast<std::size_t>(y) * sw], data + static_cast<std::size_t>(y) * stride, sw * 4u);
    cairo_destroy(cr);
    cairo_surface_destroy(sheet);
    for (std::uint32_t& t : out) t |= 0xFF000000u;
    return WritePng(path, sw, sh, out, false);
}

}  // namespace

// The contact sheet is tried only once the texture itself has been written, and a failure of
// either makes the result false.
bool Canvas::Save(const std::string& folder) const
{
    return WritePng(folder + "/" + file_, width_, height_, Texels(), finish_ == Finish::Alpha) && SaveContactSheet();
}

// Without a contact folder this counts as success. The sheet is named after the stem alone:
// "ui/title.bmp" gives "title.png" directly in the contact folder.
bool Canvas::SaveContactSheet() const
{
    if (g_contactFolder.empty()) return true;
    const std::string stem = std::filesystem::path(file_).stem().string();
    return WriteContactSheet(g_contactFolder + "/" + stem + ".png", width_, height_, Texels(), key_,
                             finish_ == Finish::Alpha, marks_);
}

// The clip is set in the outer coordinates before the origin moves. The saved state is popped by
// the destructor, so cells on one canvas must end in reverse order of their creation, and before
// the canvas does.
Cell::Cell(Canvas& canvas, int x, int y, int w, int h, const std::string& name) : cr_(canvas.cr()), w_(w), h_(h)
{
    if (!name.empty()) canvas.Mark(x, y, w, h, name);
    cairo_save(cr_);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_clip(cr_);
    cairo_translate(cr_, x, y);
}

Cell::~Cell()
{
    cairo_restore(cr_);
}

std::uint32_t Random::Next()
{
    // xorshift32
    state_ ^= state_ << 13;
    // The shift distances and their order define the sequence; changing one changes all scattered
    // detail drawn from a seed.
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

double Random::Uniform(double lo, double hi)
{
    // Dividing by 2 to the 32nd keeps the fraction below 1. With lo = 2 and hi = 6, a draw of
    // 0x80000000 gives 4.
    return lo + (hi - lo) * (Next() / 4294967296.0);
}

// --- shapes ------------------------------------------------------------------

void SetColour(cairo_t* cr, Rgb c, double alpha)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// Only adds to the path; the caller fills or strokes it. The corners run clockwise from the top
// right, and cairo_arc joins each to the next with a straight side.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    // Caps the radius so opposite corners cannot overlap: a 10 x 6 box with r = 5 gets r = 3.
    r = std::min({r, w / 2, h / 2});
    // Starts a separate outline, so no line is drawn from wherever the path ended before.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void Ellipse(cairo_t* cr, double cx, double cy, double rx, double ry)
{
    // A zero scale would put the cairo context into an error state and stop all later drawing on
    // it.
    if (rx <= 0 || ry <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // Restoring undoes the scale but keeps the path, so a later stroke has an even width all
    // round.
    cairo_restore(cr);
}

// Alternates outer and inner vertices at equal angles, starting straight up when turn is 0. Five
// points give ten vertices 36 degrees apart; turn is in radians and rotates clockwise on screen.
void Star(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double turn)
{
    cairo_new_sub_path(cr);
    for (int i = 0; i < points * 2; ++i) {
        const double r = i % 2 == 0 ? outer : inner;
        const double a = turn - M_PI / 2 + i * M_PI / points;
        if (i == 0) {
            cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
        } else {
            cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
        }
    }
    cairo_close_path(cr);
}

void FillStroke(cairo_t* cr, Rgb fill, Rgb line, double width, double alpha)
{
    SetColour(cr, fill, alpha);
    // The path is kept for the stroke, which comes second so that the inner half of the line
    // covers the fill's edge.
    cairo_fill_preserve(cr);
    SetColour(cr, line, alpha);
    cairo_set_line_width(cr, width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// y0 and y1 are in the current user space, not relative to the shape; above and below them the end
// colours continue. The path survives, so a caller can stroke it afterwards and must otherwise
// clear it before starting a new shape.
void FillVertical(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha)
{
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, alpha);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, alpha);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    // The context holds its own reference to the pattern, so ours can be released here.
    cairo_pattern_destroy(p);
}

// Opacity falls through four stops: with alpha 1 it is 1 at the centre, 0.85 at 0.35 r, 0.35 at
// 0.7 r and 0 at the rim, so the disc has no visible edge. Call it with no path open, because the
// arc would be joined to it.
void Glow(cairo_t* cr, double cx, double cy, double r, Rgb core, Rgb rim, double alpha)
{
    if (r <= 0) return;
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(p, 0, core.r, core.g, core.b, alpha);
    cairo_pattern_add_color_stop_rgba(p, 0.35, Mix(core, rim, 0.6).r, Mix(core, rim, 0.6).g, Mix(core, rim, 0.6).b,
                                      alpha * 0.85);
    cairo_pattern_add_color_stop_rgba(p, 0.7, rim.r, rim.g, rim.b, alpha * 0.35);
    cairo_pattern_add_color_stop_rgba(p, 1, rim.r, rim.g, rim.b, 0);
    cairo_set_source(cr, p);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void Orb(cairo_t* cr, double cx, double cy, double r, Rgb body, Rgb edge)
{
    // The highlight starts up and to the left of the centre, as if lit from there: with r = 10 it
    // is 2 left and 2.5 up. The outer circle stays centred, so the edge colour still meets the rim
    // all round.
    cairo_pattern_t* p = cairo_pattern_create_radial(cx - r * 0.2, cy - r * 0.25, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(p, 0.3, Lighter(body, 0.6).r, Lighter(body, 0.6).g, Lighter(body, 0.6).b);
    cairo_pattern_add_color_stop_rgb(p, 0.75, body.r, body.g, body.b);
    cairo_pattern_add_color_stop_rgb(p, 1, edge.r, edge.g, edge.b);
    cairo_set_source(cr, p);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// --- text --------------------------------------------------------------------

namespace {

// The file of a font family as the system's font set has it; empty when the
// family is not installed under exactly that name.
std::string FontFile(FcConfig* system, const char* family)
{
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(system, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Fontconfig answers with its nearest substitute when a family is missing, so a match alone
    // proves nothing; the names are compared below.
    FcPattern* match = FcFontMatch(system, pattern, &result);
    std::string file;
    FcChar8* found = nullptr;
    FcChar8* path = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch &&
        FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
        // A family may carry several names; any of them may be the one asked for.
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &found) == FcResultMatch; ++i) {
            if (std::strcmp(reinterpret_cast<const char*>(found), family) == 0) {
                file = reinterpret_cast<const char*>(path);
                break;
            }
        }
    }
    // The strings found above belong to this pattern, so the path was copied into file before it
    // goes.
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

// Builds the layout used both for measuring and for drawing, so TextInBox and Text agree on sizes.
// The caller owns the result and must unref it. Bold is not part of the font chosen here; Text
// adds it as a stroke.
PangoLayout* MakeLayout(cairo_t* cr, const char* utf8, const TextStyle& style)
{
    PangoContext* context = pango_font_map_create_context(g_fontMap);
    pango_cairo_update_context(cr, context);
    pango_cairo_context_set_font_options(context, g_fontOptions);
    PangoLayout* layout = pango_layout_new(context);
    // The layout keeps its own reference to the context.
    g_object_unref(context);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, kFaceFamily[static_cast<int>(style.face)]);
    // An absolute size is in pixels rather than points, so the screen's resolution setting does
    // not affect it.
    pango_font_description_set_absolute_size(font, style.size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    if (style.letterSpacing != 0) {
        PangoAttrList* attrs = pango_attr_list_new();
        pango_attr_list_insert(attrs,
                               pango_attr_letter_spacing_new(static_cast<int>(style.letterSpacing * PANGO_SCALE)));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    // No wrap width is set, so this only lines up the lines of a multi-line text among themselves;
    // Text places the block as a whole.
    pango_layout_set_alignment(layout, style.align == Align::Centre  ? PANGO_ALIGN_CENTER
                                       : style.align == Align::Right ? PANGO_ALIGN_RIGHT
                                                                     : PANGO_ALIGN_LEFT);
    pango_layout_set_text(layout, utf8, -1);
    return layout;
}

}  // namespace

// Looks the faces up in the system's fonts, then loads only their files into a private
// configuration, so other installed fonts cannot slip into the pictures. A second call after
// success does nothing; after a failure it may be tried again.
bool StartFonts()
{
    if (g_fontMap) return true;
    FcConfig* system = FcInitLoadConfigAndFonts();
    if (!system) {
        std::fprintf(stderr, "datagen: cannot read the system's font configuration\n");
        return false;
    }
    // Starts empty, without the system's fonts or rules.
    g_fontConfig = FcConfigCreate();
    bool ok = true;
    for (const char* family : kFaceFamily) {
        const std::string file = FontFile(system, family);
        if (file.empty() || !FcConfigAppFontAddFile(g_fontConfig, reinterpret_cast<const FcChar8*>(file.c_str()))) {
            std::fprintf(stderr, "datagen: the font %s is not installed (fonts-ipafont-gothic, fonts-ipafont-mincho)\n",
                         family);
            // The loop goes on after a miss, so one run reports all the missing fonts.
            ok = false;
        }
    }
    FcConfigDestroy(system);
    if (!ok) {
        FcConfigDestroy(g_fontConfig);
        g_fontConfig = nullptr;
        return false;
    }
    g_fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(g_fontMap), g_fontConfig);
    g_fontOptions = cairo_font_options_create();
    cairo_font_options_set_antialias(g_fontOptions, CAIRO_ANTIALIAS_GRAY);
    // Without hinting, outlines and advances are not snapped to the pixel grid, so text keeps its
    // proportions as TextInBox shrinks it.
    cairo_font_options_set_hint_style(g_fontOptions, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(g_fontOptions, CAIRO_HINT_METRICS_OFF);
    return true;
}

// The map goes first because it uses the configuration. Clearing the pointers makes a repeated
// call harmless and lets StartFonts begin again.
void StopFonts()
{
    if (g_fontMap) g_object_unref(g_fontMap);
    g_fontMap = nullptr;
    if (g_fontOptions) cairo_font_options_destroy(g_fontOptions);
    g_fontOptions = nullptr;
    if (g_fontConfig) FcConfigDestroy(g_fontConfig);
    g_fontConfig = nullptr;
}

// Turns the glyphs into one path, then paints outline, thickening and fill over each other in that
// order. The sizes returned are those of the logical line box, without the outline.
void Text(cairo_t* cr, double x, double y, const char* utf8, const TextStyle& style, double* width, double* height)
{
    PangoLayout* layout = MakeLayout(cr, utf8, style);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    double left = x;
    // Alignment moves the whole block about x: a width of 41 centred on x = 100 starts at 79.5.
    if (style.align == Align::Centre) left = x - logical.width / 2.0;
    if (style.align == Align::Right) left = x - logical.width;
    cairo_save(cr);
    cairo_move_to(cr, left, y);
    pango_cairo_layout_path(cr, layout);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (style.outlineWidth > 0) {
        SetColour(cr, style.outline);
        // A stroke is centred on the glyph's edge and its inner half is painted over, so the width
        // is doubled. Bold adds its own stroke so the visible outline stays the same: at size 20
        // with outline 2, the line is 5.2 wide and reaches 2.6 out, of which bold covers 0.6.
        cairo_set_line_width(cr, style.outlineWidth * 2 + (style.bold ? style.size * 0.06 : 0));
        cairo_stroke_preserve(cr);
    }
    if (style.gradient) {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, y + logical.y, 0, y + logical.y + logical.height);
        // The stops sit inside the line box, since glyphs rarely reach its top and bottom: a box
        // of height 20 blends between 3 and 18.
        cairo_pattern_add_color_stop_rgb(p, 0.15, style.fill.r, style.fill.g, style.fill.b);
        cairo_pattern_add_color_stop_rgb(p, 0.9, style.fill2.r, style.fill2.g, style.fill2.b);
        cairo_set_source(cr, p);
        cairo_pattern_destroy(p);
    } else {
        SetColour(cr, style.fill);
    }
    // Strokes with the fill's own source, gradient included, so the thickened edge blends into the
    // fill.
    if (style.bold) {
        cairo_set_line_width(cr, style.size * 0.06);
        cairo_stroke_preserve(cr);
    }
    cairo_fill(cr);
    cairo_restore(cr);
    if (width) *width = logical.width;
    if (height) *height = logical.height;
    g_object_unref(layout);
}

// Measures, then shrinks by 6 per cent until the ink and its outline fit. Only the size shrinks,
// not the outline or letter spacing. Below 6 pixels the text is drawn even if it is still too
// large: from 16, that takes 16 steps.
void TextInBox(cairo_t* cr, double x, double y, double w, double h, const char* utf8, TextStyle style)
{
    for (int tries = 0; tries < 40; ++tries) {
        PangoLayout* layout = MakeLayout(cr, utf8, style);
        PangoRectangle ink, logical;
        pango_layout_get_pixel_extents(layout, &ink, &logical);
        g_object_unref(layout);
        const double pad = style.outlineWidth;
        if ((ink.width + 2 * pad <= w && ink.height + 2 * pad <= h) || style.size < 6) {
            // Centre the ink, not the line box, so the glyphs sit in the middle.
            const double left = x + (w - ink.width) / 2.0 - ink.x;
            const double top = y + (h - ink.height) / 2.0 - ink.y;
            TextStyle s = style;
            // left is already the final left edge; another alignment would make Text shift it
            // again.
            s.align = Align::Left;
            Text(cr, left, top, utf8, s);
            return;
        }
        style.size *= 0.94;
    }
}

// --- contact sheets ----------------------------------------------------------

void SetContactFolder(const std::string& folder)
{
    // An empty folder turns contact sheets and review clips off.
    g_contactFolder = folder;
}

const std::string& ContactFolder()
{
    return g_contactFolder;
}

// Copies the rectangle in its finished form at the time of the call, so the drawing must be
// complete. Without a contact folder the picture is dropped.
void AddToReviewPage(const Canvas& canvas, int x, int y, int w, int h, const std::string& label)
{
    if (g_contactFolder.empty()) return;
    const std::vector<std::uint32_t> texels = canvas.Texels();
    ReviewClip clip{{}, w, h, label};
    clip.texels.resize(static_cast<std::size_t>(w) * h);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const int sx = x + i, sy = y + j;
            std::uint32_t t = 0;
            // The rectangle may hang over the canvas edge; the part outside stays 0, which the
            // page shows as transparent.
            if (sx >= 0 && sy >= 0 && sx < canvas.Width() && sy < canvas.Height())
                t = texels[static_cast<std::size_t>(sy) * canvas.Width() + sx];
            if (t == kKeyMagenta) t = 0;
            clip.texels[static_cast<std::size_t>(j) * w + i] = t;
        }
    }
    g_review.push_back(std::move(clip));
}

// Works in two passes: the first places the clips and so finds the page height, the second draws
// them. Having nothing to write counts as success.
bool WriteReviewPage()
{
    if (g_contactFolder.empty() || g_review.empty()) return true;
    // Rows of clips, packed left to right at their own sizes.
    const int pageWidth = 1800;
    int x = 10, y = 30, rowHeight = 0;
    struct Placed {
        int x, y;
    };
    // Runs parallel to g_review: entry i is the top-left corner of clip i.
    std::vector<Placed> at;
    for (const ReviewClip& c : g_review) {
        // Narrow clips still get 60 pixels plus a gap of 10, to leave some room for their label.
        const int w = std::max(c.w, 60) + 10;
        // Two clips 900 wide need 910 each: the first leaves x at 920, and 920 + 910 passes 1800,
        // so the second starts a new row. The 24 pixels between rows hold the labels.
        if (x + w > pageWidth) {
            x = 10;
            y += rowHeight + 24;
            rowHeight = 0;
        }
        at.push_back({x, y});
        x += w;
        rowHeight = std::max(rowHeight, c.h);
    }
    const int pageHeight = y + rowHeight + 30;
    cairo_surface_t* page = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pageWidth, pageHeight);
    cairo_t* cr = cairo_create(page);
    cairo_set_source_rgb(cr, 0.35, 0.38, 0.45);
    cairo_paint(cr);
    TextStyle label;
    label.size = 11;
    label.fill = {1, 1, 1};
    for (std::size_t i = 0; i < g_review.size(); ++i) {
        const ReviewClip& c = g_review[i];
        cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, c.w, c.h);
        unsigned char* data = cairo_image_surface_get_data(img);
        const int stride = cairo_image_surface_get_stride(img);
        for (int j = 0; j < c.h; ++j) {
            std::uint32_t* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(j) * stride);
            for (int k = 0; k < c.w; ++k) {
                const std::uint32_t t = c.texels[static_cast<std::size_t>(j) * c.w + k];
                // Black-keyed sprites show their key as transparent too.
                row[k] = (t & 0xFFFFFFu) == 0 ? 0 : t;
            }
        }
        // Needed after writing the pixels directly, before the image is used as a source.
        cairo_surface_mark_dirty(img);
        cairo_set_source_surface(cr, img, at[i].x, at[i].y);
        cairo_paint(cr);
        cairo_surface_destroy(img);
        Text(cr, at[i].x, at[i].y + c.h + 2, c.label.c_str(), label);
    }
    cairo_surface_flush(page);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(pageWidth) * pageHeight);
    const unsigned char* data = cairo_image_surface_get_data(page);
    const int stride = cairo_image_surface_get_stride(page);
    for (int j = 0; j < pageHeight; ++j)
        std::memcpy(&out[static_cast<std::size_t>(j) * pageWidth], data + static_cast<std::size_t>(j) * stride,
                    pageWidth * 4u);
    for (std::uint32_t& t : out) t |= 0xFF000000u;
    cairo_destroy(cr);
    cairo_surface_destroy(page);
    // The clips are dropped whether or not the write below succeeds, so a second call writes only
    // what was added since.
    g_review.clear();
    return WritePng(g_contactFolder + "/review_portraits_and_sprites.png", pageWidth, pageHeight, out, false);
}

// --- files -------------------------------------------------------------------

bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint32_t>& texels, bool alpha)
{
    png_image png;
    // libpng requires the structure to be zeroed and its version set before use.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    // The texels are 0xAARRGGBB words: bytes B, G, R, A in memory.
    png.format = PNG_FORMAT_BGRA;
    std::vector<std::uint8_t> rows;
    const void* buffer = texels.data();
    if (!alpha) {
        rows.resize(static_cast<std::size_t>(width) * height * 3);
        for (std::size_t i = 0; i < texels.size(); ++i) {
            rows[i * 3 + 0] = static_cast<std::uint8_t>(texels[i] >> 16);
            rows[i * 3 + 1] = static_cast<std::uint8_t>(texels[i] >> 8);
            rows[i * 3 + 2] = static_cast<std::uint8_t>(texels[i]);
        }
        png.format = PNG_FORMAT_RGB;
        // buffer now points into rows, which must stay alive and unchanged until both encoding
        // calls are done.
        buffer = rows.data();
    }
    // Unfiltered rows: the game decodes these pictures at every start, and
    // drawn pictures like these read in about half the time of adaptively
    // filtered ones for files a few per cent larger.
    png.flags = PNG_IMAGE_FLAG_FAST;
    // Encoded in memory first (its size, then its bytes), then saved.
    png_alloc_size_t size = 0;
    std::vector<std::uint8_t> encoded;
    // With no memory given, this call only reports the size needed; a row stride of 0 means
    // tightly packed rows. The same picture is then encoded again into a buffer of that size.
    bool encodedOk = png_image_write_to_memory(&png, nullptr, &size, 0, buffer, 0, nullptr) != 0;
    if (encodedOk) {
        encoded.resize(size);
        encodedOk = png_image_write_to_memory(&png, encoded.data(), &size, 0, buffer, 0, nullptr) != 0;
    }
    if (!encodedOk) {
        std::fprintf(stderr, "datagen: cannot write %s: %s\n", path.c_str(), png.message);
        return false;
    }
    return SaveFile(path, encoded.data(), size);
}

// The error code overload reports instead of throwing; a folder that already exists is no error.
bool MakeFolder(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) {
        std::fprintf(stderr, "datagen: cannot make the folder %s: %s\n", path.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

}  // namespace datagen
