// The drawing operations of the sprites: textured quads, rings, cylinders,
// triangles and ribbons pushed into a sprite's KestPrimitive buffer.
//
// Source rectangles are texels; they become u, v through the texture of the
// stage they belong to, inset by the texel offset. Quads of DrawSquare and
// DrawSquareRotate and the rings are moved by the position offset. Every
// vertex has rhw 1.0; a full buffer silently drops what does not fit.
#include "Kest2DAngles.h"
#include "KestMath.h"
#include "KestMatrix.h"
#include "KestPrimitive.h"
#include "KestSprite.h"
#include "KestTexture.h"
#include "KestVector3.h"

namespace {

// The u, v of one stage's source rectangle.
struct StageCoords {
    f32 left, top, right, bottom;
};

// The sprite's slot (used or not, as the callers pass only live handles).
const KestSpriteSlot* Sprite(KestHandle sprite)
{
    return KestSprite::GetSlot(sprite);
}

// What every draw needs: the buffer, the stage textures and their coordinates.
struct Batch {
    KestHandle primitive = KEST_NONE;
    u32 stages = 0;
    StageCoords coords[KEST_SPRITE_STAGES] = {};

    // Source rectangles in texels, inset by the texel offset; the v values
    // scaled by vScale before conversion (the rings and cylinders).
    Batch(const KestSpriteSlot& slot, const KestRect* sources, u32 count, f32 vScale = 1.0f)
        : primitive(slot.primitive), stages(count < KEST_SPRITE_STAGES ? count : KEST_SPRITE_STAGES)
    {
        if (!sources) stages = 0;
        const f32 t = KestTexture::GetTexelOffset();
        for (u32 k = 0; k < stages; ++k) {
            const KestHandle tex = slot.textures[k];
            const KestRect& s = sources[k];
            coords[k] = {KestTexture::PixelToU(tex, s.x + t), KestTexture::PixelToV(tex, (s.y + t) * vScale),
                         KestTexture::PixelToU(tex, s.x + s.w - t),
                         KestTexture::PixelToV(tex, (s.y + s.h - t) * vScale)};
        }
    }

    // A vertex at (x, y, z) with the stage coordinates of one corner.
    KestVertex2D Vertex(f32 x, f32 y, f32 z, KestColor colour, bool right, bool bottom) const
    {
        KestVertex2D v = KestVertex2DAt(x, y, z, 1.0f, colour);
        f32* uv = &v.u0;
        for (u32 k = 0; k < stages; ++k) {
            uv[2 * k] = right ? coords[k].right : coords[k].left;
            uv[2 * k + 1] = bottom ? coords[k].bottom : coords[k].top;
        }
        return v;
    }

    void Push(const KestVertex2D* vertices, u32 triangles) const
    {
        KestPrimitive::Push(primitive, vertices, triangles);
    }

