// What every batched 2D renderer does to the vertices it is handed: the 2D
// state (perspective, zoom) in virtual-screen pixels, the scale to
// back-buffer pixels, and the clip rectangle. The primitives, the extended
// sprites, the points and the lines each keep their own Kest2DState and
// share this one body.
#pragma once

#include "Kest3D.h"
#include "KestTypes.h"
#include "KestVertex2D.h"

// The single-precision float nearest 1 / 65535.
inline constexpr f32 KEST_2D_INV_DEPTH = 1.0f / 65535.0f;

// The clip output list of one triangle: at most five triangles.
inline constexpr u32 KEST_2D_CLIP_OUTPUT = 15;

// The 2D state as one push applies it, read once per push.
struct Kest2DTransform {
    bool perspective;
    f32 px, py, factor;
    bool zoom;
    f32 zx, zy, scale;
    f32 sx, sy;    // virtual to back-buffer pixels
    bool divideZ;  // the perspective divides the depth by its scale too
};

// The transform of a state; divideZ as the renderer's perspective wants it
// (the extended sprites keep the plain depth).
Kest2DTransform Kest2D_Transform(const Kest2DState& state, bool divideZ);

// Perspective or plain depth, zoom, then virtual to back-buffer pixels.
inline void Kest2D_TransformVertex(const Kest2DTransform& t, KestVertex2D& v)
{
    f32 x = v.x, y = v.y;
    if (t.perspective) {
        const f32 s = 1.0f / (((v.z - 32767.0f) * t.factor + 65535.0f) * KEST_2D_INV_DEPTH);
        x = (x - t.px) * s + t.px;
        y = (y - t.py) * s + t.py;
        v.z = t.divideZ ? (v.z * KEST_2D_INV_DEPTH) / s : v.z * KEST_2D_INV_DEPTH;
        v.rhw = 1.0f / v.z;
    } else {
        v.z = v.z * KEST_2D_INV_DEPTH;
    }
    if (t.zoom) {
        x = (x - t.zx) * t.scale + t.zx;
        y = (y - t.zy) * t.scale + t.zy;
    }
    v.x = x * t.sx;
    v.y = y * t.sy;
}

// The point t of the way from a to b: position, depth, rhw and texture
// pairs linearly, each 8-bit colour channel truncated toward zero.
void Kest2D_InterpolateVertex(const KestVertex2D& a, const KestVertex2D& b, f32 t, KestVertex2D& out);

// Clips a transformed triangle against the state's clip rectangle into out
// (KEST_2D_CLIP_OUTPUT records) as a triangle list; returns its vertex
// count (0, 3, 6 ... 15). The state's clip flag is the caller's test.
u32 Kest2D_ClipTriangle(const Kest2DState& state, const KestVertex2D* triangle, KestVertex2D* out);

// Clips a transformed line (two records) against the clip rectangle: the
// two end points of its visible part, or nothing; returns 2 or 0.
u32 Kest2D_ClipLine(const Kest2DState& state, const KestVertex2D* line, KestVertex2D* out);

// Whether a transformed point lies in the clip rectangle (edges inside).
inline bool Kest2D_PointInside(const Kest2DState& s, const KestVertex2D& v)
{
    return !(v.x < s.clipLeft || v.x > s.clipRight || v.y < s.clipTop || v.y > s.clipBottom);
}

// The three 2D hooks every renderer forwards to: the perspective and zoom
// parts; the clip rectangle (back-buffer pixels) is stored only when on,
// off clears the flag and keeps the rectangle.
void Kest2D_SetPerspective(Kest2DState& state, u8 on, f32 x, f32 y, f32 factor);
void Kest2D_SetZoom(Kest2DState& state, u8 on, f32 x, f32 y, f32 scale);
void Kest2D_SetClipRect(Kest2DState& state, u8 on, const i32* rect);
