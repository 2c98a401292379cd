// The picture steps' drawing surface: a cairo canvas the size of one texture,
// the rectangles the game draws from it (for the contact sheets), text through
// pango on a fixed set of fonts, and the PNG writer that turns the drawing
// into what the texture's colour key expects.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

// How the drawing's coverage becomes texels.
enum class Finish {
    Keyed,   // 1-bit: covered texels opaque in their own colour, the rest the key colour
    Glow,    // drawn on black (premultiplied), for additive drawing; texels under a
             // small coverage take the key colour when the texture has one
    Opaque,  // composited over the canvas' own background, no transparency
    Alpha,   // real alpha kept (only for archives whose format keeps it)
};

inline constexpr std::uint32_t kKeyMagenta = 0xFFFF00FF;
inline constexpr std::uint32_t kKeyBlack = 0xFF000000;
inline constexpr std::uint32_t kKeyNone = 0;

struct NamedRect {
    int x, y, w, h;
    std::string name;
};

struct Rgb {
    double r, g, b;
};
Rgb Hex(std::uint32_t rgb);
Rgb Mix(Rgb a, Rgb b, double t);
Rgb Lighter(Rgb c, double t);  // towards white
Rgb Darker(Rgb c, double t);   // towards black

class Canvas {
public:
    Canvas(const std::string& file, int width, int height, std::uint32_t key, Finish finish);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return cr_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::string& File() const { return file_; }

    // Records a rectangle the game draws from, for the contact sheet.
    void Mark(int x, int y, int w, int h, const std::string& name);
    // Records `frames` rectangles laid left to right at steps of w.
    void MarkRow(int x, int y, int w, int h, int frames, const std::string& name);

    // Writes "<folder>/<file>" (and its contact sheet when one is asked for);
    // false after printing why.
    bool Save(const std::string& folder) const;
    // Writes only the contact sheet (when one is asked for).
    bool SaveContactSheet() const;
    // The finished texels (0xAARRGGBB), as the file holds them.
    std::vector<std::uint32_t> Texels() const;

private:
    std::string file_;
    int width_, height_;
    std::uint32_t key_;
    Finish finish_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
    std::vector<NamedRect> marks_;
};

// Draws inside one rectangle of a canvas: the origin moves to its top-left
// corner and drawing is clipped to it, so frames never bleed into their
// neighbours; the rectangle is recorded under `name` (unless it is empty).
class Cell {
public:
    Cell(Canvas& canvas, int x, int y, int w, int h, const std::string& name);
    ~Cell();
    cairo_t* cr() const { return cr_; }
    double W() const { return w_; }
    double H() const { return h_; }
    double Cx() const { return w_ / 2.0; }
    double Cy() const { return h_ / 2.0; }

private:
    cairo_t* cr_;
    double w_, h_;
};

// Deterministic numbers for scattered detail (sparks, stars, rocks).
class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {}
    std::uint32_t Next();
    double Uniform(double lo, double hi);  // [lo, hi)

private:
    std::uint32_t state_;
};

// --- shapes and paints -------------------------------------------------------

void SetColour(cairo_t* cr, Rgb c, double alpha = 1.0);
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void Ellipse(cairo_t* cr, double cx, double cy, double rx, double ry);
void Star(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double turn);
// Fills the current path with `fill` and strokes it with `line`, keeping the path.
void FillStroke(cairo_t* cr, Rgb fill, Rgb line, double width, double alpha = 1.0);
// Vertical linear gradient fill of the current path (top colour to bottom colour).
void FillVertical(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha = 1.0);
// A radial glow: `core` at the centre fading through `rim` to nothing at r.
void Glow(cairo_t* cr, double cx, double cy, double r, Rgb core, Rgb rim, double alpha = 1.0);
// A bright ball with a white core, coloured body and a darker edge.
void Orb(cairo_t* cr, double cx, double cy, double r, Rgb body, Rgb edge);

// --- text --------------------------------------------------------------------

enum class Face { Gothic, Mincho, PGothic, PMincho };
enum class Align { Left, Centre, Right };

struct TextStyle {
    Face face = Face::PGothic;
    double size = 16;  // pixels
    bool bold = false;
    Rgb fill{1, 1, 1};
    Rgb outline{0, 0, 0};
    double outlineWidth = 0;  // 0: no outline
    Align align = Align::Left;
    double letterSpacing = 0;  // extra pixels between characters
    bool gradient = false;     // fill from `fill` (top) to `fill2` (bottom)
    Rgb fill2{1, 1, 1};
};

// Japanese for pango is written as u8"..." (kept UTF-8, where plain literals
// become Shift-JIS).
inline const char* U8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

// Lays out UTF-8 `text` with its top-left (or top-centre / top-right) at
// (x, y) and draws it; returns the laid-out width and height.
void Text(cairo_t* cr, double x, double y, const char* utf8, const TextStyle& style, double* width = nullptr,
          double* height = nullptr);
// Draws `text` centred in the box, shrunk until it fits.
void TextInBox(cairo_t* cr, double x, double y, double w, double h, const char* utf8, TextStyle style);

// Starts the fixed font set; false (after printing why) when a font is missing.
bool StartFonts();
void StopFonts();

// Contact sheets: the folder to write them to ("" when not asked for).
void SetContactFolder(const std::string& folder);
const std::string& ContactFolder();
// Adds a finished picture to the review page of portraits and sprites.
void AddToReviewPage(const Canvas& canvas, int x, int y, int w, int h, const std::string& label);
bool WriteReviewPage();

// Writes an image (0xAARRGGBB rows) as PNG, without any time or text chunk.
bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint32_t>& texels, bool alpha);

// Makes the folder and its parents; false after printing why.
bool MakeFolder(const std::string& path);

}  // namespace datagen
