// The sprite sheets: the three heroines with their shots and bombs, the
// enemy bullets, the items, the rival's sprite and every small enemy.
#include <cmath>
#include <string>

#include "DatagenArt.h"
#include "DatagenCanvas.h"
#include "DatagenRegistry.h"
#include "DatagenStage.h"

namespace datagen {
namespace {

// A full turn in radians. The frame animations divide it by their own step count, so that the
// frame after the last one matches frame 0 again.
constexpr double kTau = 2 * M_PI;

// Joins a label and a frame number with a space, so "main p0" and 2 give "main p0 2". The text is
// copied into a new string, so the caller's buffer need only live through the call.
std::string N(const char* what, int f)
{
    return std::string(what) + " " + std::to_string(f);
}

// --- shots ---------------------------------------------------------------

// Character 0: spinning ember stars, bigger and with more points by power.
void EmberStar(Cell& c, int power, int f)
{
    cairo_t* cr = c.cr();
    // The 1.5 pixel inset leaves room for the outline, half of which falls outside the path.
    const double r = c.W() / 2 - 1.5;
    Glow(cr, c.Cx(), c.Cy(), r, Hex(0xFFE08A), Hex(0xFF5A10), 0.9);
    // Each frame turns the star by a third of the gap between two points. At power 0 there are 4
    // points 90 degrees apart, so a frame adds 30 degrees and a fourth frame would look like the
    // first. The loop therefore closes with exactly three frames, at any power.
    Star(cr, c.Cx(), c.Cy(), r * 0.95, r * 0.45, 4 + power, f * kTau / (3.0 * (4 + power)));
    cairo_pattern_t* p = cairo_pattern_create_radial(c.Cx(), c.Cy(), 0, c.Cx(), c.Cy(), r);
    cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 0.95);
    cairo_pattern_add_color_stop_rgb(p, 0.45, 1, 0.85, 0.35);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.95, 0.3, 0.05);
    cairo_set_source(cr, p);
    // The preserving fill keeps the path alive for the outline stroked below; a plain fill would
    // clear it and leave nothing to stroke.
    cairo_fill_preserve(cr);
    // Gives up only this function's reference. The context holds its own reference for as long as
    // the pattern is its source, so every gradient here can be destroyed straight after use.
    cairo_pattern_destroy(p);
    SetColour(cr, Hex(0x8A1A04));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// Character 0's held shot: a tall flame lance flickering upward.
void FlameLance(Cell& c, int f, Rgb hot, Rgb mid, Rgb edge)
{
    cairo_t* cr = c.cr();
    const double w = c.W(), h = c.H();
    // Over frames 0, 1 and 2 this gives 0, about 1.3 and about -1.3 pixels. The tip takes 0.4 of
    // it and the inner tongue 0.3 of it the other way, so the flame seems to bend rather than
    // slide sideways.
    const double flick = std::sin(f * kTau / 3) * 1.5;
    cairo_move_to(cr, w / 2 + flick * 0.4, 1);
    cairo_curve_to(cr, w * 0.85, h * 0.35, w - 1.5, h * 0.7, w / 2, h - 1.5);
    cairo_curve_to(cr, 1.5, h * 0.7, w * 0.15, h * 0.35, w / 2 + flick * 0.4, 1);
    cairo_close_path(cr);
    // Runs from the tip at the top, in the edge colour, down to the hot colour at the base.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(p, 0, edge.r, edge.g, edge.b);
    cairo_pattern_add_color_stop_rgb(p, 0.35, mid.r, mid.g, mid.b);
    cairo_pattern_add_color_stop_rgb(p, 1, hot.r, hot.g, hot.b);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    SetColour(cr, Darker(edge, 0.3));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // The white-hot inner tongue.
    Ellipse(cr, w / 2 - flick * 0.3, h * 0.62, w * 0.16, h * 0.28);
    SetColour(cr, {1, 1, 0.92});
    cairo_fill(cr);
}

// Character 1: blue rings with a bright rim, turning (the highlight moves).
void FrostRing(Cell& c, int f)
{
    cairo_t* cr = c.cr();
    const double r = c.W() / 2 - 1.5;
    // A quarter turn a frame, so the highlight comes back to its start after four frames, the
    // number drawn for each ring size.
    const double a = f * kTau / 4;
    cairo_arc(cr, c.Cx(), c.Cy(), r, 0, kTau);
    // Starts the inner circle as a separate piece; without this, cairo would join the two circles
    // with a straight line.
    cairo_new_sub_path(cr);
    // The inner circle runs the opposite way to the outer one. Under cairo's default winding rule
    // the two cancel out inside it, which leaves a hole; run the same way, they would fill the
    // whole disc.
    cairo_arc_negative(cr, c.Cx(), c.Cy(), r * 0.5, kTau, 0);
    // The gradient starts at the hole's edge, not at the centre, so its stops spread over the
    // visible band from 0.5 r to r.
    cairo_pattern_t* p = cairo_pattern_create_radial(c.Cx(), c.Cy(), r * 0.5, c.Cx(), c.Cy(), r);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.25, 0.45, 1);
    cairo_pattern_add_color_stop_rgb(p, 0.45, 0.85, 0.97, 1);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.2, 0.4, 0.95);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // The highlight sits at 0.75 r, midway across the band.
    cairo_arc(cr, c.Cx() + std::cos(a) * r * 0.75, c.Cy() + std::sin(a) * r * 0.75, r * 0.22, 0, kTau);
    SetColour(cr, {1, 1, 1});
    cairo_fill(cr);
    cairo_arc(cr, c.Cx(), c.Cy(), r, 0, kTau);
    SetColour(cr, Hex(0x0C2A7A));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// Character 1's held shot: an ice shard crystal, turning.
