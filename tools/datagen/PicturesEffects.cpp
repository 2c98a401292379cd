// The effect sheets: explosions, sparks, the bombs' pictures, the sword and
// the flame, the magma rocks and their alerts. Most are drawn additively, so
// they are painted on black.
#include <cmath>
#include <string>

#include "DatagenArt.h"
#include "DatagenCanvas.h"
#include "DatagenRegistry.h"

namespace datagen {
namespace {

constexpr double kTau = 2 * M_PI;

// Builds the label given to a numbered cell: N("spark", 2) gives "spark 2".
std::string N(const char* what, int f)
{
    return std::string(what) + " " + std::to_string(f);
}

// Fills the whole current clip with opaque black, so it has to run before the first picture is
// drawn on a sheet; a later call would wipe the cells already painted.
void Black(Canvas& canvas)
{
    cairo_set_source_rgb(canvas.cr(), 0, 0, 0);
    cairo_paint(canvas.cr());
}

// A ground burst: fire thrown up from the ground, wider than high.
void GroundBurst(cairo_t* cr, double w, double h, double t)
{
    // The fire climbs along a quarter sine from 0.3 of its height at t = 0 to full height at about
    // t = 0.77. The min holds it there, because a sine taken past the quarter turn would make the
    // flames sink again.
    const double rise = 0.3 + 0.7 * std::sin(std::min(1.0, t * 1.3) * M_PI / 2);
    for (int i = -3; i <= 3; ++i) {
        const double x = w / 2 + i * w * 0.11;
        // Columns get 18% shorter for each step away from the middle. With h = 40 at full rise,
        // the centre column tops out at y = 4 and the outermost ones at about y = 23.4.
        const double top = h - (h - 4) * rise * (1 - std::fabs(i) * 0.18);
        // Each glow is centred halfway up its column. A radius of 0.6 of the column height, plus
        // 3, is a little over half, so the light covers both the tip and the foot.
        Glow(cr, x, (top + h) / 2, (h - top) * 0.6 + 3, Mix(Hex(0xFFF0B0), Hex(0xFF6010), t), Hex(0x802000),
             1 - t * 0.6);
    }
    // A pool of light at the foot spreads as it fades: for w = 80 its size grows from 16.8 to 44.8
    // while its strength drops from 0.7 to nothing at t = 1.
    Glow(cr, w / 2, h - 4, w * 0.35 * (0.6 + t), Hex(0xFFB040), Hex(0x401000), 0.7 * (1 - t));
}

// The rows are stacked without gaps, each starting where the last one ends: y = 40, 140, 180, 308,
// 436 and 451. Changing a cell's height means moving every row below it.
bool DrawEffect1(const std::string& folder)
{
    Canvas canvas("Effect.png", 1024, 512, kKeyBlack, Finish::Glow);
    Black(canvas);
    for (int f = 0; f < 4; ++f) {
        Cell c(canvas, 100 * f, 40, 100, 100, N("explosion", f));
        // Dividing by 3.0 spreads the four frames over 0 to 1 inclusive. An integer 3 would give
        // 0, 0, 0, 1 and lose the steps between.
        DrawExplosion(c.cr(), 100, 100, f / 3.0, Hex(0xFFA030), Hex(0xB02008), 10 + f);
    }
    for (int f = 0; f < 5; ++f) {
        Cell c(canvas, 80 * f, 140, 80, 40, N("ground burst", f));
        GroundBurst(c.cr(), 80, 40, f / 4.0);
    }
    // The player's hit: a shimmering burst that loops every five frames.
    for (int k = 0; k < 5; ++k) {
        Cell c(canvas, 128 * k, 180, 128, 128, N("hit loop", k));
        // The sine has a period of five frames, so frame 4 leads back into frame 0 without a jump.
        // The ring below likewise runs 0, 0.2 up to 0.8 and leaves out 1.
        DrawSpark(c.cr(), 128, 128, 0.3 + 0.1 * std::sin(k * kTau / 5), Hex(0xC0F0FF), Hex(0x2050FF), 40 + k, 14);
        DrawRing(c.cr(), 128, 128, k / 5.0, Hex(0x80D0FF), Hex(0x1030A0));
    }
    for (int f = 0; f < 6; ++f) {
        Cell c(canvas, 128 * f, 308, 128, 128, N("hit grow", f));
        DrawExplosion(c.cr(), 128, 128, f / 5.0, Hex(0xFFFFFF), Hex(0x4080FF), 60 + f);
    }
    // The boss bar: a gold frame with a see-through inside, and its fill.
    {
        Cell c(canvas, 0, 436, 300, 15, "boss bar frame");
        RoundedRect(c.cr(), 1, 1, 298, 13, 3);
        RoundedRect(c.cr(), 3, 3, 294, 9, 2);
        // Both rectangles are in one path. Under the even-odd rule the area inside the inner one
        // is crossed twice and stays empty, which leaves a border 2 pixels thick.
        cairo_set_fill_rule(c.cr(), CAIRO_FILL_RULE_EVEN_ODD);
        FillVertical(c.cr(), 0, 15, Hex(0xFFF0A0), Hex(0xA06010));
        // Drops any path that is left and puts back cairo's default winding rule, so the even-odd
        // setting can't leak into later drawing on this context.
        cairo_new_path(c.cr());
        cairo_set_fill_rule(c.cr(), CAIRO_FILL_RULE_WINDING);
    }
    {
        Cell c(canvas, 0, 451, 300, 15, "boss bar fill");
        // The band runs from y = 3 to 12, the same height as the hole in the frame above, so the
        // two pictures line up when laid over each other.
        cairo_rectangle(c.cr(), 0, 3, 300, 9);
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 300, 0);
        cairo_pattern_add_color_stop_rgb(p, 0, 0.9, 0.1, 0.1);
        cairo_pattern_add_color_stop_rgb(p, 0.6, 1, 0.55, 0.1);
        cairo_pattern_add_color_stop_rgb(p, 1, 1, 0.95, 0.4);
        cairo_set_source(c.cr(), p);
        cairo_fill(c.cr());
        // cairo_set_source took its own reference to the pattern, so this releases only the one
        // held since its creation.
        cairo_pattern_destroy(p);
        cairo_rectangle(c.cr(), 0, 4, 300, 2);
        SetColour(c.cr(), {1, 1, 1}, 0.5);
        cairo_fill(c.cr());
    }
    return canvas.Save(folder);
}

// Hit sparks, drawn 256 x 256 around the hit: a small hot burst in the middle.
bool DrawEffect2(const std::string& folder)
{
    Canvas canvas("Effect2.png", 1024, 256, kKeyNone, Finish::Glow);
    Black(canvas);
    for (int f = 0; f < 4; ++f) {
        Cell c(canvas, 256 * f, 0, 256, 256, N("spark", f));
        // Centres the 128-pixel spark in its 256-pixel cell, leaving a 64-pixel margin on each
        // side.
        cairo_translate(c.cr(), 64, 64);
        DrawSpark(c.cr(), 128, 128, f / 3.0, Hex(0xFFF4C0), Hex(0xFF7020), 20 + f, 8);
    }
    return canvas.Save(folder);
}

// Four rows from the top, at y = 0, 50, 178 and 306, with cell sizes of 50, 128, 128 and 56.
bool DrawEffect3(const std::string& folder)
{
    Canvas canvas("Effect3.png", 512, 512, kKeyNone, Finish::Glow);
    Black(canvas);
    // The jewel shattering: a flash of green shards, then a turning ring of them.
    for (int f = 0; f < 5; ++f) {
        Cell c(canvas, 50 * f, 0, 50, 50, N("jewel flash", f));
        DrawSpark(c.cr(), 50, 50, f / 4.0, Hex(0xD0FFE0), Hex(0x20C060), 90 + f, 10);
    }
    for (int f = 0; f < 4; ++f) {
        Cell c(canvas, 128 * f, 50, 128, 128, N("jewel shards", f));
        cairo_t* cr = c.cr();
        // A new generator per frame gives each frame its own scatter. What carries the motion from
        // frame to frame is the growing distance and the turning, not the random part.
        Random rnd(300 + f);
        for (int i = 0; i < 12; ++i) {
            // Shards sit 30 degrees apart and are nudged by at most 0.2 radians, about 11.5
            // degrees. That is under half the spacing, so neighbours can't swap places.
            const double a = i * kTau / 12 + rnd.Uniform(-0.2, 0.2);
            // The ring moves outwards by 12 pixels a frame: 18 to 28 from the centre in frame 0,
            // 54 to 64 in frame 3. Meanwhile the shard size s shrinks from 7 to 4.
            const double d = 18 + f * 12 + rnd.Uniform(0, 10);
            const double s = 7 - f;
            cairo_save(cr);
            cairo_translate(cr, 64 + std::cos(a) * d, 64 + std::sin(a) * d);
            cairo_rotate(cr, a + f);
            cairo_move_to(cr, 0, -s * 1.6);
            cairo_line_to(cr, s * 0.7, 0);
            cairo_line_to(cr, 0, s * 1.6);
            cairo_line_to(cr, -s * 0.7, 0);
            cairo_close_path(cr);
            // Path points are transformed as they are added, and cairo's save and restore do not
            // cover the path. The shard therefore stays turned and in place when it is filled
            // after the restore.
            cairo_restore(cr);
            SetColour(cr, Mix(Hex(0xC0FFD8), Hex(0x30A060), f / 3.0));
            cairo_fill(cr);
        }
        Glow(cr, 64, 64, 30 + f * 8, Hex(0x60FF90), Hex(0x004020), 0.5 * (1 - f / 4.0));
    }
    // Sword sparks: a bright cross-slash that opens and fades.
    for (int f = 0; f < 4; ++f) {
        Cell c(canvas, 128 * f, 178, 128, 128, N("sword spark", f));
        cairo_t* cr = c.cr();
        const double t = f / 3.0;
        DrawSpark(cr, 128, 128, t, Hex(0xE0F0FF), Hex(0x4060FF), 120 + f, 6);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        for (int k = 0; k < 2; ++k) {
            cairo_save(cr);
            cairo_translate(cr, 64, 64);
            cairo_rotate(cr, k == 0 ? 0.7 : -0.7);
            // Half the length of a slash: 20, 39, 58 and 58 over the four frames. It is fully open
            // by t = 2/3, and the last frame only thins and fades.
            const double len = 20 + 38 * std::min(1.0, t * 1.5);
            cairo_move_to(cr, -len, 0);
            cairo_line_to(cr, len, 0);
            cairo_restore(cr);
            SetColour(cr, Hex(0x6090FF), 0.6 * (1 - t * 0.7));
            cairo_set_line_width(cr, 7 * (1 - t * 0.6));
            // Keeps the path so that a narrow white core can be stroked over the wide blue line;
            // the second stroke then clears it for the next slash.
            cairo_stroke_preserve(cr);
            SetColour(cr, {1, 1, 1}, 1 - t * 0.6);
            cairo_set_line_width(cr, 2.5 * (1 - t * 0.5));
            cairo_stroke(cr);
        }
    }
    // Character 2's last-life aura: a green ring breathing around her.
    for (int k = 0; k < 5; ++k) {
        Cell c(canvas, 56 * k, 306, 56, 56, N("aura", k));
        // Swings between 0 and 1 on a five-frame sine, so the aura loops smoothly and the value
        // given to DrawRing stays between 0.3 and 0.7.
        const double pulse = 0.5 + 0.5 * std::sin(k * kTau / 5);
        DrawRing(c.cr(), 56, 56, 0.3 + 0.4 * pulse, Hex(0x80FFA0), Hex(0x106020));
        Glow(c.cr(), 28, 28, 26, Hex(0x205030), Hex(0x001000), 0.4);
    }
    return canvas.Save(folder);
}

// Black is not called here, because this sheet is built on the magenta key. The two death flashes
// share the second row: the first is 192 wide, so the other starts at x = 192.
bool DrawEffect4(const std::string& folder)
{
    Canvas canvas("Effect4.png", 512, 512, kKeyMagenta, Finish::Glow);
    for (int f = 0; f < 4; ++f) {
        Cell c(canvas, 128 * f, 0, 128, 128, N("boss explosion", f));
        DrawExplosion(c.cr(), 128, 128, f / 3.0, Hex(0xFFC060), Hex(0xD03010), 200 + f);
    }
    {
        Cell c(canvas, 0, 128, 192, 192, "death flash A");
        Glow(c.cr(), 96, 96, 95, Hex(0xFFFFFF), Hex(0xFFC080), 1);
        DrawSpark(c.cr(), 192, 192, 0.5, Hex(0xFFFFFF), Hex(0xFFA040), 222, 16);
    }
    {
        Cell c(canvas, 192, 128, 176, 176, "death flash B");
        DrawRing(c.cr(), 176, 176, 0.5, Hex(0xFFFFFF), Hex(0xFF8040));
        Glow(c.cr(), 88, 88, 60, Hex(0xFFFFFF), Hex(0xFFB060), 0.9);
    }
    return canvas.Save(folder);
}

// Character 0's bomb: a burst of light, two magic circles turning in
// opposite ways over the field, and a pulsing star seal.
bool DrawChara1Bomb(const std::string& folder)
{
    Canvas canvas("Chara1Bomb.png", 1024, 512, kKeyNone, Finish::Glow);
    Black(canvas);
    for (int f = 0; f < 4; ++f) {
        Cell c(canvas, 170 * f, 0, 170, 170, N("burst", f));
        DrawSpark(c.cr(), 170, 170, f / 3.0, Hex(0xFFF0C0), Hex(0xFF5020), 500 + f, 18);
        DrawRing(c.cr(), 170, 170, f / 3.0, Hex(0xFFD080), Hex(0xA02000));
    }
    {
        Cell c(canvas, 320, 170, 150, 150, "circle (turns with spin/2)");
        // The centre is the exact middle of the 150-pixel cell and the radius of 73 leaves 2
        // pixels around it, so the circle can turn about the cell's middle without wobbling.
        DrawMagicCircle(c.cr(), 75, 75, 73, Hex(0xFFB060), Hex(0xFF4010), 0, 5);
    }
    {
        Cell c(canvas, 170, 170, 150, 150, "circle (turns with -spin)");
        DrawMagicCircle(c.cr(), 75, 75, 73, Hex(0xFF7050), Hex(0xC01010), 0.3, 6);
    }
    for (int f = 0; f < 3; ++f) {
        Cell c(canvas, 150 * f, 340, 150, 150, N("seal", f));
        Glow(c.cr(), 75, 75, 70, Hex(0xFFE0A0), Hex(0x802000), 0.5 + 0.2 * f);
        // Both sizes grow in step, 40/16, 50/20 and 60/24, so the star gets bigger without
        // changing its shape.
        Star(c.cr(), 75, 75, 40 + 10 * f, 16 + 4 * f, 5, 0);
        SetColour(c.cr(), Hex(0xFFF0D0), 0.8);
        cairo_set_line_width(c.cr(), 3);
        cairo_stroke(c.cr());
    }
    return canvas.Save(folder);
}

// Character 2's bomb: lightning striking into a circle, the shock ring, the flash.
bool DrawChara3Bomb(const std::string& folder)
{
    Canvas canvas("Chara3Bomb.png", 1024, 512, kKeyMagenta, Finish::Glow);
    for (int f = 0; f < 4; ++f) {
        Cell c(canvas, 168 * f, 0, 168, 168, N("strike", f));
        cairo_t* cr = c.cr();
        const double t = f / 3.0;
        Glow(cr, 84, 120, 40 + 40 * t, Hex(0xE0FFE0), Hex(0x20A040), 1 - t * 0.5);
        Random rnd(700 + f);
        for (int bolt = 0; bolt < 3; ++bolt) {
            double x = 84 + rnd.Uniform(-20, 20), y = 2;
            cairo_move_to(cr, x, y);
            // Each step drops 10 to 22 pixels, so a bolt takes between 6 and 12 segments to come
            // down from y = 2 to the glow's centre height of 120.
            while (y < 120) {
                x += rnd.Uniform(-14, 14);
                y += rnd.Uniform(10, 22);
                // Only the drawn point is clamped, while x and y keep their true values. A bolt
                // that wanders too far runs down the line x = 8 or 160 until its walk comes back,
                // and the last point lands exactly on y = 120.
                cairo_line_to(cr, std::min(160.0, std::max(8.0, x)), std::min(120.0, y));
            }
            SetColour(cr, Hex(0x60FF90), 0.7);
            // The green sheath thins from 6 to 3 over the frames while the white core stays at 2,
            // so the sheath shows round the core even in the last frame.
            cairo_set_line_width(cr, 6 - f);
            cairo_stroke_preserve(cr);
            SetColour(cr, {1, 1, 1});
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
        }
    }
    {
        Cell c(canvas, 0, 168, 256, 128, "shock ring");
        DrawRing(c.cr(), 256, 128, 0.6, Hex(0xB0FFC0), Hex(0x108030));
    }
    {
        Cell c(canvas, 0, 296, 192, 192, "flash");
        Glow(c.cr(), 96, 96, 95, Hex(0xFFFFFF), Hex(0x60FF90), 1);
    }
    return canvas.Save(folder);
}

// The sword's swing: five crescents sweeping round from right to left.
bool DrawSword(const std::string& folder)
{
    Canvas canvas("Sword.png", 512, 512, kKeyNone, Finish::Glow);
    Black(canvas);
    const int cells[5][2] = {{0, 0}, {160, 0}, {320, 0}, {0, 160}, {160, 160}};
    for (int k = 0; k < 5; ++k) {
        Cell c(canvas, cells[k][0], cells[k][1], 160, 160, N("swing", k));
        cairo_t* cr = c.cr();
        // Angles grow clockwise on screen because y points down. The blade goes from about -18
        // degrees, right and slightly up, to about -144 degrees, up and to the left, as k runs
        // from 0 to 4.
        const double start = -M_PI * 0.1 - k * 0.55;
        const double sweep = 1.1 + 0.25 * k;
        for (int layer = 0; layer < 3; ++layer) {
            // cairo's arc calls draw a straight line from any current point to the start of the
            // arc, so a leftover point would spoil the crescent.
            cairo_new_path(cr);
            // The outer edge runs from start down to start - sweep, and the arc below brings the
            // inner edge back. Each call needs its angles in this order, since cairo adds or
            // subtracts whole turns to get the direction it wants.
            cairo_arc_negative(cr, 80, 80, 70 - layer * 4, start, start - sweep);
            // The inner centre lies 5 pixels lower and the arc covers only 0.9 of the sweep, so
            // the crescent tapers. Over the layers the radii close in, 70/48, 66/54 and 62/60,
            // which narrows the shape to a thin white streak.
            cairo_arc(cr, 80, 85, 48 + layer * 6, start - sweep * 0.9, start);
            cairo_close_path(cr);
            SetColour(cr, layer == 2 ? Rgb{1, 1, 1} : Mix(Hex(0x3050FF), Hex(0xA0E0FF), layer / 2.0),
                      0.45 + 0.25 * layer);
            cairo_fill(cr);
        }
        // The blade itself at the leading edge of the trail.
        const double tipX = 80 + std::cos(start) * 74, tipY = 80 + std::sin(start) * 74;
        // Grip and tip lie on one ray from the cell's centre, 22 and 74 pixels out, so the blade
        // keeps its length as it turns.
        const double baseX = 80 + std::cos(start) * 22, baseY = 80 + std::sin(start) * 22;
        cairo_move_to(cr, baseX, baseY);
        cairo_line_to(cr, tipX, tipY);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        SetColour(cr, Hex(0x80B0FF), 0.8);
        cairo_set_line_width(cr, 7);
        cairo_stroke_preserve(cr);
        SetColour(cr, {1, 1, 1});
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        // The crossguard is a chord between two points 0.35 radians either side of the blade. It
        // crosses the blade about 22.5 pixels from the centre, just past the grip end.
        cairo_move_to(cr, 80 + std::cos(start + 0.35) * 24, 80 + std::sin(start + 0.35) * 24);
        cairo_line_to(cr, 80 + std::cos(start - 0.35) * 24, 80 + std::sin(start - 0.35) * 24);
        SetColour(cr, Hex(0xFFD060));
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
        Glow(cr, tipX, tipY, 14, Hex(0xFFFFFF), Hex(0x4080FF), 1);
    }
    return canvas.Save(folder);
}

// The flame's tongues: eight pieces of 21 x 65, two frames per place.
bool DrawFire(const std::string& folder)
{
    Canvas canvas("Fire.png", 256, 128, kKeyBlack, Finish::Glow);
    Black(canvas);
    for (int i = 0; i < 8; ++i) {
        // The pieces start at x = 21, not 0, and the eighth ends at x = 189.
        Cell c(canvas, 21 + 21 * i, 0, 21, 65, N("flame", i));
        cairo_t* cr = c.cr();
        // Even pieces lean the tip 2.5 pixels left and odd ones the same to the right. The foot
        // stays at x = 10.5, so alternating a pair makes the flame sway.
        const double sway = (i % 2 == 0 ? -1 : 1) * 2.5;
        cairo_move_to(cr, 10.5 + sway, 2);
        // A Bezier curve stays within its control points, so with x kept between 1 and 20 the
        // flame can't spill out of its 21-pixel piece.
        cairo_curve_to(cr, 20, 22, 20, 48, 10.5, 63);
        cairo_curve_to(cr, 1, 48, 1, 22, 10.5 + sway, 2);
        cairo_close_path(cr);
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, 65);
        cairo_pattern_add_color_stop_rgb(p, 0, 0.5, 0.05, 0);
        cairo_pattern_add_color_stop_rgb(p, 0.4, 1, 0.45, 0.05);
        cairo_pattern_add_color_stop_rgb(p, 0.8, 1, 0.9, 0.5);
        cairo_pattern_add_color_stop_rgb(p, 1, 1, 1, 0.9);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }
    return canvas.Save(folder);
}

