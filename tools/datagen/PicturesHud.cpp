// The play screen's sheets: the HUD sheet (digits, labels, icons, gauge,
// dialogue window, backdrop tile), the side panels, the continue sheet with
// its digit strip and score bars, the tally panel, the game-over picture and
// the two boss name cards.
#include <cmath>
#include <string>
#include <vector>

#include "DatagenArt.h"
#include "DatagenCanvas.h"
#include "DatagenRegistry.h"

namespace datagen {
namespace {

constexpr double kTau = 2 * M_PI;

std::string N(const char* what, int f)
{
    return std::string(what) + " " + std::to_string(f);
}

TextStyle Label(double size, Rgb top, Rgb bottom, Rgb outline, double outlineWidth)
{
    TextStyle t;
    t.face = Face::Gothic;
    t.size = size;
    t.fill = top;
    t.fill2 = bottom;
    t.gradient = true;
    t.outline = outline;
    t.outlineWidth = outlineWidth;
    t.bold = true;
    return t;
}

void Digit(Canvas& canvas, int x, int y, int w, int h, int d, const TextStyle& style, const char* prefix)
{
    Cell c(canvas, x, y, w, h, N(prefix, d));
    const std::string text(1, static_cast<char>('0' + d));
    TextInBox(c.cr(), 0, 0, w, h, text.c_str(), style);
}

// The score line is drawn 1:1 in 10 px rows, too small for any outline
// font: its digits and label are pixel glyphs, one-texel strokes in white
// shading to a warm or cool tint, each inside a one-texel dark outline so
// they hold on the side panel and on the brightest ground alike.
constexpr const char* kScoreDigits[10][8] = {
    {".##.", "#..#", "#..#", "#..#", "#..#", "#..#", "#..#", ".##."},
    {"..#.", ".##.", "..#.", "..#.", "..#.", "..#.", "..#.", ".###"},
    {".##.", "#..#", "...#", "...#", "..#.", ".#..", "#...", "####"},
    {".##.", "#..#", "...#", ".##.", "...#", "...#", "#..#", ".##."},
    {"..##", ".#.#", "#..#", "#..#", "####", "...#", "...#", "...#"},
    {"####", "#...", "#...", "###.", "...#", "...#", "#..#", ".##."},
    {".##.", "#...", "#...", "###.", "#..#", "#..#", "#..#", ".##."},
    {"####", "...#", "...#", "..#.", "..#.", ".#..", ".#..", ".#.."},
    {".##.", "#..#", "#..#", ".##.", "#..#", "#..#", "#..#", ".##."},
    {".##.", "#..#", "#..#", "#..#", ".###", "...#", "...#", ".##."},
};
constexpr const char* kScoreLetters[5][8] = {
    {".###.", "#...#", "#....", ".###.", "....#", "....#", "#...#", ".###."},
    {".###.", "#...#", "#....", "#....", "#....", "#....", "#...#", ".###."},
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#", "#...#"},
    {"#####", "#....", "#....", "####.", "#....", "#....", "#....", "#####"},
};
const Rgb kScoreOutline = Hex(0x060A1C);

// Draws an 8-row glyph with its top-left stroke texel at (x, y), each glyph
// column `stretch` texels wide: the outline first, then the strokes.
void PixelGlyph(cairo_t* cr, int x, int y, const char* const rows[8], int stretch, Rgb top, Rgb bottom)
{
    const int columns = static_cast<int>(std::string(rows[0]).size());
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (int pass = 0; pass < 2; ++pass) {
        for (int j = 0; j < 8; ++j) {
            for (int i = 0; i < columns; ++i) {
                if (rows[j][i] != '#') continue;
                if (pass == 0) {
                    cairo_rectangle(cr, x + i * stretch - 1, y + j - 1, stretch + 2, 3);
                    SetColour(cr, kScoreOutline);
                } else {
                    cairo_rectangle(cr, x + i * stretch, y + j, stretch, 1);
                    SetColour(cr, Mix(top, bottom, j / 7.0));
                }
                cairo_fill(cr);
            }
        }
    }
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

void BombIcon(cairo_t* cr, int f)
{
    const double glow = 0.6 + 0.4 * std::sin(f * kTau / 3);
    cairo_arc(cr, 7, 8, 5.2, 0, kTau);
    cairo_pattern_t* p = cairo_pattern_create_radial(5.5, 6.5, 0.5, 7, 8, 5.2);
    cairo_pattern_add_color_stop_rgb(p, 0, 1, 0.8, 0.9);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.55, 0.1, 0.35);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    SetColour(cr, Hex(0x300818));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    Star(cr, 10.5, 2.8, 2.6 * glow + 0.6, 1.0, 4, f * 0.4);
    SetColour(cr, Hex(0xFFF0A0));
    cairo_fill(cr);
}

void LifeIcon(cairo_t* cr, int f)
{
    const double beat = 1 + 0.08 * std::sin(f * kTau / 3);
    cairo_save(cr);
    cairo_translate(cr, 7, 7.5);
    cairo_scale(cr, beat, beat);
    cairo_move_to(cr, 0, 5);
    cairo_curve_to(cr, -7, 0, -5, -6, 0, -2.5);
    cairo_curve_to(cr, 5, -6, 7, 0, 0, 5);
    cairo_close_path(cr);
    cairo_restore(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 2, 0, 13);
    cairo_pattern_add_color_stop_rgb(p, 0, 1, 0.6, 0.6);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.8, 0.05, 0.15);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    SetColour(cr, Hex(0x3A0008));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// The dialogue window: a dark blue panel with a gold double frame.
void DialogueWindow(cairo_t* cr, double w, double h)
{
    RoundedRect(cr, 1.5, 1.5, w - 3, h - 3, 10);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.1, 0.14, 0.34);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.03, 0.04, 0.14);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    SetColour(cr, Hex(0xE8C060));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    RoundedRect(cr, 6.5, 6.5, w - 13, h - 13, 6);
    SetColour(cr, Hex(0x9A7A30));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    for (double x : {10.0, w - 10}) {
        for (double y : {10.0, h - 10}) {
            Star(cr, x, y, 5, 2, 4, 0);
            SetColour(cr, Hex(0xFFE090));
            cairo_fill(cr);
        }
    }
}