void IceShard(Cell& c, int f)
{
    cairo_t* cr = c.cr();
    const double w = c.W() - 3, h = c.H() - 3;
    // Fakes a turn about the upright axis by narrowing the shape. Frames 0 to 3 give widths of 1,
    // about 0.87, 0.55 and about 0.87. The absolute value makes the cycle repeat after four
    // frames, and the 0.55 floor stops the crystal from shrinking to a line.
    const double squeeze = 0.55 + 0.45 * std::fabs(std::cos(f * kTau / 8));
    cairo_save(cr);
    cairo_translate(cr, c.Cx(), c.Cy());
    cairo_scale(cr, squeeze, 1);
    cairo_move_to(cr, 0, -h / 2);
    cairo_line_to(cr, w / 2, -h * 0.1);
    cairo_line_to(cr, w * 0.3, h / 2);
    cairo_line_to(cr, -w * 0.3, h / 2);
    cairo_line_to(cr, -w / 2, -h * 0.1);
    cairo_close_path(cr);
    // Undoes the squeeze before any painting. The path keeps its squeezed points, since cairo
    // transforms them as they are added, while the gradient and the outline use plain cell units.
    // Stroking before this would thin the outline at the sides.
    cairo_restore(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, c.W(), c.H());
    cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(p, 0.5, 0.55, 0.85, 1);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.15, 0.35, 0.9);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    SetColour(cr, Hex(0x0A2266));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // The ridge lies on the axis of the turn, so it stays in place while the sides move in and
    // out.
    cairo_move_to(cr, c.Cx(), 2);
    cairo_line_to(cr, c.Cx(), c.H() - 3);
    SetColour(cr, {1, 1, 1}, 0.8);
    cairo_stroke(cr);
}

// Character 2: green spirit blades pointing up, shimmering.
void SpiritBlade(Cell& c, int f)
{
    cairo_t* cr = c.cr();
    const double w = c.W(), h = c.H();
    // Gives 0.85, 1, 0.85 and 0.7 over four frames. It sets how wide the lower half of the blade
    // bulges and how long the white streak is, while the tip and the base stay fixed.
    const double shimmer = 0.85 + 0.15 * std::sin(f * kTau / 4);
    cairo_move_to(cr, w / 2, 1);
    cairo_curve_to(cr, w * 0.95, h * 0.3, w * 0.8 * shimmer + 0.1 * w, h * 0.8, w / 2, h - 1);
    // The left side mirrors the right one: each control point here is the width minus its partner
    // above. With a shimmer of 1 the lower pair lies at 0.9 and 0.1 of the width. Change both
    // curves together, or the blade turns lopsided.
    cairo_curve_to(cr, w * (1 - 0.8 * shimmer) - 0.1 * w, h * 0.8, w * 0.05, h * 0.3, w / 2, 1);
    cairo_close_path(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.95, 1, 0.95);
    cairo_pattern_add_color_stop_rgb(p, 0.4, 0.45, 1, 0.6);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.05, 0.55, 0.3);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    SetColour(cr, Hex(0x064A28));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    Ellipse(cr, w / 2, h * 0.3, w * 0.12, h * 0.2 * shimmer);
    SetColour(cr, {1, 1, 1});
    cairo_fill(cr);
}

// Character 2's held shot: a four-bladed charm, drawn upright (the game turns it).
void Charm(Cell& c)
{
    cairo_t* cr = c.cr();
    const double r = c.W() / 2 - 1.5;
    // The four blades are gathered into one path, each a quarter turn from the last, and painted
    // together afterwards. That lets a single radial gradient run from the hub out to all the
    // tips.
    for (int i = 0; i < 4; ++i) {
        cairo_save(cr);
        cairo_translate(cr, c.Cx(), c.Cy());
        cairo_rotate(cr, i * kTau / 4);
        cairo_move_to(cr, 0, 0);
        cairo_curve_to(cr, r * 0.5, -r * 0.15, r * 0.9, -r * 0.45, r, -r * 0.05);
        cairo_curve_to(cr, r * 0.6, r * 0.1, r * 0.3, r * 0.2, 0, 0);
        cairo_close_path(cr);
        // Restoring drops the rotation but not the path, so the blades already added keep their
        // places.
        cairo_restore(cr);
    }
    cairo_pattern_t* p = cairo_pattern_create_radial(c.Cx(), c.Cy(), 0, c.Cx(), c.Cy(), r);
    cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(p, 0.5, 0.6, 1, 0.75);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.55, 0.25, 0.9);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    SetColour(cr, Hex(0x2A0A4A));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_arc(cr, c.Cx(), c.Cy(), r * 0.22, 0, kTau);
    FillStroke(cr, Hex(0xFFF3A0), Hex(0x6A3A00), 1);
}

// --- enemy bullets -------------------------------------------------------

// Every enemy bullet belongs to one family that no player shot shares: a
// filled disc (or, for the needle, an oval) with a white-hot core, a body in
// the red-magenta-violet range (the heroines shoot gold, ice blue and green)
// and a near-black rim. The rim keeps it off a bright ground where it is
// blended; the saturated body keeps it off both grounds where it is added.
enum class BulletMark { Plain, Ring, Swirl };

void AddStop(cairo_pattern_t* p, double at, Rgb c)
{
    cairo_pattern_add_color_stop_rgb(p, at, c.r, c.g, c.b);
}

// The rim, the ring and the hooks all take their dark tone from here, so a bullet's markings
// follow its body colour and need no colour of their own.
Rgb BulletRim(Rgb body)
{
    return Darker(body, 0.85);
}

