#include "Kest2DTransform.h"

#include <cmath>
#include <initializer_list>

#include "KestSystemBlock.h"

namespace {

// The clipper's work lists, one per edge, shared by every renderer (main
// thread only): a triangle cut by four edges has at most seven corners.
constexpr u32 kClipList = 16;
KestVertex2D s_clipLists[4][kClipList];
u8 s_outside[4][kClipList];

// One 8-bit channel of a crossing, truncated toward zero. Kept inside
// 0-255 before the conversion: a crossing of non-finite positions gives a
// NaN or unbounded weight, and converting that to an integer is undefined.
inline u32 Channel(u32 a, u32 b, u32 shift, f32 t)
{
    const f32 ca = static_cast<f32>((a >> shift) & 0xFF);
    const f32 cb = static_cast<f32>((b >> shift) & 0xFF);
    f32 c = ca + (cb - ca) * t;
    if (!(c > 0.0f)) c = 0.0f;
    if (c > 255.0f) c = 255.0f;
    return static_cast<u32>(c) << shift;
}

inline f32 Lerp(f32 a, f32 b, f32 t)
{
    return a + (b - a) * t;
}

enum ClipEdge { kLeft, kRight, kTop, kBottom };

template <ClipEdge E>
inline f32 Coordinate(const KestVertex2D& v)
{
    return (E == kLeft || E == kRight) ? v.x : v.y;
}

template <ClipEdge E>
inline bool Outside(const KestVertex2D& v, f32 edge)
{
    return (E == kLeft || E == kTop) ? Coordinate<E>(v) < edge : Coordinate<E>(v) > edge;
}

// One pass of the polygon clipper against one edge; returns the corners
// written to out (at most m + 1).
template <ClipEdge E>
u32 ClipPass(const KestVertex2D* in, u32 m, KestVertex2D* out, f32 edge)
{
    u8* outside = s_outside[E];
    for (u32 i = 0; i < m; ++i) outside[i] = Outside<E>(in[i], edge) ? 1 : 0;
    u32 n = 0;
    for (u32 i = 0; i < m; ++i) {
        const u32 j = (i + 1 == m) ? 0 : i + 1;
        if (!outside[i]) out[n++] = in[i];
        if (outside[i] != outside[j]) {
            const f32 a = Coordinate<E>(in[i]);
            Kest2D_InterpolateVertex(in[i], in[j], (edge - a) / (Coordinate<E>(in[j]) - a), out[n++]);
        }
    }
    return n;
}

// One edge of the segment clip: the part of the parameter range [t0, t1]
// on the inside of p t <= q. False when nothing is left.
inline bool ClipRange(f32 p, f32 q, f32& t0, f32& t1)
{
    if (p == 0.0f) return q >= 0.0f;
    const f32 t = q / p;
    if (p < 0.0f) {
        if (t > t1) return false;
        if (t > t0) t0 = t;
    } else {
        if (t < t0) return false;
        if (t < t1) t1 = t;
    }
    return true;
}

}  // namespace

Kest2DTransform Kest2D_Transform(const Kest2DState& s, bool divideZ)
{
    return {s.perspectiveOn != 0, s.perspectiveX,   s.perspectiveY,   s.depthFactor, s.zoomOn != 0, s.zoomX, s.zoomY,
            s.zoomScale,          g_system->scaleX, g_system->scaleY, divideZ};
}

void Kest2D_InterpolateVertex(const KestVertex2D& a, const KestVertex2D& b, f32 t, KestVertex2D& out)
{
    out.x = Lerp(a.x, b.x, t);
    out.y = Lerp(a.y, b.y, t);
    out.z = Lerp(a.z, b.z, t);
    out.rhw = Lerp(a.rhw, b.rhw, t);
    out.colour = Channel(a.colour, b.colour, 24, t) | Channel(a.colour, b.colour, 16, t) |
                 Channel(a.colour, b.colour, 8, t) | Channel(a.colour, b.colour, 0, t);
    out.u0 = Lerp(a.u0, b.u0, t);
    out.v0 = Lerp(a.v0, b.v0, t);
    out.u1 = Lerp(a.u1, b.u1, t);
    out.v1 = Lerp(a.v1, b.v1, t);
    out.u2 = Lerp(a.u2, b.u2, t);
    out.v2 = Lerp(a.v2, b.v2, t);
    out.u3 = Lerp(a.u3, b.u3, t);
    out.v3 = Lerp(a.v3, b.v3, t);
}