// A lumpy lava rock with glowing cracks, turned by `turn`; `crack` 0..1 breaks it apart.
void LavaRock(cairo_t* cr, double cx, double cy, double r, double turn, double crack, std::uint32_t seed)
{
    // The outline depends on the seed alone, not on turn or crack, so calls with the same seed
    // show the same rock in different states.
    Random rnd(seed);
    const int bumps = 11;
    double radii[bumps];
    for (double& v : radii) v = rnd.Uniform(0.8, 1.0);
    // An unbroken rock is drawn once with no clip. Any crack above 0 splits it into five wedges of
    // 72 degrees.
    const int pieces = crack > 0 ? 5 : 1;
    for (int piece = 0; piece < pieces; ++piece) {
        const double a0 = piece * kTau / pieces, a1 = (piece + 1) * kTau / pieces;
        const double push = crack * r * 0.35;
        // The wedge's direction includes turn because the push is applied before the rotation. For
        // r = 40 the push is 3.5 pixels at crack 0.25 and 14 at crack 1.
        const double mid = (a0 + a1) / 2 + turn;
        cairo_save(cr);
        cairo_translate(cr, cx + std::cos(mid) * push, cy + std::sin(mid) * push);
        // Broken pieces also twist apart, from -0.4 to +0.4 radians at crack 1, with the middle
        // piece left straight.
        cairo_rotate(cr, turn + crack * (piece - 2) * 0.2);
        if (pieces > 1) {
            cairo_move_to(cr, 0, 0);
            // Every pass draws the whole rock and lets this clip cut out one wedge. The radius of
            // 1.2 r lies beyond the bumps, which reach at most 1.08 r, so only the straight sides
            // cut. The restore at the end of the pass lifts the clip.
            cairo_arc(cr, 0, 0, r * 1.2, a0, a1);
            cairo_close_path(cr);
            cairo_clip(cr);
        }
        // Runs one step past the last bump, and the modulo takes the first radius again, so the
        // outline ends exactly where it began.
        for (int i = 0; i <= bumps; ++i) {
            const double a = i * kTau / bumps;
            // Pieces shrink as the rock breaks, down to three quarters of their size at crack 1.
            const double rr = r * radii[i % bumps] * (1 - crack * 0.25);
            if (i == 0) {
                cairo_move_to(cr, std::cos(a) * rr, std::sin(a) * rr);
            } else {
                const double pa = (i - 0.5) * kTau / bumps;
                cairo_curve_to(cr, std::cos(pa) * rr * 1.08, std::sin(pa) * rr * 1.08, std::cos(a) * rr * 1.02,
                               std::sin(a) * rr * 1.02, std::cos(a) * rr, std::sin(a) * rr);
            }
        }
        cairo_close_path(cr);
        // The lighter spot is off centre, towards the upper left. It is set in the rotated space,
        // so it turns with the rock.
        cairo_pattern_t* p = cairo_pattern_create_radial(-r * 0.3, -r * 0.3, 0, 0, 0, r);
        cairo_pattern_add_color_stop_rgb(p, 0, 0.42, 0.3, 0.26);
        cairo_pattern_add_color_stop_rgb(p, 0.7, 0.22, 0.14, 0.12);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.1, 0.05, 0.05);
        cairo_set_source(cr, p);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(p);
        SetColour(cr, Hex(0x1A0804));
        cairo_set_line_width(cr, std::max(1.0, r * 0.03));
        cairo_stroke(cr);
        // Glowing cracks.
        Random cracks(seed * 7 + 1);
        for (int k = 0; k < 5; ++k) {
            // The generator is recreated with the same seed for each piece, so all wedges draw the
            // same crack lines and every line continues from one piece to the next. Moving it out
            // of the piece loop would break that match.
            double a = cracks.Uniform(0, kTau), d = cracks.Uniform(0, r * 0.3);
            cairo_move_to(cr, std::cos(a) * d, std::sin(a) * d);
            for (int s = 0; s < 4; ++s) {
                a += cracks.Uniform(-0.5, 0.5);
                // Steps outwards by 0.16 r each time, so with the 0.9 factor a crack ends at most
                // about 0.85 r from the centre.
                d += r * 0.16;
                cairo_line_to(cr, std::cos(a) * d * 0.9, std::sin(a) * d * 0.9);
            }
        }
        SetColour(cr, Hex(0xFF5A10));
        // Cracks widen as the rock breaks: for r = 40 the orange line goes from 2.8 to 5.6 pixels
        // and its yellow core from 1 to 2.
        cairo_set_line_width(cr, r * 0.07 * (1 + crack));
        cairo_stroke_preserve(cr);
        SetColour(cr, Hex(0xFFE070));
        cairo_set_line_width(cr, r * 0.025 * (1 + crack));
        cairo_stroke(cr);
        cairo_restore(cr);
    }
}

