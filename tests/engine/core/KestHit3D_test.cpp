// label: maths
#include <cmath>

#include "KestMathFixture.h"

namespace {

// Checks planes, boxes, spheres, segments, triangles and a camera frustum against values that can
// be worked out by hand. Most shapes come from MakeBox, whose numbered corners and planes are
// verified first, since later tests pick faces out of a box by those numbers. This helper gives
// the signed side of a plane: 0 on it, positive where the normal points. Output points are preset
// where a miss must leave them alone.
f32 PlaneValue(const KestPlane& p, const KestVector3& v)
{
    return p.a * v.x + p.b * v.y + p.c * v.z + p.d;
}

// Built with the identity matrix, so the corners are exactly the given limits and the box stays
// parallel to the axes.
KestBox MakeBox(KestVector3 min, KestVector3 max)
{
    KestMatrix identity;
    identity.Identity();
    KestBox box;
    KestMath::CreateBox(&box, &min, &max, &identity);
    return box;
}

}  // namespace

using KestHit3D = KestMathEnv;

TEST_F(KestHit3D, CreateBoxCornersAndInwardPlanes)
{
    const KestBox box = MakeBox({0, 0, 0}, {1, 2, 3});
    // The corner number is a bit pattern: 1 selects the maximum x, 2 the maximum y, 4 the maximum
    // z. Corner 5 = 1 + 4 is therefore (1, 0, 3).
    EXPECT_TRUE(Near(box.corners[0], 0, 0, 0));
    EXPECT_TRUE(Near(box.corners[5], 1, 0, 3));
    EXPECT_TRUE(Near(box.corners[6], 0, 2, 3));
    EXPECT_TRUE(Near(box.corners[7], 1, 2, 3));
    // The normals point inwards, so a point is inside when no plane gives it a negative value. The
    // second plane reads -z + 3: the point at z = 3.5 gets -0.5 there and is outside through that
    // face alone.
    const KestPlane planes[6] = {{0, 0, 1, 0}, {0, 0, -1, 3}, {1, 0, 0, 0}, {-1, 0, 0, 1}, {0, -1, 0, 2}, {0, 1, 0, 0}};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(box.planes[i].a, planes[i].a) << i;
        EXPECT_EQ(box.planes[i].b, planes[i].b) << i;
        EXPECT_EQ(box.planes[i].c, planes[i].c) << i;
        EXPECT_EQ(box.planes[i].d, planes[i].d) << i;
    }
    const KestVector3 inside(0.5f, 1, 1.5f), above(0.5f, 1, 3.5f);
    EXPECT_TRUE(KestMath::HitPointBox(&inside, &box));
    EXPECT_FALSE(KestMath::HitPointBox(&above, &box));
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(PlaneValue(box.planes[i], above) < 0, i == 1) << i;
}

TEST_F(KestHit3D, BoxBuildersTransformTheCorners)
{
    // A matrix with a w column: CreateBox ignores it, the projective builder divides by it.
    KestMatrix m;
    m.Translation(10, 0, 0);
    // Points are multiplied as rows, so this element adds x to w. Corner 1 is (3, 0, 0): it moves
    // to x = 13 with w = 4, giving 13 without the division and 3.25 with it.
    m.At(0, 3) = 1.0f;  // w = x + 1
    const KestVector3 min(1, 0, 0), max(3, 1, 1);
    KestBox plain, projective;
    KestMath::CreateBox(&plain, &min, &max, &m);
    KestMath::CreateBoxProjective(&projective, &min, &max, &m);
    EXPECT_TRUE(Near(plain.corners[1], 13, 0, 0));
    EXPECT_TRUE(Near(projective.corners[1], 13.0f / 4, 0, 0));
    EXPECT_TRUE(Near(projective.corners[7], 13.0f / 4, 0.25f, 0.25f));
}

TEST_F(KestHit3D, PlanesFromPoints)
{
    KestPlane p;
    // The edges from a to b and from a to c are (1, 0, 0) and (0, 1, 0); their cross product is
    // (0, 0, 1), so d = -5 for a plane at z = 5. With the normal of length 2, d becomes -(2 * 5) =
    // -10.
    const KestVector3 a(0, 0, 5), b(1, 0, 5), c(0, 1, 5), normal(0, 0, 2);
    KestMath::PlaneFromPoints(&p, &a, &b, &c);
    EXPECT_FLOAT_EQ(p.c, 1.0f);
    EXPECT_FLOAT_EQ(p.d, -5.0f);
    KestMath::PlaneFromPointNormal(&p, &a, &normal);
    EXPECT_EQ(p.c, 2.0f);  // used as given, not normalised
    EXPECT_EQ(p.d, -10.0f);
}

