// The talk portraits: "Chara1_1".."Chara1_5", "Chara2_1".."Chara2_8",
// "Chara3_1".."Chara3_8" and the rival's "Ilvane_1".."Ilvane_7", one
// expression each. The scenes cut them in different ways: files shown by
// halves (x 0..229 and 230..459) hold the bust twice, facing right and
// facing left; files shown 320 wide or whole hold one larger bust.
#include <cmath>
#include <filesystem>
#include <string>

#include "DatagenArt.h"
#include "DatagenCanvas.h"
#include "DatagenRegistry.h"

namespace datagen {
namespace {

constexpr double kTau = 2 * M_PI;

// Eye, Brow and Mouth each read the mood on their own, so a new value needs a look at all three. A
// mood that none of them names gets fully open eyes, level brows and a straight mouth, which is
// how Calm is drawn.
enum class Mood { Calm, Smile, Angry, Surprised, Sad, Joy, Troubled, Serious, Smirk, Laugh, Hurt };

// Line colours are derived from the fill they surround, so a change to a character's Look carries
// over to the outlines without a second table.
Rgb Outline(Rgb c)
{
    return Darker(c, 0.65);
}

// Draws one eye centred on (x, y) in layers, each covering part of the one before: white, iris,
// pupil, highlights, then the lid line. The side is -1 or 1 and moves the iris and pupil 1.5 units
// that way.
void Eye(cairo_t* cr, double x, double y, int side, const Look& look, Mood mood)
{
    const bool closed = mood == Mood::Joy || mood == Mood::Laugh;
    // A closed eye is a single upward arch with both ends at y + 2. It returns here, so none of
    // the layers below are painted over it.
    if (closed) {
        cairo_move_to(cr, x - 15, y + 2);
        cairo_curve_to(cr, x - 7, y - 9, x + 7, y - 9, x + 15, y + 2);
        SetColour(cr, Hex(0x2A1418));
        cairo_set_line_width(cr, 3.5);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
        return;
    }
    // The mood scales only the height of the white: 17 * 1.2 = 20.4 for Surprised, 17 * 0.75 =
    // 12.75 for Angry and Serious, and 17 for the other open-eyed moods.
    const double open = mood == Mood::Surprised ? 1.2 : (mood == Mood::Angry || mood == Mood::Serious ? 0.75 : 1.0);
    const double ry = 17 * open;
    // White, iris, pupil and two highlights.
    Ellipse(cr, x, y, 14, ry);
    FillStroke(cr, {1, 1, 1}, Hex(0x2A1418), 2.5);
    const double irisR = mood == Mood::Surprised ? 8 : 10.5;
    // The iris is normally 1.35 times as tall as it is wide, but a narrowed eye caps it. Calm
    // keeps 10.5 * 1.35 = 14.2, below its cap of 16, while Angry is cut to 12.75 - 1 = 11.75.
    // Surprised has a smaller iris, 8 by 10.8, so more white shows around it.
    Ellipse(cr, x + side * 1.5, y + 2, irisR, std::min(ry - 1, irisR * 1.35));
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y - 14, 0, y + 16);
    cairo_pattern_add_color_stop_rgb(p, 0, Darker(look.eyes, 0.55).r, Darker(look.eyes, 0.55).g,
                                     Darker(look.eyes, 0.55).b);
    cairo_pattern_add_color_stop_rgb(p, 1, Lighter(look.eyes, 0.35).r, Lighter(look.eyes, 0.35).g,
                                     Lighter(look.eyes, 0.35).b);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    // The cairo context holds its own reference to the pattern from cairo_set_source, so this only
    // gives up ours. Without it one pattern would leak per open eye.
    cairo_pattern_destroy(p);
    Ellipse(cr, x + side * 1.5, y + 3, irisR * 0.45, irisR * 0.6);
    SetColour(cr, Darker(look.eyes, 0.8));
    cairo_fill(cr);
    // Both highlights go into one path. cairo_arc joins the second circle to the end of the first
    // with a straight line, and the fill closes the path back along that same line, so the join
    // has no area and does not show. A stroke would reveal it.
    cairo_arc(cr, x - 4, y - 5, 3.6, 0, kTau);
    cairo_arc(cr, x + 4, y + 7, 1.8, 0, kTau);
    SetColour(cr, {1, 1, 1});
    cairo_fill(cr);
    // Upper lid line.
    cairo_move_to(cr, x - 16, y - ry * 0.55);
    // The curve is tied to ry, so the lid drops with a narrowed eye and rises with a wide one. The
    // end at x + 16 sits slightly lower than the one at x - 16.
    cairo_curve_to(cr, x - 8, y - ry - 3, x + 8, y - ry - 3, x + 16, y - ry * 0.5);
    SetColour(cr, Hex(0x2A1418));
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
}

// Draws a brow as one straight stroke around (x, y). Only the heights of its two ends change with
// the mood; y grows downwards, so a negative offset raises an end.
void Brow(cairo_t* cr, double x, double y, int side, Mood mood, Rgb hair)
{
    double inner = 0, outer = 0;  // vertical offsets of the inner and outer end
    switch (mood) {
        case Mood::Angry:
        case Mood::Serious:
            inner = 8;
            outer = -4;
            break;
        case Mood::Sad:
        case Mood::Troubled:
        case Mood::Hurt:
            inner = -7;
            outer = 4;
            break;
        case Mood::Surprised:
            inner = -8;
            outer = -8;
            break;
        // Smirk is the one mood that treats the two brows differently: side 1 gets a tilt of 4 and
        // -3, side -1 is raised at both ends by 4 and 6.
        case Mood::Smirk:
            inner = side > 0 ? 4 : -4;
            outer = side > 0 ? -3 : -6;
            break;
        // Calm, Smile, Joy and Laugh come here and keep both offsets at 0, a level brow.
        default:
            break;
    }
    cairo_move_to(cr, x - side * 13, y + outer);
    cairo_line_to(cr, x + side * 11, y + inner);
    SetColour(cr, Outline(hair));
    cairo_set_line_width(cr, 3.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
}

// Draws the mouth around (x, y). The colour, width and cap set first serve the cases that end in
// cairo_stroke; the open mouths pass their own colours and width to FillStroke.
void Mouth(cairo_t* cr, double x, double y, Mood mood)
{
    SetColour(cr, Hex(0x6A2028));
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    switch (mood) {
        case Mood::Smile:
        case Mood::Smirk:
            cairo_move_to(cr, x - 10, y - 2);
            // Smile ends level with its start at y - 2, while Smirk pulls this one corner up to y
            // - 6.
            cairo_curve_to(cr, x - 4, y + 5, x + 6, y + 5, x + 10, y - (mood == Mood::Smirk ? 6 : 2));
            cairo_stroke(cr);
            break;
        case Mood::Joy:
        case Mood::Laugh:
            cairo_move_to(cr, x - 12, y - 3);
            cairo_curve_to(cr, x - 8, y + 14, x + 8, y + 14, x + 12, y - 3);
            cairo_close_path(cr);
            FillStroke(cr, Hex(0xC04050), Hex(0x6A2028), 2);
            break;
        case Mood::Surprised:
        case Mood::Hurt:
            Ellipse(cr, x, y + 2, 5, 7);
            FillStroke(cr, Hex(0x8A2A38), Hex(0x6A2028), 2);
            break;
        case Mood::Angry:
            cairo_move_to(cr, x - 10, y + 4);
            cairo_curve_to(cr, x - 4, y - 3, x + 4, y - 3, x + 10, y + 4);
            cairo_stroke(cr);
            break;
        case Mood::Sad:
        case Mood::Troubled:
            cairo_move_to(cr, x - 8, y + 3);
            cairo_curve_to(cr, x - 3, y - 1, x + 3, y - 1, x + 8, y + 3);
            cairo_stroke(cr);
            break;
        // Calm and Serious are left for this case, a flat line.
        default:
            cairo_move_to(cr, x - 7, y);
            cairo_line_to(cr, x + 7, y);
            cairo_stroke(cr);
            break;
    }
}

// One bust in a 230 x 512 box facing right (the caller mirrors it).
void Bust(cairo_t* cr, const Look& look, Mood mood, std::uint32_t seed)
{
    // All positions in the bust are offsets from this head centre, (112, 200). DrawPortrait
    // repeats the same two numbers in its scaling, so moving the head here means changing them
    // there too.
    const double cx = 112, hy = 200;  // head centre
    const double turn = 7;            // the face looks a little to the right
    const Rgb skinLine = Hex(0x8A4A40);

    // Hair behind the head and shoulders.
    switch (look.style) {
        case HairStyle::Ponytail:
            cairo_move_to(cr, cx + 30, hy - 60);
            cairo_curve_to(cr, cx + 120, hy - 40, cx + 70, hy + 130, cx + 110, hy + 260);
            cairo_curve_to(cr, cx + 40, hy + 150, cx + 50, hy + 20, cx + 20, hy - 20);
            cairo_close_path(cr);
            break;
        case HairStyle::LongHat:
        case HairStyle::Rival:
            cairo_move_to(cr, cx - 66, hy - 20);
            cairo_curve_to(cr, cx - 90, hy + 100, cx - 80, hy + 220, cx - 60, hy + 300);
            cairo_line_to(cr, cx + 70, hy + 300);
            cairo_curve_to(cr, cx + 90, hy + 200, cx + 96, hy + 100, cx + 70, hy - 20);
            cairo_close_path(cr);
            break;
        case HairStyle::TwinTails:
            // The two tails mirror each other about cx and are collected as two closed shapes in
            // one path, which the shared fill and stroke after the switch paint together.
            for (int side = -1; side <= 1; side += 2) {
                cairo_move_to(cr, cx + side * 50, hy - 55);
                cairo_curve_to(cr, cx + side * 120, hy - 30, cx + side * 80, hy + 160, cx + side * 105, hy + 290);
                cairo_curve_to(cr, cx + side * 50, hy + 170, cx + side * 60, hy + 20, cx + side * 40, hy - 20);
                cairo_close_path(cr);
            }
            break;
    }
    // Each case above only builds a path; painting happens here for every style. The stroke needs
    // FillVertical to leave that path in place. The back hair comes first so that the outfit, neck
    // and face can cover it.
    FillVertical(cr, hy - 60, hy + 300, look.hair, look.hairShade);
    SetColour(cr, Outline(look.hairShade));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);

    // Shoulders and outfit.
    cairo_move_to(cr, cx - 24, hy + 70);
    cairo_line_to(cr, cx + 24, hy + 70);
    cairo_curve_to(cr, cx + 40, hy + 100, cx + 100, hy + 110, cx + 108, hy + 170);
    cairo_line_to(cr, cx + 112, 512);
    // The body runs to the bottom edge of the box and is 224 wide there, from x 0 to 224, which
    // nearly fills the 230 available.
    cairo_line_to(cr, cx - 112, 512);
    cairo_line_to(cr, cx - 108, hy + 170);
    cairo_curve_to(cr, cx - 100, hy + 110, cx - 40, hy + 100, cx - 24, hy + 70);
    cairo_close_path(cr);
    FillVertical(cr, hy + 70, 512, look.outfit, look.outfitShade);
    SetColour(cr, Outline(look.outfitShade));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    // Neck and collar.
    cairo_rectangle(cr, cx - 17, hy + 40, 34, 45);
    // The neck is a plain rectangle from y 240 to 285. The face is painted later and reaches down
    // to y 266, hiding the square top, and the slightly darker skin sets the rest apart from the
    // chin.
    SetColour(cr, Darker(look.skin, 0.12));
    cairo_fill(cr);
    cairo_move_to(cr, cx - 38, hy + 92);
    cairo_line_to(cr, cx, hy + 140);
    cairo_line_to(cr, cx + 38, hy + 92);
    cairo_line_to(cr, cx + 26, hy + 84);
    cairo_line_to(cr, cx, hy + 112);
    cairo_line_to(cr, cx - 26, hy + 84);
    cairo_close_path(cr);
    FillStroke(cr, Hex(0xF8F4F0), Outline(look.outfit), 2);
    // The bow or brooch at the collar, and trim down the front.
    Star(cr, cx, hy + 140, 16, 7, 4, M_PI / 4);
    FillStroke(cr, look.accent, Outline(look.accent), 2);
    // The trim starts 16 below the centre of the star, the same distance as its larger radius, so
    // it appears to hang from the lower edge.
    cairo_move_to(cr, cx, hy + 156);
    cairo_line_to(cr, cx, 512);
    SetColour(cr, look.accent);
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);