// Paints a full disc in the rim colour, then a smaller shaded disc over it, so that the rim is
// simply the band left uncovered. The mark goes on last, on top of the shading. It opens its own
// cell, so callers pass a rectangle on the sheet and not a cell.
void RimmedOrb(Canvas& canvas, int x, int y, int w, int h, const std::string& name, Rgb body, BulletMark mark)
{
    Cell c(canvas, x, y, w, h, name);
    cairo_t* cr = c.cr();
    // Takes the shorter side, so the bullet stays round in a cell that is not square, such as the
    // 28 by 27 one.
    const double r = std::min(c.W(), c.H()) / 2 - 0.5;
    // The rim grows with the bullet but never falls below 1.5 pixels. The floor takes over when r
    // is under about 8.8, as in the 14 by 13 bullet; a 30 pixel bullet has r = 14.5 and a rim of
    // about 2.5.
    const double rim = std::max(1.5, r * 0.17);
    const double inner = r - rim;
    cairo_arc(cr, c.Cx(), c.Cy(), r, 0, kTau);
    SetColour(cr, BulletRim(body));
    cairo_fill(cr);
    cairo_arc(cr, c.Cx(), c.Cy(), inner, 0, kTau);
    cairo_pattern_t* p = cairo_pattern_create_radial(c.Cx(), c.Cy(), 0, c.Cx(), c.Cy(), inner);
    AddStop(p, 0, {1, 1, 1});
    // A second white stop keeps the core flat white out to 0.26 of the radius; with the first one
    // alone the white would start to fade at the very centre.
    AddStop(p, 0.26, {1, 1, 1});
    AddStop(p, 0.42, Lighter(body, 0.35));
    AddStop(p, 0.7, body);
    AddStop(p, 1, Darker(body, 0.3));
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // Rounds the ends of the hooks, and covers the seam where the ring's arc meets itself.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    switch (mark) {
        case BulletMark::Plain:
            break;
        case BulletMark::Ring:
            // A thin dark ring round the core: reads as an eye, never as a shot.
            cairo_arc(cr, c.Cx(), c.Cy(), inner * 0.62, 0, kTau);
            SetColour(cr, BulletRim(body), 0.8);
            // A 30 pixel bullet has an inner radius of about 12, so its ring is about 1.4 pixels
            // wide. The lower limit keeps the ring from fading out on small bullets.
            cairo_set_line_width(cr, std::max(1.0, inner * 0.12));
            cairo_stroke(cr);
            break;
        case BulletMark::Swirl:
            // Three dark hooks inside the disc: the bullet spins.
            for (int i = 0; i < 3; ++i) {
                const double a = i * kTau / 3;
                // Each hook covers 1.3 of the roughly 2.09 radians between one start and the next,
                // so gaps remain and the three do not close into a ring.
                cairo_arc(cr, c.Cx(), c.Cy(), inner * 0.7, a, a + 1.3);
                // Ends the current piece, so the next hook is not tied to this one by a straight
                // line.
                cairo_new_sub_path(cr);
            }
            SetColour(cr, BulletRim(body), 0.85);
            cairo_set_line_width(cr, std::max(1.2, inner * 0.16));
            cairo_stroke(cr);
            break;
    }
}

// A needle pointing down the screen: an oval of the same family.
void NeedleBullet(Canvas& canvas, int x, int y, int w, int h, const std::string& name, Rgb body)
{
    Cell c(canvas, x, y, w, h, name);
    cairo_t* cr = c.cr();
    const double rim = 1.5;
    // Uses the same layering as the round bullets: a dark oval, then a smaller one over it. The
    // insets are fixed pixels, so the cell must be more than 3.6 wide and 12 high for all the
    // radii to stay above zero.
    Ellipse(cr, c.Cx(), c.Cy(), c.W() / 2 - 0.3, c.H() / 2 - 0.5);
    SetColour(cr, BulletRim(body));
    cairo_fill(cr);
    Ellipse(cr, c.Cx(), c.Cy(), c.W() / 2 - 0.3 - rim, c.H() / 2 - 0.5 - rim);
    // Shades across the width, light in the middle and darker at both sides, which makes the flat
    // oval look rounded.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, c.W(), 0);
    AddStop(p, 0, Darker(body, 0.2));
    AddStop(p, 0.5, Lighter(body, 0.3));
    AddStop(p, 1, Darker(body, 0.2));
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // The core sits 2 pixels below the centre, towards the end that leads as the needle flies
    // down. In the 28 pixel high cell it reaches from 8 to 24.
    Ellipse(cr, c.Cx(), c.Cy() + 2, 1.1, c.H() / 2 - 6);
    SetColour(cr, {1, 1, 1});
    cairo_fill(cr);
}

// --- items ---------------------------------------------------------------

// The power item: a red gem with a "P" that turns about its upright axis.
void PowerItem(Cell& c, int f)
{
    cairo_t* cr = c.cr();
    // Six steps of 60 degrees give 1, 0.5, -0.5, -1, -0.5 and 0.5. The sign tells front from back:
    // the gem ignores it, the letter uses it.
    const double turn = std::cos(f * kTau / 6);
    const double sx = 0.35 + 0.65 * std::fabs(turn);
    cairo_save(cr);
    cairo_translate(cr, c.Cx(), c.Cy());
    cairo_scale(cr, sx, 1);
    // The gem is drawn in fixed pixels, up to 13 either side of the centre and 14 above it, to
    // suit a 32 pixel cell. It does not follow the cell's size.
    cairo_move_to(cr, 0, -14);
    cairo_line_to(cr, 13, -4);
    cairo_line_to(cr, 8, 13);
    cairo_line_to(cr, -8, 13);
    cairo_line_to(cr, -13, -4);
    cairo_close_path(cr);
    // The path is already squeezed; from here on the fill and the outline work in unsqueezed
    // units, which keeps the outline even.
    cairo_restore(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 2, 0, 30);
    cairo_pattern_add_color_stop_rgb(p, 0, 1, 0.75, 0.75);
    cairo_pattern_add_color_stop_rgb(p, 0.45, 0.95, 0.12, 0.2);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.5, 0.02, 0.08);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    SetColour(cr, Hex(0x3A0008));
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    // Leaves out the letter when the gem is nearly edge on. With six steps the smallest value is
    // 0.5, so every frame carries the letter; a finer turn would have frames without it.
    if (std::fabs(turn) > 0.3) {
        TextStyle t;
        t.face = Face::Gothic;
        t.size = 15;
        t.fill = {1, 1, 1};
        t.outline = Hex(0x600010);
        t.outlineWidth = 1.2;
        cairo_save(cr);
        // Moves the origin to the upright axis so that the letter narrows about its middle. The
        // text box below runs from -8 to 8 for the same reason.
        cairo_translate(cr, c.Cx(), 0);
        // The product equals turn itself. On frames 2 to 4 it is negative, so the letter comes out
        // mirrored, as though seen from behind. It has no floor as the gem has: on frame 1 the
        // letter is half as wide while the gem is still 0.675 wide.
        cairo_scale(cr, std::fabs(turn) * (turn < 0 ? -1 : 1), 1);
        TextInBox(cr, -8, 8, 16, 17, "P", t);
        cairo_restore(cr);
    }
}

// The score item: a small blue crystal star that spins.
void ScoreItem(Cell& c, int f)
{
    cairo_t* cr = c.cr();
    // The widths over the six frames are 1, 0.65, 0.65, 1, 0.65 and 0.65. Both faces look alike,
    // so the sign of the cosine is not needed.
    const double sx = 0.3 + 0.7 * std::fabs(std::cos(f * kTau / 6));
    cairo_save(cr);
    cairo_translate(cr, c.Cx(), c.Cy());
    cairo_scale(cr, sx, 1);
    // At full width the crystal spans 13 by 16 pixels, which leaves 1 pixel on each side of its 15
    // by 18 cell for the outline. These numbers and the gradient's end point must change along
    // with the cell.
    cairo_move_to(cr, 0, -8);
    cairo_line_to(cr, 6.5, 0);
    cairo_line_to(cr, 0, 8);
    cairo_line_to(cr, -6.5, 0);
    cairo_close_path(cr);
    cairo_restore(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 15, 18);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.85, 0.97, 1);
    cairo_pattern_add_color_stop_rgb(p, 0.5, 0.25, 0.6, 1);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.1, 0.2, 0.7);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    SetColour(cr, Hex(0x061A50));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_arc(cr, c.Cx() - 1, c.Cy() - 2, 1.3, 0, kTau);
    SetColour(cr, {1, 1, 1});
    cairo_fill(cr);
}

