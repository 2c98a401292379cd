// The scenes' pictures: the maker's logo, the title (backdrops, the turning
// star circle, the title word, the menu), key configuration, the prologue
// backdrop, the high-score header, the stage select map, the weapon demo's
// strips, the closing words and the stage-1 fog.
#include <algorithm>
#include <cmath>
#include <string>

#include "DatagenArt.h"
#include "DatagenCanvas.h"
#include "DatagenRegistry.h"
#include "KeyConfigRows.h"

namespace datagen {
namespace {

constexpr double kTau = 2 * M_PI;

std::string N(const char* what, int f)
{
    return std::string(what) + " " + std::to_string(f);
}

TextStyle Title(double size, Rgb top, Rgb bottom, Rgb outline, double outlineWidth, Face face = Face::Gothic)
{
    TextStyle t;
    t.face = face;
    t.size = size;
    t.fill = top;
    t.fill2 = bottom;
    t.gradient = true;
    t.outline = outline;
    t.outlineWidth = outlineWidth;
    t.bold = face == Face::Gothic;
    return t;
}

// A sky with stars: a vertical gradient, scattered stars, an optional moon.
void Sky(cairo_t* cr, double w, double h, Rgb top, Rgb bottom, int stars, std::uint32_t seed, double moon)
{
    cairo_rectangle(cr, 0, 0, w, h);
    FillVertical(cr, 0, h, top, bottom);
    cairo_new_path(cr);
    Random rnd(seed);
    for (int i = 0; i < stars; ++i) {
        const double x = rnd.Uniform(0, w), y = rnd.Uniform(0, h * 0.7);
        const double r = rnd.Uniform(0.4, 1.5);
        cairo_arc(cr, x, y, r, 0, kTau);
        SetColour(cr, {1, 1, 1}, rnd.Uniform(0.4, 1.0) * (1 - y / h));
        cairo_fill(cr);
    }
    if (moon > 0) {
        Glow(cr, w * 0.75, h * 0.2, moon * 3, Hex(0xFFF8E0), Darker(top, 0.2), 0.35);
        cairo_arc(cr, w * 0.75, h * 0.2, moon, 0, kTau);
        SetColour(cr, Hex(0xFFF6DA));
        cairo_fill(cr);
    }
}

// A ridge of mountains across the picture.
void Ridge(cairo_t* cr, double w, double h, double base, double height, Rgb colour, std::uint32_t seed)
{
    Random rnd(seed);
    cairo_move_to(cr, 0, h);
    double x = 0;
    cairo_line_to(cr, 0, base - rnd.Uniform(0, height));
    while (x < w) {
        x += rnd.Uniform(w * 0.05, w * 0.14);
        cairo_line_to(cr, x, base - rnd.Uniform(0.2, 1.0) * height);
    }
    cairo_line_to(cr, w, h);
    cairo_close_path(cr);
    SetColour(cr, colour);
    cairo_fill(cr);
}

// A castle silhouette on a hill.
void Castle(cairo_t* cr, double x, double base, double s, Rgb colour, Rgb windows)
{
    const double towers[][3] = {{-60, 50, 10}, {-30, 85, 12}, {0, 120, 14}, {30, 80, 12}, {62, 55, 10}};
    for (const auto& t : towers) {
        cairo_rectangle(cr, x + (t[0] - t[2]) * s, base - t[1] * s, t[2] * 2 * s, t[1] * s);
        cairo_move_to(cr, x + (t[0] - t[2] - 3) * s, base - t[1] * s);
        cairo_line_to(cr, x + t[0] * s, base - (t[1] + 28) * s);
        cairo_line_to(cr, x + (t[0] + t[2] + 3) * s, base - t[1] * s);
        cairo_close_path(cr);
    }
    cairo_rectangle(cr, x - 70 * s, base - 40 * s, 140 * s, 40 * s);
    SetColour(cr, colour);
    cairo_fill(cr);
    for (const auto& t : towers) {
        cairo_rectangle(cr, x + (t[0] - 2) * s, base - t[1] * s * 0.7, 4 * s, 7 * s);
    }
    SetColour(cr, windows);
    cairo_fill(cr);
}

bool DrawLogo(const std::string& folder)
{
    {
        Canvas back("LogoBack.png", 256, 256, kKeyNone, Finish::Opaque);
        Cell c(back, 0, 0, 256, 256, "logo backdrop");
        cairo_pattern_t* p = cairo_pattern_create_radial(128, 128, 10, 128, 128, 190);
        cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 1);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.82, 0.86, 0.92);
        cairo_set_source(c.cr(), p);
        cairo_paint(c.cr());
        cairo_pattern_destroy(p);
        if (!back.Save(folder)) return false;
    }
    Canvas canvas("Logo.png", 512, 512, kKeyMagenta, Finish::Keyed);
    {
        // The maker's emblem: a wing in a ring over the studio's name.
        Cell c(canvas, 0, 0, 200, 223, "maker logo");
        cairo_t* cr = c.cr();
        cairo_arc(cr, 100, 88, 72, 0, kTau);
        FillStroke(cr, Hex(0x2A3A80), Hex(0x101840), 4);
        cairo_arc(cr, 100, 88, 60, 0, kTau);
        SetColour(cr, Hex(0xE8C060));
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        for (int i = 0; i < 5; ++i) {
            cairo_move_to(cr, 70, 118);
            cairo_curve_to(cr, 80 + i * 8, 70 - i * 6, 110 + i * 6, 50 - i * 4, 140 - i * 3, 44 + i * 10);
            cairo_curve_to(cr, 120, 70, 96, 96, 70, 118);
            cairo_close_path(cr);
        }
        SetColour(cr, Hex(0xF4F6FF));
        cairo_fill(cr);
        TextInBox(cr, 4, 168, 192, 34, "VELL WORKS", Title(30, Hex(0x2A3A80), Hex(0x101840), Hex(0xFFFFFF), 1.5));
        TextStyle t = Title(14, Hex(0x5A6AA0), Hex(0x5A6AA0), Hex(0xFFFFFF), 0);
        t.bold = false;
        TextInBox(cr, 20, 202, 160, 18, "presents", t);
    }
    // The weapon demo's strips and zooming title.
    const TextStyle get = Title(30, Hex(0xFFFFFF), Hex(0xFFC040), Hex(0x4A1800), 2);
    {
        Cell c(canvas, 200, 0, 124, 41, "sword strip A");
        TextInBox(c.cr(), 0, 0, 124, 41, "GET!", get);
    }
    {
        Cell c(canvas, 200, 41, 240, 39, "sword strip B");
        TextInBox(c.cr(), 0, 0, 240, 39, U8(u8"聖剣ルクスブレイド"),
                  Title(28, Hex(0xFFFFFF), Hex(0x80C0FF), Hex(0x001040), 2, Face::Mincho));
    }
    {
        Cell c(canvas, 200, 80, 175, 32, "flame strip A");
        TextInBox(c.cr(), 0, 0, 175, 32, "NEW POWER!", get);
    }
    {
        Cell c(canvas, 200, 112, 194, 32, "flame strip B");
        TextInBox(c.cr(), 0, 0, 194, 32, U8(u8"炎術フレアロンド"),
                  Title(26, Hex(0xFFFFE0), Hex(0xFF6020), Hex(0x400800), 2, Face::Mincho));
    }
    {
        Cell c(canvas, 0, 223, 344, 63, "zooming title");
        TextInBox(c.cr(), 0, 0, 344, 63, "SPECIAL WEAPON", Title(48, Hex(0xFFFFFF), Hex(0xFFB030), Hex(0x3A1000), 3));
    }
    return canvas.Save(folder);
}

