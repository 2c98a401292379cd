// label: primitive
// Points, lines and the wave grid on the OpenGL device, headless.
#include "KestEffect.h"
#include "KestGlEnv.h"
#include "KestLine.h"
#include "KestManagerStart.h"
#include "KestPoint.h"
#include "KestPrimitive.h"
#include "KestTexture.h"
#include "KestWorkArea.h"

namespace {

// Draws points, lines and a grid through the buffer classes on an OpenGL device and reads pixels
// back. Start-up goes from the device to the texture, primitive, point and line managers, and
// teardown undoes it in reverse, so no manager outlives the device it draws with.
class KestPointGl : public KestGlEnv {
protected:
    void SetUp() override
    {
        KestGlEnv::SetUp();
        // An ASSERT in the base SetUp returns from that function alone; without this check the
        // managers would start on a device that never came up.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(KestStartManager(KestTexture::Initialize));
        ASSERT_TRUE(KestStartManager(KestPrimitive::Initialize));
        ASSERT_TRUE(KestStartManager(KestPoint::Initialize));
        ASSERT_TRUE(KestStartManager(KestLine::Initialize));
        // Black lets the tests read an unlit pixel as 0.
        ASSERT_TRUE(Kest3D::Clear(KestClear::Target, 0xFF000000, 1.0f, 0, nullptr));
        Kest3D::SetTexture(0, KEST_NONE);
    }
    void TearDown() override
    {
        KestLine::Finalize();
        KestPoint::Finalize();
        KestPrimitive::Finalize();
        KestTexture::Finalize();
        KestGlEnv::TearDown();
    }
};

TEST_F(KestPointGl, PointsAndClippedLinesLightTheirPixels)
{
    const KestHandle points = KestPoint::Create(16);
    const KestHandle lines = KestLine::Create(16);
    const KestVertex2D p[2] = {KestVertex2DAt(50, 60, 32767, 1, 0xFFFF0000),
                               KestVertex2DAt(52, 60, 32767, 1, 0xFF00FF00)};
    ASSERT_TRUE(KestPoint::Push(points, p, 2));
    // A horizontal line across the clip rectangle's right edge stops there.
    i32 rect[4] = {0, 0, 300, 480};
    // The push does the cutting, so the rectangle must be set before the line goes in; of the span
    // 100 to 400, the part up to 300 is kept.
    Kest3D::SetClipRect2D(1, rect);
    const KestVertex2D l[2] = {KestVertex2DAt(100, 200, 32767, 1, 0xFF0000FF),
                               KestVertex2DAt(400, 200, 32767, 1, 0xFF0000FF)};
    ASSERT_TRUE(KestLine::Push(lines, l, 1));
    KestPoint::Update(points);
    KestLine::Update(lines);
    ASSERT_TRUE(Kest3D::BeginScene());
    KestPoint::Rendering(points);
    KestLine::Rendering(lines);
    Kest3D::EndScene();
    EXPECT_EQ(Pixel(50, 60), 0xFF0000u);
    EXPECT_EQ(Pixel(52, 60), 0x00FF00u);
    // The gap between the points at 50 and 52 stays dark, which holds a point to one pixel.
    EXPECT_EQ(Pixel(51, 60), 0u);
    EXPECT_EQ(Pixel(150, 200), 0x0000FFu);
    EXPECT_EQ(Pixel(298, 200), 0x0000FFu);
    EXPECT_EQ(Pixel(310, 200), 0u);
}

// A lit flat grid over the whole screen is one even grey.
TEST_F(KestPointGl, ALitFlatWaveGridCoversTheScreenInGrey)
{
    const KestHandle h = KestPrimitive::Create(4096, KEST_PRIMITIVE_TYPE_TEX1, 0);
    KestEffectGrid* g = KestEffect::Create(9, 9, -1, -1);
    ASSERT_NE(g, nullptr);
    KestEffect::Update(g, 0xFF, 1);
    KestEffect::Draw(g, h);
    KestPrimitive::Update(h);
    ASSERT_TRUE(Kest3D::BeginScene());
    KestPrimitive::Rendering(h);
    Kest3D::EndScene();
    // Two opposite corners and the centre: a grid that stopped short or was shaded unevenly would
    // fail at one of them.
    for (auto [x, y] : {std::pair{5u, 5u}, {320u, 240u}, {630u, 470u}})
        EXPECT_EQ(Pixel(x, y), 0xCFCFCFu) << x << "," << y;
    KestEffect::Release(g);
}

}  // namespace
