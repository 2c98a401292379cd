/*
 * Carries out the 3D vector operations that need square roots, sines or a matrix. The transforms
 * share Apply, which multiplies a row vector by a matrix in double precision, and differ in
 * whether translation counts and whether w divides the result. Single-axis rotations are worked
 * out directly, while the others build a matrix and go through TransformNormal. Inputs are read
 * before the result is stored, so a vector may be its own source.
 */
#include "KestVector3.h"

#include <cmath>

#include "KestMath.h"
#include "KestMatrix.h"

namespace {

// (x, y, z, 1) x m: the three sums and w, each in double precision. The
// source is read whole first, so it may be the vector being written.
struct Product {
    f64 x, y, z, w;
};

// translate is the fourth component of the row vector: 1 adds the matrix's fourth row, 0 leaves it
// out.
Product Apply(const KestVector3* src, const f32* m, f64 translate)
{
    const f64 x = src->x, y = src->y, z = src->z;
    return {x * m[0] + y * m[4] + z * m[8] + translate * m[12], x * m[1] + y * m[5] + z * m[9] + translate * m[13],
            x * m[2] + y * m[6] + z * m[10] + translate * m[14], x * m[3] + y * m[7] + z * m[11] + translate * m[15]};
}

}  // namespace

f32 KestVector3::Length() const
{
    return static_cast<f32>(std::sqrt(f64(x) * x + f64(y) * y + f64(z) * z));
}

void KestVector3::NormalizeFrom(const KestVector3* src)
{
    // A zero vector has no direction: the reciprocal becomes infinite and the components NaN, so
    // callers must rule it out.
    const f64 inverse = 1.0 / std::sqrt(f64(src->x) * src->x + f64(src->y) * src->y + f64(src->z) * src->z);
    Set(static_cast<f32>(src->x * inverse), static_cast<f32>(src->y * inverse), static_cast<f32>(src->z * inverse));
}

void KestVector3::Cross(const KestVector3* a, const KestVector3* b)
{
    Set(static_cast<f32>(f64(a->y) * b->z - f64(a->z) * b->y), static_cast<f32>(f64(a->z) * b->x - f64(a->x) * b->z),
        static_cast<f32>(f64(a->x) * b->y - f64(a->y) * b->x));
}

void KestVector3::Reflect(const KestVector3* v, const KestVector3* n)
{
    const f64 nx = n->x, ny = n->y, nz = n->z;
    const f64 twice = 2.0 * (v->x * nx + v->y * ny + v->z * nz);
    Set(static_cast<f32>(v->x - twice * nx), static_cast<f32>(v->y - twice * ny), static_cast<f32>(v->z - twice * nz));
}

void KestVector3::TransformNormalFrom(const KestVector3* src, const KestMatrix* m)
{
    const Product p = Apply(src, m->Get(), 0.0);
    Set(static_cast<f32>(p.x), static_cast<f32>(p.y), static_cast<f32>(p.z));
}

void KestVector3::TransformFrom(const KestVector3* src, const KestMatrix* m)
{
    const Product p = Apply(src, m->Get(), 1.0);
    Set(static_cast<f32>(p.x), static_cast<f32>(p.y), static_cast<f32>(p.z));
}

void KestVector3::TransformCoordFrom(const KestVector3* src, const KestMatrix* m)
{
    const Product p = Apply(src, m->Get(), 1.0);
    // The reciprocal is rounded to a float before it multiplies, so the last bits can differ from
    // a direct division by w. A point whose w is zero has no finite result.
    const f64 inverse = static_cast<f32>(1.0 / p.w);
    Set(static_cast<f32>(p.x * inverse), static_cast<f32>(p.y * inverse), static_cast<f32>(p.z * inverse));
}

void KestVector3::RotationX(i32 angle)
{
    const f64 c = KestMath::Cos(angle), s = KestMath::Sin(angle);
    // Both old values are kept because y is overwritten before z is computed from it.
    const f64 oy = y, oz = z;
    y = static_cast<f32>(oy * c - oz * s);
    z = static_cast<f32>(oy * s + oz * c);
}

void KestVector3::RotationY(i32 angle)
{
    const f64 c = KestMath::Cos(angle), s = KestMath::Sin(angle);
    const f64 ox = x, oz = z;
    x = static_cast<f32>(ox * c + oz * s);
    // The minus sign sits on x here: a quarter turn takes +x to -z and +z to +x.
    z = static_cast<f32>(oz * c - ox * s);
}

void KestVector3::RotationZ(i32 angle)
{
    const f64 c = KestMath::Cos(angle), s = KestMath::Sin(angle);
    const f64 ox = x, oy = y;
    x = static_cast<f32>(ox * c - oy * s);
    y = static_cast<f32>(ox * s + oy * c);
}

void KestVector3::RotationAxis(i32 angle, const KestVector3* axis)
{
    KestMatrix m;
    m.RotationAxis(angle, axis);
    // Only the upper 3x3 is applied, which is all a rotation needs.
    TransformNormal(&m);
}

void KestVector3::RotationXYZ(i32 angleX, i32 angleY, i32 angleZ)
{
    KestMatrix m;
    m.RotationXYZSinCos(angleX, angleY, angleZ);
    TransformNormal(&m);
}