bool DrawMagma1(const std::string& folder)
{
    Canvas rock("Magma1.png", 512, 512, kKeyBlack, Finish::Keyed);
    for (int f = 0; f < 4; ++f) {
        {
            Cell c(rock, 100 * f, 0, 100, 100, N("rock", f));
            LavaRock(c.cr(), 50, 50, 40, f * kTau / 16, 0, 11);
        }
        {
            Cell c(rock, 100 * f, 100, 100, 100, N("rock dying", f));
            // Uses the same seed and turn as the whole rock above, so each column shows one rock
            // whole and then broken. Crack runs 0.25, 0.5, 0.75, 1, so even the first dying frame
            // is in pieces.
            LavaRock(c.cr(), 50, 50, 40, f * kTau / 16, 0.25 + f * 0.25, 11);
        }
        // The glow row is drawn additively: it sits on black inside the sheet.
        Cell c(rock, 100 * f, 200, 100, 100, N("rock glow", f));
        // cairo_paint fills the whole clip, so this relies on the Cell limiting drawing to its own
        // rectangle; otherwise it would cover the rows already drawn.
        cairo_set_source_rgb(c.cr(), 0, 0, 0);
        cairo_paint(c.cr());
        // The strength goes 0.85, 1, 0.85, 0.7 and then repeats, a full pulse in four frames.
        Glow(c.cr(), 50, 50, 48, Hex(0xFFB040), Hex(0x802000), 0.85 + 0.15 * std::sin(f * kTau / 4));
    }
    return rock.Save(folder);
}