// --- bombs in the sprite sheets ------------------------------------------

// Character 1's rain bomb: a large spinning snow crystal and a falling drop.
void SnowCrystal(Cell& c, int f, double size)
{
    cairo_t* cr = c.cr();
    const double r = size / 2 - 2;
    // The crystal centres itself by the size passed in and not by the cell's height, so it always
    // fills the top part of the cell.
    const double cx = c.Cx(), cy = size / 2;
    Glow(cr, cx, cy, r, Hex(0xE8FBFF), Hex(0x2A70E0), 0.9);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // Adds 15 degrees a frame. The crystal looks the same after every 60 degrees, so four frames
    // make a closed loop.
    cairo_rotate(cr, f * kTau / 24);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // All six arms go into one path, so the two strokes below each cover the whole crystal in one
    // go.
    for (int i = 0; i < 6; ++i) {
        cairo_save(cr);
        cairo_rotate(cr, i * kTau / 6);
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, 0, -r * 0.92);
        // Two pairs of side twigs on each arm, starting at 0.4 and 0.65 of the radius and slanting
        // outward to 0.56 and 0.81.
        for (double k : {0.4, 0.65}) {
            cairo_move_to(cr, 0, -r * k);
            cairo_line_to(cr, r * 0.18, -r * (k + 0.16));
            cairo_move_to(cr, 0, -r * k);
            cairo_line_to(cr, -r * 0.18, -r * (k + 0.16));
        }
        cairo_restore(cr);
    }
    SetColour(cr, Hex(0x1A50C0));
    cairo_set_line_width(cr, r * 0.1 + 1.5);
    // A wide blue stroke, then a narrow white one along the same path, leaves white lines with a
    // blue border. At size 116 the radius is 56, so the widths are 7.1 and 3.6 and the border
    // shows 1.75 pixels on each side. In the reverse order the blue would hide the white.
    cairo_stroke_preserve(cr);
    SetColour(cr, {1, 1, 1});
    cairo_set_line_width(cr, r * 0.05 + 0.8);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void RainDrop(Cell& c, int f)
{
    cairo_t* cr = c.cr();
    // Frames 0 to 3 stretch the drop by 1, 1.08, 1.16 and 1.24. The width is divided by the same
    // factor, so the drop keeps its area as it lengthens.
    const double stretch = 1 + 0.08 * f;
    cairo_save(cr);
    // 28 is the middle of a 56 pixel high frame. The drop places itself by that fixed number and
    // not by the cell's own centre, so the caller has to line up the origin.
    cairo_translate(cr, c.Cx(), 6 + 22);
    cairo_scale(cr, 1 / stretch, stretch);
    cairo_move_to(cr, 0, -22);
    cairo_curve_to(cr, 6, -8, 14, 2, 12, 10);
    cairo_curve_to(cr, 10, 18, -10, 18, -12, 10);
    cairo_curve_to(cr, -14, 2, -6, -8, 0, -22);
    cairo_close_path(cr);
    cairo_restore(cr);
    // Built after the restore, so the highlight keeps its shape and place while the outline
    // stretches round it.
    cairo_pattern_t* p = cairo_pattern_create_radial(c.Cx() - 3, 34, 1, c.Cx(), 34, 16);
    cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(p, 0.5, 0.45, 0.8, 1);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.1, 0.3, 0.85);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    SetColour(cr, Hex(0x08205A));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// --- sheets --------------------------------------------------------------

// The enemy bullets' bodies.
const Rgb kBulletRose = Hex(0xFF2060);
const Rgb kBulletCrimson = Hex(0xFF1838);
const Rgb kBulletMagenta = Hex(0xF020D0);
const Rgb kBulletViolet = Hex(0xA030FF);
const Rgb kBulletPink = Hex(0xFF40B0);