    // Face.
    Ellipse(cr, cx + 2, hy, 58, 66);
    // The lightest point lies up and to the left of the face centre, which gives the head its
    // roundness.
    cairo_pattern_t* p = cairo_pattern_create_radial(cx - 10, hy - 20, 10, cx, hy, 70);
    cairo_pattern_add_color_stop_rgb(p, 0, Lighter(look.skin, 0.3).r, Lighter(look.skin, 0.3).g,
                                     Lighter(look.skin, 0.3).b);
    cairo_pattern_add_color_stop_rgb(p, 1, Darker(look.skin, 0.08).r, Darker(look.skin, 0.08).g,
                                     Darker(look.skin, 0.08).b);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    SetColour(cr, skinLine);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);

    // Eyes, brows, mouth, cheeks.
    const double ey = hy + 8;
    // Only the features move by turn, not the head: the eyes land at x 97 and 143 and the mouth at
    // 121, while the face is centred on 114. That offset is what makes the bust look to the right.
    Eye(cr, cx - 22 + turn, ey, -1, look, mood);
    Eye(cr, cx + 24 + turn, ey, 1, look, mood);
    Brow(cr, cx - 22 + turn, ey - 28, -1, mood, look.hair);
    Brow(cr, cx + 24 + turn, ey - 28, 1, mood, look.hair);
    Mouth(cr, cx + 2 + turn, hy + 44, mood);
    if (mood == Mood::Smile || mood == Mood::Joy || mood == Mood::Surprised) {
        for (int side = -1; side <= 1; side += 2) {
            Ellipse(cr, cx + side * 34 + turn, hy + 30, 11, 5);
            SetColour(cr, Hex(0xFF8A90), 0.55);
            cairo_fill(cr);
        }
    }
    if (mood == Mood::Troubled || mood == Mood::Hurt) {
        cairo_move_to(cr, cx + 56, hy - 30);
        cairo_curve_to(cr, cx + 64, hy - 14, cx + 60, hy - 6, cx + 56, hy - 6);
        cairo_curve_to(cr, cx + 52, hy - 6, cx + 48, hy - 14, cx + 56, hy - 30);
        FillStroke(cr, Hex(0xC8F0FF), Hex(0x4A8AB0), 1.5);
    }

    // Front hair: a crown and fringe of pointed locks.
    Random rnd(seed);
    // The path climbs over the crown from the left temple to the right one, then comes back along
    // the fringe lock by lock. It is painted after the features, so low tips can fall across the
    // brows.
    cairo_move_to(cr, cx - 66, hy + 10);
    cairo_curve_to(cr, cx - 80, hy - 80, cx - 20, hy - 96, cx + 4, hy - 94);
    cairo_curve_to(cr, cx + 40, hy - 96, cx + 84, hy - 70, cx + 68, hy + 10);
    const int locks = 7;
    for (int i = 0; i < locks; ++i) {
        // Locks are laid from right to left to continue the crown's path. With i = 0, x0 is cx +
        // 68, exactly where the crown ended; with i = 6, x1 is cx - 64, beside the starting point.
        // Each lock is 132 / 7, about 18.9, wide.
        const double t0 = 1 - static_cast<double>(i) / locks;
        const double t1 = 1 - (i + 1.0) / locks;
        const double x0 = cx - 64 + 132 * t0, x1 = cx - 64 + 132 * t1;
        // Inner tips fall between y 172 and 194; the first and last locks hang 30 lower to frame
        // the face. Each lock takes three random numbers in a fixed order, so an extra draw
        // anywhere in this loop reshapes the rest of the fringe.
        const double tip = hy - 20 + rnd.Uniform(-8, 14) + (i == 0 || i == locks - 1 ? 30 : 0);
        cairo_line_to(cr, (x0 + x1) / 2 + rnd.Uniform(-4, 4), tip);
        cairo_line_to(cr, x1, hy - 46 + rnd.Uniform(-4, 4));
    }
    cairo_close_path(cr);
    FillVertical(cr, hy - 96, hy + 10, Lighter(look.hair, 0.25), look.hair);
    SetColour(cr, Outline(look.hairShade));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    // A sheen across the hair.
    cairo_move_to(cr, cx - 40, hy - 62);
    cairo_curve_to(cr, cx - 10, hy - 76, cx + 20, hy - 76, cx + 46, hy - 60);
    SetColour(cr, {1, 1, 1}, 0.45);
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);

    // Headwear and ornaments.
    switch (look.style) {
        case HairStyle::Ponytail:
            cairo_move_to(cr, cx + 34, hy - 76);
            cairo_line_to(cr, cx + 78, hy - 104);
            cairo_line_to(cr, cx + 70, hy - 58);
            cairo_close_path(cr);
            FillStroke(cr, look.outfit, Outline(look.outfit), 2.5);
            break;
        case HairStyle::LongHat:
            // The brim spans x 8 to 224, close to the full width of the box, so a wider one would
            // be cut off when the bust is shown by halves. It is painted before the crown, whose
            // base at y 112 overlaps it.
            Ellipse(cr, cx + 4, hy - 82, 108, 22);
            FillStroke(cr, look.outfitShade, Outline(look.outfitShade), 3);
            cairo_move_to(cr, cx - 56, hy - 88);
            cairo_curve_to(cr, cx - 40, hy - 150, cx + 30, hy - 175, cx + 60, hy - 140);
            cairo_line_to(cr, cx + 62, hy - 88);
            cairo_close_path(cr);
            FillStroke(cr, look.outfit, Outline(look.outfitShade), 3);
            cairo_move_to(cr, cx - 54, hy - 96);
            cairo_line_to(cr, cx + 62, hy - 96);
            SetColour(cr, look.accent);
            cairo_set_line_width(cr, 8);
            cairo_stroke(cr);
            break;
        case HairStyle::TwinTails:
            for (int side = -1; side <= 1; side += 2) {
                cairo_arc(cr, cx + side * 56, hy - 58, 13, 0, kTau);
                FillStroke(cr, look.accent, Outline(look.accent), 2.5);
            }
            break;
        case HairStyle::Rival:
            for (int side = -1; side <= 1; side += 2) {
                cairo_move_to(cr, cx + side * 26, hy - 90);
                cairo_curve_to(cr, cx + side * 40, hy - 130, cx + side * 64, hy - 136, cx + side * 80, hy - 130);
                cairo_curve_to(cr, cx + side * 62, hy - 120, cx + side * 52, hy - 104, cx + side * 50, hy - 84);
                cairo_close_path(cr);
                FillStroke(cr, look.accent, Outline(look.accent), 2.5);
            }
            break;
    }
}

