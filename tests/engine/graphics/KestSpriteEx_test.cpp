// label: sprite
// The extended sprites on the null device: how the queue is batched into
// draw calls, what the shapes queue, the class's own 2D transform, and the
// queue across a device loss.
#include "KestSpriteEx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KestManagerStart.h"
#include "KestSpriteTestEnv.h"
#include "platform/window/PlatMessageBox.h"

namespace {

constexpr u32 kAlpha = 1, kAdd = 2;

class KestSpriteExTest : public KestSpriteEnv {
protected:
    void SetLinks() override
    {
        plat::SetMessageBoxAuto(true);
        plat::ClearRecordedMessageBoxes();
    }
    void SetUp() override
    {
        KestSpriteEnv::SetUp();
        if (HasFatalFailure()) return;
        StartLog();
        ASSERT_TRUE(KestStartManager(KestSpriteEx::Initialize));
        texture_ = KestTexture::Create(32, 32, 0);
        textures_[0] = texture_;
    }
    void TearDown() override
    {
        KestSpriteEx::Finalize();
        KestSpriteEnv::TearDown();
    }
    // Renders the queue: the draw calls made, and the vertices of the last.
    static std::vector<std::string> Render()
    {
        ClearCalls();
        plat::NullGpu().lastVertices.clear();
        KestSpriteEx::Rendering();
        return Calls("DrawPrimitive(");
    }
    KestHandle texture_ = KEST_NONE;
    KestHandle textures_[4] = {KEST_NONE, KEST_NONE, KEST_NONE, KEST_NONE};
    const KestRect sources_[4] = {{0, 0, 32, 32}, {0, 0, 32, 32}, {0, 0, 32, 32}, {0, 0, 32, 32}};
};

TEST_F(KestSpriteExTest, RunsOfLikeTrianglesShareADrawCallOfAtMostSixtyFour)
{
    const KestRect d{10, 20, 30, 40};
    KestSpriteEx::DrawSquare(&d, 32767, sources_, 0xFFFFFFFF, textures_, kAlpha);
    KestSpriteEx::DrawSquare(&d, 32767, sources_, 0xFFFFFFFF, textures_, kAlpha);
    EXPECT_EQ(Render(), (std::vector<std::string>{"DrawPrimitive(4, 0, 4)"}));
    EXPECT_EQ(Calls("SetFVF(0x444)").size(), 1u);
    EXPECT_EQ(Calls("SetStreamSource(0, buffer, 0, 52)").size(), 1u);
    EXPECT_EQ(Calls("SetTexture("), (std::vector<std::string>{"SetTexture(0, texture)", "SetTexture(1, null)",
                                                              "SetTexture(2, null)", "SetTexture(3, null)"}));

    // Another blending type or another texture starts a new call; the
    // queue is drawn in push order.
    KestSpriteEx::DrawSquare(&d, 32767, sources_, 0xFFFFFFFF, textures_, kAdd);
    KestSpriteEx::DrawSquare(&d, 32767, sources_, 0xFFFFFFFF, nullptr, kAdd);
    EXPECT_EQ(Render(),
              (std::vector<std::string>{"DrawPrimitive(4, 0, 4)", "DrawPrimitive(4, 0, 2)", "DrawPrimitive(4, 0, 2)"}));
    EXPECT_EQ(Calls("SetTexture(0, null)").size(), 1u);

    // 65 like triangles: 64 and 1.
    KestSpriteEx::ResetBuffer();
    std::vector<KestVertex2D> tris;
    for (int i = 0; i < 65 * 3; ++i) tris.push_back(KestVertex2DAt(f32(i), 10, 32767, 1, 0xFFFFFFFF));
    EXPECT_TRUE(KestSpriteEx::PushTriangles(tris.data(), 65, textures_, kAlpha));
    EXPECT_EQ(Render(), (std::vector<std::string>{"DrawPrimitive(4, 0, 64)", "DrawPrimitive(4, 0, 1)"}));
    // The last batch's vertices: the 65th triangle.
    const auto last = DrawnVertices();
    ASSERT_EQ(last.size(), 3u);
    EXPECT_FLOAT_EQ(last[0].x, 192.0f);

    // Rendering does not empty the queue: a second call draws it again.
    EXPECT_EQ(Render().size(), 2u);
    EXPECT_TRUE(KestSpriteEx::ResetBuffer());
    EXPECT_TRUE(Render().empty());
}

TEST_F(KestSpriteExTest, ASquareTakesItsStageCoordinatesAndTheOffsets)
{
    const KestRect d{10, 20, 30, 40};
    KestSpriteEx::DrawSquare(&d, 32767, sources_, 0x80FFFFFF, textures_, kAlpha);
    Render();
    const auto v = DrawnVertices();
    ASSERT_EQ(v.size(), 6u);
    // TL TR BR, BR BL TL; positions moved by -0.5, texels inset by 0.5; a
    // stage without a texture gets 0.
    const f32 expected[6][4] = {{9.5f, 19.5f, 0.5f / 32, 0.5f / 32},    {39.5f, 19.5f, 31.5f / 32, 0.5f / 32},
                                {39.5f, 59.5f, 31.5f / 32, 31.5f / 32}, {39.5f, 59.5f, 31.5f / 32, 31.5f / 32},
                                {9.5f, 59.5f, 0.5f / 32, 31.5f / 32},   {9.5f, 19.5f, 0.5f / 32, 0.5f / 32}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]);
        EXPECT_FLOAT_EQ(v[i].u0, expected[i][2]);
        EXPECT_FLOAT_EQ(v[i].v0, expected[i][3]);
        EXPECT_FLOAT_EQ(v[i].u1, 0.0f);
        EXPECT_FLOAT_EQ(v[i].rhw, 1.0f);
        EXPECT_EQ(v[i].colour, 0x80FFFFFFu);
    }

    // The three-angle draw at angles 0: centred corners without the offset,
    // rhw 1 / depth.
    KestSpriteEx::ResetBuffer();
    EXPECT_TRUE(KestSpriteEx::DrawSquareRotateXYZ(&d, 1000, sources_, 0xFFFFFFFF, 0, 0, 0, textures_, kAlpha));
    Render();
    const auto xyz = DrawnVertices();
    ASSERT_EQ(xyz.size(), 6u);
    EXPECT_FLOAT_EQ(xyz[0].x, 10.0f);
    EXPECT_FLOAT_EQ(xyz[2].y, 60.0f);
    EXPECT_FLOAT_EQ(xyz[0].rhw, 1.0f / 1000.0f);
}