bool DrawInter(const std::string& folder)
{
    Canvas canvas("Inter.png", 512, 512, kKeyMagenta, Finish::Keyed);
    const TextStyle combo = Label(26, Hex(0xFFFFFF), Hex(0xFFB020), Hex(0x5A1A00), 1.6);
    for (int d = 0; d < 10; ++d) Digit(canvas, 62 + 15 * d, 0, 15, 26, d, combo, "combo digit");
    {
        Cell c(canvas, 0, 35, 65, 17, "combo label");
        TextInBox(c.cr(), 0, 0, 65, 17, "COMBO", Label(15, Hex(0xFFF0A0), Hex(0xFF8A20), Hex(0x401000), 1.4));
    }
    {
        // Five letters of doubled columns, 11 texels apart: 56 of the 57.
        Cell c(canvas, 0, 52, 57, 10, "score label");
        for (int i = 0; i < 5; ++i) PixelGlyph(c.cr(), 1 + 11 * i, 1, kScoreLetters[i], 2, {1, 1, 1}, Hex(0x8CD4FF));
    }
    for (int d = 0; d < 10; ++d) {
        Cell c(canvas, 57 + 6 * d, 52, 6, 10, N("score digit", d));
        PixelGlyph(c.cr(), 1, 1, kScoreDigits[d], 1, {1, 1, 1}, Hex(0xFFE98A));
    }
    {
        Cell c(canvas, 0, 62, 49, 27, "lives label");
        TextInBox(c.cr(), 0, 0, 49, 27, "LIFE", Label(18, Hex(0xFFD0D0), Hex(0xFF4050), Hex(0x400010), 1.4));
    }
    for (int f = 0; f < 3; ++f) {
        {
            Cell c(canvas, 14 * f, 89, 14, 14, N("bomb icon", f));
            BombIcon(c.cr(), f);
        }
        Cell c(canvas, 42 + 14 * f, 89, 14, 14, N("life icon", f));
        LifeIcon(c.cr(), f);
    }
    {
        Cell c(canvas, 0, 103, 460, 129, "dialogue window");
        DialogueWindow(c.cr(), 460, 129);
    }
    // The scenes' backdrop tile: a seamless pattern of faint lozenges.
    {
        Cell c(canvas, 0, 232, 96, 64, "backdrop tile");
        cairo_t* cr = c.cr();
        cairo_rectangle(cr, 0, 0, 96, 64);
        SetColour(cr, Hex(0x141A38));
        cairo_fill(cr);
        for (int i = -1; i <= 2; ++i) {
            for (int j = -1; j <= 2; ++j) {
                const double x = i * 48 + (j % 2 != 0 ? 24 : 0), y = j * 32;
                cairo_move_to(cr, x, y - 14);
                cairo_line_to(cr, x + 20, y);
                cairo_line_to(cr, x, y + 14);
                cairo_line_to(cr, x - 20, y);
                cairo_close_path(cr);
            }
        }
        SetColour(cr, Hex(0x232C5A));
        cairo_fill_preserve(cr);
        SetColour(cr, Hex(0x3A4680));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    // The weapon energy gauge: its fill (squeezed by the game) and its frame.
    {
        Cell c(canvas, 98, 232, 20, 90, "gauge fill");
        cairo_rectangle(c.cr(), 3, 0, 14, 90);
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, 90);
        cairo_pattern_add_color_stop_rgb(p, 0, 0.6, 1, 1);
        cairo_pattern_add_color_stop_rgb(p, 0.5, 0.2, 0.6, 1);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.2, 0.15, 0.8);
        cairo_set_source(c.cr(), p);
        cairo_fill(c.cr());
        cairo_pattern_destroy(p);
        cairo_rectangle(c.cr(), 5, 0, 3, 90);
        SetColour(c.cr(), {1, 1, 1}, 0.6);
        cairo_fill(c.cr());
    }
    {
        Cell c(canvas, 118, 232, 20, 90, "gauge frame");
        RoundedRect(c.cr(), 0.5, 0.5, 19, 89, 3);
        RoundedRect(c.cr(), 3, 3, 14, 84, 1);
        cairo_set_fill_rule(c.cr(), CAIRO_FILL_RULE_EVEN_ODD);
        FillVertical(c.cr(), 0, 90, Hex(0xFFF0B0), Hex(0x906020));
        cairo_new_path(c.cr());
        for (int k = 1; k < 4; ++k) {
            cairo_rectangle(c.cr(), 3, k * 21.5, 4, 1.2);
        }
        SetColour(c.cr(), Hex(0xFFF0B0));
        cairo_fill(c.cr());
    }
    // The special weapon: a sword icon.
    {
        Cell c(canvas, 0, 322, 32, 32, "weapon icon");
        cairo_t* cr = c.cr();
        RoundedRect(cr, 1, 1, 30, 30, 5);
        FillStroke(cr, Hex(0x1A2450), Hex(0xE8C060), 1.5);
        cairo_save(cr);
        cairo_translate(cr, 16, 16);
        cairo_rotate(cr, M_PI / 4);
        cairo_move_to(cr, 0, -13);
        cairo_line_to(cr, 2.5, -10);
        cairo_line_to(cr, 2.5, 5);
        cairo_line_to(cr, -2.5, 5);
        cairo_line_to(cr, -2.5, -10);
        cairo_close_path(cr);
        FillStroke(cr, Hex(0xE0F0FF), Hex(0x304070), 1);
        cairo_rectangle(cr, -6, 5, 12, 2.5);
        FillStroke(cr, Hex(0xFFD040), Hex(0x604000), 0.8);
        cairo_rectangle(cr, -1.3, 7.5, 2.6, 5);
        FillStroke(cr, Hex(0x8A3A20), Hex(0x301000), 0.8);
        cairo_restore(cr);
    }
    // The combo flash (drawn additively): a star burst widening over five frames.
    for (int f = 0; f < 5; ++f) {
        Cell c(canvas, 80 * f, 410, 80, 80, N("combo flash", f));
        cairo_set_source_rgb(c.cr(), 0, 0, 0);
        cairo_paint(c.cr());
        DrawSpark(c.cr(), 80, 80, f / 4.0, Hex(0xFFF0A0), Hex(0xFF8020), 900 + f, 12);
    }
    AddToReviewPage(canvas, 0, 0, 212, 103, "Inter HUD");
    return canvas.Save(folder);
}

