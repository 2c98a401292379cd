// KestMath: the 2D hit tests. The sense of each comparison (strict or not)
// decides whether touching shapes collide and is part of each test.
#include <algorithm>
#include <cmath>

#include "KestMath.h"

namespace {

inline f64 DistanceSq(f64 ax, f64 ay, f64 bx, f64 by)
{
    return (ax - bx) * (ax - bx) + (ay - by) * (ay - by);
}

// Signed area placing point p relative to the line from a to b.
inline f64 Side(f64 ax, f64 ay, f64 bx, f64 by, f64 px, f64 py)
{
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// The segment test: each segment's end points lie on opposite sides of (or
// on) the other's line. Collinear segments give four zeros and so meet.
bool SegmentsMeet(const KestVector2& a1, const KestVector2& a2, const KestVector2& b1, const KestVector2& b2)
{
    const f64 d1 = Side(a1.x, a1.y, a2.x, a2.y, b1.x, b1.y);
    const f64 d2 = Side(a1.x, a1.y, a2.x, a2.y, b2.x, b2.y);
    const f64 d3 = Side(b1.x, b1.y, b2.x, b2.y, a1.x, a1.y);
    const f64 d4 = Side(b1.x, b1.y, b2.x, b2.y, a2.x, a2.y);
    return d1 * d2 <= 0.0 && d3 * d4 <= 0.0;
}

// The rectangle as a closed five-point outline.
struct RectOutline {
    KestVector2 points[5];
    KestPolygon polygon;

    explicit RectOutline(const KestHitRect& r)
        : points{{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}, {r.left, r.top}},
          polygon{5, points}
    {
    }
};

inline bool StrictlyBetween(f32 v, f32 a, f32 b)
{
    return (a < v && v < b) || (b < v && v < a);
}

struct Bounds {
    f32 minX, minY, maxX, maxY;
};

// Over points 0 to count - 2 (the closing repeat left out); a polygon of
// fewer than three points is point 0 alone.
Bounds BoundsOf(const KestPolygon& p)
{
    Bounds b{p.points[0].x, p.points[0].y, p.points[0].x, p.points[0].y};
    for (i32 i = 1; i <= p.count - 2; ++i) {
        b.minX = std::min(b.minX, p.points[i].x);
        b.maxX = std::max(b.maxX, p.points[i].x);
        b.minY = std::min(b.minY, p.points[i].y);
        b.maxY = std::max(b.maxY, p.points[i].y);
    }
    return b;
}

bool AnyCornerInside(const KestPolygon& of, const KestPolygon& in)
{
    for (i32 i = 0; i <= of.count - 2; ++i) {
        if (KestMath::HitPointPolygon(&of.points[i], &in)) return true;
    }
    return false;
}

}  // namespace

bool KestMath::HitPointPoint(const KestVector2* a, const KestVector2* b)
{
    return DistanceSq(a->x, a->y, b->x, b->y) < 4.0;
}

bool KestMath::HitPointRect(const KestVector2* p, const KestHitRect* r)
{
    return r->left <= p->x && p->x <= r->right && r->top <= p->y && p->y <= r->bottom;
}

bool KestMath::HitPointCircle(const KestVector2* p, const KestCircle* c)
{
    return DistanceSq(p->x, p->y, c->x, c->y) <= f64(c->radius) * c->radius;
}

bool KestMath::HitPointPolygon(const KestVector2* p, const KestPolygon* polygon)
{
    const i32 edges = polygon->count - 1;
    if (edges < 1) return true;
    // The point is inside when it lies on one side of every edge, in either
    // winding; a point on an edge's line counts with the non-negative side.
    i32 below = 0;
    for (i32 i = 0; i < edges; ++i) {
        const KestVector2& a = polygon->points[i];
        const KestVector2& b = polygon->points[i + 1];
        const f64 side = (f64(p->y) - b.y) * (f64(p->x) - a.x) - (f64(p->y) - a.y) * (f64(p->x) - b.x);
        if (side < 0.0) ++below;
    }
    return below == 0 || below == edges;
}

bool KestMath::HitPointSegment(const KestVector2* p, const KestSegment* s)
{
    const KestCircle circle{p->x, p->y, 0.1f};
    return HitCircleSegment(&circle, s);
}

bool KestMath::HitRectRect(const KestHitRect* a, const KestHitRect* b)
{
    return a->left <= b->right && a->right >= b->left && a->top <= b->bottom && a->bottom >= b->top;
}

bool KestMath::HitRectCircle(const KestHitRect* r, const KestCircle* c)
{
    const RectOutline outline(*r);
    return HitCirclePolygon(c, &outline.polygon);
}

bool KestMath::HitRectSegment(const KestHitRect* r, const KestSegment* s)
{
    const RectOutline outline(*r);
    const KestVector2 s1(s->x1, s->y1), s2(s->x2, s->y2);
    for (u32 i = 0; i < 4; ++i) {
        if (SegmentsMeet(outline.points[i], outline.points[i + 1], s1, s2)) return true;
    }
    return false;
}

bool KestMath::HitRectPolygon(const KestHitRect* r, const KestPolygon* polygon)
{
    const RectOutline outline(*r);
    return HitPolygonPolygon(polygon, &outline.polygon);
}

bool KestMath::HitCircleSegment(const KestCircle* c, const KestSegment* s)
{
    const f64 radiusSq = f64(c->radius) * c->radius;
    if (DistanceSq(c->x, c->y, s->x1, s->y1) <= radiusSq) return true;
    if (DistanceSq(c->x, c->y, s->x2, s->y2) <= radiusSq) return true;

    const KestVector2 centre(c->x, c->y);
    const KestVector2 p1(s->x1, s->y1);
    KestVector2 e, w;
    e.Set(s->x2 - s->x1, s->y2 - s->y1);
    w.Subtract(&centre, &p1);
    const f32 k = KestVector2::Cross(&e, &w);

    // The foot of the perpendicular from the centre onto the segment's line.
    KestVector2 foot = centre;
    if (k != 0.0f) {
        KestVector2 n(static_cast<f32>(f64(k) * e.y), static_cast<f32>(-f64(k) * e.x));
        n.Normalize();
        const KestVector2 toStart = p1 - centre;
        const f32 distance = n.Dot(&toStart);
        if (distance > c->radius) return false;
        foot = centre + n * distance;
    }
    return StrictlyBetween(foot.x, s->x1, s->x2) || StrictlyBetween(foot.y, s->y1, s->y2);
}

bool KestMath::HitCirclePolygon(const KestCircle* c, const KestPolygon* polygon)
{
    const KestVector2 centre(c->x, c->y);
    if (HitPointPolygon(&centre, polygon)) return true;
    for (i32 i = 0; i < polygon->count - 1; ++i) {
        const KestVector2& a = polygon->points[i];
        const KestVector2& b = polygon->points[i + 1];
        const KestSegment edge{a.x, a.y, b.x, b.y};
        if (HitCircleSegment(c, &edge)) return true;
    }
    return false;
}

bool KestMath::HitSegmentSegment(const KestSegment* a, const KestSegment* b)
{
    return SegmentsMeet({a->x1, a->y1}, {a->x2, a->y2}, {b->x1, b->y1}, {b->x2, b->y2});
}

bool KestMath::HitSegmentPolygon(const KestSegment* s, const KestPolygon* polygon)
{
    const KestVector2 s1(s->x1, s->y1), s2(s->x2, s->y2);
    if (HitPointPolygon(&s1, polygon) || HitPointPolygon(&s2, polygon)) return true;
    for (i32 i = 0; i < polygon->count - 1; ++i) {
        if (SegmentsMeet(s1, s2, polygon->points[i], polygon->points[i + 1])) return true;
    }
    return false;
}

bool KestMath::HitPolygonPolygon(const KestPolygon* a, const KestPolygon* b)
{
    // A polygon without points has nothing to overlap (and no point 0 to
    // read for its bounds).
    if (a->count < 1 || b->count < 1 || !a->points || !b->points) return false;
    const Bounds ba = BoundsOf(*a), bb = BoundsOf(*b);
    if (ba.minX > bb.maxX || ba.maxX < bb.minX || ba.minY > bb.maxY || ba.maxY < bb.minY) return false;
    if (AnyCornerInside(*a, *b) || AnyCornerInside(*b, *a)) return true;
    for (i32 i = 0; i < a->count - 1; ++i) {
        for (i32 j = 0; j < b->count - 1; ++j) {
            if (SegmentsMeet(a->points[i], a->points[i + 1], b->points[j], b->points[j + 1])) return true;
        }
    }
    return false;
}
