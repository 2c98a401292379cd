/*
 * Builds the triangles of squares, rings, cylinders and ribbons and hands them to a sink, which
 * decides what becomes of them. The batch works out each stage's texture edges once, on
 * construction; a shape then computes corner positions, asks the batch for vertices and pushes
 * them. Shapes with one angle turn in the screen plane and keep their depth, while those with
 * three angles go through a rotation matrix that also changes it. Nothing is kept between calls.
 */
#include "KestSpriteGeometry.h"

#include "Kest2DAngles.h"
#include "KestMath.h"
#include "KestMatrix.h"
#include "KestTexture.h"
#include "KestVector3.h"

namespace {

// A point of a circle of radius r about (cx, cy).
void OnCircle(f32 cx, f32 cy, f32 r, i32 angle, f32* x, f32* y)
{
    *x = cx + KestMath::Cos(angle) * r;
    *y = cy + KestMath::Sin(angle) * r;
}

// The vector (x, y, z) turned by m.
KestVector3 Turned(const KestMatrix& m, f32 x, f32 y, f32 z)
{
    // The matrix holds a rotation only, so points are given relative to the shape's centre and
    // callers add the centre afterwards.
    KestVector3 v(x, y, z);
    v.Transform(&m);
    return v;
}

}  // namespace

// The count is cut to the number of stages the batch can hold, and both lists must have that many
// entries. The context pointer is kept, not owned, and must stay valid while the batch is in use.
KestSpriteBatch::KestSpriteBatch(const KestHandle* textures, const KestRect* sources, u32 count, f32 vScale,
                                 KestSpriteSink sink, void* context, bool turnedRhwFromDepth,
                                 KestSpriteQuadSink quadSink)
    : stages(count < KEST_SPRITE_GEOMETRY_STAGES ? count : KEST_SPRITE_GEOMETRY_STAGES),
      coords{},
      sink_(sink),
      quadSink_(quadSink),
      context_(context),
      turnedRhwFromDepth_(turnedRhwFromDepth)
{
    // Without sources or textures no stage is filled, and the shapes are still built.
    if (!sources || !textures) stages = 0;
    const f32 t = KestTexture::GetTexelOffset();
    for (u32 k = 0; k < stages; ++k) {
        const KestHandle tex = textures[k];
        const KestRect& s = sources[k];
        // The texel offset pulls all four edges inward: with t 0.5, x 0 and w 64 run from 0.5 to
        // 63.5. The scale is applied after that, so y 0 and h 64 with vScale 2 run from 1 to 127.
        coords[k] = {KestTexture::PixelToU(tex, s.x + t), KestTexture::PixelToV(tex, (s.y + t) * vScale),
                     KestTexture::PixelToU(tex, s.x + s.w - t), KestTexture::PixelToV(tex, (s.y + s.h - t) * vScale)};
    }
}

KestVertex2D KestSpriteBatch::Vertex(f32 x, f32 y, f32 z, KestColor colour, bool right, bool bottom) const
{
    KestVertex2D v = KestVertex2DAt(x, y, z, 1.0f, colour);
    // Walks u0, v0, u1, v1 and so on as one array, so these fields must stay adjacent and in this
    // order in KestVertex2D.
    f32* uv = &v.u0;
    for (u32 k = 0; k < stages; ++k) {
        uv[2 * k] = right ? coords[k].right : coords[k].left;
        uv[2 * k + 1] = bottom ? coords[k].bottom : coords[k].top;
    }
    return v;
}

KestVertex2D KestSpriteBatch::TurnedVertex(f32 x, f32 y, f32 z, KestColor colour, bool right, bool bottom) const
{
    KestVertex2D v = Vertex(x, y, z, colour, right, bottom);
    // Uses the depth after the turn, so corners of one shape can differ: depth 2 gives 0.5 and
    // depth 4 gives 0.25. The depth must not be 0.
    if (turnedRhwFromDepth_) v.rhw = 1.0f / z;
    return v;
}