// The rows of each side panel where the HUD draws its words, digits and
// icons (the score line, the combo, the lives and bombs on the left; the
// weapon icon and the energy gauge on the right), with a few pixels of air:
// the panel keeps them plain, without carving or trim.
struct HudBand {
    double top, bottom;
};
const std::vector<HudBand> kHudBands[2] = {{{4, 26}, {50, 102}, {436, 473}}, {{334, 474}}};

bool InHudBand(int side, double top, double bottom)
{
    for (const HudBand& b : kHudBands[side])
        if (top < b.bottom && bottom > b.top) return true;
    return false;
}

// The side panels: carved night-blue stone with gold trim on the field side,
// the left trim broken off with a small gold point wherever a HUD band
// crosses it.
bool DrawWallPaper(const std::string& folder)
{
    Canvas canvas("WallPaper.png", 140, 512, kKeyMagenta, Finish::Opaque);
    for (int side = 0; side < 2; ++side) {
        Cell c(canvas, 70 * side, 0, 70, 512, side == 0 ? "left panel" : "right panel");
        cairo_t* cr = c.cr();
        cairo_rectangle(cr, 0, 0, 70, 512);
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 70, 0);
        const double inner = side == 0 ? 1 : 0;
        cairo_pattern_add_color_stop_rgb(p, inner, 0.12, 0.14, 0.3);
        cairo_pattern_add_color_stop_rgb(p, 1 - inner, 0.04, 0.05, 0.12);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
        // Faint carved rhombs, none under the HUD.
        for (int j = 0; j < 12; ++j) {
            const double y = 21 + j * 42.5;
            if (InHudBand(side, y - 17, y + 17)) continue;
            cairo_move_to(cr, 35, y - 16);
            cairo_line_to(cr, 50, y);
            cairo_line_to(cr, 35, y + 16);
            cairo_line_to(cr, 20, y);
            cairo_close_path(cr);
        }
        SetColour(cr, Hex(0x1E2550));
        cairo_fill_preserve(cr);
        SetColour(cr, Hex(0x2E3A78));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        // The trim in pieces between the bands.
        const double edge = side == 0 ? 66 : 4;
        const double line = side == 0 ? 61 : 8;
        // (The right panel's HUD keeps clear of its trim, which runs whole.)
        const std::vector<HudBand> cuts = side == 0 ? kHudBands[0] : std::vector<HudBand>{};
        std::vector<HudBand> pieces;
        double from = 0;
        for (const HudBand& b : cuts) {
            pieces.push_back({from, b.top});
            from = b.bottom;
        }
        pieces.push_back({from, 512});
        for (const HudBand& piece : pieces) {
            cairo_rectangle(cr, edge - 2, piece.top, 4, piece.bottom - piece.top);
            cairo_rectangle(cr, line, piece.top, 1, piece.bottom - piece.top);
        }
        FillVertical(cr, 0, 512, Hex(0xF0D080), Hex(0x8A6020));
        cairo_new_path(cr);
        for (const HudBand& b : cuts) {
            for (double y : {b.top, b.bottom}) {
                cairo_move_to(cr, edge, y - 3);
                cairo_line_to(cr, edge + 3, y);
                cairo_line_to(cr, edge, y + 3);
                cairo_line_to(cr, edge - 3, y);
                cairo_close_path(cr);
            }
        }
        SetColour(cr, Hex(0xF0D080));
        cairo_fill(cr);
    }
    return canvas.Save(folder);
}