// Each sprite is placed by a rectangle written out by hand, and the loops only step along a strip.
// Moving or resizing one means checking its neighbours, as well as whatever reads these positions.
// The result is that of the final save.
bool DrawChip1(const std::string& folder)
{
    Canvas canvas("Chip1.png", 512, 512, kKeyBlack, Finish::Keyed);
    DrawPilotSheet(canvas, HeroineLook(0), "c0");
    for (int f = 0; f < 3; ++f) {
        const int sizes[3] = {25, 31, 35};
        // Each row starts where the one above ends: 25, then 25 + 31 = 56. A new size shifts all
        // the rows after it.
        const int ys[3] = {0, 25, 56};
        for (int p = 0; p < 3; ++p) {
            // The temporary string behind c_str() lives until the end of this whole declaration,
            // which is long enough for N to copy it.
            Cell c(canvas, 288 + sizes[p] * f, ys[p], sizes[p], sizes[p], N(("main p" + std::to_string(p)).c_str(), f));
            EmberStar(c, p, f);
        }
        // The rows are stacked the same way, by height: 224 + 40 = 264 and 264 + 45 = 309.
        const int hw[3] = {20, 24, 28}, hh[3] = {40, 45, 54}, hy[3] = {224, 264, 309};
        for (int p = 0; p < 3; ++p) {
            Cell c(canvas, 160 + hw[p] * f, hy[p], hw[p], hh[p], N(("held p" + std::to_string(p)).c_str(), f));
            FlameLance(c, f, Hex(0xFFF6C0), Hex(0xFF9A20), Hex(0xD0200A));
        }
    }
    // Enemy bullets: each kind its own size, mark and shade of the family.
    RimmedOrb(canvas, 218, 118, 20, 20, "bullet 0", kBulletRose, BulletMark::Plain);
    // The bullets on the left are packed edge to edge: 160 + 28 = 188 and 188 + 30 = 218 across,
    // 118 + 27 = 145, 145 + 28 = 173 and 173 + 25 = 198 down. Enlarging one runs it into the next.
    RimmedOrb(canvas, 188, 118, 30, 30, "s1 bullet 1", kBulletViolet, BulletMark::Ring);
    canvas.Mark(0, 31, 18, 32, "s1 bullet 2 (unused)");
    RimmedOrb(canvas, 160, 118, 28, 27, "s1 bullet 3", kBulletCrimson, BulletMark::Ring);
    NeedleBullet(canvas, 160, 145, 9, 28, "s1 bullet 6", kBulletMagenta);
    RimmedOrb(canvas, 160, 173, 25, 25, "s1 bullet 4", kBulletMagenta, BulletMark::Plain);
    RimmedOrb(canvas, 160, 198, 14, 13, "s1 bullet 5", kBulletPink, BulletMark::Plain);
    RimmedOrb(canvas, 278, 138, 32, 32, "s2 bullet 1", kBulletViolet, BulletMark::Swirl);
    RimmedOrb(canvas, 350, 138, 24, 24, "s2 bullet 2", kBulletMagenta, BulletMark::Ring);
    // The rival as the mid boss: facing, drifting left, drifting right.
    for (int dir = 0; dir < 3; ++dir) {
        for (int f = 0; f < 4; ++f) {
            Cell c(canvas, 32 * f, 224 + 56 * dir, 32, 56, "midboss d" + std::to_string(dir) + " " + std::to_string(f));
            const double lean = dir == 0 ? 0 : (dir == 1 ? -0.8 : 0.8);
            // Dividing by 4.0 gives 0, 0.25, 0.5 and 0.75; whole-number division would give 0 for
            // every frame. It stops short of 1, so the last frame does not repeat the first.
            DrawPilot(c.cr(), RivalLook(), {lean, 0, f / 4.0, f % 2 == 0 ? 0.0 : -0.7, 0.35});
        }
    }
    // The mid boss's death blast, drawn huge and faint: soft rings on black.
    for (int k = 0; k < 4; ++k) {
        // The blast frames start at row 392, straight below the rival's three rows of 56 (224 +
        // 168).
        Cell c(canvas, 128 + 80 * k, 392, 80, 80, N("midboss blast", k));
        cairo_set_source_rgb(c.cr(), 0, 0, 0);
        // Paints the whole clip area opaque black, so it has to come before the blast, which would
        // otherwise be covered. The soft edges then blend into black.
        cairo_paint(c.cr());
        // Here the division is by 3.0 for four frames, so the last one reaches 1, unlike the
        // looping frames above: a blast runs once from start to end.
        DrawExplosion(c.cr(), 80, 80, k / 3.0, Hex(0xFF80C0), Hex(0x8020A0), 70 + k);
    }
    {
        Cell c(canvas, 0, 392, 128, 80, "midboss blast ring");
        cairo_set_source_rgb(c.cr(), 0, 0, 0);
        cairo_paint(c.cr());
        DrawRing(c.cr(), 128, 80, 0.4, Hex(0xFF70B0), Hex(0x601070));
    }
    AddToReviewPage(canvas, 0, 0, 256, 224, "Chip1 heroine 0");
    AddToReviewPage(canvas, 0, 224, 128, 168, "Chip1 rival");
    AddToReviewPage(canvas, 160, 118, 250, 60, "Chip1 bullets");
    return canvas.Save(folder);
}

// Holds character 1's pilot frames, both kinds of shot at three power levels and the two parts of
// her bomb. One loop serves all the shots, since the rings and the shards both repeat after four
// frames.
bool DrawChip2(const std::string& folder)
{
    Canvas canvas("Chip2.png", 512, 512, kKeyBlack, Finish::Keyed);
    DrawPilotSheet(canvas, HeroineLook(1), "c1");
    for (int f = 0; f < 4; ++f) {
        {
            // Each cell has a block of its own, so it is destroyed before the next one is made on
            // the same canvas.
            Cell c(canvas, 25 * f, 224, 25, 25, N("main p0", f));
            FrostRing(c, f);
        }
        {
            // The three ring sizes share one row, each strip starting where the last one stops: 4
            // x 25 = 100, then 100 + 4 x 31 = 224. The tallest ends at row 262, above the bomb
            // frames at 270.
            Cell c(canvas, 100 + 31 * f, 224, 31, 31, N("main p1", f));
            FrostRing(c, f);
        }
        {
            Cell c(canvas, 224 + 38 * f, 224, 38, 38, N("main p2", f));
            FrostRing(c, f);
        }
        {
            Cell c(canvas, 288 + 25 * f, 0, 25, 25, N("held p0", f));
            IceShard(c, f);
        }
        {
            // The held shots are stacked in rows instead: 25 high, then 34, so the third row
            // starts at 59.
            Cell c(canvas, 288 + 34 * f, 25, 34, 34, N("held p1", f));
            IceShard(c, f);
        }
        {
            Cell c(canvas, 288 + 38 * f, 59, 38, 42, N("held p2", f));
            IceShard(c, f);
        }
    }
    // The rain bomb: large frames keep clear of the small frames' rows.
    for (int a = 0; a < 4; ++a) {
        // The marked frame is 120 high and ends at row 390, but the small frames are marked from
        // 386, so the two overlap by four rows. The crystal's cell is only 116 high and stops at
        // 386, while the drop's cell starts at 390, which keeps both cells out of the shared rows.
        canvas.Mark(128 * a, 270, 120, 120, N("bomb large", a));
        {
            Cell c(canvas, 128 * a, 270, 120, 116, "");
            SnowCrystal(c, a, 116);
        }
        canvas.Mark(256 + 56 * a, 386, 56, 56, N("bomb small", a));
        Cell c(canvas, 256 + 56 * a, 390, 56, 52, "");
        // The drop measures from the top of its 56 pixel frame at row 386, but its cell starts at
        // 390. Moving the origin up by 4 lines the two up, and it has to be done before the
        // drawing.
        cairo_translate(c.cr(), 0, -4);
        RainDrop(c, a);
    }
    AddToReviewPage(canvas, 0, 0, 256, 224, "Chip2 heroine 1");
    return canvas.Save(folder);
}

