// The engine's 3D float vector: positions, directions and axes.
//
// Three floats x, y, z and nothing else, so a vector can be handed to any
// function that takes three consecutive floats. Points are row vectors:
// they are multiplied by a matrix from the left, and the matrix's fourth row
// is the translation. Arithmetic runs in double precision and every stored
// component is rounded to a float. Named operations take their vector and
// matrix arguments by pointer; the operators take references.
#pragma once

#include "KestTypes.h"

class KestMatrix;

struct KestVector3 {
    f32 x, y, z;

    // Leaves the components as they are; set them before reading.
    KestVector3() = default;
    KestVector3(f32 vx, f32 vy, f32 vz) : x(vx), y(vy), z(vz) {}

    void Set(f32 vx, f32 vy, f32 vz)
    {
        x = vx;
        y = vy;
        z = vz;
    }

    f32 LengthSq() const { return static_cast<f32>(f64(x) * x + f64(y) * y + f64(z) * z); }
    f32 Length() const;
    f32 Dot(const KestVector3* v) const { return static_cast<f32>(f64(x) * v->x + f64(y) * v->y + f64(z) * v->z); }

    // this = src / |src|, the reciprocal taken once.
    void NormalizeFrom(const KestVector3* src);
    void Normalize() { NormalizeFrom(this); }

    // this = a x b (left-handed: x x y = z).
    void Cross(const KestVector3* a, const KestVector3* b);
    void CrossWith(const KestVector3* v) { Cross(this, v); }

    // this = v - 2 (v . n) n: v mirrored at the plane of unit normal n.
    void Reflect(const KestVector3* v, const KestVector3* n);
    // This vector is the unit normal; it is replaced by v mirrored.
    void ReflectWith(const KestVector3* v) { Reflect(v, this); }

    // this = src x the upper 3x3 of m (no translation).
    void TransformNormalFrom(const KestVector3* src, const KestMatrix* m);
    // this = (src, 1) x m without the division by w.
    void TransformFrom(const KestVector3* src, const KestMatrix* m);
    // this = (src, 1) x m divided by w.
    void TransformCoordFrom(const KestVector3* src, const KestMatrix* m);
    void TransformNormal(const KestMatrix* m) { TransformNormalFrom(this, m); }
    void Transform(const KestMatrix* m) { TransformFrom(this, m); }
    void TransformCoord(const KestMatrix* m) { TransformCoordFrom(this, m); }

    // Rotations by engine angles, in the sense of the matrix rotations
    // about the same axes.
    void RotationX(i32 angle);
    void RotationY(i32 angle);
    void RotationZ(i32 angle);
    void RotationAxis(i32 angle, const KestVector3* axis);
    void RotationXYZ(i32 angleX, i32 angleY, i32 angleZ);

    void Scale(f32 sx, f32 sy, f32 sz)
    {
        x *= sx;
        y *= sy;
        z *= sz;
    }
    void Translate(f32 dx, f32 dy, f32 dz)
    {
        x += dx;
        y += dy;
        z += dz;
    }
    void Add(const KestVector3* a, const KestVector3* b) { Set(a->x + b->x, a->y + b->y, a->z + b->z); }
    void Subtract(const KestVector3* a, const KestVector3* b) { Set(a->x - b->x, a->y - b->y, a->z - b->z); }

    KestVector3& operator+=(const KestVector3& v)
    {
        Translate(v.x, v.y, v.z);
        return *this;
    }
    KestVector3& operator-=(const KestVector3& v)
    {
        Set(x - v.x, y - v.y, z - v.z);
        return *this;
    }
    KestVector3& operator*=(f32 s)
    {
        Scale(s, s, s);
        return *this;
    }
    // Multiplies by 1 / s: one division.
    KestVector3& operator/=(f32 s)
    {
        const f64 inverse = 1.0 / s;
        Set(static_cast<f32>(x * inverse), static_cast<f32>(y * inverse), static_cast<f32>(z * inverse));
        return *this;
    }
    KestVector3 operator+() const { return *this; }
    KestVector3 operator-() const { return KestVector3(-x, -y, -z); }
    KestVector3 operator+(const KestVector3& v) const { return KestVector3(x + v.x, y + v.y, z + v.z); }
    KestVector3 operator-(const KestVector3& v) const { return KestVector3(x - v.x, y - v.y, z - v.z); }
    KestVector3 operator*(f32 s) const { return KestVector3(x * s, y * s, z * s); }
    KestVector3 operator/(f32 s) const
    {
        KestVector3 r = *this;
        return r /= s;
    }
};

// The layout the device and every three-float interface take.
static_assert(sizeof(KestVector3) == 3 * sizeof(f32), "a vector is three floats and nothing else");
