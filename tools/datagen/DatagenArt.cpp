/*
 * Draws the pilots and the effect frames as cairo vector art. DrawPilotSheet turns each frame
 * number into a Pose and hands it to DrawPilot, which paints one figure from back to front, taking
 * its colours and hair style from a Look. The effect routines take a time t instead of a pose, so
 * an animation is the same call repeated with a growing t. Nothing is kept between calls: sway,
 * flicker and growth are worked out afresh from the arguments, and the routines that scatter parts
 * at random start a new generator from the seed passed in.
 */
#include "DatagenArt.h"

#include <cmath>

namespace datagen {

namespace {

// One full turn in radians, used for circles and for the flutter cycle.
constexpr double kTau = 2 * M_PI;

// The values are matched to the fields of Look by position: hair, hairShade, outfit, outfitShade,
// accent, eyes, skin, jet, style. Reordering the colour fields would still compile, but would move
// colours to the wrong parts.
const Look kHeroines[3] = {
    // Character 0: crimson coat, golden ponytail, ember jets.
    {Hex(0xF6C94A), Hex(0xB8862A), Hex(0xD8283A), Hex(0x7A1020), Hex(0xFFF2D0), Hex(0x2A8A4A), Hex(0xFFE0C8),
     Hex(0xFF8A20), HairStyle::Ponytail},
    // Character 1: sky-blue robe, silver hair under a wide hat, ice jets.
    {Hex(0xDDE6F4), Hex(0x8A9AB8), Hex(0x2F6FD8), Hex(0x15306E), Hex(0xF4E27A), Hex(0x3050C0), Hex(0xFFE6D6),
     Hex(0x60D8FF), HairStyle::LongHat},
    // Character 2: violet shrine dress, black twin tails, green jets.
    {Hex(0x3A3050), Hex(0x1A1428), Hex(0x8A3FD0), Hex(0x3C1666), Hex(0x7CFFB0), Hex(0xC02060), Hex(0xFFE2D2),
     Hex(0x70FF90), HairStyle::TwinTails},
};
const Look kRival = {Hex(0xF2F2FF), Hex(0x9A9AC8), Hex(0x2A2A3A), Hex(0x0E0E18),   Hex(0xE03050),
                     Hex(0xE02040), Hex(0xF0D8E0), Hex(0xFF3070), HairStyle::Rival};

// Outlines are derived from the colour they surround, so a change of palette carries its outlines
// along.
Rgb Line(Rgb c)
{
    return Darker(c, 0.62);
}

// A tapered lock of hair from a root to a tip, bending towards `bend`.
void Lock(cairo_t* cr, double x0, double y0, double x1, double y1, double bendX, double bendY, double width)
{
    // The normal to the line from root to tip, scaled to half the width, gives the two root
    // corners. From (0, 0) to (0, 10) with width 4, nx is -10 and ox is -2, so the corners lie at
    // x -2 and 2. Root and tip must differ, because their distance is the divisor.
    const double nx = -(y1 - y0), ny = x1 - x0;
    const double len = std::sqrt(nx * nx + ny * ny);
    const double ox = nx / len * width / 2, oy = ny / len * width / 2;
    cairo_move_to(cr, x0 + ox, y0 + oy);
    // The tip serves as both last control point and end point, so the two edges close to a point
    // there. The returning edge bends with only 0.6 of the offset, which already narrows the lock
    // at the bend.
    cairo_curve_to(cr, bendX + ox, bendY + oy, x1, y1, x1, y1);
    cairo_curve_to(cr, x1, y1, bendX - ox * 0.6, bendY - oy * 0.6, x0 - ox, y0 - oy);
    cairo_close_path(cr);
}

}  // namespace

const Look& HeroineLook(int chara)
{
    // An index outside 0..2 falls back to entry 0, so -1 and 3 both give the first look rather
    // than reading past the table.
    return kHeroines[chara < 0 || chara > 2 ? 0 : chara];
}

const Look& RivalLook()
{
    return kRival;
}

// Parts painted later cover earlier ones, so the order of the blocks is the depth order: jets,
// back hair, legs, skirt, arms, torso, head, front hair, eyes, ornaments. Moving a block changes
// what hides what.
void DrawPilot(cairo_t* cr, const Look& look, const Pose& pose)
{
    // s and c are a quarter cycle apart, so parts driven by one do not move in step with parts
    // driven by the other. Flutter 0 and 1 give the same picture, which lets a loop close.
    const double s = std::sin(pose.flutter * kTau);
    const double c = std::cos(pose.flutter * kTau);
    cairo_save(cr);
    // The origin moves to the middle of the 32 pixel cell, 30 pixels down, and all coordinates
    // below are relative to it with negative y upwards. The head at y -18.5 thus lands 11.5 pixels
    // below the cell's top when bob is 0. Because of the order of calls the figure is first
    // narrowed, then tilted about this point: a full lean gives 88% width and 0.2 radians.
    cairo_translate(cr, 16, 30 + pose.bob);
    cairo_rotate(cr, pose.lean * 0.2);
    cairo_scale(cr, 1 - 0.12 * std::fabs(pose.lean), 1);
    const double sway = -pose.lean * 3 + s * 1.2;  // hair and hems trail the motion
    const double stream = -pose.forward * 2.5;     // rushing up streams them down

    // Jets under the feet.
    for (int side = -1; side <= 1; side += 2) {
        // One jet flickers with s and the other with c, so they are not the same length at the
        // same moment. Each is 3 to 6 pixels long at rest and 5.5 to 8.5 at forward 1; braking
        // does not shorten them, because a negative forward is cut to 0.
        const double len = 4.5 + 1.5 * (side < 0 ? s : c) + 2.5 * std::max(0.0, pose.forward);
        const double x = side * 2.6 - pose.lean * 1.5;
        cairo_move_to(cr, x - 2.4, 19);
        cairo_curve_to(cr, x - 2.2, 21 + len * 0.6, x - 0.4, 19 + len, x, 20 + len);
        cairo_curve_to(cr, x + 0.4, 19 + len, x + 2.2, 21 + len * 0.6, x + 2.4, 19);
        cairo_close_path(cr);
        // The gradient ends at 20 + len, exactly where the flame's tip lies, so the darkest colour
        // stays at the tip whatever the length.
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 19, 0, 20 + len);
        cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 1);
        cairo_pattern_add_color_stop_rgb(p, 0.4, look.jet.r, look.jet.g, look.jet.b);
        cairo_pattern_add_color_stop_rgb(p, 1, Darker(look.jet, 0.3).r, Darker(look.jet, 0.3).g,
                                         Darker(look.jet, 0.3).b);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }

    // Hair behind the body.
    switch (look.style) {
        case HairStyle::Ponytail:
            // The root at (3, -23) lies inside the head's circle, which is painted later and hides
            // where the lock begins.
            Lock(cr, 3, -23, 9 + sway, -4 + stream, 12 + sway * 0.5, -16, 5);
            FillStroke(cr, look.hair, Line(look.hairShade), 1);
            break;
        case HairStyle::LongHat:
        case HairStyle::Rival:
            cairo_move_to(cr, -7, -20);
            cairo_curve_to(cr, -9, -10, -8 + sway, -2 + stream, -6 + sway, 2 + stream);
            cairo_line_to(cr, 6 + sway, 2 + stream);
            cairo_curve_to(cr, 8 + sway, -2 + stream, 9, -10, 7, -20);
            cairo_close_path(cr);
            FillStroke(cr, look.hairShade, Line(look.hairShade), 1);
            break;
        case HairStyle::TwinTails:
            for (int side = -1; side <= 1; side += 2) {
                // Multiplying s by side sends one tail's tip down while the other goes up; both
                // still sway the same way, since sway is not multiplied.
                Lock(cr, side * 6, -22, side * 10 + sway, -3 + stream + side * s, side * 13 + sway * 0.4, -14, 4.5);
                FillStroke(cr, look.hair, Line(look.hair), 1);
            }
            break;
    }

    // Legs.
    for (int side = -1; side <= 1; side += 2) {
        // The sign of side makes the legs swing in opposite directions by up to 0.6 pixels, while
        // the lean shifts both the same way. The tops at y 6 end up under the skirt, and the feet
        // at 19.5 just cover the start of the jets at 19.
        const double swing = side * (0.6 * s) - pose.lean * 0.8;
        RoundedRect(cr, side * 2.6 - 1.5 + swing, 6, 3, 13.5, 1.4);
        FillStroke(cr, Mix(look.outfitShade, look.skin, 0.25), Line(look.outfitShade), 0.9);
    }

    // Skirt or robe, with a light hem.
    const double hem = 10 + std::max(0.0, -pose.forward) * -1.5;
    // The hem sits at y 10 and is pulled up to 8.5 at full braking (forward -1), baring more of
    // the legs. The waist corners do not sway; the sway grows towards the hem, so the cloth swings
    // from the waist.
    cairo_move_to(cr, -4.8, -4);
    cairo_line_to(cr, 4.8, -4);
    cairo_curve_to(cr, 7, 2, 9 + sway * 0.4, hem - 2, 9.5 + sway * 0.6, hem);
    // Adding c to one control point and taking it from the other tips the curve back and forth, so
    // the hem ripples instead of moving up and down as a whole.
    cairo_curve_to(cr, 4, hem + 1.8 + c, -4, hem + 1.8 - c, -9.5 + sway * 0.6, hem);
    cairo_curve_to(cr, -9 + sway * 0.4, hem - 2, -7, 2, -4.8, -4);
    cairo_close_path(cr);
    // The outline stroked below uses this same path, so it depends on FillVertical leaving the
    // path in place.
    FillVertical(cr, -4, hem + 2, look.outfit, look.outfitShade);
    SetColour(cr, Line(look.outfitShade));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_move_to(cr, -8.6 + sway * 0.6, hem - 1);
    // The trim runs left to right while the hem ran right to left, so the terms with c appear in
    // the opposite order. This keeps the same ripple on each side and the trim parallel to the
    // edge.
    cairo_curve_to(cr, -4, hem + 0.6 - c, 4, hem + 0.6 + c, 8.6 + sway * 0.6, hem - 1);
    SetColour(cr, look.accent);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);

    // Arms (behind the torso's front).
    for (int side = -1; side <= 1; side += 2) {
        // With the body upright, arms 0 puts the hands at x 8 either side and y -1, and arms 1
        // puts them at x 12 and y -7, so spreading also raises them.
        const double hx = side * (8 + pose.arms * 4) - pose.lean * 1.5;
        const double hy = -1 - pose.arms * 6 + pose.forward * 1.5;
        cairo_move_to(cr, side * 4.5, -9.5);
        cairo_curve_to(cr, side * 7, -7, hx, hy - 3, hx, hy);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        SetColour(cr, Line(look.outfitShade));
        cairo_set_line_width(cr, 4);
        // The path is kept for a second, narrower stroke: 2.4 of colour over 4 of dark leaves an
        // outline of 0.8 on each edge of the sleeve.
        cairo_stroke_preserve(cr);
        SetColour(cr, look.outfit);
        cairo_set_line_width(cr, 2.4);
        cairo_stroke(cr);
        cairo_arc(cr, hx, hy, 1.5, 0, kTau);
        FillStroke(cr, look.skin, Line(look.skin), 0.7);
    }

    // Torso with a bow at the collar.
    RoundedRect(cr, -5, -12, 10, 9, 2.5);
    FillVertical(cr, -12, -3, Lighter(look.outfit, 0.15), look.outfit);
    SetColour(cr, Line(look.outfitShade));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // Two triangles meeting at (0, -10) form one path, so a single fill and stroke paints both
    // halves of the bow.
    cairo_move_to(cr, 0, -10);
    cairo_line_to(cr, -3.2, -11.8);
    cairo_line_to(cr, -3.2, -8.2);
    cairo_close_path(cr);
    cairo_move_to(cr, 0, -10);
    cairo_line_to(cr, 3.2, -11.8);
    cairo_line_to(cr, 3.2, -8.2);
    cairo_close_path(cr);
    FillStroke(cr, look.accent, Line(look.accent), 0.6);

    // Head.
    cairo_arc(cr, 0, -18.5, 6.6, 0, kTau);
    FillStroke(cr, look.skin, Line(look.skin), 1);

    // Front hair: a cap over the crown with three points of fringe.
    cairo_move_to(cr, -7.2, -17);
    cairo_curve_to(cr, -8, -25, -3, -27, 0, -26.6);
    cairo_curve_to(cr, 3, -27, 8, -25, 7.2, -17);
    cairo_line_to(cr, 5.4, -19.4);
    cairo_line_to(cr, 3.6, -17.6);
    cairo_line_to(cr, 1.8, -20.2);
    cairo_line_to(cr, 0, -18);
    cairo_line_to(cr, -1.8, -20.2);
    cairo_line_to(cr, -3.6, -17.6);
    cairo_line_to(cr, -5.4, -19.4);
    cairo_close_path(cr);
    FillVertical(cr, -27, -17, Lighter(look.hair, 0.2), look.hair);
    SetColour(cr, Line(look.hairShade));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);

    // Eyes with a highlight.
    for (int side = -1; side <= 1; side += 2) {
        Ellipse(cr, side * 2.5, -15.8, 1.15, 1.6);
        SetColour(cr, Darker(look.eyes, 0.2));
        cairo_fill(cr);
        // The offset of -0.35 is not multiplied by side, so both highlights sit to the left of
        // their eyes, as from one light.
        cairo_arc(cr, side * 2.5 - 0.35, -16.4, 0.45, 0, kTau);
        SetColour(cr, {1, 1, 1});
        cairo_fill(cr);
    }

    // Headwear and ornaments.
    switch (look.style) {
        case HairStyle::Ponytail:
            cairo_move_to(cr, 2.5, -24.5);
            cairo_line_to(cr, 6.5, -27);
            cairo_line_to(cr, 6, -22.5);
            cairo_close_path(cr);
            FillStroke(cr, look.outfit, Line(look.outfit), 0.7);
            break;
        case HairStyle::LongHat:
            // The brim goes first so that the crown stands on it, and the band then covers the
            // seam between them. Half the sway is taken from the crown's tip, which makes it tip
            // against the hair's motion.
            Ellipse(cr, 0, -23.5, 10.5, 2.6);
            FillStroke(cr, look.outfitShade, Line(look.outfitShade), 0.9);
            cairo_move_to(cr, -5.5, -24);
            cairo_curve_to(cr, -4, -29, 2, -30, 5 - sway * 0.5, -27.5);
            cairo_line_to(cr, 5.5, -24);
            cairo_close_path(cr);
            FillStroke(cr, look.outfit, Line(look.outfitShade), 0.9);
            cairo_move_to(cr, -5, -24.6);
            cairo_line_to(cr, 5.2, -24.6);
            SetColour(cr, look.accent);
            cairo_set_line_width(cr, 1.1);
            cairo_stroke(cr);
            break;
        case HairStyle::TwinTails:
            for (int side = -1; side <= 1; side += 2) {
                cairo_arc(cr, side * 6, -22, 1.8, 0, kTau);
                FillStroke(cr, look.accent, Line(look.accent), 0.6);
            }
            break;
        case HairStyle::Rival:
            for (int side = -1; side <= 1; side += 2) {
                cairo_move_to(cr, side * 3, -25);
                cairo_curve_to(cr, side * 5, -28, side * 7, -28.5, side * 8.5, -28);
                cairo_curve_to(cr, side * 7, -27, side * 5.5, -25.5, side * 5.2, -23.5);
                cairo_close_path(cr);
                FillStroke(cr, look.accent, Line(look.accent), 0.6);
            }
            break;
    }
    cairo_restore(cr);
}

