// label: maths
#include <cstdint>
#include <cstring>
#include <new>
#include <random>

#include "KestMathFixture.h"

namespace {

// The length of the list is not looked at, so a caller has to give all sixteen elements.
KestMatrix FromElements(std::initializer_list<f32> e)
{
    KestMatrix m;
    m.Set(std::data(e));
    return m;
}

// The product written out as rows times columns.
KestMatrix Product(const KestMatrix& a, const KestMatrix& b)
{
    KestMatrix r;
    for (u32 i = 0; i < 4; ++i) {
        for (u32 j = 0; j < 4; ++j) {
            // Sums in double precision and rounds once per element into a separate result. That
            // makes it an independent reference for the class's own multiplication, with no
            // aliasing to consider.
            f64 sum = 0;
            for (u32 k = 0; k < 4; ++k) sum += f64(a.At(i, k)) * b.At(k, j);
            r.At(i, j) = static_cast<f32>(sum);
        }
    }
    return r;
}

bool IsAligned(const f32* p)
{
    return reinterpret_cast<std::uintptr_t>(p) % 16 == 0;
}

// Invertible and not symmetric, so it can serve the inverse test and a missed transpose shows. It
// is built before a fixture has run, so its construction cannot lean on the heap or the maths
// tables.
const KestMatrix kSample = FromElements({2, 1, 0, 3, -1, 4, 2, 0, 0.5f, 0, 3, 1, 1, 2, -2, 5});

}  // namespace

using KestMatrices = KestMathEnv;

TEST_F(KestMatrices, ElementsStayAlignedInsideTheirOwnObject)
{
    alignas(16) unsigned char storage[4][sizeof(KestMatrix) + 48];
    KestMatrix* first = new (storage[0]) KestMatrix(kSample);
    for (u32 offset : {8u, 16u, 40u}) {  // 8-aligned objects at either 16-byte phase
        // Offsets 8, 16 and 40 select rows 1, 2 and 3, so no copy overlaps another or the source
        // in row 0. The 48 spare bytes in a row leave room for the largest offset.
        KestMatrix* copy = new (storage[offset / 16 + 1] + offset) KestMatrix(*first);
        const auto* begin = reinterpret_cast<const unsigned char*>(copy);
        const auto* elements = reinterpret_cast<const unsigned char*>(copy->Get());
        EXPECT_TRUE(IsAligned(copy->Get())) << offset;
        EXPECT_GE(elements, begin);
        // The sixteen floats take 64 bytes and must end inside the copy. An element pointer taken
        // over from the source object would fail these bounds.
        EXPECT_LE(elements + 64, begin + sizeof(KestMatrix));
        EXPECT_EQ(std::memcmp(copy->Get(), kSample.Get(), 64), 0) << offset;
    }
    // A raw clear leaves the pointer; Align puts it back on its own block.
    std::memset(static_cast<void*>(first), 0, sizeof(KestMatrix));
    first->Align();
    EXPECT_TRUE(IsAligned(first->Get()));
    first->Identity();
    EXPECT_EQ(first->At(3, 3), 1.0f);
}

TEST_F(KestMatrices, ProductsMayAliasTheirFactors)
{
    KestMatrix m = kSample;
    // The matrix is both factors and the destination. Its first product element is 4 - 1 + 0 + 3 =
    // 6, and storing that over the 2 too early would spoil the elements still to be computed from
    // it.
    m.MultiplyBy(&m);
    EXPECT_TRUE(Near(m, Product(kSample, kSample)));

    KestMatrix b = FromElements({1, 0, 2, 0, 0, 1, 0, 3, 4, 0, 1, 0, 0, 5, 0, 1});
    const KestMatrix original = b;
    // Here the destination is the second factor, so the expected product needs the copy taken
    // before the call.
    b.Multiply(&kSample, &b);
    EXPECT_TRUE(Near(b, Product(kSample, original)));

    KestMatrix t;
    t.TransposeFrom(&kSample);
    EXPECT_EQ(t.At(0, 3), kSample.At(3, 0));
    t.Transpose();
    // Transposing moves values without arithmetic, so two transposes must give back the exact
    // elements.
    EXPECT_TRUE(Near(t, kSample, 0));
}

