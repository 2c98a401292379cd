// label: primitive
// The 2D point and line buffers on the null device: what a push keeps
// (capacity, clip, transform), how a line is clipped, and how the buffers
// live through a device loss.
#include "KestPoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Kest3D.h"
#include "KestLine.h"
#include "KestManagerStart.h"
#include "KestNullDeviceEnv.h"
#include "KestWorkArea.h"
#include "platform/gpu/null/PlatGpuNull.h"
#include "platform/window/PlatMessageBox.h"

namespace {

KestVertex2D V(f32 x, f32 y, f32 z = 32767.0f, KestColor colour = 0xFFFFFFFF, f32 rhw = 1.0f)
{
    return KestVertex2DAt(x, y, z, rhw, colour);
}

class KestPointTest : public KestNullDeviceEnv {
protected:
    void SetLinks() override
    {
        plat::SetMessageBoxAuto(true);
        plat::ClearRecordedMessageBoxes();
    }
    void SetUp() override
    {
        KestNullDeviceEnv::SetUp();
        if (HasFatalFailure()) return;
        StartLog();
        ASSERT_TRUE(KestStartManager(KestPoint::Initialize));
        ASSERT_TRUE(KestStartManager(KestLine::Initialize));
    }
    void TearDown() override
    {
        KestLine::Finalize();
        KestPoint::Finalize();
        KestNullDeviceEnv::TearDown();
    }