void DrawPilotSheet(Canvas& canvas, const Look& look, const std::string& who)
{
    // Each call opens its own 32 x 56 cell and draws one pose in it. The braces passed as the pose
    // fill lean, forward, flutter, bob and arms in that order.
    auto cell = [&](int x, int y, const std::string& name, const Pose& pose) {
        Cell c(canvas, x, y, 32, 56, name);
        DrawPilot(c.cr(), look, pose);
    };
    for (int f = 0; f < 3; ++f) {
        // Dividing by 3 gives phases 0, 1/3 and 2/3; a fourth frame would repeat the first, so the
        // loop closes without a doubled picture. The idle frames take x 0..95 and the upward ones
        // x 160..255 of the same row.
        cell(32 * f, 0, who + " idle " + std::to_string(f), {0, 0, f / 3.0, f == 1 ? -0.6 : 0.0, 0});
        cell(160 + 32 * f, 0, who + " up " + std::to_string(f), {0, 1, f / 3.0, -0.6, 0});
    }
    // Down: three frames easing into the braking pose, then a loop of three.
    for (int f = 0; f < 6; ++f) {
        // ease runs 1/3, 2/3, 1 and then stays at 1. Frame 4, for example, has forward -1, phase
        // 1/3, bob 0.6 and arms 0.3.
        const double ease = f < 3 ? (f + 1) / 3.0 : 1.0;
        cell(32 * f, 56, who + " down " + std::to_string(f), {0, -ease, (f % 3) / 3.0, 0.6 * ease, 0.3 * ease});
    }
    // Sides: one frame of leaning in, then a loop of three at full lean.
    for (int f = 0; f < 4; ++f) {
        const double lean = f == 0 ? 0.5 : 1.0;
        const double phase = f == 0 ? 0 : (f - 1) / 3.0;
        // Frame 0 is at half lean, and frames 1 to 3 run through phases 0, 1/3 and 2/3. The left
        // row is drawn anew with the lean negated instead of mirroring the right one, so a
        // one-sided detail such as the ponytail stays on its own side.
        cell(32 * f, 112, who + " right " + std::to_string(f), {lean, 0, phase, 0, 0});
        cell(32 * f, 168, who + " left " + std::to_string(f), {-lean, 0, phase, 0, 0});
    }
}

