// The shapes of the batched 2D buffers: triangles, squares, circles, rings,
// cylinders and the screen wipes, each built from a few parameters and
// handed to KestPrimitive::Push, whose result they drop; and the memory map
// drawn with its squares.
#include <cmath>

#include "Kest2DAngles.h"
#include "KestMath.h"
#include "KestMatrix.h"
#include "KestMemory.h"
#include "KestPrimitive.h"
#include "KestSystemCore.h"
#include "KestTexture.h"
#include "KestVector3.h"

namespace {

// A full turn is 65536 angle units, as Wipe's sector angles show, so 16384 is 90 degrees.
constexpr i32 kQuarterTurn = 16384;
// Depth given to the wipes and the memory map, which take no z from their caller. Wipe also
// derives its rhw from it.
constexpr f32 kNeutralDepth = 32767.0f;
// The first corners of a triangle: top, lower right, lower left.
constexpr i32 kTriangleAngles[3] = {-16384, 5461, 27306};

// A corner vector relative to a shape's centre, turned by m; the vertex
// takes the centre and the depth z, and rhw from the depth it lands on.
KestVertex2D Turned(const KestMatrix& m, f32 vx, f32 vy, f32 vz, f32 cx, f32 cy, f32 z, KestColor colour)
{
    // The vector must be relative to the centre before it is turned; adding cx and cy first would
    // swing the shape around the screen origin.
    KestVector3 v(vx, vy, vz);
    v.Transform(&m);
    // The turned z moves the vertex nearer or farther than the centre. With z = 100 and v.z = 25
    // the depth is 125 and rhw 0.008, while a flat vertex has rhw 1. The sum must not be 0, since
    // rhw divides by it.
    const f32 depth = v.z + z;
    return KestVertex2DAt(v.x + cx, v.y + cy, depth, 1.0f / depth, colour);
}

// Builds the matrix once per shape, so that all vertices passed to Turned share the same rotation.
KestMatrix Rotation(i32 ax, i32 ay, i32 az)
{
    KestMatrix m;
    m.RotationXYZ(ax, ay, az);
    return m;
}

// The count is in triangles, not vertices: the array must hold three vertices for each one.
void PushTriangles(KestHandle handle, const KestVertex2D* vertices, u32 triangles)
{
    KestPrimitive::Push(handle, vertices, triangles);
}

// The two triangles of a quad given corner by corner: TL TR BR, BR BL TL.
void PushCorners(KestHandle handle, const KestVertex2D& tl, const KestVertex2D& tr, const KestVertex2D& br,
                 const KestVertex2D& bl)
{
    // PushQuad takes the corners in this order around the edge; swapping two neighbours would fold
    // the quad into a bow tie.
    const KestVertex2D corners[4] = {tl, tr, br, bl};
    KestPrimitive::PushQuad(handle, corners);
}

// Flat triangle shared by DrawTriangle and DrawTriangleRotate, which check the handle first
// because this does not. The corners lie on a circle of the given radius, so radius is the
// distance from centre to corner, not half a side.
void Triangle(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radius, KestColor colour, i32 angle)
{
    KestVertex2D v[3];
    for (int i = 0; i < 3; ++i) {
        // The base angles are a third of a turn apart: -16384 is -90 degrees, which puts the first
        // corner at cy - radius, the top of the shape as y grows downwards.
        const i32 a = KestAddAngle(kTriangleAngles[i], angle);
        v[i] = KestVertex2DAt(cx + KestMath::Cos(a) * radius, cy + KestMath::Sin(a) * radius, z, 1.0f, colour);
    }
    PushTriangles(handle, v, 1);
}

// Turns three caller-supplied vertices around their common centre. Position, depth and colour are
// taken from the input; its rhw is replaced by the one Turned computes, and its texture
// coordinates are not passed on.
void GradientTriangle(KestHandle handle, const KestVertex2D* p0, const KestVertex2D* p1, const KestVertex2D* p2,
                      const KestMatrix& m)
{
    if (handle == KEST_NONE || !p0 || !p1 || !p2) return;
    // The pivot is the average of the corners in x and y only. For x values 0, 30 and 60 it is 30,
    // so the corners turn as -30, 0 and 30.
    const f32 cx = (p0->x + p1->x + p2->x) * 0.33333334f;
    const f32 cy = (p0->y + p1->y + p2->y) * 0.33333334f;
    KestVertex2D v[3];
    const KestVertex2D* p[3] = {p0, p1, p2};
    // The vectors start with z 0 and get the vertex's own z after turning, so corners at different
    // depths keep that difference as an offset and do not tilt the rotation.
    for (int i = 0; i < 3; ++i) v[i] = Turned(m, p[i]->x - cx, p[i]->y - cy, 0.0f, cx, cy, p[i]->z, p[i]->colour);
    PushTriangles(handle, v, 1);
}

// The four corners of a rectangle; right and bottom as x + w and y + h.
struct Corners {
    f32 x0, y0, x1, y1;
};

Corners RectCorners(const KestRect& r)
{
    return {r.x, r.y, r.x + r.w, r.y + r.h};
}

// A disc of n separate triangles that meet at the centre, sharing one colour and depth. It takes n
// of at least 3 to enclose an area.
void Circle(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radius, KestColor colour, i32 n, i32 angle)
{
    if (handle == KEST_NONE || n < 1) return;
    const KestVertex2D centre = KestVertex2DAt(cx, cy, z, 1.0f, colour);
    for (i32 k = 0; k < n; ++k) {
        // Both angles come from the same expression, so a1 of slice k equals a0 of slice k + 1 and
        // neighbours share their edge exactly. The last slice uses step n and closes the circle.
        const i32 a0 = KestAddAngle(KestStepAngle(k, n), angle), a1 = KestAddAngle(KestStepAngle(k + 1, n), angle);
        const KestVertex2D v[3] = {
            centre, KestVertex2DAt(cx + KestMath::Cos(a0) * radius, cy + KestMath::Sin(a0) * radius, z, 1.0f, colour),
            KestVertex2DAt(cx + KestMath::Cos(a1) * radius, cy + KestMath::Sin(a1) * radius, z, 1.0f, colour)};
        PushTriangles(handle, v, 1);
    }
}

// A band between two radii, 2n triangles in all. Colour ca belongs to radius ra and cb to rb, and
// the colours blend across the band. Neither radius has to be the larger one; exchanging them
// reverses the winding of the triangles.
void Ring(KestHandle handle, f32 cx, f32 cy, f32 z, f32 ra, f32 rb, KestColor ca, KestColor cb, i32 n, i32 angle)
{
    if (handle == KEST_NONE || n < 1) return;
    for (i32 k = 0; k < n; ++k) {
        const i32 a0 = KestAddAngle(KestStepAngle(k, n), angle), a1 = KestAddAngle(KestStepAngle(k + 1, n), angle);
        const f32 c0 = KestMath::Cos(a0), s0 = KestMath::Sin(a0), c1 = KestMath::Cos(a1), s1 = KestMath::Sin(a1);
        const KestVertex2D ak = KestVertex2DAt(cx + c0 * ra, cy + s0 * ra, z, 1.0f, ca);
        const KestVertex2D bk = KestVertex2DAt(cx + c0 * rb, cy + s0 * rb, z, 1.0f, cb);
        const KestVertex2D ak1 = KestVertex2DAt(cx + c1 * ra, cy + s1 * ra, z, 1.0f, ca);
        const KestVertex2D bk1 = KestVertex2DAt(cx + c1 * rb, cy + s1 * rb, z, 1.0f, cb);
        // a and b are the two radii, k and k1 the two angles. The triangles share the diagonal
        // from ak to bk1.
        const KestVertex2D v[6] = {ak, bk, bk1, bk1, ak1, ak};
        PushTriangles(handle, v, 2);
    }
}

// Builds the side wall alone, without end caps, from n quads. The near and far edges have the same
// x and y and rhw 1, so depth is all that separates them.
void Cylinder(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radius, f32 depth, KestColor colour, i32 n, i32 angle)
{
    if (handle == KEST_NONE || n < 1) return;
    // z is the middle of the cylinder: z = 100 and depth = 20 give a wall from 90 to 110.
    const f32 zNear = z - depth * 0.5f, zFar = z + depth * 0.5f;
    for (i32 k = 0; k < n; ++k) {
        const i32 a0 = KestAddAngle(KestStepAngle(k, n), angle), a1 = KestAddAngle(KestStepAngle(k + 1, n), angle);
        const f32 x0 = cx + KestMath::Cos(a0) * radius, y0 = cy + KestMath::Sin(a0) * radius;
        const f32 x1 = cx + KestMath::Cos(a1) * radius, y1 = cy + KestMath::Sin(a1) * radius;
        const KestVertex2D pkm = KestVertex2DAt(x0, y0, zNear, 1.0f, colour),
                           pkp = KestVertex2DAt(x0, y0, zFar, 1.0f, colour);
        const KestVertex2D p1m = KestVertex2DAt(x1, y1, zNear, 1.0f, colour),
                           p1p = KestVertex2DAt(x1, y1, zFar, 1.0f, colour);
        const KestVertex2D v[6] = {pkm, pkp, p1p, p1p, p1m, pkm};
        PushTriangles(handle, v, 2);
    }
}

// Alpha of step k of n, raised by the level and kept inside 0-255.
u32 WipeAlpha(i32 level, i32 k, i32 n)
{
    // The level slides a ramp that falls from 255 at k = 0 to 0 at k = n. At level 0 with n = 4,
    // steps 0, 1 and 4 give 255, 192 and 0. At -255 all steps clamp to 0 and at 255 all reach 255,
    // so that range runs a complete wipe. The caller must keep n above 0.
    i64 a = i64(level) + 255 - (i64(k) * 255) / n;
    if (a < 0) a = 0;
    if (a > 255) a = 255;
    return static_cast<u32>(a);
}

// Covers the screen with a disc cut into rings and sectors, textured from the source rectangle,
// whose vertex alpha follows the wipe. The angular form varies alpha by sector, so there the rings
// merely subdivide the mesh; the radial form varies it by ring.
void Wipe(KestHandle handle, KestHandle texture, const KestRect* source, i32 sectors, i32 rings, i32 level, u8 smooth,
          bool angular)
{
    if (handle == KEST_NONE || !source || rings < 1 || sectors < 1) return;
    i32 width = 0, height = 0;
    bool windowed = false;
    KestSystemCore::GetScreenInfo(&width, &height, &windowed);
    const i32 halfW = width / 2, halfH = height / 2;
    const f32 cx = static_cast<f32>(halfW), cy = static_cast<f32>(halfH);
    // Half the screen diagonal plus a fifth, since the disc is a polygon whose flat sides lie
    // closer than its corners. For 640 x 480 the half diagonal is 400 and the radius 480; with 6
    // sectors the sides are still about 415 away, beyond the screen corners.
    const f32 radius = std::sqrt(cx * cx + cy * cy) * 1.2f;
    const f32 w = static_cast<f32>(width), h = static_cast<f32>(height);
    // The source rectangle is given in texture pixels; its origin and its size are converted
    // separately into a base and a span for the corners below.
    const f32 baseU = KestTexture::PixelToU(texture, source->x), baseV = KestTexture::PixelToV(texture, source->y);
    const f32 spanU = KestTexture::PixelToU(texture, source->w), spanV = KestTexture::PixelToV(texture, source->h);
    const f32 rhw = 1.0f / kNeutralDepth;
    // Starts the angular wipe at the top of the screen instead of at the right. As y grows
    // downwards, rising angles then run clockwise.
    const i32 turn = angular ? -kQuarterTurn : 0;

    const auto corner = [&](f32 r, i32 a, u32 alpha) {
        // White with the alpha in the top byte, so the texture keeps its own colours. The sum
        // cannot carry between bytes because WipeAlpha stays within 255.
        KestVertex2D v = KestVertex2DAt(cx + KestMath::Cos(a) * r, cy + KestMath::Sin(a) * r, kNeutralDepth, rhw,
                                        (alpha << 24) + 0xFFFFFFu);
        // Maps the screen onto the source rectangle: x = 0 gives baseU and x = w gives baseU +
        // spanU. Vertices beyond the screen edge get coordinates beyond the rectangle in
        // proportion, which keeps the visible part undistorted.
        v.u0 = v.x * spanU / w + baseU;
        v.v0 = v.y * spanV / h + baseV;
        return v;
    };
    for (i32 i = 0; i < rings; ++i) {
        // The inner radius repeats the formula of the previous ring's outer radius, so rings join
        // without gaps. In ring 0 it is 0, both inner corners coincide, and the second triangle of
        // each sector has no area.
        const f32 inner = static_cast<f32>(i) * radius / static_cast<f32>(rings);
        const f32 outer = static_cast<f32>(i + 1) * radius / static_cast<f32>(rings);
        for (i32 j = 0; j < sectors; ++j) {
            // The product is formed in 64 bits because j * 65536 no longer fits an i32 from j =
            // 32768 on.
            const i32 a0 = static_cast<i32>((i64(j) * 65536) / sectors) + turn;
            const i32 a1 = static_cast<i32>((i64(j + 1) * 65536) / sectors) + turn;
            // Radial: alpha by ring (inner, outer); angular: by sector (a0, a1).
            const u32 first = angular ? WipeAlpha(level, j, sectors) : WipeAlpha(level, i, rings);
            u32 second = angular ? WipeAlpha(level, j + 1, sectors) : WipeAlpha(level, i + 1, rings);
            // Without smoothing a ring or sector has one alpha and the wipe moves in visible
            // steps; with it the alpha runs on into the next step. In the first of 4 radial rings
            // at level 0 it falls from 255 to 192.
            if (!smooth) second = first;
            const u32 alphaO0 = angular ? first : second, alphaO1 = second;
            const u32 alphaI1 = angular ? second : first, alphaI0 = first;
            const KestVertex2D o0 = corner(outer, a0, alphaO0), o1 = corner(outer, a1, alphaO1);
            const KestVertex2D i1 = corner(inner, a1, alphaI1), i0 = corner(inner, a0, alphaI0);
            const KestVertex2D v[6] = {o0, o1, i1, i1, i0, o0};
            PushTriangles(handle, v, 2);
        }
    }
}

}  // namespace

