// Art shared by several picture steps: the look of the three heroines and
// the rival (sprite and portrait palettes), the flying sprite, and the
// explosion, spark and ring frames used by several effect sheets.
#pragma once

#include <string>

#include "DatagenCanvas.h"

namespace datagen {

enum class HairStyle { Ponytail, LongHat, TwinTails, Rival };

struct Look {
    Rgb hair, hairShade;
    Rgb outfit, outfitShade;
    Rgb accent;
    Rgb eyes;
    Rgb skin;
    Rgb jet;  // the glow they fly on
    HairStyle style;
};

// CharaNo 0, 1, 2 and the rival.
const Look& HeroineLook(int chara);
const Look& RivalLook();

struct Pose {
    double lean = 0;     // -1 full left .. 1 full right
    double forward = 0;  // 1 rushing forward (up), -1 braking (down)
    double flutter = 0;  // 0..1, phase of hair, cloth and jet
    double bob = 0;      // vertical offset in pixels
    double arms = 0;     // 0 at the sides, 1 spread (casting)
};

// Draws one 32 x 56 flying sprite with its top-left corner at the origin.
void DrawPilot(cairo_t* cr, const Look& look, const Pose& pose);

// The five sprite rows of a player sheet (idle, up, down, right, left) at the
// cell layout the player code reads: x 0..255, y 0..223.
void DrawPilotSheet(Canvas& canvas, const Look& look, const std::string& who);

// An explosion frame in a w x h cell, t from 0 (flash) to 1 (last smoke),
// drawn for additive blending on black.
void DrawExplosion(cairo_t* cr, double w, double h, double t, Rgb hot, Rgb cool, std::uint32_t seed);
// A hit spark burst: rays from the centre, t 0..1.
void DrawSpark(cairo_t* cr, double w, double h, double t, Rgb core, Rgb rim, std::uint32_t seed, int rays);
// A shock ring in a w x h box (an ellipse when w != h), t 0..1.
void DrawRing(cairo_t* cr, double w, double h, double t, Rgb core, Rgb rim);
// A magic circle: rings, runes and a star, radius r, turned by `turn` radians.
void DrawMagicCircle(cairo_t* cr, double cx, double cy, double r, Rgb line, Rgb glow, double turn, int points);

}  // namespace datagen