// --- effects -----------------------------------------------------------------

void DrawExplosion(cairo_t* cr, double w, double h, double t, Rgb hot, Rgb cool, std::uint32_t seed)
{
    const double cx = w / 2, cy = h / 2;
    const double R = std::min(w, h) / 2 - 1;
    // The number and order of the draws do not depend on t. Frames given the same seed therefore
    // keep the same lumps and ember directions, and the burst moves instead of jumping about; a
    // draw made only for some values of t would break this.
    Random rnd(seed);
    // Fireball: grows fast, then thins out into a ring of smoke.
    const double grow = 1 - std::pow(1 - std::min(1.0, t * 1.6 + 0.15), 2);
    // Full strength until t 0.35, then a straight fall to 0.45 at t 1.
    const double fade = 1 - 0.55 * std::max(0.0, (t - 0.35) / 0.65);
    // At t 0 grow is 1 - 0.85 squared, about 0.28, which makes the radius about 0.47 R. grow
    // reaches 1 near t 0.53, and from there the radius stays at 0.92 R.
    const double radius = R * (0.3 + 0.62 * grow);
    // Lumpy body: overlapping glows around the centre.
    for (int i = 0; i < 9; ++i) {
        const double a = rnd.Uniform(0, kTau);
        const double d = rnd.Uniform(0.1, 0.45) * radius * (0.4 + t);
        const double r = radius * rnd.Uniform(0.45, 0.7);
        Glow(cr, cx + std::cos(a) * d, cy + std::sin(a) * d, r, Mix(hot, cool, t * 0.8), cool, 0.55 * fade);
    }
    // White-hot core that shrinks away.
    const double core = std::max(0.0, 1 - t * 1.5);
    // The core is used up at t 2/3, and from then on no glow is drawn for it.
    if (core > 0) Glow(cr, cx, cy, radius * (0.35 + 0.4 * core), {1, 1, 0.95}, hot, core);
    // Expanding shock ring.
    if (t > 0.1) {
        // The ring runs from about half of R to R itself, and its opacity reaches 0 just as it
        // gets there.
        const double rr = R * (0.45 + 0.55 * t);
        cairo_arc(cr, cx, cy, rr, 0, kTau);
        SetColour(cr, Lighter(hot, 0.3), 0.45 * (1 - t));
        cairo_set_line_width(cr, 2 + 4 * (1 - t));
        cairo_stroke(cr);
    }
    // Late frames: a thinning ring of smoke lit from inside.
    if (t > 0.5) {
        const double rr = R * (0.55 + 0.35 * t);
        cairo_arc(cr, cx, cy, rr, 0, kTau);
        // The 1.2 here and the 1.3 in the width keep both above zero up to t 1, so the last frame
        // still shows a faint ring.
        SetColour(cr, Mix(hot, cool, 0.5), 0.5 * (1.2 - t));
        cairo_set_line_width(cr, R * 0.22 * (1.3 - t));
        cairo_stroke(cr);
    }
    // Embers flying out.
    for (int i = 0; i < 14; ++i) {
        const double a = rnd.Uniform(0, kTau);
        const double speed = rnd.Uniform(0.5, 1.0);
        const double d = R * (0.25 + 0.7 * t * speed);
        const double size = rnd.Uniform(1.2, 2.8) * (1.4 - t * 0.8);
        // An ember whose glow would cross R is left out, so it is not cut off hard at the cell's
        // edge. With R 31, t 1, speed 1 and size 1.68, d is 29.45 and the glow reaches 33.1, so it
        // is skipped. The test follows the three draws, so skipping one does not change the embers
        // after it.
        if (d + size * 2.2 > R) continue;
        Glow(cr, cx + std::cos(a) * d, cy + std::sin(a) * d, size * 2.2, {1, 1, 0.8}, hot, 0.9 * (1 - t * 0.7));
    }
}

