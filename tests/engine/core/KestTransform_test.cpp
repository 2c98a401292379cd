// label: maths
#include <cstring>
#include <new>

#include "KestMathFixture.h"
#include "KestTransform.h"

namespace {

::testing::AssertionResult HasDefaultAxes(const KestTransform& t)
{
    // All three axes and the position must match, so a transform that is only turned back but
    // still moved fails too.
    if (!Near(t.up, 0, 1, 0) || !Near(t.right, 1, 0, 0) || !Near(t.front, 0, 0, 1) || !Near(t.position, 0, 0, 0)) {
        return ::testing::AssertionFailure() << "not the default frame";
    }
    return ::testing::AssertionSuccess();
}

KestMatrix IdentityMatrix()
{
    KestMatrix m;
    m.Identity();
    return m;
}

}  // namespace

using KestTransforms = KestMathEnv;

TEST_F(KestTransforms, NewAndResetFrames)
{
    // Raw storage lets the test wipe the object's bytes and use the same object again; the
    // alignment of 16 is given by hand because a char array has none of its own.
    alignas(16) unsigned char storage[sizeof(KestTransform)];
    KestTransform* t = new (storage) KestTransform;
    EXPECT_TRUE(HasDefaultAxes(*t));
    // Builds the four matrices from the axes and the position. On the default frame they must
    // equal the identity exactly, with a tolerance of 0.
    t->Update();
    for (const KestMatrix* m : {&t->rotation, &t->inverseRotation, &t->world, &t->view}) {
        EXPECT_TRUE(Near(*m, IdentityMatrix(), 0));
    }
    // A frame in memory cleared raw comes back with Reset.
    std::memset(storage, 0, sizeof storage);
    // Besides the axes, Reset must restore the matrices: the view is compared below without
    // another Update.
    t->Reset();
    EXPECT_TRUE(HasDefaultAxes(*t));
    EXPECT_TRUE(Near(t->view, IdentityMatrix(), 0));

    const f32 identityQ[4] = {0, 0, 0, 1};
    t->RotationX(1234);
    // The quaternion has its w last, so this one means no turn. It replaces the rotation made
    // before instead of adding to it.
    t->SetRotationQuaternion(identityQ);
    EXPECT_TRUE(HasDefaultAxes(*t));
}

TEST_F(KestTransforms, WorldAndViewMatrices)
{
    KestTransform t;
    t.SetPosition(1, 2, 3);
    t.Update();
    // The translation stands in the fourth row, as for row vectors. Without a turn the view holds
    // the same numbers negated.
    EXPECT_EQ(t.world.At(3, 0), 1.0f);
    EXPECT_EQ(t.world.At(3, 1), 2.0f);
    EXPECT_EQ(t.world.At(3, 2), 3.0f);
    EXPECT_EQ(t.world.At(3, 3), 1.0f);
    EXPECT_EQ(t.view.At(3, 0), -1.0f);
    EXPECT_EQ(t.view.At(3, 1), -2.0f);
    EXPECT_EQ(t.view.At(3, 2), -3.0f);
    EXPECT_EQ(t.view.At(3, 3), 1.0f);

    // Turned and moved, the view stays the inverse of the world.
    t.RotationY(5000);
    t.LocalRotationX(-3000);
    t.LocalRotationZ(700);
    t.Update();
    KestMatrix product;
    // The world times its inverse gives the identity. The tolerance of 1e-5 covers the rounding of
    // three chained turns.
    product.Multiply(&t.world, &t.view);
    EXPECT_TRUE(Near(product, IdentityMatrix(), 1e-5f));
    product.Multiply(&t.rotation, &t.inverseRotation);
    EXPECT_TRUE(Near(product, IdentityMatrix(), 1e-5f));

    // Copies carry the matrices into their own storage.
    const KestTransform copy(t);
    KestTransform assigned;
    assigned = t;
    // The cast gives both entries the same pointer type, which the list needs. Get must return
    // another address than in the source, or a later Update of one would change the other.
    for (const KestTransform* c : {&copy, static_cast<const KestTransform*>(&assigned)}) {
        EXPECT_NE(c->world.Get(), t.world.Get());
        EXPECT_TRUE(Near(c->world, t.world, 0));
        EXPECT_TRUE(Near(c->front, t.front.x, t.front.y, t.front.z, 0));
    }
}

