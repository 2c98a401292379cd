/*
 * Turns and aims a frame by changing its three axes and position, and derives the four matrices
 * from them on request. Rotations, LookAt and SetPosition leave the matrices alone, so these hold
 * old values until Update runs. World turns go through a matrix product, while local turns mix two
 * axes directly. The angle getters read the axes and so are current without an Update.
 */
#include "KestTransform.h"

#include <cmath>
#include <initializer_list>

#include "KestMath.h"

namespace {

// Radians to engine angles: the single-precision factor and the exact one.
constexpr f64 kUnitsPerRadianFloat = static_cast<f32>(10430.378);
// This is 65536 / (2 pi): a full turn is 65536 units, a quarter turn 16384.
constexpr f64 kUnitsPerRadian = 10430.37806021874;
constexpr f64 kPiFloat = static_cast<f32>(3.14159265358979323846);

// Truncates toward zero; a frame with non-finite axes reads back as 0.
i32 ToAngle(f64 units)
{
    return std::isfinite(units) ? static_cast<i32>(units) : 0;
}

f64 ClampUnit(f64 v)
{
    // Rounding can push a unit component just past 1, where asin would give NaN. A NaN input fails
    // both comparisons, passes through and becomes 0 in ToAngle.
    return v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v);
}

// a c + b s per component, from the old values.
KestVector3 Blend(const KestVector3& a, f64 c, const KestVector3& b, f64 s)
{
    return KestVector3(static_cast<f32>(a.x * c + b.x * s), static_cast<f32>(a.y * c + b.y * s),
                       static_cast<f32>(a.z * c + b.z * s));
}

// Writes elements 0 to 11 only; the caller must supply the fourth row.
void WriteRows(f32* m, const KestVector3& r0, const KestVector3& r1, const KestVector3& r2)
{
    const f32 rows[12] = {r0.x, r0.y, r0.z, 0, r1.x, r1.y, r1.z, 0, r2.x, r2.y, r2.z, 0};
    for (u32 i = 0; i < 12; ++i) m[i] = rows[i];
}

}  // namespace

KestTransform::KestTransform()
{
    Reset();
}

KestTransform::KestTransform(const KestTransform& src)
{
    Reset();
    rotation.Assign(&src.rotation);
    inverseRotation.Assign(&src.inverseRotation);
    world.Assign(&src.world);
    view.Assign(&src.view);
    up = src.up;
    right = src.right;
    front = src.front;
    position = src.position;
}

void KestTransform::Set(const KestTransform* src)
{
    // Without this test, Reset would wipe the source before it was copied.
    if (src == this) return;
    Reset();
    rotation.Assign(&src->rotation);
    inverseRotation.Assign(&src->inverseRotation);
    world.Assign(&src->world);
    view.Assign(&src->view);
    up = src->up;
    right = src->right;
    front = src->front;
    position = src->position;
}

void KestTransform::Reset()
{
    for (KestMatrix* m : {&rotation, &inverseRotation, &world, &view}) {
        m->Align();
        m->Identity();
    }
    up.Set(0, 1, 0);
    right.Set(1, 0, 0);
    front.Set(0, 0, 1);
    position.Set(0, 0, 0);
}

void KestTransform::Update()
{
    f32* r = rotation.Get();
    WriteRows(r, right, up, front);
    r[12] = r[13] = r[14] = 0.0f;
    r[15] = 1.0f;

    f32* w = world.Get();
    WriteRows(w, right, up, front);
    w[12] = position.x;
    w[13] = position.y;
    w[14] = position.z;
    w[15] = 1.0f;

    // The axes as columns: the transpose of the rotation.
    const KestVector3 c0(right.x, up.x, front.x), c1(right.y, up.y, front.y), c2(right.z, up.z, front.z);
    f32* ir = inverseRotation.Get();
    WriteRows(ir, c0, c1, c2);
    ir[12] = ir[13] = ir[14] = 0.0f;
    ir[15] = 1.0f;

    f32* v = view.Get();
    WriteRows(v, c0, c1, c2);
    // Together with the transposed axes this undoes world, provided the axes are unit length and
    // perpendicular. With default axes and position (0, 0, 5) the row becomes (0, 0, -5), which
    // takes the position to the origin.
    v[12] = -position.Dot(&right);
    v[13] = -position.Dot(&up);
    v[14] = -position.Dot(&front);
    v[15] = 1.0f;
}

void KestTransform::SetRotationMatrix(const KestMatrix* matrix)
{
    const f32* m = matrix->Get();
    // The rows are taken unnormalised, so any scale in the matrix ends up in the axes. Its fourth
    // row is ignored and position stays.
    right.Set(m[0], m[1], m[2]);
    up.Set(m[4], m[5], m[6]);
    front.Set(m[8], m[9], m[10]);
}