TEST_F(KestSpriteExTest, AFourSegmentRingStartsStraightUpAndQueuesEightTriangles)
{
    EXPECT_TRUE(
        KestSpriteEx::DrawRing(100, 100, 32767, sources_, 10, 20, 0xFF0000FF, 0xFFFF0000, 4, 1.0f, textures_, kAlpha));
    EXPECT_EQ(KestSpriteEx::GetQueueCount(), 8u);
    Render();
    const auto v = DrawnVertices();
    ASSERT_EQ(v.size(), 24u);
    // Segment 0: radius 2 at a0 (straight up), radius 2 at a1 (right),
    // radius 1 at a1; the centre moved by the position offset.
    EXPECT_NEAR(v[0].x, 99.5f, 1e-3);
    EXPECT_NEAR(v[0].y, 79.5f, 1e-3);
    EXPECT_EQ(v[0].colour, 0xFFFF0000u);
    EXPECT_NEAR(v[1].x, 119.5f, 1e-3);
    EXPECT_NEAR(v[1].y, 99.5f, 1e-3);
    EXPECT_NEAR(v[2].x, 109.5f, 1e-3);
    EXPECT_EQ(v[2].colour, 0xFF0000FFu);
    // Radius 2 takes u left, radius 1 u right; a0 takes v bottom.
    EXPECT_FLOAT_EQ(v[0].u0, 0.5f / 32);
    EXPECT_FLOAT_EQ(v[0].v0, 31.5f / 32);
    EXPECT_FLOAT_EQ(v[2].u0, 31.5f / 32);

    // No segments: nothing queued, still true.
    KestSpriteEx::ResetBuffer();
    EXPECT_TRUE(KestSpriteEx::DrawRing(100, 100, 32767, sources_, 10, 20, 0, 0, 0, 1.0f, textures_, kAlpha));
    EXPECT_TRUE(KestSpriteEx::DrawCylinder(100, 100, 32767, sources_, 10, 100, 0, -1, 1.0f, textures_, kAlpha));
    EXPECT_EQ(KestSpriteEx::GetQueueCount(), 0u);
    // A ribbon of three points: two quads, only stage 0 textured.
    const f32 x[3] = {10, 20, 30}, y[3] = {10, 10, 10}, z[3] = {32767, 32767, 32767}, w[3] = {2, 2, 2};
    const i32 a[3] = {0, 0, 0};
    const KestColor c[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    EXPECT_TRUE(KestSpriteEx::DrawRibbon(x, y, z, w, a, c, 3, sources_, texture_, kAdd));
    EXPECT_EQ(KestSpriteEx::GetQueueCount(), 4u);
    Render();
    EXPECT_EQ(Calls("SetTexture(0, texture)").size(), 1u);
}

TEST_F(KestSpriteExTest, TheClassesOwnTwoDStateAppliesWithoutDividingTheDepth)
{
    // Perspective on at the neutral depth: x and y stay, the depth is not
    // divided by the perspective's scale, rhw = 1 / depth.
    Kest3D::SetPerspective2D(1, 320.0f, 240.0f, 100.0f);
    const KestVertex2D tri[3] = {KestVertex2DAt(420, 240, 32767, 1, 0), KestVertex2DAt(420, 300, 32767, 1, 0),
                                 KestVertex2DAt(400, 240, 32767, 1, 0)};
    KestSpriteEx::PushTriangles(tri, 1, nullptr, kAlpha);
    Render();
    auto v = DrawnVertices();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_FLOAT_EQ(v[0].x, 420.0f);
    EXPECT_FLOAT_EQ(v[0].z, 32767.0f / 65535.0f);
    EXPECT_NEAR(v[0].rhw, 2.0f, 1e-3);

    // Clip on: a quad half outside queues only its visible part; one wholly
    // outside queues nothing and the draw still succeeds.
    Kest3D::SetPerspective2D(0, 320.0f, 240.0f, 100.0f);
    i32 rect[4] = {0, 0, 100, 100};
    Kest3D::SetClipRect2D(1, rect);
    KestSpriteEx::ResetBuffer();
    const KestRect half{50.5f, 10.5f, 100, 20};
    KestSpriteEx::DrawSquare(&half, 32767, sources_, 0xFFFFFFFF, textures_, kAlpha);
    EXPECT_GE(KestSpriteEx::GetQueueCount(), 2u);
    Render();
    for (const KestVertex2D& p : DrawnVertices()) EXPECT_LE(p.x, 100.0f);
    KestSpriteEx::ResetBuffer();
    const KestRect away{200, 200, 10, 10};
    EXPECT_TRUE(KestSpriteEx::DrawSquareRotate(&away, 32767, sources_, 0xFFFFFFFF, 4096, textures_, kAlpha));
    EXPECT_EQ(KestSpriteEx::GetQueueCount(), 0u);
}

TEST_F(KestSpriteExTest, TheQueueSurvivesADeviceLossAndAMissingBufferDrawsNothing)
{
    const KestRect d{10, 20, 30, 40};
    KestSpriteEx::DrawSquare(&d, 32767, sources_, 0xFFFFFFFF, textures_, kAlpha);
    // A clean reset shows the buffer was given back (the stand-in refuses
    // otherwise); the queue is drawn again afterwards.
    plat::GpuForceDeviceLost();
    Kest3D::Present(nullptr);
    EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
    EXPECT_EQ(Render().size(), 1u);

    // A buffer that cannot be made again: nothing is locked or drawn until
    // a later reset makes it.
    plat::NullGpu().failCreateVertexBuffer = true;
    plat::GpuForceDeviceLost();
    Kest3D::Present(nullptr);
    EXPECT_NE(ReadLog().find("頂点バッファの生成に失敗 ["), std::string::npos);
    EXPECT_TRUE(Render().empty());
    plat::NullGpu().failCreateVertexBuffer = false;
    plat::GpuForceDeviceLost();
    Kest3D::Present(nullptr);
    EXPECT_EQ(Render().size(), 1u);

    // A start without a buffer fails with its line.
    KestSpriteEx::Finalize();
    plat::NullGpu().failCreateVertexBuffer = true;
    EXPECT_FALSE(KestStartManager(KestSpriteEx::Initialize));
    plat::NullGpu().failCreateVertexBuffer = false;
    ASSERT_TRUE(KestStartManager(KestSpriteEx::Initialize));
    EXPECT_EQ(KestSpriteEx::GetQueueCount(), 0u);
}

}  // namespace
