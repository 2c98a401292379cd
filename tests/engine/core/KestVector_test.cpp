// label: maths
#include "KestMathFixture.h"
#include "KestVector2.h"

using KestVectors = KestMathEnv;

// The row vector (2, 0, 0) gives x = 2 + 1, y = 2, z = 3 and w = 2 * 1 + 2 = 4. The three
// transforms differ in what they do with that w and with the translation row.
TEST_F(KestVectors, TransformsAndTheFourthColumn)
{
    // Translation (1, 2, 3) and a w column giving w = x + 2.
    KestMatrix m;
    m.Translation(1, 2, 3);
    m.At(0, 3) = 1.0f;
    m.At(3, 3) = 2.0f;
    const KestVector3 src(2, 0, 0);
    KestVector3 v;
    v.TransformFrom(&src, &m);
    EXPECT_TRUE(Near(v, 3, 2, 3));  // no division by w
    // The coordinate form divides by w: (3, 2, 3) / 4 is (0.75, 0.5, 0.75).
    v.TransformCoordFrom(&src, &m);
    EXPECT_TRUE(Near(v, 0.75f, 0.5f, 0.75f));
    v.TransformNormalFrom(&src, &m);
    EXPECT_TRUE(Near(v, 2, 0, 0));  // the translation row is ignored

    // The in-place forms read the vector whole before writing it.
    v = src;
    v.Transform(&m);
    EXPECT_TRUE(Near(v, 3, 2, 3));
    v = src;
    v.TransformCoord(&m);
    EXPECT_TRUE(Near(v, 0.75f, 0.5f, 0.75f));
    KestMatrix turn;
    turn.RotationZ(16384);
    v.Set(1, 2, 0);
    // Source and destination are one object here. If x were written first, y would come from the
    // new x and give -2 instead of 1.
    v.TransformFrom(&v, &turn);
    EXPECT_TRUE(Near(v, -2, 1, 0));
}

// The vector rotations must turn the same way as the matrices. A quarter turn is 16384 units, so
// 40000 goes past a half turn and -7000 runs backwards.
TEST_F(KestVectors, RotationsFollowTheMatrixRotations)
{
    struct Case {
        void (KestVector3::*turn)(i32);
        void (KestMatrix::*matrix)(i32);
        KestVector3 from, quarter;
    } cases[] = {
        {&KestVector3::RotationZ, &KestMatrix::RotationZ, {1, 0, 0}, {0, 1, 0}},
        {&KestVector3::RotationX, &KestMatrix::RotationX, {0, 1, 0}, {0, 0, 1}},
        {&KestVector3::RotationY, &KestMatrix::RotationY, {0, 0, 1}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        KestVector3 v = c.from;
        (v.*c.turn)(16384);
        EXPECT_TRUE(Near(v, c.quarter.x, c.quarter.y, c.quarter.z));
        for (i32 angle : {1000, -7000, 40000}) {
            KestMatrix m;
            (m.*c.matrix)(angle);
            KestVector3 byVector(1, -2, 3), byMatrix(1, -2, 3);
            (byVector.*c.turn)(angle);
            byMatrix.TransformNormal(&m);
            EXPECT_TRUE(Near(byVector, byMatrix.x, byMatrix.y, byMatrix.z, 1e-5f)) << angle;
        }
    }
    KestVector3 v(1, 0, 0);
    const KestVector3 z(0, 0, 3);
    // The axis has length 3, so it need not be a unit vector. The sense is opposite to RotationZ:
    // a quarter turn takes +x to -y here and to +y there.
    v.RotationAxis(16384, &z);
    EXPECT_TRUE(Near(v, 0, -1, 0));
    v.Set(1, 0, 0);
    v.RotationXYZ(0, 0, 16384);
    EXPECT_TRUE(Near(v, 0, -1, 0));
}

TEST_F(KestVectors, ProductsReflectionsAndOperators)
{
    KestVector3 v;
    const KestVector3 x(1, 0, 0), y(0, 1, 0);
    v.Cross(&x, &y);
    EXPECT_TRUE(Near(v, 0, 0, 1));
    // The object is the left operand: z cross x is +y, while the swapped order would give -y.
    v.CrossWith(&x);
    EXPECT_TRUE(Near(v, 0, 1, 0));
    EXPECT_EQ(KestVector3(1, 2, 3).Dot(&v), 2.0f);

    KestVector3 normal(0, 1, 0);
    const KestVector3 incoming(1, -1, 0);
    // The object is the normal and is overwritten by the result. The dot product is -1, so (1, -1,
    // 0) + 2 * (0, 1, 0) gives (1, 1, 0).
    normal.ReflectWith(&incoming);
    EXPECT_TRUE(Near(normal, 1, 1, 0));
    v.Reflect(&incoming, &y);
    EXPECT_TRUE(Near(v, 1, 1, 0));

    KestVector3 a(3, 0, 4);
    EXPECT_EQ(a.Length(), 5.0f);
    EXPECT_EQ(a.LengthSq(), 25.0f);
    a.Normalize();
    EXPECT_TRUE(Near(a, 0.6f, 0, 0.8f));

    KestVector3 divided(1, 3, 7), multiplied(1, 3, 7);
    divided /= 4;
    multiplied *= 0.25f;
    // A tolerance of 0 works because 0.25 is exact in binary.
    EXPECT_TRUE(Near(divided, multiplied.x, multiplied.y, multiplied.z, 0));
    const KestVector3 b = KestVector3(1, 3, 7) / 4;
    EXPECT_TRUE(Near(b, 0.25f, 0.75f, 1.75f, 0));
    EXPECT_TRUE(Near(-b + b * 2 - KestVector3(0.25f, 0, 0), 0, 0.75f, 1.75f, 0));
}

TEST(KestVector2s, ProductsAndOperators)
{
    const KestVector2 a(1, 0), b(0, 2);
    // In two dimensions the cross product is one number, 1 * 2 - 0 * 0 = 2, and swapping the
    // operands flips its sign.
    EXPECT_EQ(KestVector2::Cross(&a, &b), 2.0f);
    EXPECT_EQ(b.Cross(&a), -2.0f);
    KestVector2 n(0, 1);
    const KestVector2 v(3, -2);
    n.ReflectWith(&v);
    EXPECT_EQ(n.x, 3.0f);
    EXPECT_EQ(n.y, 2.0f);
    KestVector2 c(6, 8);
    EXPECT_EQ(c.Length(), 10.0f);
    c.Normalize();
    EXPECT_FLOAT_EQ(c.x, 0.6f);
    // (2, 4) - (0.25, 0.25) is (1.75, 3.75), exact in binary.
    const KestVector2 d = 2.0f * KestVector2(1, 2) - KestVector2(1, 1) / 4;
    EXPECT_EQ(d.x, 1.75f);
    EXPECT_EQ(d.y, 3.75f);
}