bool DrawContinue(const std::string& folder)
{
    Canvas canvas("Continue.png", 512, 256, kKeyMagenta, Finish::Keyed);
    {
        Cell c(canvas, 0, 0, 236, 28, "caption");
        TextInBox(c.cr(), 0, 0, 236, 28, "CONTINUE?", Label(26, Hex(0xFFFFFF), Hex(0xFF9AB0), Hex(0x500018), 2));
    }
    {
        Cell c(canvas, 0, 28, 61, 23, "yes");
        TextInBox(c.cr(), 0, 0, 61, 23, "YES", Label(20, Hex(0xFFFFFF), Hex(0x80FFA0), Hex(0x003010), 1.6));
    }
    {
        Cell c(canvas, 61, 28, 42, 23, "no");
        TextInBox(c.cr(), 0, 0, 42, 23, "NO", Label(20, Hex(0xFFFFFF), Hex(0xFF8080), Hex(0x400000), 1.6));
    }
    {
        Cell c(canvas, 103, 28, 175, 19, "hint (yes)");
        TextStyle t = Label(15, Hex(0xFFFFFF), Hex(0xC0E0FF), Hex(0x101840), 1.2);
        t.bold = false;
        TextInBox(c.cr(), 0, 0, 175, 19, U8(u8"その場で復活します"), t);
    }
    {
        Cell c(canvas, 0, 51, 287, 19, "hint (no)");
        TextStyle t = Label(15, Hex(0xFFFFFF), Hex(0xC0E0FF), Hex(0x101840), 1.2);
        t.bold = false;
        TextInBox(c.cr(), 0, 0, 287, 19, U8(u8"ゲームを終了してスコアを記録します"), t);
    }
    const TextStyle glyph = Label(21, Hex(0xFFFFFF), Hex(0xFFC040), Hex(0x3A1800), 1.5);
    for (int d = 0; d < 10; ++d) Digit(canvas, 236 + 22 * d, 0, 22, 21, d, glyph, "digit");
    {
        Cell c(canvas, 456, 0, 22, 21, "times");
        TextInBox(c.cr(), 0, 0, 22, 21, U8(u8"×"), glyph);
    }
    {
        Cell c(canvas, 479, 0, 22, 21, "equals");
        TextInBox(c.cr(), 0, 0, 22, 21, "=", glyph);
    }
    {
        Cell c(canvas, 287, 21, 33, 34, "credits sign");
        cairo_t* cr = c.cr();
        cairo_arc(cr, 16.5, 17, 14, 0, kTau);
        cairo_pattern_t* p = cairo_pattern_create_radial(12, 12, 1, 16.5, 17, 14);
        cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 0.8);
        cairo_pattern_add_color_stop_rgb(p, 0.6, 1, 0.8, 0.2);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.7, 0.45, 0.05);
        cairo_set_source(cr, p);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(p);
        SetColour(cr, Hex(0x4A2800));
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        TextInBox(cr, 8, 8, 17, 18, "C", Label(16, Hex(0x6A3A00), Hex(0x4A2000), Hex(0xFFF0A0), 0.8));
    }
    // The high-score bars, one colour per character.
    const Rgb bars[3] = {HeroineLook(0).outfit, HeroineLook(1).outfit, HeroineLook(2).outfit};
    const char* names[3] = {"score bar c0", "score bar c1", "score bar other"};
    for (int k = 0; k < 3; ++k) {
        Cell c(canvas, 0, 70 + 48 * k, 512, 48, names[k]);
        cairo_t* cr = c.cr();
        cairo_move_to(cr, 2, 4);
        cairo_line_to(cr, 490, 4);
        cairo_line_to(cr, 510, 24);
        cairo_line_to(cr, 490, 44);
        cairo_line_to(cr, 2, 44);
        cairo_close_path(cr);
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 512, 0);
        cairo_pattern_add_color_stop_rgb(p, 0, bars[k].r, bars[k].g, bars[k].b);
        cairo_pattern_add_color_stop_rgb(p, 1, Darker(bars[k], 0.75).r, Darker(bars[k], 0.75).g,
                                         Darker(bars[k], 0.75).b);
        cairo_set_source(cr, p);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(p);
        SetColour(cr, Lighter(bars[k], 0.5));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        // A small portrait of the character's sprite at the left end.
        if (k < 3) {
            cairo_save(cr);
            cairo_translate(cr, 10, 2);
            cairo_scale(cr, 0.8, 0.8);
            cairo_rectangle(cr, 0, 0, 32, 50);
            cairo_clip(cr);
            DrawPilot(cr, HeroineLook(k), {0, 0, 0, 4, 0});
            cairo_restore(cr);
        }
    }
    return canvas.Save(folder);
}

