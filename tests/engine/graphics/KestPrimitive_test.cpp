// label: primitive
// The batched 2D buffers on the null device: what a push stores, in which
// order a buffer draws, and how a buffer lives through a device loss.
#include "KestPrimitive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Kest3D.h"
#include "KestMemory.h"
#include "KestSystem.h"
#include "KestTestEnv.h"
#include "KestWorkArea.h"
#include "platform/gpu/null/PlatGpuNull.h"

namespace {

void* const kWindow = reinterpret_cast<void*>(0x1000);
constexpr f32 kInv65535 = 1.0f / 65535.0f;

KestVertex2D V(f32 x, f32 y, f32 z = 32767.0f, KestColor colour = 0xFFFFFFFF)
{
    KestVertex2D v{};
    v.x = x;
    v.y = y;
    v.z = z;
    v.rhw = 1.0f;
    v.colour = colour;
    return v;
}

class KestPrimitiveTest : public KestTestEnv {
protected:
    void SetUp() override
    {
        KestTestEnv::SetUp();
        plat::SetGpuBackend("null");
        plat::NullGpuReset();
        Kest3D::Links() = {};
        Kest3D::Links().sleep = [](u32) {};
        Kest3D::Links().exitProgram = [] {};
        Kest3D::Links().messageBox = [](const char* caption, const char*, u32) {
            s_boxes.push_back(caption);
            return 1;
        };
        s_boxes.clear();
        KestSystem::SetScreenSize(640, 480, true);
        ASSERT_TRUE(Kest3D::Initialize(&g_workArea->d3d));
        ASSERT_TRUE(Kest3D::Start(kWindow, 1));
        StartLog();
        ASSERT_TRUE(KestPrimitive::Initialize(&g_workArea->primitive));
    }
    void TearDown() override
    {
        KestPrimitive::Finalize();
        Kest3D::Finalize();
        Kest3D::Links() = {};
        KestTestEnv::TearDown();
    }

    // Update and Rendering, then the vertices the draw read (type 4 buffers).
    std::vector<KestVertex2D> Drawn(KestHandle h)
    {
        plat::NullGpu().lastVertices.clear();
        plat::NullGpuCalls().clear();
        KestPrimitive::Update(h);
        KestPrimitive::Rendering(h);
        const auto& bytes = plat::NullGpu().lastVertices;
        std::vector<KestVertex2D> out(bytes.size() / sizeof(KestVertex2D));
        if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(KestVertex2D));
        return out;
    }
    static std::vector<std::string> s_boxes;
};

std::vector<std::string> KestPrimitiveTest::s_boxes;

// ---------------------------------------------------------------------------
// Transform: perspective, zoom, virtual-screen scale.

