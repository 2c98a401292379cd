// KestMath: boxes, planes and the 3D hit tests.
#include <cmath>

#include "KestMath.h"
#include "KestMatrix.h"

namespace {

// The corner triples of the six inward planes: minimum z, maximum z,
// minimum x, maximum x, maximum y, minimum y.
constexpr u8 kPlaneCorners[6][3] = {{0, 1, 2}, {6, 7, 5}, {2, 6, 4}, {7, 3, 5}, {2, 3, 6}, {1, 0, 4}};
// Face i lies in plane i, its corners in order round it.
constexpr u8 kFaceCorners[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 4, 6, 2}, {1, 3, 7, 5}, {2, 6, 7, 3}, {0, 4, 5, 1}};
// The twelve edges in the order they are tested.
constexpr u8 kEdges[12][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {4, 5}, {6, 7},
                              {4, 6}, {5, 7}, {0, 4}, {2, 6}, {1, 5}, {3, 7}};

// The plane's value at a point, rounded to single precision.
inline f32 PlaneValue(const KestPlane& plane, const KestVector3& p)
{
    // The sum is formed in f64 and rounded once at the end. With a unit normal the value is the
    // signed distance: plane (0, 0, 1, -2) at z = 5 gives 3, on the inner side.
    return static_cast<f32>(f64(plane.a) * p.x + f64(plane.b) * p.y + f64(plane.c) * p.z + plane.d);
}

// Bit i is set when p is strictly outside plane i, so 0 means inside or on the surface. For a box
// from 0 to 1 on each axis, the point (2, 0.5, -1) fails minimum z (bit 0) and maximum x (bit 3)
// and gives 9.
inline u32 Outcode(const KestBox& box, const KestVector3& p)
{
    u32 code = 0;
    for (u32 i = 0; i < 6; ++i) {
        if (PlaneValue(box.planes[i], p) < 0.0f) code |= 1u << i;
    }
    return code;
}

// Takes a and b in either order. When they are equal the answer is false, so an axis on which a
// segment has no extent can't vote for a hit.
inline bool StrictlyBetween(f32 v, f32 a, f32 b)
{
    return (a < v && v < b) || (b < v && v < a);
}

inline f64 DistanceSq(const KestVector3& a, f32 x, f32 y, f32 z)
{
    const f64 dx = f64(a.x) - x, dy = f64(a.y) - y, dz = f64(a.z) - z;
    return dx * dx + dy * dy + dz * dz;
}

void BuildBox(KestBox* box, const KestVector3* min, const KestVector3* max, const KestMatrix* matrix, bool divide)
{
    // All eight corners must be transformed before the planes are built from them. Corner k = 5
    // (binary 101) takes maximum x, minimum y and maximum z.
    for (u32 k = 0; k < 8; ++k) {
        const KestVector3 corner((k & 1) ? max->x : min->x, (k & 2) ? max->y : min->y, (k & 4) ? max->z : min->z);
        if (divide) {
            box->corners[k].TransformCoordFrom(&corner, matrix);
        } else {
            box->corners[k].TransformFrom(&corner, matrix);
        }
    }
    for (u32 i = 0; i < 6; ++i) {
        const u8* c = kPlaneCorners[i];
        KestMath::PlaneFromPoints(&box->planes[i], &box->corners[c[0]], &box->corners[c[1]], &box->corners[c[2]]);
    }
}

// Face i of a box as four corners.
struct BoxFace {
    // HitSegmentQuad wants the four corners side by side and in order, so they are copied out of
    // the box; it closes the outline itself.
    KestVector3 q[4];
    BoxFace(const KestBox& box, u32 i)
        : q{box.corners[kFaceCorners[i][0]], box.corners[kFaceCorners[i][1]], box.corners[kFaceCorners[i][2]],
            box.corners[kFaceCorners[i][3]]}
    {
    }
};

// Each edge of `edges` against each face of `faces`, edges in the outer loop.
bool EdgesCrossFaces(const KestBox& edges, const KestBox& faces)
{
    // This finds only edges of the first box piercing faces of the second. Callers run it both
    // ways, because an edge of one box can pass through a face of the other without the reverse
    // being true.
    for (const auto& e : kEdges) {
        const KestSegment3D segment{edges.corners[e[0]], edges.corners[e[1]]};
        for (u32 i = 0; i < 6; ++i) {
            const BoxFace face(faces, i);
            if (KestMath::HitSegmentQuad(&segment, face.q, &faces.planes[i], nullptr)) return true;
        }
    }
    return false;
}