void KestPrimitive::DrawTriangle(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radius, KestColor colour)
{
    if (handle == KEST_NONE) return;
    Triangle(handle, cx, cy, z, radius, colour, 0);
}

void KestPrimitive::DrawTriangleRotate(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radius, KestColor colour,
                                       i32 angle)
{
    if (handle == KEST_NONE) return;
    Triangle(handle, cx, cy, z, radius, colour, angle);
}

// Uses the base angles unchanged, as az already covers a spin in the plane. Corners that tilt away
// get their own depth and rhw, unlike the flat versions with their constant rhw of 1.
void KestPrimitive::DrawTriangleRotateXYZ(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radius, KestColor colour,
                                          i32 ax, i32 ay, i32 az)
{
    if (handle == KEST_NONE) return;
    const KestMatrix m = Rotation(ax, ay, az);
    KestVertex2D v[3];
    for (int i = 0; i < 3; ++i) {
        const i32 a = kTriangleAngles[i];
        v[i] = Turned(m, KestMath::Cos(a) * radius, KestMath::Sin(a) * radius, 0.0f, cx, cy, z, colour);
    }
    PushTriangles(handle, v, 1);
}

// A turn about z alone leaves depths as given, but the vertices still pass through Turned and so
// carry an rhw of 1 / z. Null vertices are rejected in GradientTriangle.
void KestPrimitive::DrawGradientTriangleRotate(KestHandle handle, const KestVertex2D* p0, const KestVertex2D* p1,
                                               const KestVertex2D* p2, i32 angle)
{
    if (handle == KEST_NONE) return;
    GradientTriangle(handle, p0, p1, p2, Rotation(0, 0, angle));
}

