/*
 * Builds and combines 4x4 matrices for row vectors, writing results through m_elements, which
 * Align must already have pointed into the object's buffer. The rotation builders end in
 * WriteRotation, which also resets the fourth row and column, so a rotation discards any
 * translation held before; the projections and the view matrix end in Set. Multiply, TransposeFrom
 * and InverseFrom finish reading their sources before they store, which lets the in-place forms
 * pass the matrix itself. Rotations by engine angle read KestMath's sine table, so
 * KestMath::Initialize has to run first.
 */
#include "KestMatrix.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "KestMath.h"

namespace {

// Four floats in one register; the elements are 16-byte aligned, so a row
// is one load and one store.
typedef f32 Row4 __attribute__((vector_size(16)));

inline Row4 LoadRow(const f32* p)
{
    Row4 r;
    // Copying the bytes avoids reading floats through a pointer to another type, and this form
    // itself asks for no alignment of p.
    __builtin_memcpy(&r, p, sizeof r);
    return r;
}

inline void StoreRow(f32* p, Row4 r)
{
    __builtin_memcpy(p, &r, sizeof r);
}

// Writes the upper 3x3 (row by row) and the identity's fourth row and column.
void WriteRotation(f32* m, const f64 (&r)[9])
{
    // Maps nine packed values onto rows of four: r[5], row 1 column 2, lands in m[6].
    for (u32 row = 0; row < 3; ++row) {
        for (u32 col = 0; col < 3; ++col) m[row * 4 + col] = static_cast<f32>(r[row * 3 + col]);
        m[row * 4 + 3] = 0.0f;
    }
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
}

// The axis-angle form shared by RotationAxis and RotationBetween: with
// sign = +1 it is the engine's axis rotation, with -1 its transpose.
void WriteAxisRotation(f32* m, const KestVector3& n, f64 c, f64 s, f64 t, f64 sign)
{
    // Expects n at unit length and t = 1 - c. The sign touches only the sine terms, which are
    // opposite across the diagonal, so flipping it transposes the result. A quarter turn about Z
    // with sign +1 has c = 0, s = 1, t = 1 and makes the first row (0, -1, 0).
    const f64 x = n.x, y = n.y, z = n.z;
    // clang-format off
    const f64 r[9] = {
        x * x * t + c,           x * y * t - sign * z * s, x * z * t + sign * y * s,
        x * y * t + sign * z * s, y * y * t + c,           y * z * t - sign * x * s,
        x * z * t - sign * y * s, y * z * t + sign * x * s, z * z * t + c,
    };
    // clang-format on
    WriteRotation(m, r);
}

}  // namespace

KestMatrix::KestMatrix(const KestMatrix& src)
{
    // The pointer has to be set before the copy writes through it, and it can't be taken from src,
    // whose pointer leads into src's own buffer.
    Align();
    std::memcpy(m_elements, src.m_elements, 16 * sizeof(f32));
}

void KestMatrix::Align()
{
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(m_buffer);
    // An address ending in 8 gives 8 bytes, or 2 floats, of offset; one ending in 0 gives none.
    // The largest offset is 3 floats, so 16 elements fit in the 20 of m_buffer. Only the pointer
    // changes; the elements are not moved.
    m_elements = m_buffer + ((16 - (start & 15)) & 15) / sizeof(f32);
}

void KestMatrix::CopyTo(f32* out) const
{
    std::memcpy(out, m_elements, 16 * sizeof(f32));
}

KestMatrix& KestMatrix::Set(const f32* elements)
{
    // memmove, because elements may overlap this matrix, as in self-assignment.
    std::memmove(m_elements, elements, 16 * sizeof(f32));
    return *this;
}

KestMatrix& KestMatrix::Assign(const KestMatrix* src)
{
    return Set(src->m_elements);
}

void KestMatrix::Identity()
{
    static const f32 kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(m_elements, kIdentity, sizeof kIdentity);
}

