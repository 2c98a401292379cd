// The textured 2D shapes the sprite classes share: quads (plain, turned on
// the screen, turned by three angles), rings, cylinder walls and ribbons,
// built as triangles of KestVertex2D records in virtual-screen pixels with
// a 2D depth and handed to the class's own sink (a KestPrimitive buffer for
// KestSprite, the queue for KestSpriteEx).
//
// Source rectangles are texels; they become u, v through the texture of
// the stage they belong to, inset by the texel offset (a stage without a
// texture gets 0). Quads of the plain and screen-turned draws and the rings
// are moved by the position offset; the cylinders and the three-angle draws
// are not.
#pragma once

#include "KestTypes.h"
#include "KestVertex2D.h"

inline constexpr u32 KEST_SPRITE_GEOMETRY_STAGES = 4;

// Takes `count` triangles (three records each) of one draw.
using KestSpriteSink = void (*)(void* context, const KestVertex2D* triangles, u32 count);
// Takes one quad as its corners TL, TR, BR, BL, meaning the triangles
// TL TR BR and BR BL TL.
using KestSpriteQuadSink = void (*)(void* context, const KestVertex2D* corners);

// The u, v of one stage's source rectangle.
struct KestStageCoords {
    f32 left, top, right, bottom;
};

// What every draw needs: the stage coordinates, the sink, and the rhw rule
// of the three-angle draws (1.0, or the reciprocal of the corner's depth).
class KestSpriteBatch {
public:
    // textures: one handle per stage; sources: one texel rectangle for
    // each of the first `stages` stages (null: none); the v values are
    // scaled by vScale before conversion (rings and cylinders).
    // A quad sink, where given, takes the quads instead of the sink.
    KestSpriteBatch(const KestHandle* textures, const KestRect* sources, u32 stages, f32 vScale, KestSpriteSink sink,
                    void* context, bool turnedRhwFromDepth, KestSpriteQuadSink quadSink = nullptr);

    // A vertex at (x, y, z), rhw 1.0, with the stage coordinates of one corner.
    KestVertex2D Vertex(f32 x, f32 y, f32 z, KestColor colour, bool right, bool bottom) const;
    // The same for a corner of a three-angle draw.
    KestVertex2D TurnedVertex(f32 x, f32 y, f32 z, KestColor colour, bool right, bool bottom) const;
    void Push(const KestVertex2D* triangles, u32 count) const { sink_(context_, triangles, count); }
    // A quad from its corners TL, TR, BR, BL (x, y and depth each): the
    // triangles TL TR BR and BR BL TL.
    void PushQuad(const f32 (*corner)[3], KestColor colour, bool turned) const;

    u32 stages;
    KestStageCoords coords[KEST_SPRITE_GEOMETRY_STAGES];

private:
    KestSpriteSink sink_;
    KestSpriteQuadSink quadSink_;
    void* context_;
    bool turnedRhwFromDepth_;
};

void KestSpriteGeometry_Square(const KestSpriteBatch& b, const KestRect& d, f32 z, KestColor colour);
void KestSpriteGeometry_SquareRotate(const KestSpriteBatch& b, const KestRect& d, f32 z, KestColor colour, i32 angle);
void KestSpriteGeometry_SquareRotateXYZ(const KestSpriteBatch& b, const KestRect& d, f32 z, KestColor colour, i32 ax,
                                        i32 ay, i32 az);
// Rings of n steps from straight up, turned by `turn`: radius-a corners take
// colour a and u right, radius-b ones colour b and u left; a step's first
// angle takes v bottom, its second v top.
void KestSpriteGeometry_Ring(const KestSpriteBatch& b, f32 cx, f32 cy, f32 z, f32 ra, f32 rb, KestColor ca,
                             KestColor cb, i32 n, i32 turn);
void KestSpriteGeometry_RingXYZ(const KestSpriteBatch& b, f32 cx, f32 cy, f32 z, f32 ra, f32 rb, KestColor ca,
                                KestColor cb, i32 n, i32 ax, i32 ay, i32 az);
// A wall along the depth axis: near corners take u right, far corners u
// left; a step's first angle v top, its second v bottom.
void KestSpriteGeometry_Cylinder(const KestSpriteBatch& b, f32 cx, f32 cy, f32 z, f32 r, f32 depth, KestColor colour,
                                 i32 n, i32 turn);
// Turned by three angles: near corners u left, far corners u right; a
// step's first angle v bottom, its second v top.
void KestSpriteGeometry_CylinderXYZ(const KestSpriteBatch& b, f32 cx, f32 cy, f32 z, f32 r, f32 depth, KestColor colour,
                                    i32 n, i32 ax, i32 ay, i32 az);
// A strip through count points (fewer than two draw nothing), stage 0's
// v running from top to bottom along it.
void KestSpriteGeometry_Ribbon(const KestSpriteBatch& b, const f32* x, const f32* y, const f32* z, const f32* halfWidth,
                               const i32* angle, const KestColor* colour, i32 count);