TEST_F(KestPrimitiveTest, PerspectiveZoomAndScaleMoveVerticesAsTheStateSays)
{
    struct Case {
        const char* name;
        u8 perspective;
        u8 zoom;
        f32 zoomScale;
        f32 depth;
        f32 x, y;    // expected position
        f32 z, rhw;  // expected depth and rhw (NaN: not checked)
    };
    const f32 any = std::numeric_limits<f32>::quiet_NaN();
    const Case cases[] = {
        {"plain", 0, 0, 1.0f, 32767.0f, 420.0f, 240.0f, 32767.0f * kInv65535, 1.0f},
        {"perspective, neutral depth", 1, 0, 1.0f, 32767.0f, 420.0f, 240.0f, 0.5f, 2.0f},
        {"perspective halves the distance", 1, 0, 1.0f, 33422.35f, 370.0f, 240.0f, any, any},
        {"zoom doubles the distance", 0, 1, 2.0f, 32767.0f, 520.0f, 240.0f, any, 1.0f},
        {"perspective then zoom", 1, 1, 2.0f, 33422.35f, 420.0f, 240.0f, any, any},
    };
    const KestHandle h = KestPrimitive::Create(64, KEST_PRIMITIVE_TYPE_TEX4, 0);
    ASSERT_NE(h, KEST_NONE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Kest3D::SetPerspective2D(c.perspective, 320.0f, 240.0f, 100.0f);
        Kest3D::SetZoom2D(c.zoom, 320.0f, 240.0f, c.zoomScale);
        KestPrimitive::ResetBuffer(h);
        const KestVertex2D tri[3] = {V(420, 240, c.depth), V(420, 300, c.depth), V(400, 240, c.depth)};
        ASSERT_TRUE(KestPrimitive::Push(h, tri, 1));
        const auto drawn = Drawn(h);
        ASSERT_EQ(drawn.size(), 3u);
        EXPECT_NEAR(drawn[0].x, c.x, 1e-3);
        EXPECT_NEAR(drawn[0].y, c.y, 1e-3);
        if (!std::isnan(c.z)) {
            EXPECT_NEAR(drawn[0].z, c.z, 1e-4);
        }
        if (!std::isnan(c.rhw)) {
            EXPECT_NEAR(drawn[0].rhw, c.rhw, 1e-4);
        }
    }

    // Below the neutral depth by more than 65535 / factor the vertex lands on
    // the far side of the centre with a negative depth.
    Kest3D::SetPerspective2D(1, 320.0f, 240.0f, 100.0f);
    Kest3D::SetZoom2D(0, 320.0f, 240.0f, 1.0f);
    KestPrimitive::ResetBuffer(h);
    const KestVertex2D far[3] = {V(420, 240, 32000), V(420, 300, 32000), V(400, 240, 32000)};
    ASSERT_TRUE(KestPrimitive::Push(h, far, 1));
    const auto drawn = Drawn(h);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_LT(drawn[0].x, 320.0f);
    EXPECT_LT(drawn[0].z, 0.0f);

    // The virtual screen scales to back-buffer pixels last; the caller's
    // records stay as they were.
    Kest3D::SetPerspective2D(0, 320.0f, 240.0f, 100.0f);
    KestSystem::SetVirtualScreenSize(1280, 960, 640, 480);
    KestPrimitive::ResetBuffer(h);
    ASSERT_TRUE(KestPrimitive::Push(h, far, 1));
    const auto scaled = Drawn(h);
    ASSERT_EQ(scaled.size(), 3u);
    EXPECT_FLOAT_EQ(scaled[1].x, 840.0f);
    EXPECT_FLOAT_EQ(scaled[1].y, 600.0f);
    EXPECT_FLOAT_EQ(far[1].x, 420.0f);
    EXPECT_FLOAT_EQ(far[1].z, 32000.0f);
}

// ---------------------------------------------------------------------------
// The clipper.