// Halves puts two busts side by side, each 230 wide; Wide puts one in the left 320 columns; Whole
// centres one in the full 512.
enum class Cut { Halves, Wide, Whole };

// Draws one portrait file and saves it. Bust always works in its own 230 x 512 box, so each layout
// only sets up a transform before calling it.
bool DrawPortrait(const std::string& folder, const std::string& file, const Look& look, Mood mood, Cut cut,
                  std::uint32_t seed)
{
    Canvas canvas(file, 512, 512, kKeyMagenta, Finish::Keyed);
    cairo_t* cr = canvas.cr();
    switch (cut) {
        case Cut::Halves:
            for (int half = 0; half < 2; ++half) {
                Cell c(canvas, 230 * half, 0, 230, 512, half == 0 ? "left half" : "right half");
                if (half == 1) {
                    // Together these map x to 230 - x within the cell, so the head centre moves
                    // from 112 to 118 and the bust faces left. The translation must come first, or
                    // the mirrored bust would land to the left of the cell.
                    cairo_translate(c.cr(), 230, 0);
                    cairo_scale(c.cr(), -1, 1);
                }
                // Both halves get the same seed, so the fringe of the second is the mirror image
                // of the first.
                Bust(c.cr(), look, mood, seed);
            }
            break;
        case Cut::Wide: {
            Cell c(canvas, 0, 0, 320, 512, "wide");
            // The three calls bring the head centre (112, 200) to (160, 232) and enlarge around
            // it. The body then spans x 25.6 to 294.4, inside the 320 columns, and the picture's
            // bottom edge cuts the bust at about y 433 of its own box.
            cairo_translate(cr, 160, 232);
            cairo_scale(cr, 1.2, 1.2);
            cairo_translate(cr, -112, -200);
            Bust(cr, look, mood, seed);
            break;
        }
        case Cut::Whole: {
            Cell c(canvas, 0, 0, 512, 512, "whole");
            // The same scheme with the head at (256, 236). At 1.45 the body spans x 93.6 to 418.4,
            // and the top of the tall hat, about 156 above the head centre, still fits at about y
            // 10.
            cairo_translate(cr, 256, 236);
            cairo_scale(cr, 1.45, 1.45);
            cairo_translate(cr, -112, -200);
            Bust(cr, look, mood, seed);
            break;
        }
    }
    // Only the columns the layout uses are passed on, 460, 320 or 512, labelled with the file name
    // without its extension.
    AddToReviewPage(canvas, 0, 0, cut == Cut::Halves ? 460 : (cut == Cut::Wide ? 320 : 512), 512,
                    std::filesystem::path(file).stem().string());
    return canvas.Save(folder);
}