// Corner tests of `of` against `in`: sets *inside when a corner is inside
// and returns the AND of the eight outcodes.
u32 CornerOutcodes(const KestBox& of, const KestBox& in, bool* inside)
{
    // Starts with all six plane bits. A bit survives the AND only if every corner is outside that
    // plane, which proves the boxes apart. Codes 8 and 9 leave 8, while 1 and 8 leave 0: no single
    // plane separates, which alone is not yet a hit.
    u32 all = 0x3F;
    *inside = false;
    for (const KestVector3& corner : of.corners) {
        const u32 code = Outcode(in, corner);
        if (code == 0) {
            *inside = true;
            return 0;
        }
        all &= code;
    }
    return all;
}

// The barycentric part shared by the segment and ray triangle tests, with
// D the direction. On success u, v and det are the unscaled weights.
struct TriangleHit {
    KestVector3 e1, e2, q;
    f64 u, v, det;
};

// Solves for the crossing of the infinite line through start along d, so callers must bound the
// result themselves. Weights are compared with det instead of being divided by it. For the
// triangle (0,0,0), (1,0,0), (0,1,0), start (0.25, 0.25, 1) and d (0, 0, -2), det is 2 and u and v
// are both 0.5, so the true weights are 0.25 each.
bool CrossTriangle(const KestVector3& start, const KestVector3& d, const KestVector3* tri, TriangleHit* hit)
{
    hit->e1 = tri[1] - tri[0];
    hit->e2 = tri[2] - tri[0];
    KestVector3 p;
    p.Cross(&d, &hit->e2);
    f64 det = hit->e1.Dot(&p);
    // Two-sided: a face seen from behind folds the sign into t.
    KestVector3 t;
    if (det <= 0.0) {
        t = tri[0] - start;
        det = -det;
    } else {
        t = start - tri[0];
    }
    // Rejects lines nearly parallel to the triangle, and triangles with almost no area, before
    // anything is divided by det. det grows with the length of d and the size of the triangle, so
    // the limit is not a pure angle.
    if (det < 0.0001) return false;
    const f64 u = t.Dot(&p);
    if (u < 0.0 || u > det) return false;
    hit->q.Cross(&t, &hit->e1);
    const f64 v = d.Dot(&hit->q);
    if (v < 0.0 || u + v > det) return false;
    hit->u = u;
    hit->v = v;
    hit->det = det;
    return true;
}

}  // namespace

void KestMath::CreateBox(KestBox* box, const KestVector3* min, const KestVector3* max, const KestMatrix* matrix)
{
    BuildBox(box, min, max, matrix, false);
}

void KestMath::CreateBoxProjective(KestBox* box, const KestVector3* min, const KestVector3* max,
                                   const KestMatrix* matrix)
{
    BuildBox(box, min, max, matrix, true);
}

// The order of the points decides which way the normal faces; swapping p2 and p3 turns it round.
// (0,0,2), (1,0,2), (0,1,2) give the normal (0, 0, 1) and d = -2.
void KestMath::PlaneFromPoints(KestPlane* plane, const KestVector3* p1, const KestVector3* p2, const KestVector3* p3)
{
    const KestVector3 a = *p1 - *p2, b = *p1 - *p3;
    KestVector3 n;
    n.Cross(&a, &b);
    n.Normalize();
    *plane = {n.x, n.y, n.z, -n.Dot(p1)};
}

// The normal is taken as it is, not normalised. One of length 2 doubles the plane's values but
// keeps their signs.
void KestMath::PlaneFromPointNormal(KestPlane* plane, const KestVector3* point, const KestVector3* normal)
{
    *plane = {normal->x, normal->y, normal->z, -point->Dot(normal)};
}

// Exact equality without tolerance, unlike the 2D HitPointPoint, which accepts points less than 2
// units apart.
bool KestMath::HitPointPoint3D(const KestVector3* a, const KestVector3* b)
{
    return a->x == b->x && a->y == b->y && a->z == b->z;
}

// Strict: a point on the surface misses, and a sphere of radius 0 does not even contain its own
// centre.
bool KestMath::HitPointSphere(const KestVector3* p, const KestSphere* s)
{
    return DistanceSq(*p, s->x, s->y, s->z) < f64(s->radius) * s->radius;
}

// The point is widened to a sphere of radius 1, which sets how near the segment it must be.
bool KestMath::HitPointSegment3D(const KestVector3* p, const KestSegment3D* s)
{
    const KestSphere sphere{p->x, p->y, p->z, 1.0f};
    return HitSphereSegment(&sphere, s);
}

bool KestMath::HitPointBox(const KestVector3* p, const KestBox* box)
{
    return Outcode(*box, *p) == 0;
}

// Touching spheres do not hit: radii 1 and 2 with centres 3 apart compare 9 < 9.
bool KestMath::HitSphereSphere(const KestSphere* a, const KestSphere* b)
{
    const f64 reach = f64(a->radius) + b->radius;
    const KestVector3 centre(a->x, a->y, a->z);
    return DistanceSq(centre, b->x, b->y, b->z) < reach * reach;
}