void KestPrimitive::DrawGradientTriangleRotateXYZ(KestHandle handle, const KestVertex2D* p0, const KestVertex2D* p1,
                                                  const KestVertex2D* p2, i32 ax, i32 ay, i32 az)
{
    if (handle == KEST_NONE) return;
    GradientTriangle(handle, p0, p1, p2, Rotation(ax, ay, az));
}

// Draws nothing for a null rectangle. The corners go clockwise from the top left, as PushCorners
// expects.
void KestPrimitive::DrawSquare(KestHandle handle, const KestRect* rect, f32 z, KestColor colour)
{
    if (handle == KEST_NONE || !rect) return;
    const Corners c = RectCorners(*rect);
    PushCorners(handle, KestVertex2DAt(c.x0, c.y0, z, 1.0f, colour), KestVertex2DAt(c.x1, c.y0, z, 1.0f, colour),
                KestVertex2DAt(c.x1, c.y1, z, 1.0f, colour), KestVertex2DAt(c.x0, c.y1, z, 1.0f, colour));
}

// Turns the rectangle around its own middle, not around its x and y.
void KestPrimitive::DrawSquareRotate(KestHandle handle, const KestRect* rect, f32 z, KestColor colour, i32 angle)
{
    if (handle == KEST_NONE || !rect) return;
    const Corners c = RectCorners(*rect);
    const f32 cx = (c.x0 + c.x1) * 0.5f, cy = (c.y0 + c.y1) * 0.5f;
    // These are still absolute corner positions; the centre is subtracted in the loop. For x = 10
    // and w = 20 the centre is 20 and the corners become -10 and 10.
    const f32 offsets[4][2] = {{c.x0, c.y0}, {c.x1, c.y0}, {c.x1, c.y1}, {c.x0, c.y1}};
    KestVertex2D v[4];
    for (int i = 0; i < 4; ++i) {
        f32 p[2] = {offsets[i][0] - cx, offsets[i][1] - cy};
        // Rotates p in place around the origin, hence the shift by the centre before and after it.
        KestMath::RotateVector2D(p, angle);
        v[i] = KestVertex2DAt(p[0] + cx, p[1] + cy, z, 1.0f, colour);
    }
    PushCorners(handle, v[0], v[1], v[2], v[3]);
}