    // Update and Rendering of a point or line buffer, then the 20-byte
    // vertices the draw read.
    template <class Class>
    static std::vector<KestVertex2D> Drawn(KestHandle h)
    {
        plat::NullGpu().lastVertices.clear();
        ClearCalls();
        Class::Update(h);
        Class::Rendering(h);
        return DrawnVertices(KEST_POINT_VERTEX_SIZE);
    }
};

TEST_F(KestPointTest, ABufferHoldsOneVertexLessThanItsCapacity)
{
    const KestHandle points = KestPoint::Create(4);
    ASSERT_NE(points, KEST_NONE);
    const KestVertex2D p[4] = {V(1, 1), V(2, 2), V(3, 3), V(4, 4)};
    EXPECT_TRUE(KestPoint::Push(points, p, 3));
    EXPECT_FALSE(KestPoint::Push(points, p + 3, 1));
    const auto drawn = Drawn<KestPoint>(points);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_FLOAT_EQ(drawn[2].x, 3.0f);
    EXPECT_EQ(Calls("DrawPrimitive(1, 0, 3)").size(), 1u);
    EXPECT_EQ(Calls("SetFVF(0x44)").size(), 1u);
    EXPECT_EQ(Calls("SetStreamSource(0, buffer, 0, 20)").size(), 1u);

    // One call past the room keeps what fitted; the none handle refuses and
    // an empty call succeeds.
    KestPoint::ResetBuffer(points);
    EXPECT_FALSE(KestPoint::Push(points, p, 4));
    EXPECT_EQ(Drawn<KestPoint>(points).size(), 3u);
    EXPECT_FALSE(KestPoint::Push(KEST_NONE, p, 1));
    EXPECT_TRUE(KestPoint::Push(points, p, 0));
    EXPECT_EQ(KestPoint::Update(KEST_NONE), 0xFFFFFFFFu);

    // Lines: capacity 5 takes two lines, drawn as two.
    const KestHandle lines = KestLine::Create(5);
    const KestVertex2D l[6] = {V(1, 1), V(2, 2), V(3, 3), V(4, 4), V(5, 5), V(6, 6)};
    EXPECT_FALSE(KestLine::Push(lines, l, 3));
    EXPECT_EQ(Drawn<KestLine>(lines).size(), 4u);
    EXPECT_EQ(Calls("DrawPrimitive(2, 0, 2)").size(), 1u);
}

TEST_F(KestPointTest, PointsOutsideTheClipRectangleAreSkippedAndEdgesAreInside)
{
    const KestHandle h = KestPoint::Create(16);
    i32 rect[4] = {0, 0, 640, 480};
    Kest3D::SetClipRect2D(1, rect);
    const KestVertex2D p[5] = {V(640, 10), V(640.5f, 10), V(0, 480), V(-0.5f, 10), V(10, 480.5f)};
    EXPECT_TRUE(KestPoint::Push(h, p, 5));
    const auto drawn = Drawn<KestPoint>(h);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_FLOAT_EQ(drawn[0].x, 640.0f);
    EXPECT_FLOAT_EQ(drawn[1].y, 480.0f);

    // Off clears only the flag: the rectangle stays for the next on.
    Kest3D::SetClipRect2D(0, nullptr);
    EXPECT_EQ(KestPoint::GetState()->clipOn, 0);
    EXPECT_FLOAT_EQ(KestPoint::GetState()->clipRight, 640.0f);
    KestPoint::ResetBuffer(h);
    EXPECT_TRUE(KestPoint::Push(h, p, 5));
    EXPECT_EQ(Drawn<KestPoint>(h).size(), 5u);
}

TEST_F(KestPointTest, TheTwoDSettingsOfTheDeviceReachBothClassesAndTheCallersRecordsStay)
{
    // Start defaults: perspective off about the screen's centre with factor 5.
    for (const Kest2DState* s : {KestPoint::GetState(), KestLine::GetState()}) {
        EXPECT_EQ(s->perspectiveOn, 0);
        EXPECT_FLOAT_EQ(s->perspectiveX, 320.0f);
        EXPECT_FLOAT_EQ(s->depthFactor, 5.0f);
        EXPECT_FLOAT_EQ(s->zoomScale, 1.0f);
    }
    const KestHandle points = KestPoint::Create(16);
    const KestHandle lines = KestLine::Create(16);

    // Perspective off: the depth is scaled to 0-1 and the rhw kept.
    const KestVertex2D deep = V(100, 100, 65535.0f, 0xFF102030, 0.25f);
    ASSERT_TRUE(KestPoint::Push(points, &deep, 1));
    auto drawn = Drawn<KestPoint>(points);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_FLOAT_EQ(drawn[0].z, 1.0f);
    EXPECT_FLOAT_EQ(drawn[0].rhw, 0.25f);
    EXPECT_EQ(drawn[0].colour, 0xFF102030u);

    // Through the device's setters: the perspective halves the distance to
    // the centre at this depth (and divides the depth by its scale), the
    // zoom doubles it.
    Kest3D::SetPerspective2D(1, 320.0f, 240.0f, 100.0f);
    Kest3D::SetZoom2D(1, 320.0f, 240.0f, 2.0f);
    const KestVertex2D line[2] = {V(420, 240, 33422.35f), V(320, 340, 32767.0f)};
    ASSERT_TRUE(KestLine::Push(lines, line, 1));
    drawn = Drawn<KestLine>(lines);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_NEAR(drawn[0].x, 420.0f, 1e-2);
    EXPECT_NEAR(drawn[1].y, 440.0f, 1e-3);
    EXPECT_NEAR(drawn[1].z, 0.5f, 1e-4);
    EXPECT_NEAR(drawn[1].rhw, 2.0f, 1e-3);
    EXPECT_FLOAT_EQ(line[0].x, 420.0f);
    EXPECT_FLOAT_EQ(line[0].z, 33422.35f);
}

// A line is cut to its visible part: always two end points or none, so
// every later line of the list stays paired.
TEST_F(KestPointTest, ClippedLinesGiveTheirVisiblePartOrNothing)
{
    i32 rect[4] = {100, 100, 300, 200};
    Kest3D::SetClipRect2D(1, rect);
    const KestHandle h = KestLine::Create(64);
    struct Case {
        const char* name;
        KestVertex2D a, b;
        std::vector<std::pair<f32, f32>> expected;
    };
    const Case cases[] = {
        {"inside", V(110, 110), V(290, 190), {{110, 110}, {290, 190}}},
        {"on the edges", V(100, 100), V(300, 100), {{100, 100}, {300, 100}}},
        {"crosses the left edge", V(0, 150), V(200, 150), {{100, 150}, {200, 150}}},
        {"crosses the bottom edge, reversed", V(200, 150), V(200, 250), {{200, 150}, {200, 200}}},
        {"crosses through both sides", V(0, 150), V(400, 150), {{100, 150}, {300, 150}}},
        {"corner to corner beyond", V(50, 50), V(350, 250), {{125, 100}, {275, 200}}},
        {"wholly left", V(10, 110), V(90, 190), {}},
        {"misses the corner", V(260, 50), V(350, 140), {}},
        {"a point outside", V(50, 50), V(50, 50), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KestLine::ResetBuffer(h);
        const KestVertex2D line[2] = {c.a, c.b};
        ASSERT_TRUE(KestLine::Push(h, line, 1));
        const auto drawn = Drawn<KestLine>(h);
        ASSERT_EQ(drawn.size(), c.expected.size());
        for (size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_NEAR(drawn[i].x, c.expected[i].first, 1e-3) << i;
            EXPECT_NEAR(drawn[i].y, c.expected[i].second, 1e-3) << i;
        }
    }

    // The cut end takes interpolated depth, rhw and colour (channels
    // truncated); a run of mixed lines keeps its pairs.
    KestLine::ResetBuffer(h);
    const KestVertex2D mixed[6] = {V(0, 150, 0.0f, 0xFF000000, 1.0f),
                                   V(200, 150, 65535.0f, 0xFF0000FF, 3.0f),
                                   V(10, 10),
                                   V(20, 20),
                                   V(150, 120),
                                   V(160, 130)};
    ASSERT_TRUE(KestLine::Push(h, mixed, 3));
    const auto drawn = Drawn<KestLine>(h);
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_FLOAT_EQ(drawn[0].x, 100.0f);
    EXPECT_EQ(drawn[0].colour, 0xFF00007Fu);
    EXPECT_NEAR(drawn[0].z, 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(drawn[0].rhw, 2.0f);
    EXPECT_FLOAT_EQ(drawn[2].x, 150.0f);
    EXPECT_EQ(Calls("DrawPrimitive(2, 0, 2)").size(), 1u);
}

TEST_F(KestPointTest, ALostDeviceRedrawsTheSameVerticesAndAFailedRebuildIsNotDrawn)
{
    const KestHandle lines = KestLine::Create(16);
    const KestHandle points = KestPoint::Create(16);
    const KestVertex2D l[4] = {V(1, 1), V(2, 2), V(3, 3), V(4, 4)};
    ASSERT_TRUE(KestLine::Push(lines, l, 2));
    ASSERT_TRUE(KestPoint::Push(points, l, 3));
    const auto first = Drawn<KestLine>(lines);
    ASSERT_EQ(first.size(), 4u);

    // The stand-in refuses the reset while a default-pool buffer lives: a
    // clean reset shows both classes released theirs; Rendering alone then
    // draws what was pushed before.
    plat::GpuForceDeviceLost();
    Kest3D::Present(nullptr);
    EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
    plat::NullGpu().lastVertices.clear();
    KestLine::Rendering(lines);
    ASSERT_EQ(plat::NullGpu().lastVertices.size(), 4u * KEST_POINT_VERTEX_SIZE);
    EXPECT_EQ(std::memcmp(DrawnVertices(KEST_POINT_VERTEX_SIZE).data(), first.data(), 4 * sizeof(KestVertex2D)), 0);
    plat::NullGpu().lastVertices.clear();
    KestPoint::Rendering(points);
    EXPECT_EQ(plat::NullGpu().lastVertices.size(), 3u * KEST_POINT_VERTEX_SIZE);

    // A buffer that cannot be made again is neither locked nor drawn, and
    // comes back filled at the next reset.
    plat::NullGpu().failCreateVertexBuffer = true;
    plat::GpuForceDeviceLost();
    Kest3D::Present(nullptr);
    EXPECT_NE(ReadLog().find("頂点バッファのリストアに失敗"), std::string::npos);
    ClearCalls();
    EXPECT_NE(KestLine::Update(lines), plat::kGpuOk);
    KestLine::Rendering(lines);
    KestPoint::Rendering(points);
    EXPECT_TRUE(Calls("DrawPrimitive").empty());
    plat::NullGpu().failCreateVertexBuffer = false;
    plat::GpuForceDeviceLost();
    Kest3D::Present(nullptr);
    plat::NullGpu().lastVertices.clear();
    KestLine::Rendering(lines);
    EXPECT_EQ(plat::NullGpu().lastVertices.size(), 4u * KEST_POINT_VERTEX_SIZE);
}

TEST_F(KestPointTest, CreateAndReleaseLogTheirLinesAndAFailedCreateGivesTheSlotBack)
{
    plat::NullGpu().failCreateVertexBuffer = true;
    EXPECT_EQ(KestPoint::Create(64), KEST_NONE);
    plat::NullGpu().failCreateVertexBuffer = false;
    // A store that cannot be had, after the vertex buffer was made.
    EXPECT_EQ(KestLine::Create(1000000), KEST_NONE);
    const std::string failures = ReadLog();
    EXPECT_NE(failures.find("頂点バッファの生成に失敗 [ "), std::string::npos);
    EXPECT_NE(failures.find("頂点用メモリの確保に失敗"), std::string::npos);
    EXPECT_EQ(KestPoint::Create(64), 0u);
    EXPECT_EQ(KestLine::Create(64), 0u);

    KestLine::Finalize();
    g_workArea->line.count = 1;
    ASSERT_TRUE(KestStartManager(KestLine::Initialize));
    EXPECT_EQ(KestLine::Create(8), 0u);
    EXPECT_EQ(KestLine::Create(8), KEST_NONE);
    KestLine::Release(0);
    KestLine::Release(0);
    KestPoint::Release(0);
    KestPoint::Finalize();
    const std::string log = ReadLog();
    EXPECT_NE(log.find("　　　最大ライン数 [ 1 ]"), std::string::npos);
    EXPECT_NE(log.find("[ No.0 ] : 描画用頂点バッファ生成 : 頂点保存用バッファ生成 { "), std::string::npos);
    EXPECT_NE(log.find(" VERTEX COUNT [ 8 ] : VERTEX SIZE [ 20BYTE ] : "), std::string::npos);
    EXPECT_NE(log.find("空きラインが見つかりませんでした。"), std::string::npos);
    EXPECT_NE(log.find("KestPointクラスの解放"), std::string::npos);
    size_t releases = 0;
    for (size_t at = log.find("KestLine::Release"); at != std::string::npos; at = log.find("KestLine::Release", at + 1))
        ++releases;
    EXPECT_EQ(releases, 1u);
    // Finalize took the point manager's links with it.
    EXPECT_EQ(Kest3D::Links().onLostDevice[KEST3D_POINT], nullptr);
    EXPECT_EQ(Kest3D::Links().setClipRect[KEST2D_POINT], nullptr);
    ASSERT_TRUE(KestStartManager(KestPoint::Initialize));
    KestLine::Finalize();
    g_workArea->line.count = 256;
    ASSERT_TRUE(KestStartManager(KestLine::Initialize));
}

}  // namespace