// Corners come in the order top left, top right, bottom right, bottom left, as seen in the
// texture. Callers that break this order get a twisted quad or a wrongly placed texture.
void KestSpriteBatch::PushQuad(const f32 (*corner)[3], KestColor colour, bool turned) const
{
    const auto at = [&](int i, bool right, bool bottom) {
        return turned ? TurnedVertex(corner[i][0], corner[i][1], corner[i][2], colour, right, bottom)
                      : Vertex(corner[i][0], corner[i][1], corner[i][2], colour, right, bottom);
    };
    const KestVertex2D corners[4] = {at(0, false, false), at(1, true, false), at(2, true, true), at(3, false, true)};
    // A quad sink replaces the triangle sink, so a quad goes to one of them and not to both.
    if (quadSink_) {
        quadSink_(context_, corners);
        return;
    }
    // Split along the diagonal from corner 0 to corner 2, with both triangles wound the same way.
    const KestVertex2D quad[6] = {corners[0], corners[1], corners[2], corners[2], corners[3], corners[0]};
    Push(quad, 2);
}

void KestSpriteGeometry_Square(const KestSpriteBatch& b, const KestRect& d, f32 z, KestColor colour)
{
    const f32 p = KestTexture::GetPositionOffset();
    // The offset moves both edges alike and leaves the size unchanged: x 10 and w 20 with p -0.5
    // give 9.5 and 29.5.
    const f32 l = d.x + p, t = d.y + p, r = d.x + d.w + p, bt = d.y + d.h + p;
    const f32 corner[4][3] = {{l, t, z}, {r, t, z}, {r, bt, z}, {l, bt, z}};
    b.PushQuad(corner, colour, false);
}

void KestSpriteGeometry_SquareRotate(const KestSpriteBatch& b, const KestRect& d, f32 z, KestColor colour, i32 angle)
{
    const f32 p = KestTexture::GetPositionOffset();
    // The centre leaves the position offset out: x 10 and w 20 give 20. The offset is therefore
    // turned along with the corners, and angle 0 gives the corners of the plain square, apart from
    // rounding.
    const f32 cx = (d.x + (d.x + d.w)) * 0.5f, cy = (d.y + (d.y + d.h)) * 0.5f;
    const f32 l = d.x + p, t = d.y + p, r = d.x + d.w + p, bt = d.y + d.h + p;
    f32 corner[4][3] = {{l, t, z}, {r, t, z}, {r, bt, z}, {l, bt, z}};
    for (auto& c : corner) {
        f32 v[2] = {c[0] - cx, c[1] - cy};
        KestMath::RotateVector2D(v, angle);
        c[0] = v[0] + cx;
        c[1] = v[1] + cy;
    }
    b.PushQuad(corner, colour, false);
}