// All four corners start in the plane z = 0 around the middle and may end at different depths,
// each with a matching rhw.
void KestPrimitive::DrawSquareRotateXYZ(KestHandle handle, const KestRect* rect, f32 z, KestColor colour, i32 ax,
                                        i32 ay, i32 az)
{
    if (handle == KEST_NONE || !rect) return;
    const Corners c = RectCorners(*rect);
    const f32 cx = (c.x0 + c.x1) * 0.5f, cy = (c.y0 + c.y1) * 0.5f;
    const KestMatrix m = Rotation(ax, ay, az);
    PushCorners(handle, Turned(m, c.x0 - cx, c.y0 - cy, 0.0f, cx, cy, z, colour),
                Turned(m, c.x1 - cx, c.y0 - cy, 0.0f, cx, cy, z, colour),
                Turned(m, c.x1 - cx, c.y1 - cy, 0.0f, cx, cy, z, colour),
                Turned(m, c.x0 - cx, c.y1 - cy, 0.0f, cx, cy, z, colour));
}

// The handle and the slice count are checked in Circle.
void KestPrimitive::DrawCircle(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radius, KestColor colour, i32 n)
{
    Circle(handle, cx, cy, z, radius, colour, n, 0);
}

void KestPrimitive::DrawCircleRotate(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radius, KestColor colour, i32 n,
                                     i32 angle)
{
    Circle(handle, cx, cy, z, radius, colour, n, angle);
}