// Tests the end points first, then the nearest point of the line between them. For a segment from
// (0,0,0) to (10,0,0) and a sphere at (4,3,0) of radius 3.5, both ends are too far, the distance
// to the line is 3 and the foot is (4,0,0); 4 lies between 0 and 10, so it hits.
bool KestMath::HitSphereSegment(const KestSphere* s, const KestSegment3D* segment)
{
    const f32 radiusSq = s->radius * s->radius;
    if (DistanceSq(segment->start, s->x, s->y, s->z) < radiusSq) return true;
    if (DistanceSq(segment->end, s->x, s->y, s->z) < radiusSq) return true;

    const KestVector3 centre(s->x, s->y, s->z);
    const KestVector3 e = segment->end - segment->start;
    const KestVector3 w = centre - segment->start;
    KestVector3 ew;
    ew.Cross(&e, &w);
    // The foot of the perpendicular from the centre onto the segment's line.
    KestVector3 foot = centre;
    // A zero cross product means the centre is on the segment's line, or the segment has no
    // length. There is no perpendicular to normalise then, and the centre serves as the foot.
    if (ew.x != 0.0f || ew.y != 0.0f || ew.z != 0.0f) {
        KestVector3 n;
        // e x (e x w) points from the centre towards the line, so the distance below comes out
        // non-negative and needs no absolute value.
        n.Cross(&e, &ew);
        n.Normalize();
        const KestVector3 toStart = segment->start - centre;
        const f32 distance = n.Dot(&toStart);
        if (distance > s->radius) return false;
        foot = centre + n * distance;
    }
    const KestVector3& a = segment->start;
    const KestVector3& b = segment->end;
    // The foot is on the line, so lying strictly between the ends on one axis is enough to place
    // it within the segment.
    return StrictlyBetween(foot.x, a.x, b.x) || StrictlyBetween(foot.y, a.y, b.y) || StrictlyBetween(foot.z, a.z, b.z);
}

// An end exactly on the plane passes the side test. Plane values 3 at the start and -1 at the end
// give along = -4 and t = 0.75. The point is written only on a hit.
bool KestMath::HitSegmentPlane(KestVector3* point, const KestPlane* plane, const KestVector3* start,
                               const KestVector3* end)
{
    const f32 s = PlaneValue(*plane, *start);
    const f32 e = PlaneValue(*plane, *end);
    if ((s < 0.0f && e < 0.0f) || (s > 0.0f && e > 0.0f)) return false;
    const KestVector3 dir = *end - *start;
    const f64 along = f64(plane->a) * dir.x + f64(plane->b) * dir.y + f64(plane->c) * dir.z;
    // A segment lying in (or parallel to) the plane has no crossing point.
    if (along == 0.0) return false;
    const f32 t = static_cast<f32>(-s / along);
    if (!(t >= 0.0f && t <= 1.0f)) return false;
    *point = *start + dir * t;
    return true;
}

// The face must be convex, lie in the plane and list its corners in order round it; the point may
// be null. It is stored before the outline is checked, so its content means something only when
// the result is true.
bool KestMath::HitSegmentQuad(const KestSegment3D* segment, const KestVector3* face, const KestPlane* plane,
                              KestVector3* point)
{
    if (f64(PlaneValue(*plane, segment->start)) * PlaneValue(*plane, segment->end) > 0.0) return false;
    KestVector3 p;
    if (!HitSegmentPlane(&p, plane, &segment->start, &segment->end)) return false;
    if (point) *point = p;

    // Into 2D by dropping the axis of the normal's largest component.
    const f32 na = std::fabs(plane->a), nb = std::fabs(plane->b), nc = std::fabs(plane->c);
    const u32 drop = (na > nb && na > nc) ? 0 : (nb > na && nb > nc) ? 1 : 2;
    auto flat = [drop](const KestVector3& v) {
        return drop == 0 ? KestVector2(v.y, v.z) : drop == 1 ? KestVector2(v.x, v.z) : KestVector2(v.x, v.y);
    };
    KestVector2 q[5];
    for (u32 i = 0; i < 4; ++i) q[i] = flat(face[i]);
    q[4] = q[0];
    const KestVector2 at = flat(p);

    const KestVector2 q01 = q[1] - q[0], q02 = q[2] - q[0];
    // Flattening can reverse the winding, depending on which way the normal points and which axis
    // is dropped, so it is measured from the first three corners.
    const bool clockwise = KestVector2::Cross(&q01, &q02) < 0.0f;
    for (u32 i = 0; i < 4; ++i) {
        const KestVector2 edge = q[i + 1] - q[i], rel = at - q[i];
        const f32 c = KestVector2::Cross(&edge, &rel);
        // A crossing exactly on an edge gives c = 0, which is kept for a clockwise outline and
        // rejected for the other winding.
        if (clockwise ? !(c <= 0.0f) : !(c > 0.0f)) return false;
    }
    return true;
}