// The large rocks: frames 0, 1 on the top row, 3 at the left and 2 at the
// right of the second row (the game reads frame 2 past the left edge, which
// wraps round to x 262).
bool DrawMagmaLarge(const std::string& folder, bool glow)
{
    // The flag picks the file, the finish and the content together, while the cell positions below
    // are shared. Frame f of the glow therefore lies at the same place as frame f of the rock.
    Canvas canvas(glow ? "Magma5.png" : "Magma4.png", 512, 512, kKeyBlack, glow ? Finish::Glow : Finish::Keyed);
    if (glow) Black(canvas);
    // Indexed by frame number, not by reading order. Frame 2 sits at x = 262 because -250 + 512 =
    // 262, and frame 3 ends at x = 250, so the two don't overlap.
    const int at[4][2] = {{0, 0}, {250, 0}, {262, 250}, {0, 250}};
    for (int f = 0; f < 4; ++f) {
        Cell c(canvas, at[f][0], at[f][1], 250, 250, N(glow ? "large glow" : "large rock", f));
        if (glow) {
            Glow(c.cr(), 125, 125, 122, Hex(0xFFB040), Hex(0x802000), 0.85 + 0.15 * std::sin(f * kTau / 4));
        } else {
            LavaRock(c.cr(), 125, 125, 100, f * kTau / 16, 0, 23);
        }
    }
    if (!glow) canvas.Mark(-250, 250, 250, 250, "frame 2 as read (wraps)");
    return canvas.Save(folder);
}