bool DrawResult(const std::string& folder)
{
    Canvas canvas("Result.png", 512, 512, kKeyMagenta, Finish::Keyed);
    Cell c(canvas, 0, 0, 512, 512, "tally panel");
    cairo_t* cr = c.cr();
    // Drawn from screen row 0, the panel's last 32 rows fall below the
    // screen: the frame ends above them.
    RoundedRect(cr, 16, 20, 480, 454, 16);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 20, 0, 480);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.1, 0.12, 0.3);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.03, 0.03, 0.1);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    SetColour(cr, Hex(0xE8C060));
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    RoundedRect(cr, 24, 28, 464, 438, 12);
    SetColour(cr, Hex(0x8A6A28));
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    TextInBox(cr, 40, 40, 432, 70, "STAGE CLEAR", Label(52, Hex(0xFFFFFF), Hex(0xFFB030), Hex(0x4A1800), 2.5));
    // Row labels left of where the game writes the figures (screen x - 64).
    struct Row {
        int y;
        const char* text;
    };
    const Row rows[] = {{140, "SCORE"}, {210, "COMBO"}, {275, "LIFE"}, {340, "BOMB"}, {405, "TOTAL"}};
    for (const Row& r : rows) {
        TextInBox(cr, 34, r.y - 2, 100, 25, r.text, Label(20, Hex(0xFFFFFF), Hex(0x90C8FF), Hex(0x101840), 1.4));
        cairo_move_to(cr, 34, r.y + 27.5);
        cairo_line_to(cr, 478, r.y + 27.5);
        SetColour(cr, Hex(0x3A4680));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    return canvas.Save(folder);
}