// Floating islands over clouds, at dusk (1) and at night (2); the title
// crossfades between the two.
void TitleLand(cairo_t* cr, bool night)
{
    Sky(cr, 512, 512, night ? Hex(0x060A24) : Hex(0x2A2A6A), night ? Hex(0x24306A) : Hex(0xF08A6A), night ? 220 : 60,
        night ? 5 : 6, night ? 26 : 0);
    Random rnd(night ? 7 : 8);
    for (int layer = 0; layer < 3; ++layer) {
        const double y = 330 + layer * 60;
        for (int i = 0; i < 9; ++i) {
            const double x = rnd.Uniform(-40, 552);
            Ellipse(cr, x, y + rnd.Uniform(-10, 10), rnd.Uniform(60, 120), rnd.Uniform(18, 30));
        }
        const Rgb cloud =
            night ? Mix(Hex(0x2A3470), Hex(0x50609A), layer / 2.0) : Mix(Hex(0xE08A90), Hex(0xFFD0B0), layer / 2.0);
        FillVertical(cr, y - 40, y + 35, Lighter(cloud, 0.35), Darker(cloud, 0.12));
        cairo_new_path(cr);
    }
    // Islands with a tower.
    const double islands[3][3] = {{120, 250, 70}, {380, 200, 95}, {260, 300, 45}};
    for (const auto& is : islands) {
        cairo_move_to(cr, is[0] - is[2], is[1]);
        cairo_curve_to(cr, is[0] - is[2] * 0.6, is[1] + is[2] * 0.9, is[0] + is[2] * 0.3, is[1] + is[2] * 1.2,
                       is[0] + is[2], is[1]);
        cairo_close_path(cr);
        SetColour(cr, night ? Hex(0x141830) : Hex(0x5A3A4A));
        cairo_fill(cr);
        Ellipse(cr, is[0], is[1], is[2], is[2] * 0.18);
        SetColour(cr, night ? Hex(0x1E3A3A) : Hex(0x4A8A5A));
        cairo_fill(cr);
    }
    Castle(cr, 380, 205, 0.55, night ? Hex(0x0E1024) : Hex(0x3A2A40), night ? Hex(0xFFE080) : Hex(0xFFD0A0));
}