TEST_F(KestMatrices, Inverse)
{
    KestMatrix inverse, identity;
    identity.Identity();
    inverse.InverseFrom(&kSample);
    EXPECT_TRUE(Near(Product(kSample, inverse), identity, 1e-5f));
    KestMatrix m = kSample;
    m.Inverse();
    // The in-place form has to agree bit for bit with the form that reads another matrix, hence
    // the zero tolerance.
    EXPECT_TRUE(Near(m, inverse, 0));

    // A singular source has no inverse: the destination is left as it was.
    const KestMatrix singular = FromElements({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 1, 1});
    // The second four elements of the singular source are twice the first four, so its determinant
    // is zero. Loading the sample beforehand makes an untouched destination recognisable.
    m = kSample;
    m.InverseFrom(&singular);
    EXPECT_TRUE(Near(m, kSample, 0));
}

TEST_F(KestMatrices, AxisRotationsAndTheirHalfAngleForms)
{
    KestMatrix xyz, z, sinCos;
    xyz.RotationXYZ(0, 0, 16384);
    z.RotationZ(-16384);
    sinCos.RotationXYZSinCos(0, 0, 16384);
    // RotationXYZ turns the opposite way to RotationZ for the same sign, so a quarter turn in one
    // equals minus a quarter turn in the other.
    EXPECT_TRUE(Near(xyz, z));
    EXPECT_TRUE(Near(sinCos, z));
    KestVector3 v(1, 0, 0);
    v.TransformNormal(&z);
    EXPECT_TRUE(Near(v, 0, -1, 0));

    // Halves of -3: -2 by the shift, -1 by the division.
    KestMatrix a, b;
    // An even angle halves the same way by shift or division, so -4 and -2 act as references.
    // RotationXYZ matches -4 because it shifts -3 to -2; RotationXYZSinCos matches -2 because it
    // divides -3 to -1.
    a.RotationXYZ(0, 0, -3);
    b.RotationXYZSinCos(0, 0, -4);
    EXPECT_TRUE(Near(a, b, 0));
    a.RotationXYZSinCos(0, 0, -3);
    b.RotationXYZ(0, 0, -2);
    EXPECT_TRUE(Near(a, b, 0));

    KestMatrix rx, ry, rz, axis;
    rz.RotationZ(-5000);
    // The axis lengths 4 and 2 show that a caller need not pass a unit axis. The sense is again
    // opposite to RotationZ and RotationX.
    const KestVector3 zAxis(0, 0, 4);
    axis.RotationAxis(5000, &zAxis);
    EXPECT_TRUE(Near(axis, rz));
    rx.RotationX(5000);
    const KestVector3 xAxis(2, 0, 0);
    axis.RotationAxis(-5000, &xAxis);
    EXPECT_TRUE(Near(axis, rx));
}

TEST_F(KestMatrices, ThreeAngleRotationIsTheTransposedProduct)
{
    std::mt19937 random(7);
    // The range goes past half a turn, 32768, on both sides, so wrapped angles are drawn too.
    std::uniform_int_distribution<i32> angle(-40000, 40000);
    for (int i = 0; i < 50; ++i) {
        // Clearing the low bit makes the angles even: -3 becomes -4. With an odd angle the two
        // forms would halve differently and the exact comparison below would fail.
        const i32 a = angle(random) & ~1, b = angle(random) & ~1, g = angle(random) & ~1;
        KestMatrix rx, ry, rz, expected, xyz, sinCos;
        rx.RotationX(a);
        ry.RotationY(b);
        rz.RotationZ(g);
        const KestMatrix product = Product(Product(rx, ry), rz);
        // Transposing a product of rotations reverses their order and negates their angles, which
        // agrees with the opposite sense of RotationXYZ and RotationZ.
        expected.TransposeFrom(&product);
        xyz.RotationXYZ(a, b, g);
        sinCos.RotationXYZSinCos(a, b, g);
        EXPECT_TRUE(Near(xyz, expected, 2e-5f)) << a << " " << b << " " << g;
        EXPECT_TRUE(Near(sinCos, xyz, 0)) << a << " " << b << " " << g;
    }
}

