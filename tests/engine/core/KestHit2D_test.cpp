// label: maths
#include "KestMath.h"
#include "KestTestEnv.h"

namespace {

// Checks the flat collision tests with tables of named cases, mostly pairs just inside and just
// outside a limit. The small wrappers take shapes by value and pass their addresses on, so that a
// row can spell out its shapes in braces. The tested call therefore runs while the table is being
// built, and the loop at the end of each test only compares the stored answer with the expected
// one. Rows are independent and share only constant outlines.
struct HitCase {
    const char* what;
    bool hit;
    bool got;
};

bool Circles(KestCircle a, KestCircle b)
{
    return KestMath::HitCircleCircle(&a, &b);
}
bool Points(KestVector2 a, KestVector2 b)
{
    return KestMath::HitPointPoint(&a, &b);
}
bool PointRect(KestVector2 p, KestHitRect r)
{
    return KestMath::HitPointRect(&p, &r);
}
bool PointCircle(KestVector2 p, KestCircle c)
{
    return KestMath::HitPointCircle(&p, &c);
}
bool PointSegment(KestVector2 p, KestSegment s)
{
    return KestMath::HitPointSegment(&p, &s);
}
// A rect is given by two opposite corners, not by a corner and a size: {10, 0, 20, 10} starts
// where the 10 wide box ends.
bool Rects(KestHitRect a, KestHitRect b)
{
    return KestMath::HitRectRect(&a, &b);
}
bool RectCircle(KestHitRect r, KestCircle c)
{
    return KestMath::HitRectCircle(&r, &c);
}
bool RectSegment(KestHitRect r, KestSegment s)
{
    return KestMath::HitRectSegment(&r, &s);
}
bool CircleSegment(KestCircle c, KestSegment s)
{
    return KestMath::HitCircleSegment(&c, &s);
}
bool Segments(KestSegment a, KestSegment b)
{
    return KestMath::HitSegmentSegment(&a, &b);
}

// Closed outlines (the first point repeated at the end).
const KestVector2 kTriangle[] = {{0, 0}, {10, 0}, {0, 10}, {0, 0}};
// The same corners in the opposite direction, because the result must not depend on the winding.
const KestVector2 kTriangleClockwise[] = {{0, 0}, {0, 10}, {10, 0}, {0, 0}};
// This triangle and the next cross each other like a star. No corner of one lies inside the other,
// so only a test of the edges can find the hit.
const KestVector2 kStarA[] = {{0, 0}, {10, 0}, {5, 8}, {0, 0}};
const KestVector2 kStarB[] = {{0, 5}, {10, 5}, {5, -3}, {0, 5}};
const KestVector2 kSmall[] = {{2, 1}, {3, 1}, {2, 2}, {2, 1}};
// Its bounds lie within those of the large triangle, but x + y is at least 18 here while the
// hypotenuse runs along x + y = 10.
const KestVector2 kFar[] = {{9, 9}, {10, 9}, {10, 10}, {9, 9}};
// The count of 4 includes the repeated first point; it is what closes the last edge.
const KestPolygon kTri{4, kTriangle};
const KestPolygon kTriCw{4, kTriangleClockwise};

bool PointPolygon(KestVector2 p, KestPolygon polygon)
{
    return KestMath::HitPointPolygon(&p, &polygon);
}
bool CirclePolygon(KestCircle c, KestPolygon polygon)
{
    return KestMath::HitCirclePolygon(&c, &polygon);
}
bool SegmentPolygon(KestSegment s, KestPolygon polygon)
{
    return KestMath::HitSegmentPolygon(&s, &polygon);
}
bool Polygons(KestPolygon a, KestPolygon b)
{
    return KestMath::HitPolygonPolygon(&a, &b);
}
bool RectPolygon(KestHitRect r, KestPolygon polygon)
{
    return KestMath::HitRectPolygon(&r, &polygon);
}

}  // namespace