// Carries character 2's shots and the items that fall, but not her pilot frames, which go on a
// sheet of their own.
bool DrawChip3(const std::string& folder)
{
    Canvas canvas("Chip3.png", 512, 512, kKeyBlack, Finish::Keyed);
    for (int f = 0; f < 4; ++f) {
        {
            // The blade rows are stacked by height: 135 + 49 = 184, then 184 + 55 = 239.
            Cell c(canvas, 21 * f, 135, 21, 49, N("main p0", f));
            SpiritBlade(c, f);
        }
        {
            Cell c(canvas, 31 * f, 184, 31, 55, N("main p1", f));
            SpiritBlade(c, f);
        }
        {
            Cell c(canvas, 41 * f, 239, 41, 60, N("main p2", f));
            SpiritBlade(c, f);
        }
    }
    {
        // Each charm starts right after the four blades of its power level: 4 x 21 = 84, and below
        // that 4 x 31 = 124 and 4 x 41 = 164. Widening a blade means moving its charm.
        Cell c(canvas, 84, 135, 32, 32, "held p0");
        Charm(c);
    }
    {
        Cell c(canvas, 124, 184, 40, 40, "held p1");
        Charm(c);
    }
    {
        Cell c(canvas, 164, 235, 60, 60, "held p2");
        Charm(c);
    }
    // Six frames, to match the six steps in which both items turn. The score items lie directly
    // under the power items, at 448 + 32 = 480.
    for (int f = 0; f < 6; ++f) {
        {
            Cell c(canvas, 32 * f, 448, 32, 32, N("power item", f));
            PowerItem(c, f);
        }
        Cell c(canvas, 15 * f, 480, 15, 18, N("score item", f));
        ScoreItem(c, f);
    }
    AddToReviewPage(canvas, 0, 448, 192, 50, "Chip3 items");
    return canvas.Save(folder);
}

// The canvas is just the size of one pilot sheet, 256 by 224, and uses the magenta key where the
// three sheets before it use black.
bool DrawChip4(const std::string& folder)
{
    Canvas canvas("Chip4.png", 256, 224, kKeyMagenta, Finish::Keyed);
    DrawPilotSheet(canvas, HeroineLook(2), "c2");
    AddToReviewPage(canvas, 0, 0, 256, 224, "Chip4 heroine 2");
    return canvas.Save(folder);
}

// Loaded by stage 1 but drawn by nothing: a small emblem of the three.
bool DrawChip5(const std::string& folder)
{
    Canvas canvas("Chip5.png", 128, 64, kKeyMagenta, Finish::Keyed);
    for (int k = 0; k < 3; ++k) {
        Cell c(canvas, 8 + 40 * k, 4, 32, 56, "emblem " + std::to_string(k));
        DrawPilot(c.cr(), HeroineLook(k), {0, 0, 0, 0, 1});
    }
    return canvas.Save(folder);
}

// --- enemies -------------------------------------------------------------

struct EnemyColours {
    // Body and shade are the two ends of the main shading, and darker tones of shade make the
    // outlines. Glow colours the lights, and metal the plates, stripes and highlights. The table
    // below fills these by position, so their order matters.
    Rgb body, shade, glow, metal;
};
// The first index is the palette, which must be 0 or 1; the second is the design's number in
// EnemyDesign. The five columns must therefore stay in the order of that enum.
const EnemyColours kEnemyColours[2][5] = {
    {{Hex(0x4A78D8), Hex(0x1A2A6A), Hex(0x80FFF0), Hex(0xC8D4E8)},
     {Hex(0x3AA890), Hex(0x0E4A40), Hex(0xFFE070), Hex(0xD0E0D8)},
     {Hex(0x5AB040), Hex(0x1A4A14), Hex(0xFF6040), Hex(0xE0E8C0)},
     {Hex(0x9A50E0), Hex(0x3A1468), Hex(0xFFB0FF), Hex(0xE0D0F0)},
     {Hex(0x70A0FF), Hex(0x20306A), Hex(0xFFFFFF), Hex(0xC0D0FF)}},
    {{Hex(0xD83A2A), Hex(0x5A0E0A), Hex(0xFFE060), Hex(0x3A3034)},
     {Hex(0x5A4A48), Hex(0x1E1414), Hex(0xFF7A10), Hex(0x8A7A70)},
     {Hex(0xB01E3A), Hex(0x480812), Hex(0xFFD040), Hex(0x504048)},
     {Hex(0xF0A020), Hex(0x6A3A06), Hex(0xFFFFA0), Hex(0x5A4030)},
     {Hex(0xFF6A1A), Hex(0x7A1A04), Hex(0xFFF0A0), Hex(0xFFB040)}},
};