TEST_F(KestPrimitiveTest, ClippingKeepsInsideTrianglesAndCutsCrossingOnes)
{
    i32 rect[4] = {100, 100, 300, 200};
    Kest3D::SetClipRect2D(1, rect);
    const KestHandle h = KestPrimitive::Create(64, KEST_PRIMITIVE_TYPE_TEX4, 0);
    ASSERT_NE(h, KEST_NONE);

    struct Case {
        const char* name;
        KestVertex2D tri[3];
        std::vector<std::pair<f32, f32>> expected;  // stored positions, in order
    };
    const Case cases[] = {
        {"wholly left", {V(10, 120), V(50, 150), V(90, 180)}, {}},
        {"wholly below", {V(150, 250), V(200, 260), V(250, 201)}, {}},
        {"inside, same order", {V(110, 110), V(200, 150), V(120, 190)}, {{110, 110}, {200, 150}, {120, 190}}},
        {"on the edges is inside", {V(100, 100), V(300, 100), V(300, 200)}, {{100, 100}, {300, 100}, {300, 200}}},
        // One corner past the left edge: a quadrilateral as two triangles
        // sharing the first emitted vertex.
        {"one corner left",
         {V(50, 150), V(150, 110), V(150, 190)},
         {{100, 130}, {150, 110}, {150, 190}, {100, 130}, {150, 190}, {100, 170}}},
        // A corner past two edges at once: a pentagon, three triangles.
        {"one corner past the top left",
         {V(50, 50), V(250, 110), V(150, 190)},
         {{216.6667f, 100},
          {250, 110},
          {150, 190},
          {216.6667f, 100},
          {150, 190},
          {100, 120},
          {216.6667f, 100},
          {100, 120},
          {100, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KestPrimitive::ResetBuffer(h);
        ASSERT_TRUE(KestPrimitive::Push(h, c.tri, 1));
        EXPECT_EQ(KestPrimitive::GetRequestCount(h), c.expected.size());
        const auto drawn = Drawn(h);
        ASSERT_EQ(drawn.size(), c.expected.size());
        for (size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_NEAR(drawn[i].x, c.expected[i].first, 1e-3) << i;
            EXPECT_NEAR(drawn[i].y, c.expected[i].second, 1e-3) << i;
        }
    }

    // The crossing interpolates every field; colour channels truncate.
    KestPrimitive::ResetBuffer(h);
    KestVertex2D a = V(0, 150, 0.0f, 0xFF000000), b = V(200, 150, 65535.0f, 0xFF0000FF), c = V(200, 160, 0.0f);
    a.u0 = 0.0f;
    b.u0 = 1.0f;
    a.v3 = 2.0f;
    b.v3 = 4.0f;
    const KestVertex2D cut[3] = {a, b, c};
    ASSERT_TRUE(KestPrimitive::Push(h, cut, 1));
    const auto drawn = Drawn(h);
    ASSERT_GE(drawn.size(), 3u);
    // The fan starts at the crossing of a -> b at x = 100.
    const KestVertex2D& crossing = drawn[0];
    EXPECT_FLOAT_EQ(crossing.x, 100.0f);
    EXPECT_EQ(crossing.colour, 0xFF00007Fu);
    EXPECT_FLOAT_EQ(crossing.u0, 0.5f);
    EXPECT_FLOAT_EQ(crossing.v3, 3.0f);
    EXPECT_NEAR(crossing.z, 0.5f, 1e-6);

    // Clip off again: a triangle far outside is kept as it is.
    Kest3D::SetClipRect2D(0, rect);
    KestPrimitive::ResetBuffer(h);
    const KestVertex2D outside[3] = {V(-500, -500), V(-400, -500), V(-400, -400)};
    ASSERT_TRUE(KestPrimitive::Push(h, outside, 1));
    EXPECT_EQ(Drawn(h).size(), 3u);
}

TEST_F(KestPrimitiveTest, ClippingDropsCornersWithoutAFinitePosition)
{
    i32 rect[4] = {0, 0, 640, 480};
    Kest3D::SetClipRect2D(1, rect);
    const KestHandle h = KestPrimitive::Create(64, KEST_PRIMITIVE_TYPE_TEX4, 0);
    const f32 inf = std::numeric_limits<f32>::infinity(), nan = std::numeric_limits<f32>::quiet_NaN();
    const KestVertex2D bad[6] = {V(100, 100), V(inf, 100), V(100, 200), V(100, 100), V(nan, nan), V(100, 200)};
    EXPECT_TRUE(KestPrimitive::Push(h, bad, 2));
    EXPECT_EQ(KestPrimitive::GetRequestCount(h), 0u);
    EXPECT_TRUE(Drawn(h).empty());

    // The perspective's pole gives infinite positions; clipped, nothing is
    // stored, and the buffer goes on taking triangles.
    Kest3D::SetPerspective2D(1, 320.0f, 240.0f, 100.0f);
    const f32 pole = 32767.0f - 65535.0f / 100.0f;
    const KestVertex2D atPole[3] = {V(400, 100, pole), V(500, 100, pole), V(500, 200, pole)};
    EXPECT_TRUE(KestPrimitive::Push(h, atPole, 1));
    Kest3D::SetPerspective2D(0, 320.0f, 240.0f, 100.0f);
    const KestVertex2D good[3] = {V(100, 100), V(200, 100), V(200, 200)};
    EXPECT_TRUE(KestPrimitive::Push(h, good, 1));
    EXPECT_EQ(Drawn(h).size(), 3u);
}

// ---------------------------------------------------------------------------
// Capacity, depth order, the frame cycle.

TEST_F(KestPrimitiveTest, AFullBufferDropsTheRestOfTheCallSilently)
{
    const KestVertex2D tris[9] = {V(1, 1), V(2, 1), V(2, 2), V(3, 3), V(4, 3), V(4, 4), V(5, 5), V(6, 5), V(6, 6)};
    for (u8 sorted : {0, 1}) {
        SCOPED_TRACE(sorted ? "sorted" : "unsorted");
        // Six vertices hold one triangle, not two.
        const KestHandle six = KestPrimitive::Create(6, KEST_PRIMITIVE_TYPE_TEX4, sorted);
        ASSERT_NE(six, KEST_NONE);
        EXPECT_TRUE(KestPrimitive::Push(six, tris, 1));
        EXPECT_FALSE(KestPrimitive::Push(six, tris + 3, 1));
        EXPECT_EQ(KestPrimitive::GetRequestCount(six), 6u);
        EXPECT_EQ(Drawn(six).size(), 3u);

        // One call of three triangles into room for two: the first two stay.
        const KestHandle seven = KestPrimitive::Create(7, KEST_PRIMITIVE_TYPE_TEX4, sorted);
        EXPECT_FALSE(KestPrimitive::Push(seven, tris, 3));
        const auto drawn = Drawn(seven);
        ASSERT_EQ(drawn.size(), 6u);
        EXPECT_TRUE(plat::NullGpuCallsStartingWith("DrawPrimitive(4, 0, 2)").size() == 1);
        KestPrimitive::Release(six);
        KestPrimitive::Release(seven);
    }
    EXPECT_FALSE(KestPrimitive::Push(KEST_NONE, tris, 1));
    EXPECT_EQ(KestPrimitive::GetRequestCount(KEST_NONE), 0u);
}

TEST_F(KestPrimitiveTest, SortedBuffersDrawDeepBucketsFirstAndTheLastPushFirstWithinABucket)
{
    const KestHandle sorted = KestPrimitive::Create(64, KEST_PRIMITIVE_TYPE_TEX4, 1);
    const KestHandle unsorted = KestPrimitive::Create(64, KEST_PRIMITIVE_TYPE_TEX4, 0);
    // Each triangle is told apart by its first x.
    const auto tri = [](f32 id, f32 depth, std::vector<KestVertex2D>& out) {
        for (int i = 0; i < 3; ++i) out.push_back(V(id, f32(i), depth));
    };
    std::vector<KestVertex2D> in;
    tri(1, 0.0f, in);      // key 0: drawn last
    tri(2, 40000.0f, in);  // deep
    tri(3, 65535.0f, in);  // key 8191: dropped
    tri(4, 20000.0f, in);
    tri(5, 40000.0f, in);  // same key as 2: drawn before it
    tri(6, 65534.0f, in);  // deepest kept
    ASSERT_TRUE(KestPrimitive::Push(sorted, in.data(), 6));
    ASSERT_TRUE(KestPrimitive::Push(unsorted, in.data(), 6));
    EXPECT_EQ(KestPrimitive::GetRequestCount(sorted), 18u);

    const auto order = [&](KestHandle h) {
        std::vector<int> ids;
        const auto drawn = Drawn(h);
        for (size_t i = 0; i < drawn.size(); i += 3) ids.push_back(int(std::lround(drawn[i].x)));
        return ids;
    };
    EXPECT_EQ(order(sorted), (std::vector<int>{6, 5, 2, 4, 1}));
    EXPECT_EQ(order(unsorted), (std::vector<int>{1, 2, 3, 4, 5, 6}));

    // A negative key (perspective behind the pole) and a NaN depth drop too.
    KestPrimitive::ResetBuffer(sorted);
    Kest3D::SetPerspective2D(1, 320.0f, 240.0f, 100.0f);
    std::vector<KestVertex2D> odd;
    tri(7, 32000.0f, odd);
    tri(8, std::numeric_limits<f32>::quiet_NaN(), odd);
    tri(9, 32767.0f, odd);
    ASSERT_TRUE(KestPrimitive::Push(sorted, odd.data(), 3));
    EXPECT_EQ(order(sorted), (std::vector<int>{9}));

    // ResetBuffer empties every bucket: nothing is drawn afterwards.
    KestPrimitive::ResetBuffer(sorted);
    EXPECT_TRUE(Drawn(sorted).empty());
    EXPECT_TRUE(plat::NullGpuCallsStartingWith("DrawPrimitive").empty());
}

TEST_F(KestPrimitiveTest, AStoredTypeKeepsOnlyItsLeadingBytesAndDrawsWithItsFormat)
{
    KestVertex2D v[3] = {V(10, 10, 0, 0x11223344), V(20, 10, 0, 0x55667788), V(20, 20)};
    v[0].u0 = 0.25f;
    v[0].v0 = 0.75f;
    for (u32 type = 0; type < KEST_PRIMITIVE_TYPE_COUNT; ++type) {
        SCOPED_TRACE(type);
        const u32 size = KEST_PRIMITIVE_VERTEX_FORMATS[type].vertexSize;
        const KestHandle h = KestPrimitive::Create(16, type, type % 2);
        ASSERT_NE(h, KEST_NONE);
        ASSERT_TRUE(KestPrimitive::Push(h, v, 1));
        Drawn(h);
        const auto& bytes = plat::NullGpu().lastVertices;
        ASSERT_EQ(bytes.size(), 3u * size);
        KestVertex2D first{};
        std::memcpy(&first, bytes.data(), size);
        EXPECT_FLOAT_EQ(first.x, 10.0f);
        EXPECT_EQ(first.colour, 0x11223344u);
        if (type >= 1) {
            EXPECT_FLOAT_EQ(first.v0, 0.75f);
        }
        KestVertex2D second{};
        std::memcpy(&second, bytes.data() + size, size);
        EXPECT_EQ(second.colour, 0x55667788u);
        char fvf[32], stream[48];
        std::snprintf(fvf, sizeof fvf, "SetFVF(0x%X)", KEST_PRIMITIVE_VERTEX_FORMATS[type].fvf);
        std::snprintf(stream, sizeof stream, "SetStreamSource(0, buffer, 0, %u)", size);
        EXPECT_EQ(plat::NullGpuCallsStartingWith(fvf).size(), 1u);
        EXPECT_EQ(plat::NullGpuCallsStartingWith(stream).size(), 1u);
        KestPrimitive::Release(h);
    }
}

TEST_F(KestPrimitiveTest, ABufferNotResetDrawsItsLastContentAgainAndSurvivesADeviceReset)
{
    const KestHandle sorted = KestPrimitive::Create(64, KEST_PRIMITIVE_TYPE_TEX4, 1);
    const KestHandle unsorted = KestPrimitive::Create(64, KEST_PRIMITIVE_TYPE_TEX4, 0);
    const KestVertex2D tris[6] = {V(1, 1, 100), V(2, 1, 100), V(2, 2, 100), V(3, 3, 200), V(4, 3, 200), V(4, 4, 200)};
    for (KestHandle h : {sorted, unsorted}) ASSERT_TRUE(KestPrimitive::Push(h, tris, 2));
    const auto firstSorted = Drawn(sorted), firstUnsorted = Drawn(unsorted);
    ASSERT_EQ(firstSorted.size(), 6u);

    // The next frame without a reset or a push draws the same again.
    EXPECT_EQ(std::memcmp(Drawn(sorted).data(), firstSorted.data(), 6 * sizeof(KestVertex2D)), 0);

    // A lost device: the stand-in refuses the reset while any default-pool
    // buffer lives, so the reset succeeding shows every buffer was released;
    // the reset hook refills them, so Rendering alone draws the same.
    plat::GpuForceDeviceLost();
    Kest3D::Present(nullptr);
    EXPECT_TRUE(s_boxes.empty());
    EXPECT_EQ(Kest3D::GetDevice()->TestCooperativeLevel(), plat::kGpuOk);
    for (auto [h, first] : {std::pair{sorted, &firstSorted}, std::pair{unsorted, &firstUnsorted}}) {
        plat::NullGpu().lastVertices.clear();
        KestPrimitive::Rendering(h);
        ASSERT_EQ(plat::NullGpu().lastVertices.size(), 6 * sizeof(KestVertex2D));
        EXPECT_EQ(std::memcmp(plat::NullGpu().lastVertices.data(), first->data(), 6 * sizeof(KestVertex2D)), 0);
    }

    // Pushes without a reset add to what is held.
    ASSERT_TRUE(KestPrimitive::Push(unsorted, tris, 1));
    EXPECT_EQ(Drawn(unsorted).size(), 9u);
}

TEST_F(KestPrimitiveTest, ABufferThatCouldNotBeRebuiltIsNeitherLockedNorDrawnUntilTheNextReset)
{
    const KestHandle h = KestPrimitive::Create(64, KEST_PRIMITIVE_TYPE_COLOUR, 0);
    const KestVertex2D tri[3] = {V(1, 1), V(2, 1), V(2, 2)};
    ASSERT_TRUE(KestPrimitive::Push(h, tri, 1));
    KestPrimitive::Update(h);

    plat::NullGpu().failCreateVertexBuffer = true;
    plat::GpuForceDeviceLost();
    Kest3D::Present(nullptr);
    EXPECT_NE(ReadLog().find("頂点バッファのリストアに失敗"), std::string::npos);
    plat::NullGpuCalls().clear();
    KestPrimitive::Update(h);
    KestPrimitive::Rendering(h);
    EXPECT_TRUE(plat::NullGpuCallsStartingWith("DrawPrimitive").empty());

    // The store was kept: the next reset brings the buffer back filled.
    plat::NullGpu().failCreateVertexBuffer = false;
    plat::GpuForceDeviceLost();
    Kest3D::Present(nullptr);
    plat::NullGpu().lastVertices.clear();
    KestPrimitive::Rendering(h);
    EXPECT_EQ(plat::NullGpu().lastVertices.size(), 3u * 20u);
}

// ---------------------------------------------------------------------------
// Creation and release.

TEST_F(KestPrimitiveTest, AFailedCreateGivesItsSlotBack)
{
    plat::NullGpu().failCreateVertexBuffer = true;
    EXPECT_EQ(KestPrimitive::Create(64, KEST_PRIMITIVE_TYPE_COLOUR, 0), KEST_NONE);
    EXPECT_NE(ReadLog().find("頂点バッファの生成に失敗"), std::string::npos);
    plat::NullGpu().failCreateVertexBuffer = false;
    EXPECT_EQ(KestPrimitive::Create(64, KEST_PRIMITIVE_TYPE_COUNT, 0), KEST_NONE);
    // A store that cannot be had, after the vertex buffer was made.
    EXPECT_EQ(KestPrimitive::Create(1000000, KEST_PRIMITIVE_TYPE_COLOUR, 0), KEST_NONE);
    EXPECT_NE(ReadLog().find("頂点用メモリの確保に失敗"), std::string::npos);
    // Slot 0 is still free.
    EXPECT_EQ(KestPrimitive::Create(64, KEST_PRIMITIVE_TYPE_COLOUR, 0), 0u);
}

TEST_F(KestPrimitiveTest, CreateAndReleaseLogTheirLinesAndAFullTableRefuses)
{
    KestPrimitive::Finalize();
    g_workArea->primitive.count = 1;
    ASSERT_TRUE(KestPrimitive::Initialize(&g_workArea->primitive));
    const KestHandle h = KestPrimitive::Create(512, KEST_PRIMITIVE_TYPE_COLOUR, 0);
    ASSERT_EQ(h, 0u);
    EXPECT_EQ(KestPrimitive::Create(512, KEST_PRIMITIVE_TYPE_COLOUR, 1), KEST_NONE);
    const std::string log = ReadLog();
    EXPECT_NE(log.find("　　　最大プリミティブ数 [ 1 ]"), std::string::npos);
    EXPECT_NE(log.find(" : [ No.0 ] : 描画用頂点バッファ生成 : 頂点保存用バッファ生成 {"), std::string::npos);
    EXPECT_NE(log.find(" VERTEX COUNT [ 512 ] : VERTEX SIZE [ 20BYTE ] : "), std::string::npos);
    EXPECT_NE(log.find("空きプリミティブが見つかりませんでした。"), std::string::npos);

    KestPrimitive::Release(h);
    KestPrimitive::Release(h);  // a second release finds a free slot: no line
    KestPrimitive::Release(KEST_NONE);
    const std::string after = ReadLog();
    size_t lines = 0;
    for (size_t at = after.find("KestPrimitive::Release"); at != std::string::npos;
         at = after.find("KestPrimitive::Release", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(KestPrimitive::Create(512, KEST_PRIMITIVE_TYPE_COLOUR, 1), 0u);
    KestPrimitive::Finalize();
    EXPECT_NE(ReadLog().find("Primitive Destroy [ No.0 ]"), std::string::npos);
    ASSERT_TRUE(KestPrimitive::Initialize(&g_workArea->primitive));
}

// ---------------------------------------------------------------------------
// The heap's memory map.

TEST_F(KestPrimitiveTest, TheMemoryMapDrawsAFrameTheBarAndOneRectanglePerRunOfUsedBlocks)
{
    const KestHandle h = KestPrimitive::Create(1024, KEST_PRIMITIVE_TYPE_COLOUR, 0);
    // A hole in the heap splits the used blocks into two runs at least.
    void* a = KEST_ALLOC_QUIET(1000);
    void* hole = KEST_ALLOC_QUIET(5000);
    void* b = KEST_ALLOC_QUIET(1000);
    KestMemory::FreeQuiet(hole);

    // The expected runs, from the header chain.
    const KestMemoryBlock* heap = KestMemory::GetBlock();
    std::vector<KestRect> runs;
    const f32 x = 10, y = 400, w = 600, hgt = 8;
    const auto* base = reinterpret_cast<const u8*>(heap->first);
    for (KestMemoryHeader* hd = heap->first; hd;) {
        if (!hd->used) {
            hd = KestMemory::NextHeader(hd);
            continue;
        }
        const f32 start = f32(reinterpret_cast<const u8*>(hd) - base);
        u64 bytes = 0;
        for (; hd && hd->used; hd = KestMemory::NextHeader(hd)) bytes += u64(hd->rounded) + hd->slack + 64;
        runs.push_back({x + start * w / f32(heap->heapSize), y, f32(bytes) * w / f32(heap->heapSize), hgt});
    }
    ASSERT_GE(runs.size(), 2u);

    KestMemory::DrawMemoryMap(h, x, y, w, hgt, 0xFF00FF00, 0xFFFF0000);
    KestPrimitive::Update(h);
    KestPrimitive::Rendering(h);
    struct Small {
        f32 x, y, z, rhw;
        u32 colour;
    };
    const auto& bytes = plat::NullGpu().lastVertices;
    std::vector<Small> drawn(bytes.size() / sizeof(Small));
    std::memcpy(drawn.data(), bytes.data(), bytes.size());
    ASSERT_EQ(drawn.size(), 6 * (2 + runs.size()));
    const auto expectSquare = [&](size_t square, const KestRect& r, u32 colour) {
        const Small* v = &drawn[square * 6];
        EXPECT_FLOAT_EQ(v[0].x, r.x);
        EXPECT_FLOAT_EQ(v[0].y, r.y);
        EXPECT_FLOAT_EQ(v[2].x, r.x + r.w);
        EXPECT_FLOAT_EQ(v[2].y, r.y + r.h);
        EXPECT_FLOAT_EQ(v[0].z, 32767.0f * kInv65535);
        EXPECT_EQ(v[0].colour, colour);
    };
    expectSquare(0, {x - 1, y - 1, w + 2, hgt + 2}, 0xFF000000);
    expectSquare(1, {x, y, w, hgt}, 0xFF00FF00);
    for (size_t i = 0; i < runs.size(); ++i) expectSquare(2 + i, runs[i], 0xFFFF0000);
    KestMemory::FreeQuiet(a);
    KestMemory::FreeQuiet(b);
}

}  // namespace