// Rock alerts: a red warning sign, lit and dim.
bool DrawAlert(const std::string& folder)
{
    Canvas canvas("Alert.png", 240, 60, kKeyMagenta, Finish::Keyed);
    for (int f = 0; f < 2; ++f) {
        Cell c(canvas, 120 * f, 0, 120, 60, N("alert", f));
        cairo_t* cr = c.cr();
        const Rgb body = f == 0 ? Hex(0xFF2A2A) : Hex(0x8A1010);
        RoundedRect(cr, 3, 8, 114, 44, 8);
        FillStroke(cr, Darker(body, 0.5), Hex(0xFFD040), 3);
        cairo_move_to(cr, 30, 14);
        cairo_line_to(cr, 48, 46);
        cairo_line_to(cr, 12, 46);
        cairo_close_path(cr);
        FillStroke(cr, Hex(0xFFD040), Darker(body, 0.4), 1.5);
        TextStyle t;
        t.face = Face::Gothic;
        t.size = 20;
        t.fill = Darker(body, 0.5);
        // The box spans x = 22 to 38, centred on the triangle's tip at x = 30. The style is then
        // reused for the label with only its fill and size changed, so this call has to come
        // first.
        TextInBox(cr, 22, 20, 16, 24, "!", t);
        t.fill = f == 0 ? Rgb{1, 1, 1} : Hex(0xE0A0A0);
        t.size = 17;
        TextInBox(cr, 50, 14, 64, 32, U8(u8"落石"), t);
    }
    return canvas.Save(folder);
}

// Each sheet function creates its canvas, fills it cell by cell and returns the result of Save.
// The chain runs left to right and stops at the first false, so the folder and the fonts are set
// up before any sheet, and one failure skips the sheets after it. DrawAlert is the one that writes
// text.
bool WriteEffects(const std::string& out)
{
    const std::string folder = out + "/data/texture";
    return MakeFolder(folder) && StartFonts() && DrawEffect1(folder) && DrawEffect2(folder) && DrawEffect3(folder) &&
           DrawEffect4(folder) && DrawChara1Bomb(folder) && DrawChara3Bomb(folder) && DrawSword(folder) &&
           DrawFire(folder) && DrawMagma1(folder) && DrawMagmaLarge(folder, false) && DrawMagmaLarge(folder, true) &&
           DrawAlert(folder);
}

// Constructed during static initialisation, this object hands WriteEffects to the registry under
// the name "effects". Nothing else in this file calls that function.
const Register kRegister{{"effects", 110, &WriteEffects}};

}  // namespace
}  // namespace datagen