bool DrawTitle(const std::string& folder)
{
    for (int k = 1; k <= 2; ++k) {
        Canvas canvas(k == 1 ? "TitleBack1.png" : "TitleBack2.png", 512, 512, kKeyNone, Finish::Opaque);
        Cell c(canvas, 0, 0, 512, 512, "backdrop");
        TitleLand(c.cr(), k == 2);
        if (!canvas.Save(folder)) return false;
    }
    {
        Canvas canvas("TitlePenta.png", 512, 512, kKeyMagenta, Finish::Glow);
        Cell c(canvas, 0, 0, 400, 415, "star circle");
        DrawMagicCircle(c.cr(), 200, 207.5, 198, Hex(0xFFD0F0), Hex(0x8040C0), 0, 5);
        if (!canvas.Save(folder)) return false;
    }
    {
        // The title word, laid out across 606 pixels and cut in two halves.
        Canvas canvas("TitleWord1.png", 512, 386, kKeyBlack, Finish::Keyed);
        canvas.Mark(0, 0, 299, 193, "left half");
        canvas.Mark(0, 193, 307, 193, "right half");
        for (int half = 0; half < 2; ++half) {
            Cell c(canvas, 0, 193 * half, half == 0 ? 299 : 307, 193, "");
            cairo_t* cr = c.cr();
            cairo_translate(cr, half == 0 ? 0 : -299, 0);
            TextStyle t = Title(150, Hex(0xFFFFFF), Hex(0x7AA0FF), Hex(0x0A1040), 5, Face::Mincho);
            t.letterSpacing = 4;
            TextInBox(cr, 6, 0, 594, 150, "ORVELLIS", t);
            TextStyle sub = Title(26, Hex(0xFFF0C0), Hex(0xE0A040), Hex(0x201000), 2, Face::Mincho);
            sub.letterSpacing = 10;
            TextInBox(cr, 100, 148, 406, 40, U8(u8"オルヴェリス 星環の魔女たち"), sub);
        }
        if (!canvas.Save(folder)) return false;
    }
    {
        // The menu: a faint glow layer, the words, and an ornament line below.
        Canvas canvas("TitleWord2.png", 300, 440, kKeyMagenta, Finish::Keyed);
        const char8_t* rows[3] = {u8"ゲームスタート", u8"キーコンフィグ", u8"ゲーム終了"};
        {
            Cell c(canvas, 0, 0, 300, 150, "menu words");
            for (int i = 0; i < 3; ++i)
                TextInBox(c.cr(), 40, 19 + 39 * i, 220, 30, U8(rows[i]),
                          Title(24, Hex(0xFFFFFF), Hex(0xC0D8FF), Hex(0x0A1040), 2));
        }
        {
            Cell c(canvas, 0, 150, 300, 150, "menu glow (tinted)");
            for (int i = 0; i < 3; ++i) {
                RoundedRect(c.cr(), 30, 19 + 39 * i, 240, 30, 12);
                SetColour(c.cr(), {1, 1, 1});
                cairo_fill(c.cr());
            }
        }
        {
            Cell c(canvas, 0, 300, 300, 140, "menu ornament");
            cairo_t* cr = c.cr();
            for (double y : {8.0, 130.0}) {
                cairo_move_to(cr, 40, y);
                cairo_line_to(cr, 260, y);
                SetColour(cr, Hex(0xE8C060));
                cairo_set_line_width(cr, 2);
                cairo_stroke(cr);
                Star(cr, 150, y, 6, 2.5, 4, 0);
                SetColour(cr, Hex(0xFFF0B0));
                cairo_fill(cr);
            }
        }
        if (!canvas.Save(folder)) return false;
    }
    // Key configuration: four button rows and the way back.
    Canvas canvas("KeyConfig.png", 512, 512, kKeyMagenta, Finish::Keyed);
    Cell c(canvas, 0, 0, 512, 512, "key configuration");
    cairo_t* cr = c.cr();
    // The game draws the panel from screen row 0, so its last 32 rows fall
    // below the screen: the frame ends above them.
    RoundedRect(cr, 20, 30, 472, 444, 16);
    FillStroke(cr, Hex(0x141A40), Hex(0xE8C060), 4);
    TextInBox(cr, 40, 50, 432, 50, U8(u8"キーコンフィグ"), Title(36, Hex(0xFFFFFF), Hex(0xFFC060), Hex(0x3A1800), 2));
    for (int i = 0; i < 4; ++i) {
        const double y = 130 + 64.3 * i;
        TextInBox(cr, 50, y, 240, 28, U8(kKeyConfigRows[i].label),
                  Title(20, Hex(0xFFFFFF), Hex(0xB0D0FF), Hex(0x0A1040), 1.5));
        RoundedRect(cr, 302, y - 2, 84, 32, 6);
        SetColour(cr, Hex(0x2A3470));
        cairo_fill(cr);
    }
    // What the rows set: the pad's buttons, never the keyboard's keys.
    TextStyle note = Title(16, Hex(0xFFFFFF), Hex(0xFFE0A0), Hex(0x0A1040), 1.2);
    for (int i = 0; i < 2; ++i) TextInBox(cr, 50, 362 + 24 * i, 412, 22, U8(kKeyConfigNote[i]), note);
    RoundedRect(cr, 206, 420, 100, 30, 8);
    SetColour(cr, Hex(0x2A3470));
    cairo_fill(cr);
    TextInBox(cr, 206, 420, 100, 30, U8(u8"もどる"), Title(20, Hex(0xFFFFFF), Hex(0xFFC060), Hex(0x3A1800), 1.5));
    return canvas.Save(folder);
}

