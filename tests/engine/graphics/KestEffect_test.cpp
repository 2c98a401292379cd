// label: primitive
// The wave grid: its layout, how a wave spreads, its shading, the sizes it
// refuses, and the triangles it draws into a primitive buffer.
#include "KestEffect.h"

#include <gtest/gtest.h>

#include <cmath>

#include "KestLateCalls.h"
#include "KestManagerStart.h"
#include "KestMemory.h"
#include "KestNullDeviceEnv.h"
#include "KestPrimitive.h"
#include "KestWorkArea.h"

namespace {

class KestEffectTest : public KestNullDeviceEnv {
protected:
    KestEffectTest() { startMath_ = true; }
    void SetUp() override
    {
        KestNullDeviceEnv::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(KestStartManager(KestPrimitive::Initialize));
    }
    void TearDown() override
    {
        KestPrimitive::Finalize();
        KestNullDeviceEnv::TearDown();
    }
};

TEST_F(KestEffectTest, ANewGridIsFlatButForItsSeedAndIndexesTwoTrianglesPerCell)
{
    KestEffectGrid* g = KestEffect::Create(3, 3, 1, 1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->vertexCount, 9);
    EXPECT_EQ(g->indexCount, 24);
    for (i32 k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(g->vertices[k].z, k == 4 ? 0.1f : 0.0f) << k;
    EXPECT_FLOAT_EQ(g->vertices[0].x, -1.0f);
    EXPECT_FLOAT_EQ(g->vertices[5].x, 1.0f);
    EXPECT_FLOAT_EQ(g->vertices[5].y, 0.0f);
    // Cell 0: (j, i + 1, i) then (j + 1, i + 1, j) with j below i.
    const u16 first[6] = {3, 1, 0, 4, 1, 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(g->indices[i], first[i]);
    EXPECT_EQ(g->indices[23], 7);
    // The seed slopes its neighbours: the normal of the vertex left of it
    // leans toward it.
    EXPECT_GT(g->vertices[3].ny, 0.0f);
    KestEffect::Release(g);
}

TEST_F(KestEffectTest, AnUpdateSpreadsTheSeedToItsNeighboursWithTheCornerWeights)
{
    // In a 7 x 7 grid the seed and its eight neighbours all lie two rows
    // and columns from the border, so each pair pulls twice.
    KestEffectGrid* g = KestEffect::Create(7, 7, 3, 3);
    ASSERT_NE(g, nullptr);
    KestEffect::Update(g, 0xFF, 1);
    const f32 corner = 4.9497476f;
    EXPECT_NEAR(g->vertices[3 * 7 + 3].z, 0.1f - 0.2f * (4 + 4 * corner) * 0.001f, 1e-6);
    EXPECT_NEAR(g->vertices[2 * 7 + 3].z, 0.2f * 0.001f, 1e-7);           // above
    EXPECT_NEAR(g->vertices[2 * 7 + 2].z, 0.2f * corner * 0.001f, 1e-7);  // above-left
    EXPECT_FLOAT_EQ(g->vertices[0].z, 0.0f);
    // There is no damping: the speed carries on into the next update.
    const f32 speed = g->speed[2 * 7 + 3];
    EXPECT_GT(speed, 0.0f);
    KestEffect::Release(g);

    // Below 5 x 5 no vertex is two rows and columns from the border: an
    // update moves nothing.
    for (i32 side : {3, 4}) {
        KestEffectGrid* small = KestEffect::Create(side, side, 1, 1);
        KestEffect::Update(small, 0xFF, 0);
        for (i32 k = 0; k < small->vertexCount; ++k) EXPECT_FLOAT_EQ(small->vertices[k].z, k == side + 1 ? 0.1f : 0.0f);
        KestEffect::Release(small);
    }
}

TEST_F(KestEffectTest, AFlatGridLooksStraightUpAndShadesToTheGivenGrey)
{
    // A seed outside the grid raises nothing.
    KestEffectGrid* g = KestEffect::Create(3, 3, 5, -1);
    ASSERT_NE(g, nullptr);
    KestEffect::Update(g, 0x80, 1);
    for (i32 k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(g->vertices[k].z, 0.0f);
        EXPECT_FLOAT_EQ(g->vertices[k].nz, -1.0f);
        // trunc((0.07 + 3 / sqrt(11))^8 x 255) = 207
        EXPECT_EQ(g->vertices[k].colour, 0x80CFCFCFu);
    }
    // The centre sees the texture's middle.
    EXPECT_FLOAT_EQ(g->vertices[4].u, 0.5f);
    EXPECT_FLOAT_EQ(g->vertices[4].v, 0.5f);
    KestEffect::SetColors(g, 0x40, 0);
    EXPECT_EQ(g->vertices[8].colour, 0x40FFFFFFu);
    KestEffect::Release(g);
}

TEST_F(KestEffectTest, GridsWithoutACellOrBeyondSixteenBitIndicesAreRefused)
{
    const i32 sizes[][2] = {{1, 5}, {5, 1}, {0, 0}, {-3, 4}, {257, 256}, {65537, 1}};
    for (const auto& s : sizes) EXPECT_EQ(KestEffect::Create(s[0], s[1], 0, 0), nullptr) << s[0] << " x " << s[1];
    KestEffectGrid* largest = KestEffect::Create(256, 256, 0, 0);
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(largest->indices[largest->indexCount - 3], 65535);  // the last vertex is reached
    KestEffect::Release(largest);
    KestEffect::Release(nullptr);
}

TEST_F(KestEffectTest, DrawStretchesTheGridOverTheScreenWithAFiniteRhw)
{
    const KestHandle h = KestPrimitive::Create(64, KEST_PRIMITIVE_TYPE_TEX1, 0);
    KestEffectGrid* g = KestEffect::Create(3, 2, 0, 0);
    KestEffect::Update(g, 0xFF, 0);
    KestEffect::Draw(g, h);
    plat::NullGpu().lastVertices.clear();
    KestPrimitive::Update(h);
    KestPrimitive::Rendering(h);
    const auto v = DrawnVertices(28);
    ASSERT_EQ(v.size(), 12u);
    // Triangle 0 is (j, i + 1, i) of cell 0: the bottom left, then the top
    // middle, then the raised top-left corner.
    EXPECT_FLOAT_EQ(v[0].x, 0.0f);
    EXPECT_FLOAT_EQ(v[0].y, 480.0f);
    EXPECT_FLOAT_EQ(v[1].x, 320.0f);
    EXPECT_FLOAT_EQ(v[1].y, 0.0f);
    EXPECT_NEAR(v[0].z, 32767.0f / 65535.0f, 1e-6);
    EXPECT_NEAR(v[2].z, (0.1f * 100 + 32767.0f) / 65535.0f, 1e-6);
    for (const KestVertex2D& p : v) EXPECT_TRUE(std::isfinite(p.rhw));
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
    KestEffect::Release(g);
}

KestEffectGrid* s_lateGrid = nullptr;

// The grid lives in the engine heap: given back after the memory class's
// end (the engine's), it is not read.
TEST_F(KestEffectTest, AGridGivenBackAfterTheEndIsNotRead)
{
    s_lateGrid = KestEffect::Create(3, 3, 1, 1);
    ASSERT_NE(s_lateGrid, nullptr);
    KestPrimitive::Finalize();
    StartLog();
    KestExpectLateCallsDoNothing({KestMemory::Finalize,
                                  &g_workArea->memory,
                                  sizeof g_workArea->memory,
                                  {
                                      {nullptr, [] { KestEffect::Release(s_lateGrid); }},
                                  }},
                                 [this] { return ReadLog(); });
}

}  // namespace