TEST_F(KestTransforms, WorldAndLocalRotations)
{
    KestTransform t;
    t.SetPosition(4, 5, 6);
    // 65536 units make a full turn, so 16384 is 90 degrees: front swings from +z to +x and right
    // from +x to -z. A turn changes the axes and leaves the position alone.
    t.RotationY(16384);
    EXPECT_TRUE(Near(t.right, 0, 0, -1));
    EXPECT_TRUE(Near(t.front, 1, 0, 0));
    EXPECT_TRUE(Near(t.up, 0, 1, 0));
    EXPECT_TRUE(Near(t.position, 4, 5, 6));

    // On the default frame a local turn equals the world turn about the same axis.
    struct Case {
        void (KestTransform::*world)(i32);
        void (KestTransform::*local)(i32);
    } cases[] = {{&KestTransform::RotationX, &KestTransform::LocalRotationX},
                 {&KestTransform::RotationY, &KestTransform::LocalRotationY},
                 {&KestTransform::RotationZ, &KestTransform::LocalRotationZ}};
    for (const Case& c : cases) {
        // A quarter turn, about 16.5 degrees, and about -110 degrees, so small, large and negative
        // angles are covered.
        for (i32 angle : {16384, 3000, -20000}) {
            KestTransform w, l;
            (w.*c.world)(angle);
            (l.*c.local)(angle);
            EXPECT_TRUE(Near(w.right, l.right.x, l.right.y, l.right.z, 1e-6f)) << angle;
            EXPECT_TRUE(Near(w.up, l.up.x, l.up.y, l.up.z, 1e-6f)) << angle;
            EXPECT_TRUE(Near(w.front, l.front.x, l.front.y, l.front.z, 1e-6f)) << angle;
        }
    }
}

TEST_F(KestTransforms, LookAt)
{
    const KestVector3 origin(0, 0, 0), ahead(0, 0, 1), above(0, 5, 0), below(0, -2, 0), sideways(1, 0, 0);
    KestTransform t;
    // Leaves an old rotation behind, which LookAt must replace completely.
    t.RotationX(999);
    t.LookAt(&origin, &ahead, nullptr);
    EXPECT_TRUE(HasDefaultAxes(t));

    // Looking straight up, the result must be the same frame whether the up vector is missing,
    // sideways or ahead.
    for (const KestVector3* up : {static_cast<const KestVector3*>(nullptr), &sideways, &ahead}) {
        t.LookAt(&origin, &above, up);
        EXPECT_TRUE(Near(t.front, 0, 1, 0));
        EXPECT_TRUE(Near(t.up, 0, 0, -1));
        EXPECT_TRUE(Near(t.right, 1, 0, 0));
    }
    t.LookAt(&origin, &below, nullptr);
    EXPECT_TRUE(Near(t.front, 0, -1, 0));
    EXPECT_TRUE(Near(t.up, 0, 0, 1));
    EXPECT_TRUE(Near(t.right, 1, 0, 0));

    // The direction is (3, 0, 4) with length 5, hence front (0.6, 0, 0.8). Right is the world up
    // crossed with front, and the position becomes the eye.
    const KestVector3 eye(1, 2, 3), target(4, 2, 7);
    t.LookAt(&eye, &target, nullptr);
    EXPECT_TRUE(Near(t.front, 0.6f, 0, 0.8f));
    EXPECT_TRUE(Near(t.right, 0.8f, 0, -0.6f));
    EXPECT_TRUE(Near(t.position, 1, 2, 3));
}

TEST_F(KestTransforms, AnglesReadBack)
{
    KestTransform t;
    // An eighth of a turn, 45 degrees. The tolerance of one unit allows for rounding on the way
    // back.
    t.RotationY(8192);
    EXPECT_NEAR(t.GetYaw(), 8192, 1);
    EXPECT_EQ(t.GetPitch(), 0);

    t.Reset();
    t.LocalRotationX(-4000);  // pitch up: front turns toward +y
    EXPECT_NEAR(t.GetPitch(), 4000, 1);

    struct Roll {
        i32 turn, roll;
    } rolls[] = {{4096, 4096}, {-4096, -4096}, {28672, 28672}};
    // 28672 is 157.5 degrees, where the up axis points downward, so the roll must be told apart
    // from its mirror below a quarter turn.
    for (const Roll& r : rolls) {
        t.Reset();
        t.LocalRotationZ(r.turn);
        EXPECT_NEAR(t.GetRoll(), r.roll, 1) << r.turn;
    }

    // Straight up: the yaw comes from the up axis, the roll is 0.
    const KestVector3 origin(0, 0, 0), above(0, 5, 0);
    t.LookAt(&origin, &above, nullptr);
    // The up axis is (0, 0, -1) here, which is half a turn. Half and quarter turns read as 32767
    // and 16383, one unit below 32768 and 16384.
    EXPECT_EQ(t.GetYaw(), 32767);
    EXPECT_EQ(t.GetPitch(), 16383);
    EXPECT_EQ(t.GetRoll(), 0);
    // A front a rounding step longer than 1 still reads as straight up.
    t.front.Set(0, 1.0000001f, 0);
    // An arcsine of a value above 1 is not a number, so the excess must be cut off before the
    // angle is taken.
    EXPECT_EQ(t.GetPitch(), 16383);
    t.front.Set(0, 0.9999999f, 0.0004f);
    // The frame no longer fits together: right rises by 0.5 while front is only 0.0004 away from
    // vertical. The roll must still stay between -90 and 270 degrees, which are -16384 and 49152
    // units.
    t.right.Set(1, 0.5f, 0);
    EXPECT_GE(t.GetRoll(), -16384);
    EXPECT_LE(t.GetRoll(), 49152);
}