TEST_F(KestHit3D, SpheresPointsAndSegments)
{
    const KestSphere unit{0, 0, 0, 1};
    // Both spheres have radius 1, so at distance 2 they just touch, which is not a hit; 1.99 is.
    // The rim point below follows the same strict rule, unlike the flat point and circle test.
    const KestSphere apart{2, 0, 0, 1}, close{1.99f, 0, 0, 1};
    EXPECT_FALSE(KestMath::HitSphereSphere(&unit, &apart));
    EXPECT_TRUE(KestMath::HitSphereSphere(&unit, &close));
    const KestVector3 rim(1, 0, 0), within(0.9f, 0, 0);
    EXPECT_FALSE(KestMath::HitPointSphere(&rim, &unit));
    EXPECT_TRUE(KestMath::HitPointSphere(&within, &unit));
    EXPECT_TRUE(KestMath::HitPointPoint3D(&rim, &rim));
    EXPECT_FALSE(KestMath::HitPointPoint3D(&rim, &within));

    const KestSegment3D segment{{0, 0, 0}, {10, 0, 0}};
    // The distance is measured to the segment, not to its endless line. For the centre at x = 10.5
    // the nearest point is the end at x = 10, 0.5 away; at x = 11 the distance equals the radius
    // and does not count.
    struct Case {
        KestSphere sphere;
        bool hit;
    } cases[] = {
        {{5, 0.5f, 0, 1}, true},   // beside the middle
        {{5, 0, 0, 0.5f}, true},   // centred on it
        {{15, 0, 0, 1}, false},    // on its line beyond the span
        {{10.5f, 0, 0, 1}, true},  // reaching the end point
        {{11, 0, 0, 1}, false},    // exactly touching the end point
        {{5, 0, 2, 1}, false},     // out of reach
        {{5, 3, 4, 5.01f}, true},  // diagonal distance 5
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KestMath::HitSphereSegment(&c.sphere, &segment), c.hit) << c.sphere.x << " " << c.sphere.y;
    }
    // The reach of this point test lies somewhere between 0.9 and 1.1.
    const KestVector3 near(5, 0.9f, 0), far(5, 1.1f, 0);
    EXPECT_TRUE(KestMath::HitPointSegment3D(&near, &segment));
    EXPECT_FALSE(KestMath::HitPointSegment3D(&far, &segment));
}

TEST_F(KestHit3D, SegmentAgainstPlane)
{
    const KestPlane floor{0, 1, 0, 0};
    struct Case {
        KestVector3 start, end;
        bool hit;
        f32 y;  // of the crossing point
        f32 x;
    } cases[] = {
        {{0, -1, 0}, {4, 3, 0}, true, 0, 1},   {{2, 0, 0}, {2, 5, 0}, true, 0, 2},  // touching at the start: t = 0
        {{0, 5, 0}, {3, 0, 0}, true, 0, 3},                                         // touching at the end: t = 1
        {{0, 1, 0}, {5, 2, 0}, false, 0, 0},                                        // both above
        {{0, -1, 0}, {5, -2, 0}, false, 0, 0},                                      // both below
        {{0, 0, 0}, {5, 0, 0}, false, 0, 0},  // lying in the plane: no crossing point
    };
    for (const Case& c : cases) {
        // The preset lets the check below see that a miss writes nothing to the output point.
        KestVector3 point(-99, -99, -99);
        EXPECT_EQ(KestMath::HitSegmentPlane(&point, &floor, &c.start, &c.end), c.hit) << c.start.x;
        if (c.hit) {
            EXPECT_TRUE(Near(point, c.x, c.y, 0));
        } else {
            EXPECT_TRUE(Near(point, -99, -99, -99));
        }
    }
}

TEST_F(KestHit3D, SegmentAgainstQuadInBothWindings)
{
    const KestBox box = MakeBox({0, 0, 0}, {2, 2, 2});
    // Corners 0, 2, 3, 1 go round the face at z = 0. In plain number order the outline would cross
    // itself.
    const KestVector3 face0[4] = {box.corners[0], box.corners[2], box.corners[3], box.corners[1]};
    const KestVector3 reversed[4] = {box.corners[1], box.corners[3], box.corners[2], box.corners[0]};
    // The last segment stops at z = -1, before it reaches the plane of the face.
    const KestSegment3D through{{1, 1, -1}, {1, 1, 1}}, beside{{3, 1, -1}, {3, 1, 1}}, short_{{1, 1, -2}, {1, 1, -1}};
    for (const KestVector3* face : {face0, reversed}) {
        KestVector3 point(0, 0, 0);
        EXPECT_TRUE(KestMath::HitSegmentQuad(&through, face, &box.planes[0], &point));
        EXPECT_TRUE(Near(point, 1, 1, 0));
        // The output point may be null when the caller wants only the answer.
        EXPECT_FALSE(KestMath::HitSegmentQuad(&beside, face, &box.planes[0], nullptr));
        EXPECT_FALSE(KestMath::HitSegmentQuad(&short_, face, &box.planes[0], nullptr));
    }
}