void KestSpriteGeometry_SquareRotateXYZ(const KestSpriteBatch& b, const KestRect& d, f32 z, KestColor colour, i32 ax,
                                        i32 ay, i32 az)
{
    KestMatrix m;
    m.RotationXYZ(ax, ay, az);
    const f32 cx = d.x + d.w * 0.5f, cy = d.y + d.h * 0.5f;
    const f32 hw = d.w * 0.5f, hh = d.h * 0.5f;
    // Half sizes about the origin, so the square turns about its own middle.
    const f32 offsets[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    f32 corner[4][3];
    for (int i = 0; i < 4; ++i) {
        const KestVector3 v = Turned(m, offsets[i][0], offsets[i][1], 0.0f);
        corner[i][0] = v.x + cx;
        corner[i][1] = v.y + cy;
        // The turned z is added to the depth unscaled, so a tilted square has corners at different
        // depths.
        corner[i][2] = z + v.z;
    }
    b.PushQuad(corner, colour, true);
}

void KestSpriteGeometry_Ring(const KestSpriteBatch& b, f32 cx, f32 cy, f32 z, f32 ra, f32 rb, KestColor ca,
                             KestColor cb, i32 n, i32 turn)
{
    const f32 p = KestTexture::GetPositionOffset();
    cx += p;
    cy += p;
    for (i32 k = 0; k < n; ++k) {
        // The end angle of one segment comes from the same expression as the start angle of the
        // next, so neighbours meet without a gap. With n 4 the steps run 0 to 1, 1 to 2, 2 to 3
        // and 3 to 4. For n below 1 the loop never runs.
        const i32 a0 = KestAddAngle(KestStepAngle(k, n), turn), a1 = KestAddAngle(KestStepAngle(k + 1, n), turn);
        f32 x[4], y[4];
        OnCircle(cx, cy, ra, a0, &x[0], &y[0]);  // Ak
        OnCircle(cx, cy, ra, a1, &x[1], &y[1]);  // Ak+1
        OnCircle(cx, cy, rb, a0, &x[2], &y[2]);  // Bk
        OnCircle(cx, cy, rb, a1, &x[3], &y[3]);  // Bk+1
        // Radius ra takes the right edge of the texture and rb the left, while v runs from bottom
        // to top along the step. Each segment thus repeats the whole source rectangle.
        const KestVertex2D ak = b.Vertex(x[0], y[0], z, ca, true, true);
        const KestVertex2D ak1 = b.Vertex(x[1], y[1], z, ca, true, false);
        const KestVertex2D bk = b.Vertex(x[2], y[2], z, cb, false, true);
        const KestVertex2D bk1 = b.Vertex(x[3], y[3], z, cb, false, false);
        const KestVertex2D tris[6] = {bk, bk1, ak1, ak1, ak, bk};
        b.Push(tris, 2);
    }
}

void KestSpriteGeometry_RingXYZ(const KestSpriteBatch& b, f32 cx, f32 cy, f32 z, f32 ra, f32 rb, KestColor ca,
                                KestColor cb, i32 n, i32 ax, i32 ay, i32 az)
{
    const f32 p = KestTexture::GetPositionOffset();
    KestMatrix m;
    m.RotationXYZ(ax, ay, az);
    // Added after the turn, so the position offset is not rotated with the ring.
    const f32 ox = cx + p, oy = cy + p;
    // A corner on radius r at angle a, turned and moved to the centre.
    auto corner = [&](f32 r, i32 a, KestColor colour, bool right, bool bottom) {
        const KestVector3 v = Turned(m, KestMath::Cos(a) * r, KestMath::Sin(a) * r, 0.0f);
        return b.TurnedVertex(v.x + ox, v.y + oy, z + v.z, colour, right, bottom);
    };
    for (i32 k = 0; k < n; ++k) {
        const i32 a0 = KestStepAngle(k, n), a1 = KestStepAngle(k + 1, n);
        const KestVertex2D ak = corner(ra, a0, ca, true, true);
        const KestVertex2D ak1 = corner(ra, a1, ca, true, false);
        const KestVertex2D bk = corner(rb, a0, cb, false, true);
        const KestVertex2D bk1 = corner(rb, a1, cb, false, false);
        // Same corner order and texture layout as the flat ring.
        const KestVertex2D tris[6] = {bk, bk1, ak1, ak1, ak, bk};
        b.Push(tris, 2);
    }
}

void KestSpriteGeometry_Cylinder(const KestSpriteBatch& b, f32 cx, f32 cy, f32 z, f32 r, f32 depth, KestColor colour,
                                 i32 n, i32 turn)
{
    // The depth range is centred on z: z 1 and depth 0.5 give 0.75 and 1.25.
    const f32 nearZ = z - depth * 0.5f, farZ = z + depth * 0.5f;
    for (i32 k = 0; k < n; ++k) {
        f32 x0, y0, x1, y1;
        OnCircle(cx, cy, r, KestAddAngle(KestStepAngle(k, n), turn), &x0, &y0);
        OnCircle(cx, cy, r, KestAddAngle(KestStepAngle(k + 1, n), turn), &x1, &y1);
        // Near and far vertices share x and y, so the wall covers screen area only if a later step
        // moves points by their depth.
        const KestVertex2D pkN = b.Vertex(x0, y0, nearZ, colour, true, false);
        const KestVertex2D pkF = b.Vertex(x0, y0, farZ, colour, false, false);
        const KestVertex2D pk1N = b.Vertex(x1, y1, nearZ, colour, true, true);
        const KestVertex2D pk1F = b.Vertex(x1, y1, farZ, colour, false, true);
        const KestVertex2D tris[6] = {pkN, pkF, pk1F, pk1F, pk1N, pkN};
        b.Push(tris, 2);
    }
}

void KestSpriteGeometry_CylinderXYZ(const KestSpriteBatch& b, f32 cx, f32 cy, f32 z, f32 r, f32 depth, KestColor colour,
                                    i32 n, i32 ax, i32 ay, i32 az)
{
    KestMatrix m;
    m.RotationXYZ(ax, ay, az);
    auto corner = [&](i32 a, f32 dz, bool right, bool bottom) {
        // The end's distance goes through the rotation with the circle point, so tilting the
        // cylinder moves its ends apart on screen.
        const KestVector3 v = Turned(m, KestMath::Cos(a) * r, KestMath::Sin(a) * r, dz);
        return b.TurnedVertex(v.x + cx, v.y + cy, z + v.z, colour, right, bottom);
    };
    for (i32 k = 0; k < n; ++k) {
        const i32 a0 = KestStepAngle(k, n), a1 = KestStepAngle(k + 1, n);
        const KestVertex2D pkN = corner(a0, -depth * 0.5f, false, true);
        const KestVertex2D pkF = corner(a0, depth * 0.5f, true, true);
        const KestVertex2D pk1N = corner(a1, -depth * 0.5f, false, false);
        const KestVertex2D pk1F = corner(a1, depth * 0.5f, true, false);
        const KestVertex2D tris[6] = {pkN, pk1N, pk1F, pk1F, pkF, pkN};
        b.Push(tris, 2);
    }
}

void KestSpriteGeometry_Ribbon(const KestSpriteBatch& b, const f32* x, const f32* y, const f32* z, const f32* halfWidth,
                               const i32* angle, const KestColor* colour, i32 count)
{
    // A ribbon needs two points; this also keeps the division by count - 1 below away from zero.
    if (count - 1 < 1 || !x || !y || !z || !halfWidth || !angle || !colour) return;
    const KestStageCoords& c = b.coords[0];
    // The two edge points of point i and their vertices.
    auto edges = [&](i32 i, KestVertex2D* minus, KestVertex2D* plus) {
        // Starts as a vertical offset and is turned by the point's angle. At angle 0, point (100,
        // 50) with half width 10 has its edges at (100, 40) and (100, 60).
        f32 offset[2] = {0.0f, halfWidth[i]};
        KestMath::RotateVector2D(offset, angle[i]);
        // Spreads the source's v range over the points by index, not by distance: with 5 points,
        // point 2 lies halfway however far apart they are.
        const f32 v = c.top + (c.bottom - c.top) * static_cast<f32>(i) / static_cast<f32>(count - 1);
        *minus = b.Vertex(x[i] - offset[0], y[i] - offset[1], z[i], colour[i], false, false);
        *plus = b.Vertex(x[i] + offset[0], y[i] + offset[1], z[i], colour[i], true, false);
        // Replaces the top coordinate that Vertex wrote, in stage 0 only.
        minus->v0 = plus->v0 = b.stages ? v : 0.0f;
    };
    KestVertex2D em, ep, nm, np;
    edges(0, &em, &ep);
    for (i32 i = 0; i + 1 < count; ++i) {
        edges(i + 1, &nm, &np);
        const KestVertex2D tris[6] = {em, ep, nm, nm, np, ep};
        b.Push(tris, 2);
        // Carries the edge pair over, so each point is computed once and neighbouring pieces share
        // identical vertices.
        em = nm;
        ep = np;
    }
}