void KestMatrix::Multiply(const KestMatrix* a, const KestMatrix* b)
{
    // Row i of the product is the sum of b's rows weighted by a's row i.
    // Everything is read before anything is written, so either factor may
    // be this matrix.
    const f32* pa = a->m_elements;
    const f32* pb = b->m_elements;
    const Row4 b0 = LoadRow(pb), b1 = LoadRow(pb + 4), b2 = LoadRow(pb + 8), b3 = LoadRow(pb + 12);
    Row4 r[4];
    for (u32 i = 0; i < 4; ++i) {
        const f32* ai = pa + i * 4;
        // The left factor acts first on a point. If a is Translation(5, 0, 0), its last row (5, 0,
        // 0, 1) gives 5 * b0 + b3: the offset is itself transformed by b.
        r[i] = ai[0] * b0 + ai[1] * b1 + ai[2] * b2 + ai[3] * b3;
    }
    for (u32 i = 0; i < 4; ++i) StoreRow(m_elements + i * 4, r[i]);
}

void KestMatrix::TransposeFrom(const KestMatrix* src)
{
    // Transpose passes this matrix as src, so writing directly would overwrite elements still to
    // be read.
    f32 t[16];
    for (u32 r = 0; r < 4; ++r) {
        for (u32 c = 0; c < 4; ++c) t[c * 4 + r] = src->m_elements[r * 4 + c];
    }
    std::memcpy(m_elements, t, sizeof t);
}

void KestMatrix::InverseFrom(const KestMatrix* src)
{
    // Cofactor expansion over 2x2 minors of the top and bottom row pairs.
    f64 m[16];
    // The f64 copy keeps precision in the products and lets src be this matrix.
    for (u32 i = 0; i < 16; ++i) m[i] = src->m_elements[i];
    // s0 to s5 are the minors of rows 0 and 1, c0 to c5 those of rows 2 and 3. Each s is paired
    // with the c of the two remaining columns, so the indices in a product add up to 5.
    const f64 s0 = m[0] * m[5] - m[4] * m[1];
    const f64 s1 = m[0] * m[6] - m[4] * m[2];
    const f64 s2 = m[0] * m[7] - m[4] * m[3];
    const f64 s3 = m[1] * m[6] - m[5] * m[2];
    const f64 s4 = m[1] * m[7] - m[5] * m[3];
    const f64 s5 = m[2] * m[7] - m[6] * m[3];
    const f64 c5 = m[10] * m[15] - m[14] * m[11];
    const f64 c4 = m[9] * m[15] - m[13] * m[11];
    const f64 c3 = m[9] * m[14] - m[13] * m[10];
    const f64 c2 = m[8] * m[15] - m[12] * m[11];
    const f64 c1 = m[8] * m[14] - m[12] * m[10];
    const f64 c0 = m[8] * m[13] - m[12] * m[9];
    const f64 det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // A singular (or non-finite) source has no inverse: leave this matrix.
    if (det == 0.0 || !std::isfinite(det)) return;
    // For Scaling(2, 4, 5), s0 = 8 and c5 = 5 give det = 40, and the first element becomes 4 * 5 /
    // 40 = 0.5.
    const f64 inv = 1.0 / det;
    // clang-format off
    const f64 r[16] = {
        (m[5] * c5 - m[6] * c4 + m[7] * c3) * inv,   (-m[1] * c5 + m[2] * c4 - m[3] * c3) * inv,
        (m[13] * s5 - m[14] * s4 + m[15] * s3) * inv, (-m[9] * s5 + m[10] * s4 - m[11] * s3) * inv,
        (-m[4] * c5 + m[6] * c2 - m[7] * c1) * inv,  (m[0] * c5 - m[2] * c2 + m[3] * c1) * inv,
        (-m[12] * s5 + m[14] * s2 - m[15] * s1) * inv, (m[8] * s5 - m[10] * s2 + m[11] * s1) * inv,
        (m[4] * c4 - m[5] * c2 + m[7] * c0) * inv,   (-m[0] * c4 + m[1] * c2 - m[3] * c0) * inv,
        (m[12] * s4 - m[13] * s2 + m[15] * s0) * inv, (-m[8] * s4 + m[9] * s2 - m[11] * s0) * inv,
        (-m[4] * c3 + m[5] * c1 - m[6] * c0) * inv,  (m[0] * c3 - m[1] * c1 + m[2] * c0) * inv,
        (-m[12] * s3 + m[13] * s1 - m[14] * s0) * inv, (m[8] * s3 - m[9] * s1 + m[10] * s0) * inv,
    };
    // clang-format on
    for (u32 i = 0; i < 16; ++i) m_elements[i] = static_cast<f32>(r[i]);
}