void DrawSpark(cairo_t* cr, double w, double h, double t, Rgb core, Rgb rim, std::uint32_t seed, int rays)
{
    const double cx = w / 2, cy = h / 2;
    const double R = std::min(w, h) / 2 - 2;
    Random rnd(seed);
    Glow(cr, cx, cy, R * (0.35 + 0.25 * t), core, rim, 1 - t * 0.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < rays; ++i) {
        const double a = i * kTau / rays + rnd.Uniform(-0.2, 0.2);
        const double r0 = R * (0.1 + 0.35 * t);
        // The inner end moves from 0.1 R to 0.45 R. Even the shortest ray runs from 0.33 R to 0.55
        // R, so the outer end stays ahead and the ray does not turn inside out.
        const double r1 = R * rnd.Uniform(0.55, 1.0) * (0.6 + 0.4 * t);
        // The gradient follows the ray itself, so each one fades to nothing at its own tip,
        // however long it is.
        cairo_pattern_t* p = cairo_pattern_create_linear(cx + std::cos(a) * r0, cy + std::sin(a) * r0,
                                                         cx + std::cos(a) * r1, cy + std::sin(a) * r1);
        cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 1 - t * 0.5);
        cairo_pattern_add_color_stop_rgba(p, 0.5, core.r, core.g, core.b, 0.9 - t * 0.4);
        cairo_pattern_add_color_stop_rgba(p, 1, rim.r, rim.g, rim.b, 0);
        cairo_set_source(cr, p);
        // Widths are set for R 60 and scale with the cell: at t 0 a ray is 1.8 to 4.8 wide there,
        // and half that at R 30.
        cairo_set_line_width(cr, (1.5 + rnd.Uniform(0, 2.5)) * (1.2 - t * 0.6) * R / 60);
        cairo_move_to(cr, cx + std::cos(a) * r0, cy + std::sin(a) * r0);
        cairo_line_to(cr, cx + std::cos(a) * r1, cy + std::sin(a) * r1);
        cairo_stroke(cr);
        cairo_pattern_destroy(p);
    }
}

