// label: device
#include <string>

#include "KestNullDeviceEnv.h"

#include "Kest3D.h"
#include "KestCamera.h"
#include "KestMath.h"
#include "KestVector2.h"
#include "KestWorkArea.h"

namespace {

// The camera on its own; the tests that send it to a device start one.
class KestCameraTest : public KestNullDeviceEnv {
protected:
    // gtest constructs the fixture before it calls SetUp, so the flag is already false by then. A
    // test that needs the device calls StartDevice itself.
    KestCameraTest() { startDevice_ = false; }
    void TearDown() override
    {
        // The cameras go before the base takes its environment down. The slot test has already
        // called Finalize itself, so a second call in a row must be harmless.
        KestCamera::Finalize();
        KestNullDeviceEnv::TearDown();
    }
    // The game's camera: 60 degrees, 1 to 1000, 4:3, from (0, 10, -7) at the origin.
    KestHandle GameCamera()
    {
        const KestHandle c = KestCamera::Create();
        // The angle is in radians: 1.0471976 is pi / 3. Initialize has to come before this helper,
        // since Create takes a slot from the table.
        KestCamera::CreateProjection(c, 1.0471976f, 1.0f, 1000.0f, 1.3333334f);
        KestCamera::TransformReset(c);
        const KestVector3 eye(0, 10, -7), target(0, 0, 0);
        KestCamera::LookAt(c, &eye, &target, nullptr);
        // Update comes last because it multiplies the view by the projection, and both must be set
        // by then.
        KestCamera::Update(c);
        return c;
    }
    KestCameraBlock& Block() { return g_workArea->camera; }
};

void ExpectVector(const KestVector3& v, f32 x, f32 y, f32 z, f32 tolerance = 1e-3f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

bool IsIdentity(const KestMatrix& m)
{
    for (u32 i = 0; i < 16; ++i) {
        // In a 4 x 4 matrix stored as 16 floats the diagonal is at 0, 5, 10 and 15, the multiples
        // of 5. The comparison is exact, so it suits matrices that were set, not computed with
        // rounding.
        if (m.Get()[i] != ((i % 5 == 0) ? 1.0f : 0.0f)) return false;
    }
    return true;
}

TEST_F(KestCameraTest, SlotsAreTakenLowestFirstAndReleasedWithTheirLines)
{
    // The count must be set before Initialize, which sizes the table by it. With 2 slots the third
    // Create finds none free and returns KEST_NONE.
    Block().count = 2;
    StartLog();
    ASSERT_TRUE(KestCamera::Initialize(&Block()));
    EXPECT_EQ(KestCamera::Create(), 0u);
    EXPECT_EQ(KestCamera::Create(), 1u);
    EXPECT_EQ(KestCamera::Create(), KEST_NONE);
    KestCamera::Release(0);
    // Slot 0 is already free, so the quiet release reports false. The next Create takes 0 again
    // although slot 1 is still in use.
    EXPECT_FALSE(KestCamera::ReleaseQuiet(0));
    EXPECT_EQ(KestCamera::Create(), 0u);
    EXPECT_TRUE(KestCamera::ReleaseQuiet(0));
    KestCamera::Release(KEST_NONE);
    // Slot 1 is the only camera still held here, so Finalize must log a destroy line for No.1 and
    // none for No.0. The log is read afterwards to include those lines.
    KestCamera::Finalize();
    const std::string log = ReadLog();
    EXPECT_NE(log.find("KestCameraクラスの初期化"), std::string::npos);
    EXPECT_NE(log.find("　　　最大カメラ数 [ 2 ]"), std::string::npos);
    EXPECT_NE(log.find("KestCamera::Release</FONT></B> : [ No.0 ]"), std::string::npos);
    EXPECT_NE(log.find("Camera Destroy [ No.1 ]"), std::string::npos);
    EXPECT_EQ(log.find("Camera Destroy [ No.0 ]"), std::string::npos);
    EXPECT_EQ(Block().table, nullptr);
}

TEST_F(KestCameraTest, TheDefaultSlotCountIs256)
{
    EXPECT_EQ(Block().count, 256u);
    ASSERT_TRUE(KestCamera::Initialize(&Block()));
    for (u32 i = 0; i < 256; ++i) ASSERT_EQ(KestCamera::Create(), i);
    EXPECT_EQ(KestCamera::Create(), KEST_NONE);
}

TEST_F(KestCameraTest, NoneReadsTheActiveCameraAndSetsNothing)
{
    ASSERT_TRUE(KestCamera::Initialize(&Block()));
    KestMatrix m;
    KestCamera::GetView(KEST_NONE, &m);
    EXPECT_TRUE(IsIdentity(m));
    KestCamera::GetProjection(KEST_NONE, &m);
    EXPECT_TRUE(IsIdentity(m));
    // The odd start value shows that GetPosition really writes zeros when no camera is active,
    // rather than leaving the vector alone.
    KestVector3 p(5, 5, 5);
    KestCamera::GetPosition(KEST_NONE, &p);
    ExpectVector(p, 0, 0, 0);

    const KestHandle c = GameCamera();
    KestCamera::SetDevice(c);
    // Activating KEST_NONE must not clear the active camera, so the read below still finds the eye
    // of c.
    KestCamera::SetDevice(KEST_NONE);
    KestCamera::GetPosition(KEST_NONE, &p);
    ExpectVector(p, 0, 10, -7);
}

TEST_F(KestCameraTest, UpdateWithoutAProjectionGivesAZeroProduct)
{
    ASSERT_TRUE(KestCamera::Initialize(&Block()));
    const KestHandle c = KestCamera::Create();
    // The view of a new camera is the identity, so a product of zeros can only come from a
    // projection that is still zero.
    KestCamera::Update(c);
    KestMatrix m;
    KestCamera::GetViewProjection(c, &m);
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(m.Get()[i], 0.0f);
    KestCamera::GetView(c, &m);
    EXPECT_TRUE(IsIdentity(m));
}

TEST_F(KestCameraTest, OrthoProjectionStoresItsShape)
{
    ASSERT_TRUE(KestCamera::Initialize(&Block()));
    const KestHandle c = KestCamera::Create();
    KestCamera::CreateOrthoProjection(c, 640, 480, 1, 1000);
    EXPECT_EQ(Block().table[c].fovY, 1.0f);
    // 640 / 480 gives the aspect, compared exactly as a float.
    EXPECT_EQ(Block().table[c].aspect, 1.3333334f);
    EXPECT_EQ(Block().table[c].farZ, 1000.0f);
}

TEST_F(KestCameraTest, LookAtBuildsTheFrame)
{
    ASSERT_TRUE(KestCamera::Initialize(&Block()));
    const KestHandle c = KestCamera::Create();
    const KestVector3 down(0, 10, 0), origin(0, 0, 0);
    // Looking straight down, the front is parallel to the y axis, and a cross product with that
    // axis as up would vanish. The camera has to fall back to +z as up, which leaves +x as right.
    KestCamera::LookAt(c, &down, &origin, nullptr);
    KestVector3 v;
    KestCamera::GetUp(c, &v);
    ExpectVector(v, 0, 0, 1);
    KestCamera::GetRight(c, &v);
    ExpectVector(v, 1, 0, 0);

    const KestHandle g = GameCamera();
    KestCamera::GetFront(g, &v);
    // The front is (0, -10, 7) divided by its length, the root of 149 or about 12.207. Up is at a
    // right angle to it in the same plane, hence the swapped values below.
    ExpectVector(v, 0, -0.819f, 0.573f);
    KestCamera::GetRight(g, &v);
    ExpectVector(v, 1, 0, 0);
    KestCamera::GetUp(g, &v);
    ExpectVector(v, 0, 0.573f, 0.819f);
}

TEST_F(KestCameraTest, VisibilityAgainstTheActiveFrustum)
{
    ASSERT_TRUE(KestCamera::Initialize(&Block()));
    // IsVisible takes no camera handle and tests against the active one, so a camera must be
    // activated first.
    KestCamera::SetDevice(GameCamera());
    KestMatrix identity;
    identity.Identity();
    struct Case {
        KestVector3 lo, hi;
        bool visible;
    };
    const Case cases[] = {
        {{-1, -1, -1}, {1, 1, 1}, true},        // around the target
        {{-1, 2000, -1}, {1, 2010, 1}, false},  // far beyond the far plane, up the view
        {{-1, 30, -40}, {1, 32, -38}, false},   // behind the eye
    };
    for (const Case& c : cases) {
        KestBox box;
        KestMath::CreateBox(&box, &c.lo, &c.hi, &identity);
        // The lower y differs in each case (-1, 2000, 30) and so names the one that failed.
        EXPECT_EQ(KestCamera::IsVisible(&box), c.visible) << c.lo.y;
    }
}

TEST_F(KestCameraTest, ActivatingSendsViewThenProjectionToTheDevice)
{
    StartDevice();
    ASSERT_TRUE(KestCamera::Initialize(&Block()));
    const KestHandle c = GameCamera();
    // Cleared after the camera is built, so that only the calls made by SetCamera are counted.
    plat::NullGpuCalls().clear();
    Kest3D::SetCamera(c);
    const auto sent = plat::NullGpuCallsStartingWith("SetTransform(");
    ASSERT_EQ(sent.size(), 2u);
    // rfind with position 0 matches only at the start of the string, so a result of 0 means the
    // call has this prefix.
    EXPECT_EQ(sent[0].rfind("SetTransform(2, 1 0 0 0 / ", 0), 0u);
    EXPECT_EQ(sent[1].rfind("SetTransform(3, ", 0), 0u);
    // After a reset the kept camera is sent again.
    plat::NullGpuCalls().clear();
    Kest3D::ResetDevice(1);
    EXPECT_EQ(plat::NullGpuCallsStartingWith("SetTransform(").size(), 2u);
}

TEST_F(KestCameraTest, WorldToScreenAndBackThroughTheActiveCamera)
{
    StartDevice();
    ASSERT_TRUE(KestCamera::Initialize(&Block()));
    Kest3D::SetCamera(GameCamera());
    KestVector3 target(0, 0, 0);
    KestVector2 screen;
    Kest3D::WorldToScreen(&target, &screen);
    EXPECT_NEAR(screen.x, 320.0f, 1e-3f);
    EXPECT_NEAR(screen.y, 240.0f, 1e-3f);
    EXPECT_NEAR(target.x, 0.0f, 1e-6f);  // the point now holds its projection
    EXPECT_GT(target.z, 0.0f);

    // A projection matrix that maps (1, 1) straight through.
    KestMatrix identity;
    identity.Identity();
    // With both matrices the identity the point is its own projection: x = (1 + 1) / 2 * 640 = 640
    // and y = (1 - 1) / 2 * 480 = 0, as screen y runs downwards.
    KestCamera::SetMatrices(&identity, &identity);
    KestVector3 corner(1, 1, 0.5f);
    Kest3D::WorldToScreen(&corner, &screen);
    EXPECT_EQ(screen.x, 640.0f);
    EXPECT_EQ(screen.y, 0.0f);
    // Half of 641 is 320.5, but 320 is expected: the fraction is dropped.
    const KestWinRect odd = {0, 0, 641, 480};
    Kest3D::SetViewport(&odd);
    KestVector3 centre(0, 0, 0);
    Kest3D::WorldToScreen(&centre, &screen);
    EXPECT_EQ(screen.x, 320.0f);

    const KestWinRect full = {0, 0, 640, 480};
    // The steps above replaced the viewport and the matrices, so both are set again before the way
    // back is tested.
    Kest3D::SetViewport(&full);
    Kest3D::SetCamera(GameCamera());
    // The middle of the screen at depth 0 is a point on the near plane, which lies 1 unit from the
    // eye.
    const f32 s[3] = {320.0f, 240.0f, 0.0f};
    KestVector3 near;
    Kest3D::ScreenToWorld(&near, s);
    // One unit from the eye along the view: (0, 10, -7) + front.
    ExpectVector(near, 0, 10 - 0.819f, -7 + 0.573f, 2e-3f);
    KestVector3 inView;
    Kest3D::ScreenToView(&inView, s);
    ExpectVector(inView, 0, 0, 1.0f, 2e-3f);
}

}  // namespace