bool DrawGameOver(const std::string& folder)
{
    Canvas canvas("GameOver.png", 512, 512, kKeyNone, Finish::Opaque);
    Cell c(canvas, 0, 0, 512, 512, "game over");
    cairo_t* cr = c.cr();
    cairo_pattern_t* p = cairo_pattern_create_radial(256, 240, 30, 256, 256, 380);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.3, 0.02, 0.06);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.02, 0, 0.02);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    DrawMagicCircle(cr, 256, 250, 200, Hex(0x6A1028), Hex(0x300010), 0.2, 5);
    TextInBox(cr, 40, 170, 432, 100, "GAME OVER", Label(80, Hex(0xFFFFFF), Hex(0xFF4060), Hex(0x200008), 3));
    TextStyle t = Label(26, Hex(0xFFD0D8), Hex(0xC08090), Hex(0x200008), 1.5);
    t.face = Face::Mincho;
    t.bold = false;
    TextInBox(cr, 60, 280, 392, 40, U8(u8"― 旅はここで途切れた ―"), t);
    return canvas.Save(folder);
}

// One title part of a boss name card: its cell's width and the span its
// ink keeps to, from the cell's left, so that on screen it neither runs off
// the edge nor into the piece beside it.
struct CardTitle {
    const char8_t* text;
    int width;
    int inkLeft, inkRight;
};