TEST_F(KestHit3D, SegmentAndRayAgainstTriangle)
{
    const KestVector3 tri[3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    KestPlane plane;
    KestMath::PlaneFromPoints(&plane, &tri[0], &tri[1], &tri[2]);

    KestVector3 point;
    // The last of these starts in the plane of the triangle and does not count, although the plain
    // segment and plane test accepts an end that touches.
    const KestSegment3D through{{1, 1, -2}, {1, 1, 2}}, outside{{3, 3, -2}, {3, 3, 2}},
        endInPlane{{1, 1, 0}, {1, 1, 2}};
    EXPECT_TRUE(KestMath::HitSegmentTriangle(&through, &plane, tri, &point));
    EXPECT_TRUE(Near(point, 1, 1, 0, 1e-5f));
    EXPECT_FALSE(KestMath::HitSegmentTriangle(&outside, &plane, tri, nullptr));
    EXPECT_FALSE(KestMath::HitSegmentTriangle(&endInPlane, &plane, tri, nullptr));

    f32 distance, u, v;
    // The segment ends at z = -4, in front of the triangle: as a ray it only gives a start and a
    // direction. It is one unit long, so the distance is 5. The point (1, 2) lies 1/4 along the
    // first edge and 2/4 along the second, which gives u and v.
    const KestSegment3D front{{1, 2, -5}, {1, 2, -4}};
    ASSERT_TRUE(KestMath::HitRayTriangle(&front, tri, &distance, &u, &v));
    EXPECT_FLOAT_EQ(distance, 5.0f);
    EXPECT_FLOAT_EQ(u, 0.25f);
    EXPECT_FLOAT_EQ(v, 0.5f);
    const KestSegment3D back{{1, 2, 5}, {1, 2, 4}};  // seen from behind: still a hit
    ASSERT_TRUE(KestMath::HitRayTriangle(&back, tri, &distance, &u, &v));
    EXPECT_FLOAT_EQ(distance, 5.0f);
    // A triangle behind the start is still reported, with a negative distance, so a caller who
    // wants only hits ahead has to check the sign.
    const KestSegment3D away{{1, 2, 5}, {1, 2, 6}};  // the triangle behind the start
    ASSERT_TRUE(KestMath::HitRayTriangle(&away, tri, &distance, &u, &v));
    EXPECT_FLOAT_EQ(distance, -5.0f);
    const KestSegment3D grazing{{-1, 1, 0.00001f}, {5, 1, 0}};  // nearly parallel
    EXPECT_FALSE(KestMath::HitRayTriangle(&grazing, tri, &distance, &u, &v));
    // (3, 3) gives u = v = 0.75; their sum is above 1, which lies beyond the slanted edge.
    const KestSegment3D miss{{3, 3, -5}, {3, 3, -4}};
    EXPECT_FALSE(KestMath::HitRayTriangle(&miss, tri, &distance, &u, &v));
}

TEST_F(KestHit3D, SegmentsAndQuadsAgainstBoxes)
{
    const KestBox box = MakeBox({0, 0, 0}, {2, 2, 2});
    // For a box a segment wholly inside counts as a hit, unlike the flat rect test.
    const KestSegment3D inside{{0.5f, 0.5f, 0.5f}, {1, 1, 1}}, through{{-1, 1, 1}, {3, 1, 1}},
        beside{{-1, 3, 1}, {3, 3, 1}};
    EXPECT_TRUE(KestMath::HitSegmentBox(&inside, &box));
    EXPECT_TRUE(KestMath::HitSegmentBox(&through, &box));
    EXPECT_FALSE(KestMath::HitSegmentBox(&beside, &box));

    // Face 0 (z = 0) against a face of a box turned into it and one beside it.
    const KestVector3 face0[5] = {box.corners[0], box.corners[2], box.corners[3], box.corners[1], box.corners[0]};
    // Its face at x = 1 reaches from z = -1 to 1 and so cuts through the face at z = 0; the other
    // box stands off at x = 5.
    const KestBox crossing = MakeBox({1, -1, -1}, {1.5f, 3, 1});
    const KestBox apart = MakeBox({5, 0, -1}, {6, 2, 1});
    for (const auto& [other, hit] : {std::pair{&crossing, true}, std::pair{&apart, false}}) {
        // Corners 0, 4, 6 and 2 are those with the minimum x, matching plane 2. The first is
        // repeated because this test wants a closed outline of five points, where the segment and
        // quad test takes four.
        const KestVector3 f[5] = {other->corners[0], other->corners[4], other->corners[6], other->corners[2],
                                  other->corners[0]};
        EXPECT_EQ(KestMath::HitQuadQuad(&box.planes[0], &other->planes[2], face0, f), hit);
    }
}

// Runs three box tests on the same pairs and expects the same answer from each. The bar is the
// hard case: none of the corners of either box lies in the other, so checking corners alone would
// miss it.
TEST_F(KestHit3D, BoxAgainstBox)
{
    const KestBox a = MakeBox({0, 0, 0}, {4, 4, 4});
    struct Case {
        const char* what;
        KestVector3 min, max;
        bool hit;
    } cases[] = {
        {"overlapping", {3, 3, 3}, {5, 5, 5}, true},
        {"apart", {5, 0, 0}, {6, 4, 4}, false},
        {"inside a", {1, 1, 1}, {2, 2, 2}, true},
        {"enclosing a", {-10, -10, -10}, {10, 10, 10}, true},
        {"a bar through a, no corner inside either", {-1, 1, 1}, {5, 2, 2}, true},
    };
    for (const Case& c : cases) {
        const KestBox b = MakeBox(c.min, c.max);
        EXPECT_EQ(KestMath::HitBoxBox(&a, &b), c.hit) << c.what;
        EXPECT_EQ(KestMath::HitBoxBoxSymmetric(&a, &b), c.hit) << c.what;
        // The arguments are swapped here, so the answer must not depend on which box comes first.
        EXPECT_EQ(KestMath::HitBoxBoxEx(&b, &a), c.hit) << c.what;
    }
}

TEST_F(KestHit3D, FrustumCulling)
{
    // The camera's frustum: the clip box through the inverse view x projection.
    KestMatrix view, projection, viewProjection;
    // The eye stands at z = -10 looking along +z, so the near distance 1 lies at z = -9 and the
    // far distance 100 at z = 90.
    const KestVector3 eye(0, 0, -10), target(0, 0, 0), up(0, 1, 0);
    view.LookAt(&eye, &target, &up);
    projection.Perspective(0.7853982f, 1.0f, 100.0f, 4.0f / 3.0f);
    // View comes first and projection second; the inverse of the product then leads from clip
    // space back to the world.
    viewProjection.Multiply(&view, &projection);
    viewProjection.Inverse();
    // Clip space runs from -1 to 1 in x and y but from 0 to 1 in z. Its corners need the
    // projective builder, because the inverse projection leaves a w that has to be divided out.
    const KestVector3 clipMin(-1, -1, 0), clipMax(1, 1, 1);
    KestBox frustum;
    KestMath::CreateBoxProjective(&frustum, &clipMin, &clipMax, &viewProjection);
    // Half the opening angle is 22.5 degrees, whose tangent is 0.414214. That is the half height
    // at distance 1; the width is 4/3 of it, which is the division by 0.75.
    EXPECT_TRUE(Near(frustum.corners[0], -0.414214f / 0.75f * 1.0f, -0.414214f, -9.0f, 1e-3f));

    // The far box starts at z = 95, past 90, and the straddling one has z = -9 in its middle. The
    // last box holds the frustum completely, so no face of one cuts a face of the other and
    // containment must be noticed separately.
    struct Case {
        const char* what;
        KestVector3 min, max;
        bool visible;
    } cases[] = {
        {"at the target", {-1, -1, -1}, {1, 1, 1}, true},
        {"beyond the far plane", {-1, -1, 95}, {1, 1, 99}, false},
        {"behind the eye", {-1, -1, -30}, {1, 1, -20}, false},
        {"off to the side", {50, -1, -1}, {52, 1, 1}, false},
        {"straddling the near plane", {-0.1f, -0.1f, -9.5f}, {0.1f, 0.1f, -8.5f}, true},
        {"enclosing the whole frustum", {-1000, -1000, -1000}, {1000, 1000, 1000}, true},
    };
    for (const Case& c : cases) {
        const KestBox box = MakeBox(c.min, c.max);
        EXPECT_EQ(KestMath::HitBoxBox(&frustum, &box), c.visible) << c.what;
    }
}