void KestMatrix::NormalizeFrom(const KestMatrix* src)
{
    for (u32 c = 0; c < 3; ++c) {
        // Columns, not rows: this removes a scale multiplied on from the right of a rotation. Each
        // column is read whole before it is written, so src may be this matrix.
        KestVector3 column(src->m_elements[c], src->m_elements[4 + c], src->m_elements[8 + c]);
        column.Normalize();
        m_elements[c] = column.x;
        m_elements[4 + c] = column.y;
        m_elements[8 + c] = column.z;
    }
}

void KestMatrix::RotationX(i32 angle)
{
    const f64 c = KestMath::Cos(angle), s = KestMath::Sin(angle);
    const f64 r[9] = {1, 0, 0, 0, c, s, 0, -s, c};
    WriteRotation(m_elements, r);
}

void KestMatrix::RotationY(i32 angle)
{
    const f64 c = KestMath::Cos(angle), s = KestMath::Sin(angle);
    // The minus sign sits in the first row, unlike in X and Z: a quarter turn takes (0, 0, 1) to
    // (1, 0, 0).
    const f64 r[9] = {c, 0, -s, 0, 1, 0, s, 0, c};
    WriteRotation(m_elements, r);
}

void KestMatrix::RotationZ(i32 angle)
{
    const f64 c = KestMath::Cos(angle), s = KestMath::Sin(angle);
    const f64 r[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
    WriteRotation(m_elements, r);
}

void KestMatrix::RotationFromHalves(f32 sx, f32 cx, f32 sy, f32 cy, f32 sz, f32 cz)
{
    // Components in the order x, y, z, w. With the Y and Z angles zero this reduces to (sx, 0, 0,
    // cx), a turn about X alone.
    const f64 q[4] = {
        f64(cz) * cy * sx - f64(cx) * sz * sy,
        f64(cz) * cx * sy + f64(cy) * sz * sx,
        f64(cy) * cx * sz - f64(cz) * sy * sx,
        f64(sz) * sy * sx + f64(cz) * cy * cx,
    };
    const f32 qf[4] = {static_cast<f32>(q[0]), static_cast<f32>(q[1]), static_cast<f32>(q[2]), static_cast<f32>(q[3])};
    RotationQuaternion(qf);
}

void KestMatrix::RotationXYZ(i32 angleX, i32 angleY, i32 angleZ)
{
    // Arithmetic shifts: the halves round toward minus infinity.
    const i32 hx = angleX >> 1, hy = angleY >> 1, hz = angleZ >> 1;
    // Adding a full turn to an angle moves its half by 32768, which negates the whole quaternion.
    // RotationQuaternion uses only products of two components, so the matrix stays the same.
    RotationFromHalves(KestMath::Sin(hx), KestMath::Cos(hx), KestMath::Sin(hy), KestMath::Cos(hy), KestMath::Sin(hz),
                       KestMath::Cos(hz));
}

void KestMatrix::RotationXYZSinCos(i32 angleX, i32 angleY, i32 angleZ)
{
    f32 sx, cx, sy, cy, sz, cz;
    // Division takes -3 to -1, where the shift in RotationXYZ gives -2.
    KestMath::SinCos(angleX / 2, &sx, &cx);
    KestMath::SinCos(angleY / 2, &sy, &cy);
    KestMath::SinCos(angleZ / 2, &sz, &cz);
    RotationFromHalves(sx, cx, sy, cy, sz, cz);
}

void KestMatrix::RotationQuaternion(const f32* quaternion)
{
    const f64 x = quaternion[0], y = quaternion[1], z = quaternion[2], w = quaternion[3];
    // The formula holds for a unit quaternion, and nothing here normalizes it. (0, 0, 0.7071,
    // 0.7071) takes (1, 0, 0) to about (0, -1, 0), the reverse of RotationZ(16384).
    const f64 r[9] = {
        1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
        2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
        2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y),
    };
    WriteRotation(m_elements, r);
}

