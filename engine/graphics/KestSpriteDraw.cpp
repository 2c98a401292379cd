// The drawing operations of the sprites: the shared textured shapes
// (KestSpriteGeometry.h) pushed into a sprite's KestPrimitive buffer with
// the sprite's stage textures, and triangles of the caller's own points.
// Every vertex has rhw 1.0; a full buffer silently drops what does not fit.
#include "KestMatrix.h"
#include "KestPrimitive.h"
#include "KestSprite.h"
#include "KestSpriteGeometry.h"
#include "KestTexture.h"
#include "KestVector3.h"

namespace {

// The context is the address of the slot's primitive handle, as SpriteBatch passes it. The count
// is in triangles, so the array holds three vertices for each.
void PushToPrimitive(void* context, const KestVertex2D* triangles, u32 count)
{
    KestPrimitive::Push(*static_cast<const KestHandle*>(context), triangles, count);
}

void PushQuadToPrimitive(void* context, const KestVertex2D* corners)
{
    KestPrimitive::PushQuad(*static_cast<const KestHandle*>(context), corners);
}

// The batch of a draw into a sprite (the caller passes only live handles).
struct SpriteBatch : KestSpriteBatch {
    // Ties the shared geometry to one sprite. The buffer handle is passed by its address inside
    // the slot, so a batch must not outlive the slot; the drawing methods build it as a temporary
    // for a single call. The const_cast only fits the handle to a void pointer, and both push
    // functions read it back as const.
    SpriteBatch(const KestSpriteSlot& slot, const KestRect* sources, u32 stages, f32 vScale = 1.0f)
        : KestSpriteBatch(slot.textures, sources, stages, vScale, PushToPrimitive,
                          const_cast<KestHandle*>(&slot.primitive), false, PushQuadToPrimitive)
    {
    }
};

// A triangle turned about the mean of its points; stage-0 texels become
// u, v without the texel offset.
void Triangle(const KestSpriteSlot& slot, const KestVertex2D* p[3], i32 ax, i32 ay, i32 az)
{
    // One missing point drops the whole triangle, before its mean is taken.
    if (!p[0] || !p[1] || !p[2]) return;
    KestMatrix m;
    m.RotationXYZ(ax, ay, az);
    // The pivot is the mean of the corners: x of 0, 30 and 90 gives 40, and the offsets to turn
    // are -40, -10 and 50.
    const f32 mx = (p[0]->x + p[1]->x + p[2]->x) * 0.33333334f;
    const f32 my = (p[0]->y + p[1]->y + p[2]->y) * 0.33333334f;
    const KestHandle tex = slot.textures[0];
    KestVertex2D out[3];
    for (int i = 0; i < 3; ++i) {
        // Depth is left out of the turn: the corners are turned as a flat shape at z 0, and each
        // one's own z is added to the result below, so a corner's z has no influence on where its
        // x and y end up.
        KestVector3 v(p[i]->x - mx, p[i]->y - my, 0.0f);
        v.Transform(&m);
        // Clearing the vertex sets the three further u/v pairs to 0, since only pair 0 is filled
        // below.
        out[i] = {};
        out[i].x = v.x + mx;
        out[i].y = v.y + my;
        out[i].z = p[i]->z + v.z;
        out[i].rhw = 1.0f;
        out[i].colour = p[i]->colour;
        out[i].u0 = KestTexture::PixelToU(tex, p[i]->u0);
        out[i].v0 = KestTexture::PixelToV(tex, p[i]->v0);
    }
    KestPrimitive::Push(slot.primitive, out, 1);
}

}  // namespace

void KestSprite::DrawSquare(KestHandle sprite, const KestRect* d, f32 z, const KestRect* sources, KestColor colour,
                            u32 stages)
{
    const KestSpriteSlot* slot = GetSlot(sprite);
    // The rect is dereferenced for the geometry call, so a null one ends the draw here; sources
    // are handed on as they come.
    if (!slot || !d) return;
    KestSpriteGeometry_Square(SpriteBatch(*slot, sources, stages), *d, z, colour);
}

void KestSprite::DrawSquareRotate(KestHandle sprite, const KestRect* d, f32 z, const KestRect* sources,
                                  KestColor colour, i32 angle, u32 stages)
{
    const KestSpriteSlot* slot = GetSlot(sprite);
    if (!slot || !d) return;
    KestSpriteGeometry_SquareRotate(SpriteBatch(*slot, sources, stages), *d, z, colour, angle);
}

void KestSprite::DrawSquareRotateXYZ(KestHandle sprite, const KestRect* d, f32 z, const KestRect* sources,
                                     KestColor colour, i32 ax, i32 ay, i32 az, u32 stages)
{
    const KestSpriteSlot* slot = GetSlot(sprite);
    if (!slot || !d) return;
    KestSpriteGeometry_SquareRotateXYZ(SpriteBatch(*slot, sources, stages), *d, z, colour, ax, ay, az);
}