// Scaling by half the box turns it into a square from -1 to 1, so one round gradient also serves
// for an ellipse. Both w and h must be above zero, since a zero scale puts the cairo context into
// an error state.
void DrawRing(cairo_t* cr, double w, double h, double t, Rgb core, Rgb rim)
{
    cairo_save(cr);
    cairo_translate(cr, w / 2, h / 2);
    cairo_scale(cr, w / 2, h / 2);
    const double r = 0.55 + 0.4 * t;
    const double band = 0.12 + 0.1 * (1 - t);
    // The gradient spans only the band: radius 0.33 to 0.68 at t 0, and 0.83 to 1.02 at t 1. Its
    // first and last stops are fully transparent, so the disc filled below shows as a ring with a
    // clear middle.
    cairo_pattern_t* p = cairo_pattern_create_radial(0, 0, r - band, 0, 0, r + band * 0.6);
    cairo_pattern_add_color_stop_rgba(p, 0, rim.r, rim.g, rim.b, 0);
    cairo_pattern_add_color_stop_rgba(p, 0.55, core.r, core.g, core.b, 0.9);
    cairo_pattern_add_color_stop_rgba(p, 0.7, 1, 1, 1, 1);
    cairo_pattern_add_color_stop_rgba(p, 1, rim.r, rim.g, rim.b, 0);
    cairo_set_source(cr, p);
    // The limit takes effect from about t 0.73, when r + band passes 0.99, and keeps the fill
    // inside the box.
    cairo_arc(cr, 0, 0, std::min(0.99, r + band), 0, kTau);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

// Everything is drawn about the origin after one translate and rotate, so the ticks and the star
// turn together. points must be at least 1, as it is used as a divisor.
void DrawMagicCircle(cairo_t* cr, double cx, double cy, double r, Rgb line, Rgb glow, double turn, int points)
{
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, turn);
    Glow(cr, 0, 0, r, Darker(glow, 0.3), Darker(glow, 0.7), 0.5);
    // The fixed 0.8 keeps the lines of small circles visible; at r 100 the width is 3.3.
    cairo_set_line_width(cr, r * 0.025 + 0.8);
    SetColour(cr, line);
    for (double k : {0.98, 0.86, 0.5}) {
        // Without a new sub-path cairo would join the end of one circle to the start of the next
        // with a straight line.
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0, 0, r * k, 0, kTau);
    }
    cairo_stroke(cr);
    // Rune ticks between the two outer rings.
    for (int i = 0; i < 24; ++i) {
        const double a = i * kTau / 24;
        // Every third tick is longer, and the one after it gets a dot slightly further round, so
        // the pattern repeats eight times.
        const double r0 = r * 0.88, r1 = r * (i % 3 == 0 ? 0.96 : 0.92);
        cairo_move_to(cr, std::cos(a) * r0, std::sin(a) * r0);
        cairo_line_to(cr, std::cos(a) * r1, std::sin(a) * r1);
        if (i % 3 == 1) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, std::cos(a + 0.1) * r * 0.92, std::sin(a + 0.1) * r * 0.92, r * 0.018, 0, kTau);
        }
    }
    cairo_stroke(cr);
    // The star joining the points of the inner ring.
    const int step = points == 5 ? 2 : (points == 6 ? 1 : 3);
    // Each corner is step places after the last. Five points with step 2 visit 0, 2, 4, 1, 3, 0, a
    // star in one stroke; six with step 1 give a hexagon. Step 3 reaches every corner only if
    // points is not a multiple of 3, as with 7 or 8. The extra pass returns to the first corner,
    // which points straight up before the turn.
    for (int i = 0; i <= points; ++i) {
        const double a = -M_PI / 2 + (i * step % points) * kTau / points;
        if (i == 0) {
            cairo_move_to(cr, std::cos(a) * r * 0.86, std::sin(a) * r * 0.86);
        } else {
            cairo_line_to(cr, std::cos(a) * r * 0.86, std::sin(a) * r * 0.86);
        }
    }
    // Six points also get a triangle. Its offset of a twelfth of a turn puts its corners midway
    // between those of the hexagon, and the fourth pass closes it.
    if (points == 6) {
        for (int i = 0; i <= 3; ++i) {
            const double a = -M_PI / 2 + (i * 2 % 6) * kTau / 6 + kTau / 12;
            if (i == 0) {
                cairo_move_to(cr, std::cos(a) * r * 0.86, std::sin(a) * r * 0.86);
            } else {
                cairo_line_to(cr, std::cos(a) * r * 0.86, std::sin(a) * r * 0.86);
            }
        }
    }
    SetColour(cr, Lighter(line, 0.3));
    cairo_stroke(cr);
    cairo_restore(cr);
}

}  // namespace datagen