// Apart from its centre, the drone is drawn in fixed pixels. The wings reach 15 to each side, so a
// larger cell only adds empty space round it.
void Drone(cairo_t* cr, double w, double h, int f, const EnemyColours& k)
{
    const double cx = w / 2, cy = h / 2;
    // Gives 0, 1, 0 and -1 over four frames. At 1 the wing tip rises 4 pixels while the trailing
    // edge drops 1; at -1 both go the other way.
    const double flap = std::sin(f * kTau / 4);
    // The side is -1 or 1 and multiplies every horizontal offset, so one set of curves draws both
    // wings.
    for (int side = -1; side <= 1; side += 2) {
        cairo_move_to(cr, cx + side * 4, cy - 2);
        cairo_curve_to(cr, cx + side * 10, cy - 10 - flap * 4, cx + side * 15, cy - 8 - flap * 5, cx + side * 15,
                       cy - 2 - flap * 4);
        cairo_curve_to(cr, cx + side * 12, cy + 1, cx + side * 11, cy + 3, cx + side * 9, cy + 6 + flap);
        cairo_curve_to(cr, cx + side * 7, cy + 3, cx + side * 5, cy + 4, cx + side * 4, cy + 3);
        cairo_close_path(cr);
        // The outline below strokes the same path, so this relies on FillVertical leaving the path
        // in place.
        FillVertical(cr, cy - 12, cy + 6, k.body, k.shade);
        SetColour(cr, Darker(k.shade, 0.5));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    cairo_arc(cr, cx, cy, 7, 0, kTau);
    FillStroke(cr, k.metal, Darker(k.shade, 0.5), 1);
    cairo_arc(cr, cx, cy + 0.5, 4.2, 0, kTau);
    SetColour(cr, Darker(k.shade, 0.4));
    cairo_fill(cr);
    Glow(cr, cx, cy + 1 + 0.5 * flap, 3.4, {1, 1, 1}, k.glow, 1);
}

void Pod(cairo_t* cr, double w, double h, int f, const EnemyColours& k)
{
    const double cx = w / 2, cy = h / 2;
    const double r = std::min(w, h) / 2 - 2;
    // Four armour plates around the hull, turning one eighth per frame pair.
    for (int i = 0; i < 4; ++i) {
        // Adds 22.5 degrees a frame. Four plates look the same after 90 degrees, so the loop
        // closes after four frames.
        const double a = i * kTau / 4 + f * kTau / 16;
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_rotate(cr, a);
        cairo_move_to(cr, r * 0.55, -r * 0.45);
        cairo_line_to(cr, r, -r * 0.22);
        cairo_line_to(cr, r, r * 0.22);
        cairo_line_to(cr, r * 0.55, r * 0.45);
        cairo_close_path(cr);
        cairo_restore(cr);
        FillStroke(cr, k.metal, Darker(k.shade, 0.5), 1);
    }
    // The hull is painted after the plates and reaches 0.72 of the radius, so it hides their inner
    // ends at 0.55.
    cairo_arc(cr, cx, cy, r * 0.72, 0, kTau);
    // The bright point is moved up and to the left of the centre, so the hull looks like a ball
    // lit from that corner.
    cairo_pattern_t* p = cairo_pattern_create_radial(cx - r * 0.25, cy - r * 0.3, 0, cx, cy, r * 0.72);
    cairo_pattern_add_color_stop_rgb(p, 0, Lighter(k.body, 0.5).r, Lighter(k.body, 0.5).g, Lighter(k.body, 0.5).b);
    cairo_pattern_add_color_stop_rgb(p, 0.6, k.body.r, k.body.g, k.body.b);
    cairo_pattern_add_color_stop_rgb(p, 1, k.shade.r, k.shade.g, k.shade.b);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    SetColour(cr, Darker(k.shade, 0.5));
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    // A ring of lights chasing round, and the core.
    for (int i = 0; i < 8; ++i) {
        const double a = i * kTau / 8;
        // Lights two opposite lamps at a time: 0 and 4 on frame 0, then 3 and 7 on frame 1. The
        // pair steps backwards, against the turn of the plates, and is back at its start after
        // four frames.
        const bool lit = (i + f) % 4 == 0;
        cairo_arc(cr, cx + std::cos(a) * r * 0.5, cy + std::sin(a) * r * 0.5, lit ? 2.2 : 1.4, 0, kTau);
        SetColour(cr, lit ? Lighter(k.glow, 0.4) : Darker(k.glow, 0.5));
        cairo_fill(cr);
    }
    Glow(cr, cx, cy, r * 0.3, {1, 1, 1}, k.glow, 1);
}

void Fighter(cairo_t* cr, double w, double h, int f, const EnemyColours& k)
{
    const double cx = w / 2;
    // Engine flames at the back (the top: it flies down the screen).
    for (int side = -1; side <= 1; side += 2) {
        // The side also serves as a phase of one radian either way, so the flames flicker out of
        // step. On frame 0 the right one is about 7.7 long and the left about 4.3.
        const double len = 6 + 2 * std::sin(f * kTau / 4 + side);
        cairo_move_to(cr, cx + side * 7 - 3, 12);
        cairo_line_to(cr, cx + side * 7, 12 - len);
        cairo_line_to(cr, cx + side * 7 + 3, 12);
        cairo_close_path(cr);
        // The gradient follows the current length, so the glow colour always lands on the flame's
        // tip.
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 12, 0, 12 - len);
        cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 0.9);
        cairo_pattern_add_color_stop_rgb(p, 1, k.glow.r, k.glow.g, k.glow.b);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }
    // Swept wings and hull, nose pointing down.
    cairo_move_to(cr, cx, h - 3);
    cairo_line_to(cr, cx + 6, h - 18);
    cairo_line_to(cr, w - 2, 16);
    cairo_line_to(cr, w - 4, 10);
    cairo_line_to(cr, cx + 5, 14);
    cairo_line_to(cr, cx + 4, 9);
    cairo_line_to(cr, cx - 4, 9);
    cairo_line_to(cr, cx - 5, 14);
    cairo_line_to(cr, 4, 10);
    cairo_line_to(cr, 2, 16);
    cairo_line_to(cr, cx - 6, h - 18);
    cairo_close_path(cr);
    FillVertical(cr, 9, h - 3, k.body, k.shade);
    SetColour(cr, Darker(k.shade, 0.5));
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    // Wing stripes and the canopy.
    cairo_move_to(cr, cx + 7, 17);
    cairo_line_to(cr, w - 6, 14);
    cairo_move_to(cr, cx - 7, 17);
    cairo_line_to(cr, 6, 14);
    SetColour(cr, k.metal);
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
    Ellipse(cr, cx, h - 19, 3.2, 6);
    // The range from h - 25 to h - 13 is exactly the canopy's height, its centre at h - 19 plus
    // and minus 6. Move both together.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, h - 25, 0, h - 13);
    cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(p, 1, k.glow.r, k.glow.g, k.glow.b);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // Wing-tip lights blinking in turn.
    cairo_arc(cr, f % 2 == 0 ? 4 : w - 4, 13, 1.8, 0, kTau);
    SetColour(cr, {1, 1, 1});
    cairo_fill(cr);
}

void Saw(cairo_t* cr, double w, double h, int f, const EnemyColours& k)
{
    const double cx = w / 2, cy = h / 2;
    const double r = std::min(w, h) / 2 - 1.5;
    const int teeth = 8;
    // A quarter of a tooth a frame: 45 degrees between teeth, so 11.25 degrees. After four frames
    // each tooth stands where the next one was.
    const double turn = f * kTau / (teeth * 4);
    cairo_new_sub_path(cr);
    for (int i = 0; i < teeth; ++i) {
        const double a = turn + i * kTau / teeth;
        const double b = a + kTau / teeth;
        // Only the first tooth needs a starting point; each later one begins at the root where the
        // one before it ended.
        if (i == 0) cairo_move_to(cr, cx + std::cos(a) * r * 0.7, cy + std::sin(a) * r * 0.7);
        // The tip comes just 0.12 radians after the root, and the edge then falls back over the
        // remaining 0.67 or so. That uneven split gives the teeth their hooked look.
        cairo_line_to(cr, cx + std::cos(a + 0.12) * r, cy + std::sin(a + 0.12) * r);
        cairo_line_to(cr, cx + std::cos(b) * r * 0.7, cy + std::sin(b) * r * 0.7);
    }
    cairo_close_path(cr);
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgb(p, 0, k.metal.r, k.metal.g, k.metal.b);
    cairo_pattern_add_color_stop_rgb(p, 0.7, k.body.r, k.body.g, k.body.b);
    cairo_pattern_add_color_stop_rgb(p, 1, k.shade.r, k.shade.g, k.shade.b);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    SetColour(cr, Darker(k.shade, 0.5));
    cairo_set_line_width(cr, 1.1);
    cairo_stroke(cr);
    // Spokes turning with the blade.
    for (int i = 0; i < 3; ++i) {
        const double a = turn * 2 + i * kTau / 3;
        cairo_move_to(cr, cx, cy);
        cairo_line_to(cr, cx + std::cos(a) * r * 0.55, cy + std::sin(a) * r * 0.55);
    }
    SetColour(cr, Darker(k.shade, 0.2));
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    cairo_arc(cr, cx, cy, r * 0.3, 0, kTau);
    FillStroke(cr, k.shade, Darker(k.shade, 0.5), 1);
    Glow(cr, cx, cy, r * 0.24, {1, 1, 1}, k.glow, 1);
}