bool DrawPrologueAndEnding(const std::string& folder)
{
    {
        Canvas canvas("PrologueBack1.png", 512, 512, kKeyNone, Finish::Opaque);
        Cell c(canvas, 0, 0, 512, 512, "prologue backdrop");
        cairo_t* cr = c.cr();
        Sky(cr, 512, 512, Hex(0x03051A), Hex(0x1A2450), 300, 11, 34);
        Ridge(cr, 512, 512, 400, 90, Hex(0x10163A), 3);
        Castle(cr, 180, 420, 1.0, Hex(0x080A1E), Hex(0xFFD070));
        Ridge(cr, 512, 512, 470, 50, Hex(0x070A1A), 4);
        if (!canvas.Save(folder)) return false;
    }
    {
        Canvas canvas("Word.png", 512, 512, kKeyMagenta, Finish::Keyed);
        Cell c(canvas, 0, 0, 512, 512, "closing words");
        cairo_t* cr = c.cr();
        TextInBox(cr, 40, 120, 432, 120, "Fin",
                  Title(120, Hex(0xFFFFFF), Hex(0xFFD080), Hex(0x201040), 4, Face::Mincho));
        TextStyle t = Title(26, Hex(0xFFFFFF), Hex(0xD0E0FF), Hex(0x101030), 2, Face::Mincho);
        TextInBox(cr, 40, 270, 432, 40, U8(u8"星環の空に、ふたたび光が戻った"), t);
        TextInBox(cr, 40, 330, 432, 40, "Thank you for playing", t);
        for (int i = 0; i < 3; ++i) {
            Cell s(canvas, 176 + 56 * i, 400, 32, 56, "");
            DrawPilot(s.cr(), HeroineLook(i), {0, 0, 0, 0, 1});
        }
        if (!canvas.Save(folder)) return false;
    }
    {
        Canvas canvas("HighScore.png", 512, 512, kKeyMagenta, Finish::Keyed);
        Cell c(canvas, 0, 0, 512, 512, "high score header");
        cairo_t* cr = c.cr();
        TextInBox(cr, 60, 14, 392, 60, "HIGH SCORE", Title(50, Hex(0xFFFFFF), Hex(0xFFB030), Hex(0x3A1000), 3));
        const char* ranks[5] = {"1ST", "2ND", "3RD", "4TH", "5TH"};
        for (int i = 0; i < 5; ++i)
            TextInBox(cr, 44, 98 + 73 * i, 66, 34, ranks[i], Title(24, Hex(0xFFFFFF), Hex(0xFFE090), Hex(0x201000), 2));
        if (!canvas.Save(folder)) return false;
    }
    return true;
}