bool KestMath::HitSegmentTriangle(const KestSegment3D* segment, const KestPlane* plane, const KestVector3* triangle,
                                  KestVector3* point)
{
    // The ends must be strictly on opposite sides, so merely touching the plane misses, unlike in
    // HitSegmentQuad. This also keeps the hit within the segment, which CrossTriangle does not
    // check; the plane must therefore be the triangle's own.
    if (!(f64(PlaneValue(*plane, segment->start)) * PlaneValue(*plane, segment->end) < 0.0)) return false;
    const KestVector3 d = segment->end - segment->start;
    TriangleHit hit;
    if (!CrossTriangle(segment->start, d, triangle, &hit)) return false;
    if (point) {
        const f64 u = hit.u / hit.det, v = hit.v / hit.det;
        const KestVector3& v0 = triangle[0];
        point->Set(static_cast<f32>(v0.x + hit.e1.x * u + hit.e2.x * v),
                   static_cast<f32>(v0.y + hit.e1.y * u + hit.e2.y * v),
                   static_cast<f32>(v0.z + hit.e1.z * u + hit.e2.z * v));
    }
    return true;
}

bool KestMath::HitSegmentBox(const KestSegment3D* segment, const KestBox* box)
{
    // A segment wholly inside crosses no face, so the ends are tested first. The face loop then
    // finds segments that pass right through.
    if (HitPointBox(&segment->start, box) || HitPointBox(&segment->end, box)) return true;
    for (u32 i = 0; i < 6; ++i) {
        const BoxFace face(*box, i);
        if (HitSegmentQuad(segment, face.q, &box->planes[i], nullptr)) return true;
    }
    return false;
}

// The end point only gives the direction and does not limit the hit. With d of unit length the
// distance is in world units, and it is negative when the triangle lies behind the start. The
// outputs are left alone on a miss.
bool KestMath::HitRayTriangle(const KestSegment3D* ray, const KestVector3* triangle, f32* distance, f32* u, f32* v)
{
    KestVector3 d = ray->end - ray->start;
    d.Normalize();
    TriangleHit hit;
    if (!CrossTriangle(ray->start, d, triangle, &hit)) return false;
    const f64 inverse = 1.0 / hit.det;
    *distance = static_cast<f32>(hit.e2.Dot(&hit.q) * inverse);
    *u = static_cast<f32>(hit.u * inverse);
    *v = static_cast<f32>(hit.v * inverse);
    return true;
}

// Each face must hold five points, the first repeated at the end, because the last edge reads
// index 4. Both directions are tried, since the edges of only one quad may pierce the other.
bool KestMath::HitQuadQuad(const KestPlane* planeA, const KestPlane* planeB, const KestVector3* faceA,
                           const KestVector3* faceB)
{
    for (u32 i = 0; i < 4; ++i) {
        const KestSegment3D edge{faceA[i], faceA[i + 1]};
        if (HitSegmentQuad(&edge, faceB, planeB, nullptr)) return true;
    }
    for (u32 i = 0; i < 4; ++i) {
        const KestSegment3D edge{faceB[i], faceB[i + 1]};
        if (HitSegmentQuad(&edge, faceA, planeA, nullptr)) return true;
    }
    return false;
}

// Goes from cheap to costly: b's corners against a's planes, then edges against faces, then
// containment. b wholly inside a is already caught by the corner test, so only a inside b remains
// for the last step.
bool KestMath::HitBoxBox(const KestBox* a, const KestBox* b)
{
    bool inside;
    if (CornerOutcodes(*b, *a, &inside) != 0) return false;
    if (inside) return true;
    if (EdgesCrossFaces(*b, *a) || EdgesCrossFaces(*a, *b)) return true;
    // Nothing crosses: a is either apart from b or wholly inside it (a
    // frustum inside a large model's box), which counts as a hit.
    return HitPointBox(&a->corners[0], b);
}

// Differs from HitBoxBox in the early rejection: a separating plane of a is not enough, and one of
// b must separate a's corners too before the answer is false.
bool KestMath::HitBoxBoxSymmetric(const KestBox* a, const KestBox* b)
{
    bool inside;
    if (CornerOutcodes(*b, *a, &inside) != 0) {
        if (CornerOutcodes(*a, *b, &inside) != 0) return false;
        if (inside) return true;
    } else if (inside) {
        return true;
    }
    if (EdgesCrossFaces(*b, *a) || EdgesCrossFaces(*a, *b)) return true;
    return HitPointBox(&a->corners[0], b);
}