void KestPrimitive::DrawCircleRotateXYZ(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radius, KestColor colour, i32 n,
                                        i32 ax, i32 ay, i32 az)
{
    if (handle == KEST_NONE || n < 1) return;
    const KestMatrix m = Rotation(ax, ay, az);
    // Turning a zero vector does not move it, but going through Turned gives the centre the rhw of
    // its depth, consistent with the rim.
    const KestVertex2D centre = Turned(m, 0.0f, 0.0f, 0.0f, cx, cy, z, colour);
    for (i32 k = 0; k < n; ++k) {
        const i32 a0 = KestStepAngle(k, n), a1 = KestStepAngle(k + 1, n);
        const KestVertex2D v[3] = {
            centre, Turned(m, KestMath::Cos(a0) * radius, KestMath::Sin(a0) * radius, 0.0f, cx, cy, z, colour),
            Turned(m, KestMath::Cos(a1) * radius, KestMath::Sin(a1) * radius, 0.0f, cx, cy, z, colour)};
        PushTriangles(handle, v, 1);
    }
}

void KestPrimitive::DrawRing(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radiusA, f32 radiusB, KestColor colourA,
                             KestColor colourB, i32 n)
{
    Ring(handle, cx, cy, z, radiusA, radiusB, colourA, colourB, n, 0);
}