void KestMatrix::RotationAxis(i32 angle, const KestVector3* axis)
{
    KestVector3 n;
    // The axis may have any non-zero length; the unit copy leaves the caller's vector unchanged.
    n.NormalizeFrom(axis);
    const f32 c = KestMath::Cos(angle);
    const f32 t = static_cast<f32>(1.0 - c);
    WriteAxisRotation(m_elements, n, c, KestMath::Sin(angle), t, 1.0);
}

void KestMatrix::RotationBetween(const KestVector3* from, const KestVector3* to, const KestVector3* axis)
{
    KestVector3 n;
    if (axis) {
        n.NormalizeFrom(axis);
    } else {
        // Opposite directions have a zero cross product and so define no axis; for those the
        // caller must supply one.
        n.Cross(from, to);
        n.Normalize();
    }
    // Dividing by both lengths means neither vector needs unit length, but neither may be zero.
    // From (1, 0, 0) to (0, 2, 0) the cosine is 0 and the sine 1, a quarter turn.
    const f64 cosine = f64(from->Dot(to)) / (f64(from->Length()) * to->Length());
    // Rounding can take cos² a little past 1 for parallel directions.
    const f64 sine = std::sqrt(std::fmax(0.0, 1.0 - cosine * cosine));
    WriteAxisRotation(m_elements, n, cosine, sine, 1.0 - cosine, -1.0);
}

void KestMatrix::Scaling(f32 x, f32 y, f32 z)
{
    Identity();
    m_elements[0] = x;
    m_elements[5] = y;
    m_elements[10] = z;
}

void KestMatrix::Translation(f32 x, f32 y, f32 z)
{
    Identity();
    m_elements[12] = x;
    m_elements[13] = y;
    m_elements[14] = z;
}

void KestMatrix::Perspective(f32 fieldOfView, f32 nearZ, f32 farZ, f32 aspect)
{
    // The angle is in radians, not engine units, and spans the full height of the view.
    const f32 yScale = static_cast<f32>(1.0 / std::tan(fieldOfView * 0.5));
    const f32 depth = farZ / (farZ - nearZ);
    // The 1 in the third row copies z into w for the later division. With near 1 and far 101,
    // depth is 1.01: z = 1 maps to 0 and z = 101 to 101 / 101 = 1.
    const f32 m[16] = {yScale / aspect, 0, 0, 0, 0, yScale, 0, 0, 0, 0, depth, 1, 0, 0, -nearZ * depth, 0};
    Set(m);
}

void KestMatrix::Ortho(f32 width, f32 height, f32 nearZ, f32 farZ)
{
    // w stays 1 here, so depth is linear: with near 1 and far 5, z = 5 gives 1.25 - 0.25 = 1.
    const f32 depth = 1.0f / (farZ - nearZ);
    const f32 m[16] = {2.0f / width, 0, 0, 0, 0, 2.0f / height, 0, 0, 0, 0, depth, 0, 0, 0, -nearZ * depth, 1};
    Set(m);
}

void KestMatrix::LookAt(const KestVector3* eye, const KestVector3* target, const KestVector3* up)
{
    KestVector3 zAxis = *target - *eye;
    zAxis.Normalize();
    KestVector3 xAxis;
    // Needs eye and target apart and up not parallel to the view direction; otherwise there is no
    // sideways axis.
    xAxis.Cross(up, &zAxis);
    xAxis.Normalize();
    KestVector3 yAxis;
    // No normalizing needed: the two factors are perpendicular unit vectors. The axes become
    // columns below, so each output coordinate is a dot product with one axis, and the last row
    // brings eye to the origin.
    yAxis.Cross(&zAxis, &xAxis);
    // clang-format off
    const f32 m[16] = {
        xAxis.x, yAxis.x, zAxis.x, 0,
        xAxis.y, yAxis.y, zAxis.y, 0,
        xAxis.z, yAxis.z, zAxis.z, 0,
        -xAxis.Dot(eye), -yAxis.Dot(eye), -zAxis.Dot(eye), 1,
    };
    // clang-format on
    Set(m);
}