u32 Kest2D_ClipTriangle(const Kest2DState& s, const KestVertex2D* tri, KestVertex2D* out)
{
    const f32 l = s.clipLeft, r = s.clipRight, t = s.clipTop, b = s.clipBottom;
    if (tri[0].x < l && tri[1].x < l && tri[2].x < l) return 0;
    if (tri[0].x > r && tri[1].x > r && tri[2].x > r) return 0;
    if (tri[0].y < t && tri[1].y < t && tri[2].y < t) return 0;
    if (tri[0].y > b && tri[1].y > b && tri[2].y > b) return 0;
    // A corner without a finite position cannot be clipped; its crossings
    // would be NaN, which every edge test takes for inside.
    for (u32 i = 0; i < 3; ++i) {
        if (!std::isfinite(tri[i].x) || !std::isfinite(tri[i].y)) return 0;
    }

    u32 m = ClipPass<kLeft>(tri, 3, s_clipLists[0], l);
    m = ClipPass<kRight>(s_clipLists[0], m, s_clipLists[1], r);
    m = ClipPass<kTop>(s_clipLists[1], m, s_clipLists[2], t);
    m = ClipPass<kBottom>(s_clipLists[2], m, s_clipLists[3], b);
    // Finite corners give a convex polygon of at most seven corners.
    if (m < 3 || m > 7) return 0;
    const KestVertex2D* fan = s_clipLists[3];
    u32 n = 0;
    for (u32 i = 1; i + 1 < m; ++i) {
        out[n++] = fan[0];
        out[n++] = fan[i];
        out[n++] = fan[i + 1];
    }
    return n;
}

// A segment is not a polygon: run through the polygon passes, a line that
// crosses one edge would come out with its crossing twice. It is clipped
// by its parameter instead, so it always gives its visible part's two end
// points (interpolated like a crossing) or nothing.
u32 Kest2D_ClipLine(const Kest2DState& s, const KestVertex2D* line, KestVertex2D* out)
{
    const KestVertex2D& a = line[0];
    const KestVertex2D& b = line[1];
    for (const KestVertex2D* v : {&a, &b}) {
        if (!std::isfinite(v->x) || !std::isfinite(v->y)) return 0;
    }
    const f32 dx = b.x - a.x, dy = b.y - a.y;
    f32 t0 = 0.0f, t1 = 1.0f;
    if (!ClipRange(-dx, a.x - s.clipLeft, t0, t1) || !ClipRange(dx, s.clipRight - a.x, t0, t1) ||
        !ClipRange(-dy, a.y - s.clipTop, t0, t1) || !ClipRange(dy, s.clipBottom - a.y, t0, t1)) {
        return 0;
    }
    if (t0 > 0.0f) {
        Kest2D_InterpolateVertex(a, b, t0, out[0]);
    } else {
        out[0] = a;
    }
    if (t1 < 1.0f) {
        Kest2D_InterpolateVertex(a, b, t1, out[1]);
    } else {
        out[1] = b;
    }
    return 2;
}

void Kest2D_SetPerspective(Kest2DState& s, u8 on, f32 x, f32 y, f32 factor)
{
    s.perspectiveOn = on;
    s.perspectiveX = x;
    s.perspectiveY = y;
    s.depthFactor = factor;
}

void Kest2D_SetZoom(Kest2DState& s, u8 on, f32 x, f32 y, f32 scale)
{
    s.zoomOn = on;
    s.zoomX = x;
    s.zoomY = y;
    s.zoomScale = scale;
}

void Kest2D_SetClipRect(Kest2DState& s, u8 on, const i32* rect)
{
    if (!on) {
        s.clipOn = 0;
        return;
    }
    if (!rect) return;
    s.clipLeft = static_cast<f32>(rect[0]);
    s.clipTop = static_cast<f32>(rect[1]);
    s.clipRight = static_cast<f32>(rect[2]);
    s.clipBottom = static_cast<f32>(rect[3]);
    s.clipOn = 1;
}