// The stage select map (an old chart of the realm), the point marker and
// frame, and the names of the four places.
// Text centred in a box as TextInBox draws it, laid out in a box `squeeze`
// times wider and then narrowed to fit: a long name keeps the height that
// reads instead of shrinking whole.
void SqueezedText(cairo_t* cr, double x, double y, double w, double h, const char* utf8, const TextStyle& style,
                  double squeeze)
{
    const int width = static_cast<int>(std::ceil(w / squeeze)), height = static_cast<int>(std::ceil(h));
    cairo_surface_t* text = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* t = cairo_create(text);
    TextInBox(t, 0, 0, width, height, utf8, style);
    cairo_destroy(t);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, squeeze, 1);
    cairo_set_source_surface(cr, text, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(text);
}

bool DrawStageSelect(const std::string& folder)
{
    Canvas canvas("StageSelect.png", 512, 520, kKeyMagenta, Finish::Keyed);
    {
        Cell c(canvas, 0, 0, 486, 391, "map");
        cairo_t* cr = c.cr();
        RoundedRect(cr, 2, 2, 482, 387, 14);
        cairo_pattern_t* p = cairo_pattern_create_radial(243, 195, 40, 243, 195, 300);
        cairo_pattern_add_color_stop_rgb(p, 0, 0.93, 0.86, 0.68);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.7, 0.56, 0.36);
        cairo_set_source(cr, p);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(p);
        SetColour(cr, Hex(0x5A3A18));
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
        // Sea and coast.
        cairo_move_to(cr, 2, 230);
        cairo_curve_to(cr, 60, 250, 40, 330, 120, 389);
        cairo_line_to(cr, 2, 389);
        cairo_close_path(cr);
        SetColour(cr, Hex(0x7AA0B8));
        cairo_fill(cr);
        // The volcano at point 1, the temple at 2, the castle at 3, the tower at 4.
        const double places[4][2] = {{347, 74}, {227, 314}, {97, 144}, {47, 304}};
        cairo_move_to(cr, places[0][0] - 60, places[0][1] + 40);
        cairo_line_to(cr, places[0][0] - 12, places[0][1] - 20);
        cairo_line_to(cr, places[0][0] + 12, places[0][1] - 20);
        cairo_line_to(cr, places[0][0] + 60, places[0][1] + 40);
        cairo_close_path(cr);
        FillStroke(cr, Hex(0x8A5A3A), Hex(0x4A2A10), 2);
        Glow(cr, places[0][0], places[0][1] - 24, 22, Hex(0xFFD040), Hex(0xFF3000), 0.9);
        Ellipse(cr, places[1][0], places[1][1], 40, 22);
        FillStroke(cr, Hex(0xD8E8F0), Hex(0x6A8098), 2);
        Castle(cr, places[2][0], places[2][1] + 20, 0.3, Hex(0x5A4A3A), Hex(0xE8D8A0));
        cairo_rectangle(cr, places[3][0] - 6, places[3][1] - 50, 12, 60);
        FillStroke(cr, Hex(0x6A6A7A), Hex(0x2A2A3A), 1.5);
        // Roads between the places.
        const double dash[2] = {6, 5};
        cairo_set_dash(cr, dash, 2, 0);
        cairo_move_to(cr, places[0][0], places[0][1] + 30);
        cairo_curve_to(cr, 300, 200, 260, 250, places[1][0], places[1][1]);
        cairo_move_to(cr, places[1][0], places[1][1]);
        cairo_curve_to(cr, 170, 260, 130, 200, places[2][0], places[2][1]);
        cairo_move_to(cr, places[2][0], places[2][1]);
        cairo_curve_to(cr, 70, 220, 60, 260, places[3][0], places[3][1]);
        SetColour(cr, Hex(0x7A2A10));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
        // A compass rose.
        Star(cr, 430, 330, 30, 7, 4, 0);
        FillStroke(cr, Hex(0xC89A50), Hex(0x5A3A18), 1.5);
    }
    // The plate every label is drawn on; the game lays each label 20 px
    // right of the plate's left edge and 9 to 12 px above its top.
    constexpr double kPlateW = 95, kPlateBorder = 2.5, kPlateInset = 1.5;
    const Rgb plateFill = Hex(0x141A40), plateRim = Hex(0xE8C060);
    {
        Cell c(canvas, 0, 463, 95, 33, "label frame");
        RoundedRect(c.cr(), kPlateInset, kPlateInset, kPlateW - 2 * kPlateInset, 30, 8);
        FillStroke(c.cr(), plateFill, plateRim, kPlateBorder);
    }
    for (int f = 0; f < 4; ++f) {
        Cell c(canvas, 95 + 49 * f, 463, 49, 49, N("point blink", f));
        const double pulse = 0.6 + 0.4 * std::cos(f * kTau / 4);
        cairo_arc(c.cr(), 24.5, 24.5, 11 + 9 * pulse, 0, kTau);
        FillStroke(c.cr(), Mix(Hex(0xFF8040), Hex(0xFFF0A0), pulse), Hex(0x5A1A00), 2);
        cairo_arc(c.cr(), 24.5, 24.5, 6, 0, kTau);
        SetColour(c.cr(), {1, 1, 1});
        cairo_fill(c.cr());
    }
    const TextStyle name = Title(20, Hex(0xFFFFFF), Hex(0xFFD080), Hex(0x2A1000), 1.6);
    struct Label {
        int x, y, w, h;
        int plateLeft, plateTop;      // the plate's corner where the game lays it, from the label's
        int sharedTop, sharedBottom;  // rows the label shares with the one above or below it
        double squeeze;               // the name's width, condensed to fit at a readable height
        const char8_t* text;
        const char* mark;
    };
    // Points 2 and 4 end one and two rows into points 1 and 3: those rows
    // stay empty in both, so neither label shows a strip of the other (what
    // they leave open lies on the plate).
    const Label labels[4] = {{296, 488, 110, 26, -20, 9, 1, 0, 0.72, u8"灼熱の火山", "label point 1"},
                             {296, 463, 60, 26, -20, 12, 0, 1, 1, u8"氷殿", "label point 2"},
                             {417, 486, 70, 26, -20, 10, 2, 0, 1, u8"古城", "label point 3"},
                             {417, 463, 80, 25, -20, 12, 0, 2, 1, u8"天空塔", "label point 4"}};
    // Each label is a raised tab of its plate: the tab keeps inside the
    // plate's sides, its navy runs down over the plate's top rim so the two
    // read as one piece, and the name sits on it.
    for (const Label& l : labels) {
        Cell c(canvas, l.x, l.y, l.w, l.h, l.mark);
        cairo_t* cr = c.cr();
        cairo_rectangle(cr, 0, l.sharedTop, l.w, l.h - l.sharedTop - l.sharedBottom);
        cairo_clip(cr);
        const double bottom = l.h - l.sharedBottom;
        const double plateRight = l.plateLeft + kPlateW - kPlateInset;
        const double right = std::min(static_cast<double>(l.w) - kPlateBorder / 2, plateRight);
        const double left = kPlateBorder / 2, top = l.sharedTop + kPlateBorder / 2, r = 6;
        const double rimFoot = l.plateTop + kPlateInset + kPlateBorder / 2;
        // Where the tab meets the plate's own side, its side runs on down.
        const double rightFoot = right >= plateRight - 0.5 ? bottom : rimFoot;
        cairo_move_to(cr, left, bottom);
        cairo_line_to(cr, left, top + r);
        cairo_arc(cr, left + r, top + r, r, M_PI, 1.5 * M_PI);
        cairo_arc(cr, right - r, top + r, r, 1.5 * M_PI, 2 * M_PI);
        cairo_line_to(cr, right, bottom);
        cairo_close_path(cr);
        SetColour(cr, plateFill);
        cairo_fill(cr);
        cairo_move_to(cr, left, rimFoot);
        cairo_line_to(cr, left, top + r);
        cairo_arc(cr, left + r, top + r, r, M_PI, 1.5 * M_PI);
        cairo_arc(cr, right - r, top + r, r, 1.5 * M_PI, 2 * M_PI);
        cairo_line_to(cr, right, rightFoot);
        SetColour(cr, plateRim);
        cairo_set_line_width(cr, kPlateBorder);
        cairo_stroke(cr);
        SqueezedText(cr, left + 3, top + 2, right - left - 6, bottom - top - 3, U8(l.text), name, l.squeeze);
    }
    return canvas.Save(folder);
}

