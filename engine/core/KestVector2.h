// The engine's 2D float vector, the point type of the 2D hit tests.
//
// Two floats x, y. Arithmetic runs in double precision and every stored
// component is rounded to a float. 2D rotation is KestMath::RotateVector2D.
#pragma once

#include "KestTypes.h"

struct KestVector2 {
    f32 x, y;

    // Leaves the components as they are; set them before reading.
    KestVector2() = default;
    KestVector2(f32 vx, f32 vy) : x(vx), y(vy) {}

    void Set(f32 vx, f32 vy)
    {
        x = vx;
        y = vy;
    }

    f32 LengthSq() const { return static_cast<f32>(f64(x) * x + f64(y) * y); }
    f32 Length() const;
    f32 Dot(const KestVector2* v) const { return static_cast<f32>(f64(x) * v->x + f64(y) * v->y); }

    // this = src / |src|, the reciprocal taken once.
    void NormalizeFrom(const KestVector2* src);
    void Normalize() { NormalizeFrom(this); }

    // The 2D cross product a.x b.y - a.y b.x.
    static f32 Cross(const KestVector2* a, const KestVector2* b)
    {
        return static_cast<f32>(f64(a->x) * b->y - f64(a->y) * b->x);
    }
    f32 Cross(const KestVector2* v) const { return Cross(this, v); }

    // this = v - 2 (v . n) n.
    void Reflect(const KestVector2* v, const KestVector2* n);
    // This vector is the unit normal; it is replaced by v mirrored.
    void ReflectWith(const KestVector2* v) { Reflect(v, this); }

    void Scale(f32 sx, f32 sy)
    {
        x *= sx;
        y *= sy;
    }
    void Translate(f32 dx, f32 dy)
    {
        x += dx;
        y += dy;
    }
    void Add(const KestVector2* a, const KestVector2* b) { Set(a->x + b->x, a->y + b->y); }
    void Subtract(const KestVector2* a, const KestVector2* b) { Set(a->x - b->x, a->y - b->y); }

    KestVector2& operator+=(const KestVector2& v)
    {
        Translate(v.x, v.y);
        return *this;
    }
    KestVector2& operator-=(const KestVector2& v)
    {
        Set(x - v.x, y - v.y);
        return *this;
    }
    KestVector2& operator*=(f32 s)
    {
        Scale(s, s);
        return *this;
    }
    // Multiplies by 1 / s: one division.
    KestVector2& operator/=(f32 s)
    {
        const f64 inverse = 1.0 / s;
        Set(static_cast<f32>(x * inverse), static_cast<f32>(y * inverse));
        return *this;
    }
    KestVector2 operator+() const { return *this; }
    KestVector2 operator-() const { return KestVector2(-x, -y); }
    KestVector2 operator+(const KestVector2& v) const { return KestVector2(x + v.x, y + v.y); }
    KestVector2 operator-(const KestVector2& v) const { return KestVector2(x - v.x, y - v.y); }
    KestVector2 operator*(f32 s) const { return KestVector2(x * s, y * s); }
    KestVector2 operator/(f32 s) const
    {
        KestVector2 r = *this;
        return r /= s;
    }
};

inline KestVector2 operator*(f32 s, const KestVector2& v)
{
    return v * s;
}

static_assert(sizeof(KestVector2) == 2 * sizeof(f32), "a vector is two floats and nothing else");