void KestTransform::SetRotationQuaternion(const f32* quaternion)
{
    KestMatrix m;
    m.RotationQuaternion(quaternion);
    SetRotationMatrix(&m);
}

void KestTransform::SetPosition(f32 x, f32 y, f32 z)
{
    position.Set(x, y, z);
}

void KestTransform::RotateByWorld(void (KestMatrix::*build)(i32), i32 angle)
{
    // Each axis, as a row vector, times the rotation.
    KestMatrix turn, axes;
    (turn.*build)(angle);
    // Supplies the fourth row that WriteRows leaves untouched. Only the axes are turned, not the
    // position.
    axes.Identity();
    WriteRows(axes.Get(), right, up, front);
    axes.MultiplyBy(&turn);
    SetRotationMatrix(&axes);
}

void KestTransform::RotationX(i32 angle)
{
    RotateByWorld(&KestMatrix::RotationX, angle);
}

void KestTransform::RotationY(i32 angle)
{
    RotateByWorld(&KestMatrix::RotationY, angle);
}

void KestTransform::RotationZ(i32 angle)
{
    RotateByWorld(&KestMatrix::RotationZ, angle);
}

void KestTransform::LocalRotationX(i32 angle)
{
    const f64 c = KestMath::Cos(angle), s = KestMath::Sin(angle);
    // Both old axes are kept because each result needs both. With c = 0 and s = 1, front becomes
    // -up, so a positive angle tips the view down and lowers GetPitch.
    const KestVector3 u = up, f = front;
    up = Blend(u, c, f, s);
    front = Blend(f, c, u, -s);
}

void KestTransform::LocalRotationY(i32 angle)
{
    const f64 c = KestMath::Cos(angle), s = KestMath::Sin(angle);
    const KestVector3 r = right, f = front;
    right = Blend(r, c, f, -s);
    // A positive angle swings front toward right, which raises GetYaw from the default axes.
    front = Blend(f, c, r, s);
}

void KestTransform::LocalRotationZ(i32 angle)
{
    const f64 c = KestMath::Cos(angle), s = KestMath::Sin(angle);
    const KestVector3 r = right, u = up;
    right = Blend(r, c, u, s);
    up = Blend(u, c, r, -s);
}

void KestTransform::LookAt(const KestVector3* eye, const KestVector3* target, const KestVector3* upVector)
{
    KestVector3 u = upVector ? *upVector : KestVector3(0, 1, 0);
    KestVector3 f = *target - *eye;
    f.Normalize();
    // Straight up or down the given up vector would be parallel to front.
    if (f.y == 1.0f || f.y == -1.0f) u.Set(0, 0, -f.y);
    // In this handedness front x up points left, hence the negation below. For front (0, 1, 0) the
    // substitute up (0, 0, -1) gives right (1, 0, 0) and up (0, 0, -1).
    KestVector3 r;
    r.Cross(&f, &u);
    r.Normalize();
    r = -r;
    KestVector3 newUp;
    newUp.Cross(&f, &r);
    newUp.Normalize();
    front = f;
    up = newUp;
    right = r;
    position = *eye;
}

i32 KestTransform::GetPitch() const
{
    // The single-precision factor is slightly below the exact one, so a front of (0, 1, 0)
    // truncates to 16383, not 16384.
    return ToAngle(std::asin(ClampUnit(front.y)) * kUnitsPerRadianFloat);
}

i32 KestTransform::GetYaw() const
{
    // A vertical front has no heading, so up stands in for it below.
    if (front.y != 1.0f && front.y != -1.0f) return ToAngle(std::atan2(f64(front.x), f64(front.z)) * kUnitsPerRadian);
    return ToAngle(std::atan2(f64(up.x), f64(up.z)) * kUnitsPerRadianFloat);
}

i32 KestTransform::GetRoll() const
{
    // Looking straight up or down leaves the roll undefined: it reads as 0.
    const f32 cp = static_cast<f32>(std::sqrt(std::fmax(0.0, 1.0 - f64(front.y) * front.y)));
    if (cp == 0.0f) return 0;
    const f64 a = std::asin(ClampUnit(right.y / cp));
    // right.y is sin(roll) times cos(pitch), hence the division. asin covers only half a turn; a
    // negative up.y selects the other half, so right (-1, 0, 0) with up (0, -1, 0) reads 32768.
    return ToAngle((up.y < 0.0f ? kPiFloat - a : a) * kUnitsPerRadianFloat);
}