// Mist over stage 1: soft light patches (drawn faint over the field, above
// the bullets). The whole mist is kept at a fixed share of opacity, so the
// game's faint draw of it washes a bullet under it less and the bullet keeps
// its rim and colour; the patches still drift over the ground.
constexpr double kFogOpacity = 0.6;

bool DrawFog(const std::string& folder)
{
    Canvas canvas("Fog.png", 512, 512, kKeyNone, Finish::Alpha);
    Cell c(canvas, 0, 0, 512, 512, "fog");
    cairo_t* cr = c.cr();
    cairo_push_group(cr);
    cairo_set_source_rgb(cr, 0.45, 0.5, 0.55);
    cairo_paint(cr);
    Random rnd(42);
    for (int i = 0; i < 70; ++i) {
        const double x = rnd.Uniform(0, 512), y = rnd.Uniform(0, 512), r = rnd.Uniform(40, 110);
        // Drawn at the wrapped places too, so the fog tiles without a seam.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                Glow(cr, x + 512 * dx, y + 512 * dy, r, Hex(0xF0F4FF), Hex(0xA0A8B8), 0.35);
    }
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, kFogOpacity);
    return canvas.Save(folder);
}

bool WriteScenes(const std::string& out)
{
    const std::string folder = out + "/data/texture";
    return MakeFolder(folder) && StartFonts() && DrawLogo(folder) && DrawTitle(folder) &&
           DrawPrologueAndEnding(folder) && DrawStageSelect(folder) && DrawFog(folder);
}

const Register kRegister{{"scenes", 130, &WriteScenes}};

}  // namespace
}  // namespace datagen