void KestSprite::DrawRing(KestHandle sprite, f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radiusA, f32 radiusB,
                          KestColor colourA, KestColor colourB, i32 steps, f32 vScale, u32 stages)
{
    // A plain ring is the turned one at angle 0, so the handle and step checks sit in one place.
    DrawRingRotate(sprite, cx, cy, z, sources, radiusA, radiusB, colourA, colourB, steps, 0, vScale, stages);
}

void KestSprite::DrawRingRotate(KestHandle sprite, f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radiusA,
                                f32 radiusB, KestColor colourA, KestColor colourB, i32 steps, i32 angle, f32 vScale,
                                u32 stages)
{
    const KestSpriteSlot* slot = GetSlot(sprite);
    // Fewer than one step leaves no segment to build, and the draw is dropped before the batch is
    // made.
    if (!slot || steps < 1) return;
    // vScale reaches the geometry through the batch, not as an argument of its own; the squares
    // leave it at 1.
    KestSpriteGeometry_Ring(SpriteBatch(*slot, sources, stages, vScale), cx, cy, z, radiusA, radiusB, colourA, colourB,
                            steps, angle);
}

void KestSprite::DrawRingRotateXYZ(KestHandle sprite, f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radiusA,
                                   f32 radiusB, KestColor colourA, KestColor colourB, i32 steps, i32 ax, i32 ay, i32 az,
                                   f32 vScale, u32 stages)
{
    const KestSpriteSlot* slot = GetSlot(sprite);
    if (!slot || steps < 1) return;
    KestSpriteGeometry_RingXYZ(SpriteBatch(*slot, sources, stages, vScale), cx, cy, z, radiusA, radiusB, colourA,
                               colourB, steps, ax, ay, az);
}

void KestSprite::DrawCylinder(KestHandle sprite, f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radius, f32 depth,
                              KestColor colour, i32 steps, f32 vScale, u32 stages)
{
    // As with the ring, angle 0 stands for no turn, and DrawCylinderRotate does the checking.
    DrawCylinderRotate(sprite, cx, cy, z, sources, radius, depth, colour, steps, 0, vScale, stages);
}

void KestSprite::DrawCylinderRotate(KestHandle sprite, f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radius,
                                    f32 depth, KestColor colour, i32 steps, i32 angle, f32 vScale, u32 stages)
{
    const KestSpriteSlot* slot = GetSlot(sprite);
    if (!slot || steps < 1) return;
    KestSpriteGeometry_Cylinder(SpriteBatch(*slot, sources, stages, vScale), cx, cy, z, radius, depth, colour, steps,
                                angle);
}

void KestSprite::DrawCylinderRotateXYZ(KestHandle sprite, f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radius,
                                       f32 depth, KestColor colour, i32 steps, i32 ax, i32 ay, i32 az, f32 vScale,
                                       u32 stages)
{
    const KestSpriteSlot* slot = GetSlot(sprite);
    // The same limit on steps as in the single-angle form, repeated because this path does not
    // pass through DrawCylinderRotate.
    if (!slot || steps < 1) return;
    KestSpriteGeometry_CylinderXYZ(SpriteBatch(*slot, sources, stages, vScale), cx, cy, z, radius, depth, colour, steps,
                                   ax, ay, az);
}

void KestSprite::DrawTriangleRotate(KestHandle sprite, const KestVertex2D* p0, const KestVertex2D* p1,
                                    const KestVertex2D* p2, i32 angle)
{
    // A turn about z alone keeps the triangle in its plane, so the corners' depths come out
    // unchanged.
    DrawTriangleRotateXYZ(sprite, p0, p1, p2, 0, 0, angle);
}

void KestSprite::DrawTriangleRotateXYZ(KestHandle sprite, const KestVertex2D* p0, const KestVertex2D* p1,
                                       const KestVertex2D* p2, i32 ax, i32 ay, i32 az)
{
    const KestSpriteSlot* slot = GetSlot(sprite);
    if (!slot) return;
    const KestVertex2D* p[3] = {p0, p1, p2};
    Triangle(*slot, p, ax, ay, az);
}

void KestSprite::DrawRibbon(KestHandle sprite, const f32* x, const f32* y, const f32* z, const f32* halfWidth,
                            const i32* angle, const KestColor* colour, i32 count, const KestRect* source)
{
    const KestSpriteSlot* slot = GetSlot(sprite);
    if (!slot) return;
    // One source rect and a stage count of 1: only stage 0 is textured, and the batch keeps its
    // default vScale of 1. The point arrays and count go on to the shared geometry as they are.
    KestSpriteGeometry_Ribbon(SpriteBatch(*slot, source, 1), x, y, z, halfWidth, angle, colour, count);
}