void Wisp(cairo_t* cr, double w, double h, int f, const EnemyColours& k)
{
    const double cx = w / 2;
    // Tentacles of flame waving below the dome.
    for (int i = -2; i <= 2; ++i) {
        // Each tentacle runs one radian ahead of its left neighbour, so a wave passes along the
        // row instead of all five swaying together.
        const double ph = f * kTau / 4 + i;
        cairo_move_to(cr, cx + i * 3 - 1.4, 16);
        cairo_curve_to(cr, cx + i * 3.6 + std::sin(ph) * 3, 22, cx + i * 4 - std::sin(ph) * 3, 26,
                       cx + i * 4.4 + std::sin(ph) * 2, h - 2);
        cairo_curve_to(cr, cx + i * 4 - std::sin(ph) * 2, 26, cx + i * 3.6 + std::sin(ph) * 2, 22, cx + i * 3 + 1.4,
                       16);
        cairo_close_path(cr);
    }
    // One fill covers all five tentacles, so they share a single gradient from their roots to the
    // bottom of the cell.
    FillVertical(cr, 16, h - 2, k.body, k.shade);
    SetColour(cr, Darker(k.shade, 0.4));
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    // The dome with a pulsing heart.
    cairo_move_to(cr, cx - 12, 17);
    cairo_curve_to(cr, cx - 12, 2, cx + 12, 2, cx + 12, 17);
    cairo_curve_to(cr, cx + 6, 19, cx - 6, 19, cx - 12, 17);
    cairo_close_path(cr);
    cairo_pattern_t* p = cairo_pattern_create_radial(cx - 3, 8, 1, cx, 11, 13);
    cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 0.85);
    cairo_pattern_add_color_stop_rgb(p, 0.5, k.metal.r, k.metal.g, k.metal.b);
    cairo_pattern_add_color_stop_rgb(p, 1, k.body.r, k.body.g, k.body.b);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    SetColour(cr, Darker(k.shade, 0.4));
    cairo_set_line_width(cr, 1.1);
    cairo_stroke(cr);
    for (int side = -1; side <= 1; side += 2) {
        // The eyes are 2.2 pixels in vertical radius but shrink to 0.8 on frame 2, which reads as
        // a blink.
        Ellipse(cr, cx + side * 3.5, 12, 1.4, 2.2 - (f == 2 ? 1.4 : 0));
        SetColour(cr, Darker(k.shade, 0.6));
        cairo_fill(cr);
    }
}

// Draws whatever the two stage tables list: each entry gives its place, frame size, frame count,
// design and palette. The layout can therefore change in the tables with no change here, as long
// as the strips fit the 512 by 512 canvas and do not overlap.
bool DrawEnemies(const std::string& folder)
{
    Canvas canvas("Enemy.png", 512, 512, kKeyMagenta, Finish::Keyed);
    auto draw = [&](const EnemyArt& e, int stage, int kind) {
        // The palette comes from the entry and not from the stage number, so either stage may use
        // either colour set.
        const EnemyColours& colours = kEnemyColours[e.palette][static_cast<int>(e.design)];
        for (int f = 0; f < e.frames; ++f) {
            Cell c(canvas, e.x + e.w * f, e.y, e.w, e.h,
                   "s" + std::to_string(stage) + " k" + std::to_string(kind) + " " + std::to_string(f));
            // There is no default case, so a new design needs a case here as well as a colour
            // column in both palettes; without the case its cells would stay empty.
            switch (e.design) {
                case EnemyDesign::Drone:
                    Drone(c.cr(), e.w, e.h, f, colours);
                    break;
                case EnemyDesign::Pod:
                    Pod(c.cr(), e.w, e.h, f, colours);
                    break;
                case EnemyDesign::Fighter:
                    Fighter(c.cr(), e.w, e.h, f, colours);
                    break;
                case EnemyDesign::Saw:
                    Saw(c.cr(), e.w, e.h, f, colours);
                    break;
                case EnemyDesign::Wisp:
                    Wisp(c.cr(), e.w, e.h, f, colours);
                    break;
            }
        }
        AddToReviewPage(canvas, e.x, e.y, e.w * e.frames, e.h,
                        "Enemy s" + std::to_string(stage) + " k" + std::to_string(kind));
    };
    // The kind is just the position in the stage's table, counted from 0 and reset for stage 2. It
    // is used only in labels, so reordering a table renames the frames but does not move them.
    int kind = 0;
    for (const EnemyArt& e : kStage1Enemies) draw(e, 1, kind++);
    kind = 0;
    for (const EnemyArt& e : kStage2Enemies) draw(e, 2, kind++);
    return canvas.Save(folder);
}

bool WriteSprites(const std::string& out)
{
    const std::string folder = out + "/data/texture";
    // The chain stops at the first step that fails and returns false; sheets saved before that
    // stay on disk. The folder has to exist before any save, and the fonts have to be started
    // before the power item draws its letter.
    return MakeFolder(folder) && StartFonts() && DrawChip1(folder) && DrawChip2(folder) && DrawChip3(folder) &&
           DrawChip4(folder) && DrawChip5(folder) && DrawEnemies(folder);
}

// WriteSprites is not called by name in this code. This object passes on its address, together
// with the name "sprites", when the namespace-scope objects are set up.
const Register kRegister{{"sprites", 100, &WriteSprites}};

}  // namespace
}  // namespace datagen