void KestPrimitive::DrawRingRotate(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radiusA, f32 radiusB,
                                   KestColor colourA, KestColor colourB, i32 n, i32 angle)
{
    Ring(handle, cx, cy, z, radiusA, radiusB, colourA, colourB, n, angle);
}

// Same band and vertex order as Ring, but with radii applied before the rotation, so both edges
// tilt together around the shared centre.
void KestPrimitive::DrawRingRotateXYZ(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radiusA, f32 radiusB,
                                      KestColor colourA, KestColor colourB, i32 n, i32 ax, i32 ay, i32 az)
{
    if (handle == KEST_NONE || n < 1) return;
    const KestMatrix m = Rotation(ax, ay, az);
    for (i32 k = 0; k < n; ++k) {
        const i32 a0 = KestStepAngle(k, n), a1 = KestStepAngle(k + 1, n);
        const f32 c0 = KestMath::Cos(a0), s0 = KestMath::Sin(a0), c1 = KestMath::Cos(a1), s1 = KestMath::Sin(a1);
        const KestVertex2D ak = Turned(m, c0 * radiusA, s0 * radiusA, 0.0f, cx, cy, z, colourA);
        const KestVertex2D bk = Turned(m, c0 * radiusB, s0 * radiusB, 0.0f, cx, cy, z, colourB);
        const KestVertex2D ak1 = Turned(m, c1 * radiusA, s1 * radiusA, 0.0f, cx, cy, z, colourA);
        const KestVertex2D bk1 = Turned(m, c1 * radiusB, s1 * radiusB, 0.0f, cx, cy, z, colourB);
        const KestVertex2D v[6] = {ak, bk, bk1, bk1, ak1, ak};
        PushTriangles(handle, v, 2);
    }
}

void KestPrimitive::DrawCylinder(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radius, f32 depth, KestColor colour,
                                 i32 n)
{
    Cylinder(handle, cx, cy, z, radius, depth, colour, n, 0);
}

void KestPrimitive::DrawCylinderRotate(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radius, f32 depth,
                                       KestColor colour, i32 n, i32 angle)
{
    Cylinder(handle, cx, cy, z, radius, depth, colour, n, angle);
}