// A boss name card (drawn additively): five large letters, four on the top
// row and one below at the left, then the two parts of its title.
bool DrawBossName(const std::string& folder, const char* file, const char8_t* const letters[5], const CardTitle& a,
                  const CardTitle& b, const char8_t* last, int width, int height, Rgb top, Rgb bottom)
{
    Canvas canvas(file, width, height, kKeyNone, Finish::Glow);
    cairo_set_source_rgb(canvas.cr(), 0, 0, 0);
    cairo_paint(canvas.cr());
    const TextStyle big = Label(104, top, bottom, Darker(bottom, 0.6), 3);
    for (int i = 0; i < 5; ++i) {
        Cell c(canvas, i < 4 ? 120 * i : 0, i < 4 ? 0 : 120, 120, 120, N("letter", i));
        Glow(c.cr(), 60, 60, 58, Darker(bottom, 0.4), Darker(bottom, 0.85), 0.8);
        TextInBox(c.cr(), 4, 4, 112, 112, U8(letters[i]), big);
    }
    canvas.Mark(0, 0, 480, 120, "name row");
    TextStyle sub = Label(84, Lighter(top, 0.2), bottom, Darker(bottom, 0.6), 2.5);
    sub.face = Face::Mincho;
    {
        Cell c(canvas, 120, 120, a.width, 120, "title A");
        TextInBox(c.cr(), a.inkLeft, 8, a.inkRight - a.inkLeft, 104, U8(a.text), sub);
    }
    {
        Cell c(canvas, 0, 240, b.width, 120, "title B");
        TextInBox(c.cr(), b.inkLeft, 8, b.inkRight - b.inkLeft, 104, U8(b.text), sub);
    }
    if (last) {
        Cell c(canvas, 0, 360, 120, 120, "title end");
        TextInBox(c.cr(), 8, 8, 104, 104, U8(last), sub);
    }
    return canvas.Save(folder);
}

bool DrawBossNames(const std::string& folder)
{
    const char8_t* const s1[5] = {u8"ヴ", u8"ァ", u8"ル", u8"ガ", u8"ン"};
    const char8_t* const s2[5] = {u8"イ", u8"グ", u8"ニ", u8"ー", u8"ザ"};
    // Stage 1 shows its titles at half size from x 120 and x 312 on screen,
    // the first overlapping the second by 4 px.
    const CardTitle s1a{u8"翠晶の", 392, 4, 380}, s1b{u8"守護機神", 512, 12, 504};
    // Stage 2 shows the first from x 320 and the second from x 460, which
    // overlap by 40 px, and the screen ends 180 px into the second.
    const CardTitle s2a{u8"灼熱の", 360, 4, 272}, s2b{u8"六臂魔神", 480, 8, 352};
    return DrawBossName(folder, "Stage1BossName.png", s1, s1a, s1b, u8"◆", 512, 480, Hex(0xE0FFF0), Hex(0x30C080)) &&
           DrawBossName(folder, "Stage2BossName.png", s2, s2a, s2b, nullptr, 480, 360, Hex(0xFFF0C0), Hex(0xFF5020));
}

bool WriteHud(const std::string& out)
{
    const std::string folder = out + "/data/texture";
    return MakeFolder(folder) && StartFonts() && DrawInter(folder) && DrawWallPaper(folder) && DrawContinue(folder) &&
           DrawResult(folder) && DrawGameOver(folder) && DrawBossNames(folder);
}

const Register kRegister{{"hud", 120, &WriteHud}};

}  // namespace
}  // namespace datagen