// One row per output file.
struct PortraitSpec {
    const char* file;
    int who;  // 0, 1, 2 or 3 for the rival
    Mood mood;
    Cut cut;
};

// How each file is shown decides its layout; the expression is its own.
const PortraitSpec kPortraits[] = {
    {"Chara1_1.png", 0, Mood::Calm, Cut::Halves},     {"Chara1_2.png", 0, Mood::Smile, Cut::Halves},
    {"Chara1_3.png", 0, Mood::Angry, Cut::Halves},    {"Chara1_4.png", 0, Mood::Surprised, Cut::Halves},
    {"Chara1_5.png", 0, Mood::Sad, Cut::Halves},      {"Chara2_1.png", 1, Mood::Calm, Cut::Halves},
    {"Chara2_2.png", 1, Mood::Serious, Cut::Wide},    {"Chara2_3.png", 1, Mood::Smile, Cut::Wide},
    {"Chara2_4.png", 1, Mood::Surprised, Cut::Wide},  {"Chara2_5.png", 1, Mood::Calm, Cut::Halves},
    {"Chara2_6.png", 1, Mood::Troubled, Cut::Halves}, {"Chara2_7.png", 1, Mood::Angry, Cut::Halves},
    {"Chara2_8.png", 1, Mood::Joy, Cut::Halves},      {"Chara3_1.png", 2, Mood::Calm, Cut::Halves},
    {"Chara3_2.png", 2, Mood::Serious, Cut::Whole},   {"Chara3_3.png", 2, Mood::Smile, Cut::Whole},
    {"Chara3_4.png", 2, Mood::Troubled, Cut::Whole},  {"Chara3_5.png", 2, Mood::Angry, Cut::Whole},
    {"Chara3_6.png", 2, Mood::Joy, Cut::Whole},       {"Chara3_7.png", 2, Mood::Surprised, Cut::Whole},
    {"Chara3_8.png", 2, Mood::Sad, Cut::Whole},       {"Ilvane_1.png", 3, Mood::Smirk, Cut::Halves},
    {"Ilvane_2.png", 3, Mood::Angry, Cut::Halves},    {"Ilvane_3.png", 3, Mood::Surprised, Cut::Halves},
    {"Ilvane_4.png", 3, Mood::Laugh, Cut::Whole},     {"Ilvane_5.png", 3, Mood::Serious, Cut::Whole},
    {"Ilvane_6.png", 3, Mood::Hurt, Cut::Halves},     {"Ilvane_7.png", 3, Mood::Smile, Cut::Whole},
};

bool WritePortraits(const std::string& out)
{
    const std::string folder = out + "/data/texture";
    if (!MakeFolder(folder) || !StartFonts()) return false;
    for (const PortraitSpec& p : kPortraits) {
        const Look& look = p.who < 3 ? HeroineLook(p.who) : RivalLook();
        // The seed depends on the character alone, 17 to 20, so one character keeps the same
        // fringe in every expression and it does not jump when a scene swaps files. The first
        // failure ends the run, and files saved before it are left in place.
        if (!DrawPortrait(folder, p.file, look, p.mood, p.cut, 17 + p.who)) return false;
    }
    return true;
}

const Register kRegister{{"portraits", 140, &WritePortraits}};

}  // namespace
}  // namespace datagen