// The wall is built around the origin and tilted as a whole, which moves its near and far edges
// apart in x and y as well as in depth.
void KestPrimitive::DrawCylinderRotateXYZ(KestHandle handle, f32 cx, f32 cy, f32 z, f32 radius, f32 depth,
                                          KestColor colour, i32 n, i32 ax, i32 ay, i32 az)
{
    if (handle == KEST_NONE || n < 1) return;
    const KestMatrix m = Rotation(ax, ay, az);
    // Half the depth goes to either side of the origin; z is added later by Turned. Adding it here
    // too would count it twice.
    const f32 half = depth * 0.5f;
    for (i32 k = 0; k < n; ++k) {
        const i32 a0 = KestStepAngle(k, n), a1 = KestStepAngle(k + 1, n);
        const f32 x0 = KestMath::Cos(a0) * radius, y0 = KestMath::Sin(a0) * radius;
        const f32 x1 = KestMath::Cos(a1) * radius, y1 = KestMath::Sin(a1) * radius;
        const KestVertex2D pkm = Turned(m, x0, y0, -half, cx, cy, z, colour);
        const KestVertex2D pkp = Turned(m, x0, y0, half, cx, cy, z, colour);
        const KestVertex2D p1m = Turned(m, x1, y1, -half, cx, cy, z, colour);
        const KestVertex2D p1p = Turned(m, x1, y1, half, cx, cy, z, colour);
        // This order goes round the quad in the opposite direction to Cylinder, which matters if
        // culling is on.
        const KestVertex2D v[6] = {pkm, p1m, p1p, p1p, pkp, pkm};
        PushTriangles(handle, v, 2);
    }
}

// As level rises from -255 to 255 the picture appears from the middle of the screen outwards;
// falling levels take it away from the edge inwards.
void KestPrimitive::DrawWipeRadial(KestHandle handle, KestHandle texture, const KestRect* source, i32 sectors,
                                   i32 rings, i32 level, u8 smooth)
{
    Wipe(handle, texture, source, sectors, rings, level, smooth, false);
}

// As level rises from -255 to 255 the picture appears clockwise from the top of the screen. The
// first and last sectors meet there, so the alpha jumps at that line during the wipe.
void KestPrimitive::DrawWipeAngular(KestHandle handle, KestHandle texture, const KestRect* source, i32 sectors,
                                    i32 rings, i32 level, u8 smooth)
{
    Wipe(handle, texture, source, sectors, rings, level, smooth, true);
}

void KestMemory::DrawMemoryMap(KestHandle primitive, f32 x, f32 y, f32 w, f32 h, KestColor freeColor,
                               KestColor usedColor)
{
    const KestMemoryBlock* heap = KestMemory::GetBlock();
    // The size is a divisor below, so an empty heap draws nothing, not even the frame.
    if (!heap || !heap->first || heap->heapSize == 0) return;
    const KestRect frame{x - 1.0f, y - 1.0f, w + 2.0f, h + 2.0f};
    const KestRect bar{x, y, w, h};
    // Frame, bar and runs have the same depth, so they are pushed from back to front. The frame is
    // one pixel larger on each side and shows as an opaque black border.
    KestPrimitive::DrawSquare(primitive, &frame, kNeutralDepth, 0xFF000000);
    KestPrimitive::DrawSquare(primitive, &bar, kNeutralDepth, freeColor);
    // One rectangle per run of adjacent used blocks, placed and sized by
    // the bytes the run takes in the heap.
    struct Map {
        KestHandle primitive;
        f32 x, y, w, h, heap;
        KestColor usedColor;
    } map{primitive, x, y, w, h, static_cast<f32>(heap->heapSize), usedColor};
    // The callback captures nothing and gets its values through the context pointer, so map has to
    // outlive this call.
    KestMemory::ForEachUsedRun(
        [](u32 start, u64 bytes, void* context) {
            const Map& m = *static_cast<const Map*>(context);
            // Scales bytes to bar width. In a heap of 1000 bytes with a bar 200 wide at x = 10, a
            // run of 500 bytes from 250 starts at 60 and is 100 wide.
            const KestRect run{m.x + static_cast<f32>(start) * m.w / m.heap, m.y,
                               static_cast<f32>(bytes) * m.w / m.heap, m.h};
            KestPrimitive::DrawSquare(m.primitive, &run, kNeutralDepth, m.usedColor);
        },
        &map);
}