// Pins down which limits count as a hit, and they differ by pair: touching circles do not hit,
// while a point on the rim, rects sharing an edge and a circle reaching a rect do. A segment
// wholly inside a rect is no hit, because only crossings with the outline count. Collinear
// segments hit even when they are apart.
TEST(KestHit2D, BoundariesAndContainment)
{
    const KestHitRect box{0, 0, 10, 10};
    // The corner rows use the distance from (13, 13) to (10, 10), about 4.243: radius 4 misses
    // although each edge line is only 3 away, and 4.25 hits. The slanted rows use the distance
    // from (0, 10) to the line y = x, about 7.071, which lies between the radii 7.0 and 7.1.
    const HitCase cases[] = {
        {"circles exactly touching", false, Circles({0, 0, 5}, {10, 0, 5})},
        {"circles 9.99 apart", true, Circles({0, 0, 5}, {9.99f, 0, 5})},
        {"points 2 apart", false, Points({0, 0}, {2, 0})},
        {"points 1.9 apart", true, Points({0, 0}, {0, 1.9f})},
        {"point on a rect edge", true, PointRect({10, 5}, box)},
        {"point just outside a rect", false, PointRect({10.01f, 5}, box)},
        {"point on a circle's rim", true, PointCircle({3, 4}, {0, 0, 5})},
        {"point just past the rim", false, PointCircle({3, 4.01f}, {0, 0, 5})},
        {"rects sharing an edge", true, Rects(box, {10, 0, 20, 10})},
        {"rects apart", false, Rects(box, {10.01f, 0, 20, 10})},
        {"circle inside a rect", true, RectCircle(box, {5, 5, 1})},
        {"circle containing a rect", true, RectCircle(box, {5, 5, 100})},
        {"circle reaching an edge exactly", true, RectCircle(box, {15, 5, 5})},
        {"circle short of an edge", false, RectCircle(box, {15.01f, 5, 5})},
        {"circle off a corner, within reach of both edge lines", false, RectCircle(box, {13, 13, 4})},
        {"circle reaching a corner", true, RectCircle(box, {13, 13, 4.25f})},
        {"segment wholly inside a rect", false, RectSegment(box, {2, 2, 8, 8})},
        {"segment crossing a rect", true, RectSegment(box, {-5, 5, 15, 5})},
        {"segment beside a rect", false, RectSegment(box, {11, 0, 11, 10})},
        {"crossing segments", true, Segments({0, 0, 10, 10}, {0, 10, 10, 0})},
        {"segments meeting at an end", true, Segments({0, 0, 5, 5}, {5, 5, 10, 0})},
        {"collinear segments apart", true, Segments({0, 0, 1, 0}, {5, 0, 6, 0})},
        {"parallel segments", false, Segments({0, 0, 10, 0}, {0, 1, 10, 1})},
        {"point within 0.1 of a segment", true, PointSegment({5, 0.05f}, {0, 0, 10, 0})},
        {"point 0.2 from a segment", false, PointSegment({5, 0.2f}, {0, 0, 10, 0})},
        {"centre on the line inside the span", true, CircleSegment({5, 0, 1}, {0, 0, 10, 0})},
        {"centre on the line beyond the span", false, CircleSegment({15, 0, 1}, {0, 0, 10, 0})},
        {"perpendicular foot beyond the span", false, CircleSegment({12, 1, 1.5f}, {0, 0, 10, 0})},
        {"slanted segment within reach", true, CircleSegment({0, 10, 7.1f}, {0, 0, 10, 10})},
        {"slanted segment out of reach", false, CircleSegment({0, 10, 7.0f}, {0, 0, 10, 10})},
    };
    for (const HitCase& c : cases) EXPECT_EQ(c.got, c.hit) << c.what;
}

// Covers polygons against the other shapes, with containment tried in both directions. A polygon
// of one point contains any point asked about here, but one without points hits no other polygon.
TEST(KestHit2D, Polygons)
{
    // The distance from (6, 6) to the hypotenuse is 2 / sqrt(2), about 1.414, so radius 1.5
    // reaches it and 1.4 does not. The point (5, 5) lies on it, as 5 + 5 = 10.
    const HitCase cases[] = {
        {"point inside, counter-clockwise", true, PointPolygon({2, 2}, kTri)},
        {"point inside, clockwise", true, PointPolygon({2, 2}, kTriCw)},
        {"point on an edge", true, PointPolygon({5, 5}, kTri)},
        {"point outside", false, PointPolygon({6, 6}, kTriCw)},
        {"fewer than two points contain everything", true, PointPolygon({99, 99}, {1, kTriangle})},
        {"circle reaching the hypotenuse", true, CirclePolygon({6, 6, 1.5f}, kTri)},
        {"circle short of it", false, CirclePolygon({6, 6, 1.4f}, kTri)},
        {"segment with an end inside", true, SegmentPolygon({1, 1, 20, 20}, kTri)},
        {"segment passing through", true, SegmentPolygon({-1, 5, 11, 5}, kTri)},
        {"segment beside", false, SegmentPolygon({6, 6, 20, 6}, kTri)},
        {"crossing outlines, no corner inside", true, Polygons({4, kStarA}, {4, kStarB})},
        {"one inside the other", true, Polygons({4, kSmall}, kTri)},
        {"the other inside the one", true, Polygons(kTri, {4, kSmall})},
        {"bounds overlap, outlines apart", false, Polygons(kTri, {4, kFar})},
        {"a polygon without points", false, Polygons({0, nullptr}, kTri)},
        {"rect over a polygon's corner", true, RectPolygon({-1, -1, 1, 1}, kTri)},
        {"rect past the hypotenuse", false, RectPolygon({6, 6, 8, 8}, kTriCw)},
    };
    for (const HitCase& c : cases) EXPECT_EQ(c.got, c.hit) << c.what;
}
