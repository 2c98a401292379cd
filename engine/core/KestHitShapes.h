// The shapes of the engine's hit tests.
#pragma once

#include "KestTypes.h"
#include "KestVector2.h"
#include "KestVector3.h"

// An axis-aligned rectangle; left <= right and top <= bottom are expected.
struct KestHitRect {
    f32 left, top, right, bottom;
};

struct KestCircle {
    f32 x, y, radius;
};

// A 2D segment from (x1, y1) to (x2, y2).
struct KestSegment {
    f32 x1, y1, x2, y2;
};

// A convex 2D polygon. A closed outline lists its first point again at the
// end, so n corners take count n + 1 and give n edges (point i to i + 1).
struct KestPolygon {
    i32 count;
    const KestVector2* points;
};

// The plane a x + b y + c z + d = 0; a point is on its inner side when the
// value is >= 0.
struct KestPlane {
    f32 a, b, c, d;
};

struct KestSphere {
    f32 x, y, z, radius;
};

// A 3D segment; the ray test reads it as the ray from start through end.
struct KestSegment3D {
    KestVector3 start, end;
};

// A convex box (also a view frustum): eight corners, corner k taking the
// maximum x, y, z for bits 0, 1, 2 of k, then six planes facing inward:
// minimum z, maximum z, minimum x, maximum x, maximum y, minimum y.
struct KestBox {
    KestVector3 corners[8];
    KestPlane planes[6];
};
