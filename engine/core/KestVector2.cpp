/*
 * Computes length, normalisation and mirroring in double precision. Results are complete before
 * Set stores them, so source and destination may be the same vector. Normalising needs a non-zero
 * length.
 */
#include "KestVector2.h"

#include <cmath>

f32 KestVector2::Length() const
{
    return static_cast<f32>(std::sqrt(f64(x) * x + f64(y) * y));
}

void KestVector2::NormalizeFrom(const KestVector2* src)
{
    const f64 inverse = 1.0 / std::sqrt(f64(src->x) * src->x + f64(src->y) * src->y);
    Set(static_cast<f32>(src->x * inverse), static_cast<f32>(src->y * inverse));
}

void KestVector2::Reflect(const KestVector2* v, const KestVector2* n)
{
    const f64 nx = n->x, ny = n->y;
    const f64 twice = 2.0 * (v->x * nx + v->y * ny);
    Set(static_cast<f32>(v->x - twice * nx), static_cast<f32>(v->y - twice * ny));
}