    // A quad from its corners TL, TR, BR, BL (x, y and depth each): the
    // triangles TL TR BR and BR BL TL.
    void PushQuad(const f32 (*corner)[3], KestColor colour) const
    {
        const KestVertex2D tl = Vertex(corner[0][0], corner[0][1], corner[0][2], colour, false, false);
        const KestVertex2D tr = Vertex(corner[1][0], corner[1][1], corner[1][2], colour, true, false);
        const KestVertex2D br = Vertex(corner[2][0], corner[2][1], corner[2][2], colour, true, true);
        const KestVertex2D bl = Vertex(corner[3][0], corner[3][1], corner[3][2], colour, false, true);
        const KestVertex2D quad[6] = {tl, tr, br, br, bl, tl};
        Push(quad, 2);
    }
};

// A point of a circle of radius r about (cx, cy).
void OnCircle(f32 cx, f32 cy, f32 r, i32 angle, f32* x, f32* y)
{
    *x = cx + KestMath::Cos(angle) * r;
    *y = cy + KestMath::Sin(angle) * r;
}

// The vector (x, y, z) turned by m.
KestVector3 Turned(const KestMatrix& m, f32 x, f32 y, f32 z)
{
    KestVector3 v(x, y, z);
    v.Transform(&m);
    return v;
}

// A ring in the plane: step k's corners on radius a and b; radius-a corners
// take colour a and u right, radius-b ones colour b and u left; the step's
// first angle takes v bottom, its second v top.
void Ring(const Batch& b, f32 cx, f32 cy, f32 z, f32 ra, f32 rb, KestColor ca, KestColor cb, i32 n, i32 turn)
{
    for (i32 k = 0; k < n; ++k) {
        const i32 a0 = KestAddAngle(KestStepAngle(k, n), turn), a1 = KestAddAngle(KestStepAngle(k + 1, n), turn);
        f32 x[4], y[4];
        OnCircle(cx, cy, ra, a0, &x[0], &y[0]);  // Ak
        OnCircle(cx, cy, ra, a1, &x[1], &y[1]);  // Ak+1
        OnCircle(cx, cy, rb, a0, &x[2], &y[2]);  // Bk
        OnCircle(cx, cy, rb, a1, &x[3], &y[3]);  // Bk+1
        const KestVertex2D ak = b.Vertex(x[0], y[0], z, ca, true, true);
        const KestVertex2D ak1 = b.Vertex(x[1], y[1], z, ca, true, false);
        const KestVertex2D bk = b.Vertex(x[2], y[2], z, cb, false, true);
        const KestVertex2D bk1 = b.Vertex(x[3], y[3], z, cb, false, false);
        const KestVertex2D tris[6] = {bk, bk1, ak1, ak1, ak, bk};
        b.Push(tris, 2);
    }
}

// A cylinder wall along the depth axis, no position offset: near corners
// take u right, far corners u left; the step's first angle v top, its
// second v bottom.
void Cylinder(const Batch& b, f32 cx, f32 cy, f32 z, f32 r, f32 depth, KestColor colour, i32 n, i32 turn)
{
    const f32 nearZ = z - depth * 0.5f, farZ = z + depth * 0.5f;
    for (i32 k = 0; k < n; ++k) {
        f32 x0, y0, x1, y1;
        OnCircle(cx, cy, r, KestAddAngle(KestStepAngle(k, n), turn), &x0, &y0);
        OnCircle(cx, cy, r, KestAddAngle(KestStepAngle(k + 1, n), turn), &x1, &y1);
        const KestVertex2D pkN = b.Vertex(x0, y0, nearZ, colour, true, false);
        const KestVertex2D pkF = b.Vertex(x0, y0, farZ, colour, false, false);
        const KestVertex2D pk1N = b.Vertex(x1, y1, nearZ, colour, true, true);
        const KestVertex2D pk1F = b.Vertex(x1, y1, farZ, colour, false, true);
        const KestVertex2D tris[6] = {pkN, pkF, pk1F, pk1F, pk1N, pkN};
        b.Push(tris, 2);
    }
}

// A triangle turned about the mean of its points; stage-0 texels become
// u, v without the texel offset.
void Triangle(const KestSpriteSlot& slot, const KestVertex2D* p[3], i32 ax, i32 ay, i32 az)
{
    if (!p[0] || !p[1] || !p[2]) return;
    KestMatrix m;
    m.RotationXYZ(ax, ay, az);
    const f32 mx = (p[0]->x + p[1]->x + p[2]->x) * 0.33333334f;
    const f32 my = (p[0]->y + p[1]->y + p[2]->y) * 0.33333334f;
    const KestHandle tex = slot.textures[0];
    KestVertex2D out[3];
    for (int i = 0; i < 3; ++i) {
        const KestVector3 v = Turned(m, p[i]->x - mx, p[i]->y - my, 0.0f);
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
    const KestSpriteSlot* slot = Sprite(sprite);
    if (!slot || !d) return;
    const Batch b(*slot, sources, stages);
    const f32 p = KestTexture::GetPositionOffset();
    const f32 l = d->x + p, t = d->y + p, r = d->x + d->w + p, bt = d->y + d->h + p;
    const f32 corner[4][3] = {{l, t, z}, {r, t, z}, {r, bt, z}, {l, bt, z}};
    b.PushQuad(corner, colour);
}

void KestSprite::DrawSquareRotate(KestHandle sprite, const KestRect* d, f32 z, const KestRect* sources,
                                  KestColor colour, i32 angle, u32 stages)
{
    const KestSpriteSlot* slot = Sprite(sprite);
    if (!slot || !d) return;
    const Batch b(*slot, sources, stages);
    const f32 p = KestTexture::GetPositionOffset();
    const f32 cx = (d->x + (d->x + d->w)) * 0.5f, cy = (d->y + (d->y + d->h)) * 0.5f;
    const f32 l = d->x + p, t = d->y + p, r = d->x + d->w + p, bt = d->y + d->h + p;
    f32 corner[4][3] = {{l, t, z}, {r, t, z}, {r, bt, z}, {l, bt, z}};
    for (auto& c : corner) {
        f32 v[2] = {c[0] - cx, c[1] - cy};
        KestMath::RotateVector2D(v, angle);
        c[0] = v[0] + cx;
        c[1] = v[1] + cy;
    }
    b.PushQuad(corner, colour);
}

void KestSprite::DrawSquareRotateXYZ(KestHandle sprite, const KestRect* d, f32 z, const KestRect* sources,
                                     KestColor colour, i32 ax, i32 ay, i32 az, u32 stages)
{
    const KestSpriteSlot* slot = Sprite(sprite);
    if (!slot || !d) return;
    const Batch b(*slot, sources, stages);
    KestMatrix m;
    m.RotationXYZ(ax, ay, az);
    const f32 cx = d->x + d->w * 0.5f, cy = d->y + d->h * 0.5f;
    const f32 hw = d->w * 0.5f, hh = d->h * 0.5f;
    const f32 offsets[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    f32 corner[4][3];
    for (int i = 0; i < 4; ++i) {
        const KestVector3 v = Turned(m, offsets[i][0], offsets[i][1], 0.0f);
        corner[i][0] = v.x + cx;
        corner[i][1] = v.y + cy;
        corner[i][2] = z + v.z;
    }
    b.PushQuad(corner, colour);
}

void KestSprite::DrawRing(KestHandle sprite, f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radiusA, f32 radiusB,
                          KestColor colourA, KestColor colourB, i32 steps, f32 vScale, u32 stages)
{
    DrawRingRotate(sprite, cx, cy, z, sources, radiusA, radiusB, colourA, colourB, steps, 0, vScale, stages);
}

void KestSprite::DrawRingRotate(KestHandle sprite, f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radiusA,
                                f32 radiusB, KestColor colourA, KestColor colourB, i32 steps, i32 angle, f32 vScale,
                                u32 stages)
{
    const KestSpriteSlot* slot = Sprite(sprite);
    if (!slot || steps < 1) return;
    const Batch b(*slot, sources, stages, vScale);
    const f32 p = KestTexture::GetPositionOffset();
    Ring(b, cx + p, cy + p, z, radiusA, radiusB, colourA, colourB, steps, angle);
}

void KestSprite::DrawRingRotateXYZ(KestHandle sprite, f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radiusA,
                                   f32 radiusB, KestColor colourA, KestColor colourB, i32 steps, i32 ax, i32 ay, i32 az,
                                   f32 vScale, u32 stages)
{
    const KestSpriteSlot* slot = Sprite(sprite);
    if (!slot || steps < 1) return;
    const Batch b(*slot, sources, stages, vScale);
    const f32 p = KestTexture::GetPositionOffset();
    KestMatrix m;
    m.RotationXYZ(ax, ay, az);
    const f32 ox = cx + p, oy = cy + p;
    // A corner on radius r at angle a, turned and moved to the centre.
    auto corner = [&](f32 r, i32 a, KestColor colour, bool right, bool bottom) {
        const KestVector3 v = Turned(m, KestMath::Cos(a) * r, KestMath::Sin(a) * r, 0.0f);
        return b.Vertex(v.x + ox, v.y + oy, z + v.z, colour, right, bottom);
    };
    for (i32 k = 0; k < steps; ++k) {
        const i32 a0 = KestStepAngle(k, steps), a1 = KestStepAngle(k + 1, steps);
        const KestVertex2D ak = corner(radiusA, a0, colourA, true, true);
        const KestVertex2D ak1 = corner(radiusA, a1, colourA, true, false);
        const KestVertex2D bk = corner(radiusB, a0, colourB, false, true);
        const KestVertex2D bk1 = corner(radiusB, a1, colourB, false, false);
        const KestVertex2D tris[6] = {bk, bk1, ak1, ak1, ak, bk};
        b.Push(tris, 2);
    }
}

void KestSprite::DrawCylinder(KestHandle sprite, f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radius, f32 depth,
                              KestColor colour, i32 steps, f32 vScale, u32 stages)
{
    DrawCylinderRotate(sprite, cx, cy, z, sources, radius, depth, colour, steps, 0, vScale, stages);
}

void KestSprite::DrawCylinderRotate(KestHandle sprite, f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radius,
                                    f32 depth, KestColor colour, i32 steps, i32 angle, f32 vScale, u32 stages)
{
    const KestSpriteSlot* slot = Sprite(sprite);
    if (!slot || steps < 1) return;
    const Batch b(*slot, sources, stages, vScale);
    Cylinder(b, cx, cy, z, radius, depth, colour, steps, angle);
}

void KestSprite::DrawCylinderRotateXYZ(KestHandle sprite, f32 cx, f32 cy, f32 z, const KestRect* sources, f32 radius,
                                       f32 depth, KestColor colour, i32 steps, i32 ax, i32 ay, i32 az, f32 vScale,
                                       u32 stages)
{
    const KestSpriteSlot* slot = Sprite(sprite);
    if (!slot || steps < 1) return;
    const Batch b(*slot, sources, stages, vScale);
    KestMatrix m;
    m.RotationXYZ(ax, ay, az);
    // Near corners take u left, far corners u right; the step's first angle
    // v bottom, its second v top.
    auto corner = [&](i32 a, f32 dz, bool right, bool bottom) {
        const KestVector3 v = Turned(m, KestMath::Cos(a) * radius, KestMath::Sin(a) * radius, dz);
        return b.Vertex(v.x + cx, v.y + cy, z + v.z, colour, right, bottom);
    };
    for (i32 k = 0; k < steps; ++k) {
        const i32 a0 = KestStepAngle(k, steps), a1 = KestStepAngle(k + 1, steps);
        const KestVertex2D pkN = corner(a0, -depth * 0.5f, false, true);
        const KestVertex2D pkF = corner(a0, depth * 0.5f, true, true);
        const KestVertex2D pk1N = corner(a1, -depth * 0.5f, false, false);
        const KestVertex2D pk1F = corner(a1, depth * 0.5f, true, false);
        const KestVertex2D tris[6] = {pkN, pk1N, pk1F, pk1F, pkF, pkN};
        b.Push(tris, 2);
    }
}

void KestSprite::DrawTriangleRotate(KestHandle sprite, const KestVertex2D* p0, const KestVertex2D* p1,
                                    const KestVertex2D* p2, i32 angle)
{
    DrawTriangleRotateXYZ(sprite, p0, p1, p2, 0, 0, angle);
}

void KestSprite::DrawTriangleRotateXYZ(KestHandle sprite, const KestVertex2D* p0, const KestVertex2D* p1,
                                       const KestVertex2D* p2, i32 ax, i32 ay, i32 az)
{
    const KestSpriteSlot* slot = Sprite(sprite);
    if (!slot) return;
    const KestVertex2D* p[3] = {p0, p1, p2};
    Triangle(*slot, p, ax, ay, az);
}

void KestSprite::DrawRibbon(KestHandle sprite, const f32* x, const f32* y, const f32* z, const f32* halfWidth,
                            const i32* angle, const KestColor* colour, i32 count, const KestRect* source)
{
    const KestSpriteSlot* slot = Sprite(sprite);
    if (!slot || count - 1 < 1 || !x || !y || !z || !halfWidth || !angle || !colour) return;
    const Batch b(*slot, source, 1);
    const StageCoords& c = b.coords[0];
    // The two edge points of point i and their vertices (v runs from top to
    // bottom along the ribbon).
    auto edges = [&](i32 i, KestVertex2D* minus, KestVertex2D* plus) {
        f32 offset[2] = {0.0f, halfWidth[i]};
        KestMath::RotateVector2D(offset, angle[i]);
        const f32 v = c.top + (c.bottom - c.top) * static_cast<f32>(i) / static_cast<f32>(count - 1);
        *minus = b.Vertex(x[i] - offset[0], y[i] - offset[1], z[i], colour[i], false, false);
        *plus = b.Vertex(x[i] + offset[0], y[i] + offset[1], z[i], colour[i], true, false);
        minus->v0 = plus->v0 = b.stages ? v : 0.0f;
    };
    KestVertex2D em, ep, nm, np;
    edges(0, &em, &ep);
    for (i32 i = 0; i + 1 < count; ++i) {
        edges(i + 1, &nm, &np);
        const KestVertex2D tris[6] = {em, ep, nm, nm, np, ep};
        b.Push(tris, 2);
        em = nm;
        ep = np;
    }
}
