// The engine's maths class: engine angles with their sine and arctangent
// tables, the one random generator of the whole system, and the 2D and 3D
// hit tests.
//
// An engine angle is a signed 32-bit integer with 65536 units per turn of
// which only the low 16 bits count; a positive angle turns from +x toward +y.
#pragma once

#include "KestHitShapes.h"
#include "KestTypes.h"
#include "KestVector2.h"
#include "KestVector3.h"

class KestMatrix;

// Both tables come from the engine heap and are read-only while the class runs.
struct KestMathBlock {
    f32* sineTable;  // 65536 floats
    i32* atanTable;  // 8193 entries: ratio 0 to 1 onto angles 0 to 8191
};

class KestMath {
public:
    // Builds both tables and seeds the generator with the calendar time.
    static bool Initialize(KestMathBlock* block);
    static void Finalize();

    static f32 Sin(i32 angle);
    static f32 Cos(i32 angle);
    static void SinCos(i32 angle, f32* sine, f32* cosine);
    // The engine angle of the direction (x, y), 0 to 65536 (65536 is a full
    // turn, just below the +x axis).
    static i32 Atan2(i32 x, i32 y);
    static i32 Atan2Float(f32 x, f32 y);
    // Turns the vector (v[0], v[1]) in place.
    static void RotateVector2D(f32* v, i32 angle);

    // The generator: state = state x 214013 + 2531011, each draw
    // (state >> 16) & 0x7FFF. Its state is per thread (a thread that never
    // seeds it starts from 1); the engine and the game's own draws share it.
    static void SetRandomSeed(u32 seed);
    static void SeedRandom(u32 seed) { SetRandomSeed(seed); }
    // One raw 15-bit draw (0 to 32767): the game's own random draws.
    static i32 RandomRaw();
    // Two draws multiplied (0 to 1073676289).
    static i32 Rand();
    // min to max inclusive from two draws; max >= min is expected, and an
    // empty range gives min.
    static i32 RandomInt(i32 min, i32 max);
    // One draw: 0.0 to 1.0 inclusive, and min to max inclusive.
    static f32 RandomUnit();
    static f32 RandomFloat(f32 min, f32 max);

    // 2D hit tests. Touching shapes collide except where noted.
    static bool HitPointPoint(const KestVector2* a, const KestVector2* b);  // closer than 2
    static bool HitPointRect(const KestVector2* p, const KestHitRect* r);
    static bool HitPointCircle(const KestVector2* p, const KestCircle* c);
    static bool HitPointPolygon(const KestVector2* p, const KestPolygon* polygon);
    static bool HitPointSegment(const KestVector2* p, const KestSegment* s);  // within 0.1
    static bool HitRectRect(const KestHitRect* a, const KestHitRect* b);
    static bool HitRectCircle(const KestHitRect* r, const KestCircle* c);
    // A segment wholly inside the rectangle meets no edge: false.
    static bool HitRectSegment(const KestHitRect* r, const KestSegment* s);
    static bool HitRectPolygon(const KestHitRect* r, const KestPolygon* polygon);
    // Strict: circles that only touch do not collide.
    static bool HitCircleCircle(const KestCircle* a, const KestCircle* b)
    {
        // In double precision, without a square root: the game runs this
        // for every bullet against the player each frame.
        const f64 dx = f64(a->x) - b->x, dy = f64(a->y) - b->y;
        const f64 reach = f64(a->radius) + b->radius;
        return dx * dx + dy * dy < reach * reach;
    }
    static bool HitCircleSegment(const KestCircle* c, const KestSegment* s);
    static bool HitCirclePolygon(const KestCircle* c, const KestPolygon* polygon);
    // Collinear segments always meet, even apart on their common line.
    static bool HitSegmentSegment(const KestSegment* a, const KestSegment* b);
    static bool HitSegmentPolygon(const KestSegment* s, const KestPolygon* polygon);
    static bool HitPolygonPolygon(const KestPolygon* a, const KestPolygon* b);

    // Boxes and planes.
    static void CreateBox(KestBox* box, const KestVector3* min, const KestVector3* max, const KestMatrix* matrix);
    // The same with the division by w (a view frustum from a clip box).
    static void CreateBoxProjective(KestBox* box, const KestVector3* min, const KestVector3* max,
                                    const KestMatrix* matrix);
    static void PlaneFromPoints(KestPlane* plane, const KestVector3* p1, const KestVector3* p2, const KestVector3* p3);
    static void PlaneFromPointNormal(KestPlane* plane, const KestVector3* point, const KestVector3* normal);

    // 3D hit tests. A triangle is three vectors, a face four (five for
    // HitQuadQuad, the fifth repeating the first).
    static bool HitPointPoint3D(const KestVector3* a, const KestVector3* b);
    static bool HitPointSphere(const KestVector3* p, const KestSphere* s);
    static bool HitPointSegment3D(const KestVector3* p, const KestSegment3D* s);  // within 1.0
    static bool HitPointBox(const KestVector3* p, const KestBox* box);
    static bool HitSphereSphere(const KestSphere* a, const KestSphere* b);
    static bool HitSphereSegment(const KestSphere* s, const KestSegment3D* segment);
    // The crossing point is written on success only.
    static bool HitSegmentPlane(KestVector3* point, const KestPlane* plane, const KestVector3* start,
                                const KestVector3* end);
    static bool HitSegmentQuad(const KestSegment3D* segment, const KestVector3* face, const KestPlane* plane,
                               KestVector3* point);
    static bool HitSegmentTriangle(const KestSegment3D* segment, const KestPlane* plane, const KestVector3* triangle,
                                   KestVector3* point);
    static bool HitSegmentBox(const KestSegment3D* segment, const KestBox* box);
    // Two-sided; the distance along the unit direction may be negative.
    // The outputs are meaningful only when the result is true.
    static bool HitRayTriangle(const KestSegment3D* ray, const KestVector3* triangle, f32* distance, f32* u, f32* v);
    static bool HitQuadQuad(const KestPlane* planeA, const KestPlane* planeB, const KestVector3* faceA,
                            const KestVector3* faceB);
    // a is the frustum when the camera culls. A box wholly inside the other
    // counts as a hit.
    static bool HitBoxBox(const KestBox* a, const KestBox* b);
    static bool HitBoxBoxSymmetric(const KestBox* a, const KestBox* b);
    static bool HitBoxBoxEx(const KestBox* a, const KestBox* b) { return HitBoxBoxSymmetric(a, b); }
};