TEST_F(KestMatrices, QuaternionAndBetween)
{
    const f32 identityQ[4] = {0, 0, 0, 1};
    KestMatrix q, identity, rz;
    q.RotationQuaternion(identityQ);
    identity.Identity();
    EXPECT_TRUE(Near(q, identity, 0));
    // The elements are in the order x, y, z, w and hold the sine and cosine of half the angle:
    // 8192 for the quarter turn of 16384.
    const f32 aboutZ[4] = {0, 0, KestMath::Sin(8192), KestMath::Cos(8192)};
    q.RotationQuaternion(aboutZ);
    rz.RotationZ(-16384);
    EXPECT_TRUE(Near(q, rz, 1e-6f));

    struct Case {
        KestVector3 from, to;
    } cases[] = {{{1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}, {-2, 0.5f, 1}}, {{0, 0, 5}, {3, -1, 0.2f}}};
    for (const Case& c : cases) {
        KestMatrix m;
        m.RotationBetween(&c.from, &c.to, nullptr);
        // A rotation keeps length, and the inputs are not all unit vectors, so both directions are
        // normalised before they are compared.
        KestVector3 turned = c.from, to = c.to;
        turned.Normalize();
        to.Normalize();
        turned.TransformNormal(&m);
        EXPECT_TRUE(Near(turned, to.x, to.y, to.z, 1e-5f));
    }
    // Parallel directions about a given axis: the identity, not a NaN.
    const KestVector3 dir(0.6f, 0, 0.8f), up(0, 1, 0);
    KestMatrix m;
    m.RotationBetween(&dir, &dir, &up);
    EXPECT_TRUE(Near(m, identity, 1e-6f));
}

TEST_F(KestMatrices, NormalizeKeepsTheFourthRowAndColumn)
{
    // Starting from the sample shows which elements NormalizeFrom writes: the upper 3 by 3 block
    // comes from the scaling matrix with its lengths 2, 3 and 4 brought to 1, and the rest must
    // still be the sample's.
    KestMatrix m = kSample;
    KestMatrix scaled;
    scaled.Scaling(2, 3, 4);
    m.NormalizeFrom(&scaled);
    for (u32 c = 0; c < 3; ++c) {
        EXPECT_EQ(m.At(c, c), 1.0f);
        EXPECT_EQ(m.At(3, c), kSample.At(3, c));
        EXPECT_EQ(m.At(c, 3), kSample.At(c, 3));
    }
    EXPECT_EQ(m.At(3, 3), kSample.At(3, 3));
    EXPECT_EQ(m.At(0, 1), 0.0f);
}

TEST_F(KestMatrices, ProjectionsAndView)
{
    KestMatrix p;
    p.Perspective(1.5707964f, 1.0f, 101.0f, 2.0f);  // field of view, near, far, aspect
    // A field of view of a right angle gives a y scale of 1, and the aspect of 2 halves it for x.
    // Depth uses 101 / (101 - 1) = 1.01, so z = 1 maps to 0 and z = 101 maps to (102.01 - 1.01) /
    // 101 = 1.
    const KestMatrix perspective = FromElements({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0});
    EXPECT_TRUE(Near(p, perspective, 1e-6f));

    p.Ortho(4, 2, 1, 5);
    // Width 4 and height 2 give the scales 2 / 4 and 2 / 2. Depth from 1 to 5 is divided by 4 and
    // moved by -0.25, so it runs from 0 to 1.
    EXPECT_TRUE(Near(p, FromElements({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.25f, 0, 0, 0, -0.25f, 1})));

    // The view matrix takes the eye to the origin and the target onto +z.
    const KestVector3 eye(1, 2, 3), target(4, -2, 3), up(0, 1, 0);
    KestMatrix view;
    view.LookAt(&eye, &target, &up);
    KestVector3 e = eye, t = target;
    e.Transform(&view);
    t.Transform(&view);
    EXPECT_TRUE(Near(e, 0, 0, 0, 1e-6f));
    // The target lies (3, -4, 0) from the eye, a distance of 5, which becomes its depth.
    EXPECT_TRUE(Near(t, 0, 0, 5, 1e-5f));
    KestVector3 above(1, 3, 3);
    above.Transform(&view);
    // The view direction is (0.6, -0.8, 0), so the up direction made square to it is (0.8, 0.6,
    // 0). A point one unit above the eye therefore has a height of 0.6 in the view.
    EXPECT_NEAR(above.y, 0.6f, 1e-6f);  // the up side stays up, tilted with the view
}
