// label: sprite
#include "KestSprite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KestLog.h"
#include "KestManagerStart.h"
#include "KestSpriteTestEnv.h"
#include "KestWorkArea.h"

namespace {

// Depths are pushed on a scale of 0 to 65535 and stored divided by 65535, so 32767 comes back as
// about 0.49999, not exactly 0.5.
constexpr f32 kDepth = 32767.0f / 65535.0f;  // depth 32767 after a push
// Bytes from one vertex to the next: 16 for x, y, z and rhw, 4 for the colour and 32 for four u, v
// pairs. Draw needs this stride to split the buffer into the right vertices.
constexpr u32 kFull = 52;                    // a type-4 buffer keeps whole records

class KestSpriteTest : public KestSpriteEnv {
protected:
    // A type-4 unsorted sprite with a 32-texel texture on stage 0.
    KestHandle Sprite32(u32 vertices = 64)
    {
        // All four stages are present even though stage 0 alone gets a texture, so the vertices
        // can be read back with kFull.
        const KestHandle s = KestSprite::Create(vertices, 4, 0);
        texture_ = KestTexture::Create(32, 32, 0);
        KestSprite::AttachTexture(s, 0, texture_);
        return s;
    }
    // Overwritten by each Sprite32 call, so it names the newest texture. The release test uses it
    // to see that the texture outlives its sprite.
    KestHandle texture_ = KEST_NONE;
};

struct Expected {
    f32 x, y, u, v;
};

// Compares position and the first stage's coordinates in push order. The tolerance loosens x and y
// alone, for cases that go through sines and cosines; u and v stay at 1e-6.
void ExpectVertices(const std::vector<KestVertex2D>& got, const std::vector<Expected>& want, f32 tolerance = 1e-4f)
{
    // Guards the indexing below. A fatal failure leaves only this helper, and the calling test
    // goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, tolerance) << "vertex " << i;
        EXPECT_NEAR(got[i].y, want[i].y, tolerance) << "vertex " << i;
        EXPECT_NEAR(got[i].u0, want[i].u, 1e-6f) << "vertex " << i;
        EXPECT_NEAR(got[i].v0, want[i].v, 1e-6f) << "vertex " << i;
    }
}

TEST_F(KestSpriteTest, RenderingBindsTheFourStagesInOrderThenDrawsOnce)
{
    const KestHandle s = KestSprite::Create(64, 4, 0);
    // Handle 0 is a valid sprite, the first slot of the table; failure is KEST_NONE, so a handle
    // must not be tested for being non-zero.
    ASSERT_EQ(s, 0u);
    const KestHandle t = KestTexture::Create(32, 32, 0);

    // A new sprite unbinds all four stages; an empty buffer draws nothing.
    plat::NullGpuCalls().clear();
    KestSprite::Rendering(s);
    EXPECT_EQ(plat::NullGpuCallsStartingWith("SetTexture("),
              (std::vector<std::string>{"SetTexture(0, null)", "SetTexture(1, null)", "SetTexture(2, null)",
                                        "SetTexture(3, null)"}));
    EXPECT_TRUE(plat::NullGpuCallsStartingWith("DrawPrimitive").empty());

    // Stages outside 0-3 and the none handle are ignored.
    KestSprite::AttachTexture(s, 0, t);
    // Leaves stage 1 empty between two bound stages, to show that an empty stage is unbound
    // explicitly rather than skipped.
    KestSprite::AttachTexture(s, 2, t);
    KestSprite::AttachTexture(s, 4, t);
    KestSprite::AttachTexture(s, -1, t);
    KestSprite::AttachTexture(KEST_NONE, 1, t);
    const KestRect d{0, 0, 8, 8}, src{0, 0, 8, 8};
    KestSprite::DrawSquare(s, &d, 32767, &src, 0xFFFFFFFF, 1);
    KestSprite::Update(s);
    // Cleared after Update, so that the list holds the calls of Rendering alone.
    plat::NullGpuCalls().clear();
    KestSprite::Rendering(s);
    const std::vector<std::string>& calls = plat::NullGpuCalls();
    std::vector<std::string> order;
    // Binds and draws are gathered into one list because their order matters: a texture bound
    // after the draw would not affect it. Two lists filtered by prefix could not show that.
    for (const std::string& c : calls) {
        if (c.rfind("SetTexture(", 0) == 0 || c.rfind("DrawPrimitive(", 0) == 0) order.push_back(c);
    }
    // The final 2 in the draw is the square's two triangles, six vertices in one call.
    EXPECT_EQ(order,
              (std::vector<std::string>{"SetTexture(0, texture)", "SetTexture(1, null)", "SetTexture(2, texture)",
                                        "SetTexture(3, null)", "DrawPrimitive(4, 0, 2)"}));
    // No blending or stage operation is set by the sprite.
    EXPECT_TRUE(plat::NullGpuCallsStartingWith("SetRenderState").empty());
    EXPECT_TRUE(plat::NullGpuCallsStartingWith("SetTextureStageState").empty());
    EXPECT_EQ(KestSprite::GetPrimitive(KEST_NONE), KEST_NONE);
}

TEST_F(KestSpriteTest, ReleaseGivesBackTheBufferButNotTheTextures)
{
    // Started before the sprite is made, since the lines logged by its creation are checked too.
    StartLog();
    const KestHandle s = Sprite32();
    // Kept now because Release sets the slot's primitive to KEST_NONE, after which the buffer
    // could no longer be found through the sprite.
    const KestHandle p = KestSprite::GetPrimitive(s);
    ASSERT_NE(p, KEST_NONE);
    EXPECT_TRUE(g_workArea->primitive.table[p].used);
    KestSprite::Release(s);
    EXPECT_FALSE(g_workArea->primitive.table[p].used);
    // A released slot can still be looked up; its used flag, not a null pointer, tells that it is
    // free.
    const KestSpriteSlot* released = KestSprite::GetSlot(s);
    ASSERT_NE(released, nullptr);
    EXPECT_FALSE(released->used);
    EXPECT_EQ(released->primitive, KEST_NONE);
    EXPECT_NE(KestTexture::GetTexturePointer(texture_), nullptr);
    const std::string once = ReadLogBody();
    // Released again, or never made: no line, no buffer touched.
    KestSprite::Release(s);
    KestSprite::Release(KEST_NONE);
    KestSprite::Release(200);
    KestSprite::Rendering(200);
    EXPECT_EQ(ReadLogBody(), once);
    // The first and last finds agree when the text occurs no more than once, so the repeated
    // releases added no second line.
    EXPECT_EQ(once.find("KestSprite::Release"), once.rfind("KestSprite::Release"));
    EXPECT_NE(once.find("[ No.0 ] : スプライト用プリミティブ取得 {"), std::string::npos);
    EXPECT_NE(once.find(" : [ No.0 ]"), std::string::npos);

    // Finalize releases what is left, one line each.
    Sprite32();
    // The sprite just made took the freed slot 0 again, hence No.0 in the line expected below.
    KestSprite::Finalize();
    EXPECT_NE(ReadLogBody().find("Sprite Destroy [ No.0 ]"), std::string::npos);
    EXPECT_EQ(UsedSlots(g_workArea->primitive.table, g_workArea->primitive.count), 0u);
    // Started again so that TearDown finds the manager running, as SetUp left it.
    ASSERT_TRUE(KestStartManager(KestSprite::Initialize));
}

TEST_F(KestSpriteTest, ASpriteWhoseBufferCannotBeMadeGivesItsSlotBack)
{
    StartLog();
    // Makes the primitive's creation fail inside KestSprite::Create, at a point where the sprite's
    // own slot has to be handed back.
    plat::NullGpu().failCreateVertexBuffer = true;
    EXPECT_EQ(KestSprite::Create(64, 1, 0), KEST_NONE);
    EXPECT_NE(ReadLogBody().find("空きプリミティブが見つかりませんでした。"), std::string::npos);
    EXPECT_EQ(UsedSlots(g_workArea->sprite.table, g_workArea->sprite.count), 0u);
    plat::NullGpu().failCreateVertexBuffer = false;
    const KestHandle s = KestSprite::Create(64, 1, 0);
    // Slot 0 is handed out again, so the failed attempt left nothing occupied.
    EXPECT_EQ(s, 0u);
    // Finalize would otherwise release a buffer the sprite never had.
    const KestHandle other = KestPrimitive::Create(16, 0, 0);
    KestSprite::Release(s);
    EXPECT_TRUE(g_workArea->primitive.table[other].used);
}

// The square members with the start-up offsets: destination {10, 20, 30, 40},
// source {0, 0, 32, 32} of a 32-texel texture.
TEST_F(KestSpriteTest, SquaresPushTheirCornersAndInsetTexels)
{
    const KestHandle s = Sprite32();
    const KestRect d{10, 20, 30, 40}, src{0, 0, 32, 32};
    // Half a texel in from each edge of the source: 0.5 / 32 = 0.015625 and (32 - 0.5) / 32 =
    // 0.984375.
    const f32 lo = 0.5f / 32, hi = 31.5f / 32;
    // Two triangles in the order TL, TR, BR and BR, BL, TL. With the -0.5 offset the left edge is
    // 10 - 0.5 = 9.5 and the right edge 10 + 30 - 0.5 = 39.5. Other tests rely on this order when
    // they take v[0] as the top left and v[2] as the bottom right.
    const std::vector<Expected> square = {{9.5f, 19.5f, lo, lo},  {39.5f, 19.5f, hi, lo}, {39.5f, 59.5f, hi, hi},
                                          {39.5f, 59.5f, hi, hi}, {9.5f, 59.5f, lo, hi},  {9.5f, 19.5f, lo, lo}};
    std::vector<Expected> shifted = square;
    // Takes the position offset back out: DrawSquareRotateXYZ leaves it off, so its left edge is
    // 10 and not 9.5.
    for (Expected& e : shifted) e.x += 0.5f, e.y += 0.5f;
    std::vector<Expected> noTexels = square;
    // With a stage count of 0 no source rectangle is turned into coordinates, and they stay zero.
    for (Expected& e : noTexels) e.u = e.v = 0;
    // A quarter turn about the centre (25, 40): TL (-15.5, -20.5) goes to (20.5, -15.5).
    const std::vector<Expected> turned = {{45.5f, 24.5f, lo, lo}, {45.5f, 54.5f, hi, lo}, {5.5f, 54.5f, hi, hi},
                                          {5.5f, 54.5f, hi, hi},  {5.5f, 24.5f, lo, hi},  {45.5f, 24.5f, lo, lo}};
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below can capture nothing and get the sprite
        // and both rectangles as arguments.
        void (*draw)(KestHandle, const KestRect*, const KestRect*);
        std::vector<Expected> want;
        f32 tolerance;
    };
    const Case cases[] = {
        {"DrawSquare",
         [](KestHandle h, const KestRect* a, const KestRect* b) {
             KestSprite::DrawSquare(h, a, 32767, b, 0x80FF0000, 1);
         },
         square, 1e-4f},
        {"DrawSquare, no stage",
         [](KestHandle h, const KestRect* a, const KestRect* b) {
             KestSprite::DrawSquare(h, a, 32767, b, 0x80FF0000, 0);
         },
         noTexels, 1e-4f},
        {"DrawSquareRotate 0",
         [](KestHandle h, const KestRect* a, const KestRect* b) {
             KestSprite::DrawSquareRotate(h, a, 32767, b, 0x80FF0000, 0, 1);
         },
         square, 1e-4f},
        {"DrawSquareRotate quarter",
         [](KestHandle h, const KestRect* a, const KestRect* b) {
             // A full turn is 65536 units, so 16384 is a quarter. The corners carry the -0.5
             // offset but the centre does not: TR lies at (14.5, -20.5) from (25, 40), turns to
             // (20.5, 14.5) and lands on (45.5, 54.5).
             KestSprite::DrawSquareRotate(h, a, 32767, b, 0x80FF0000, 16384, 1);
         },
         turned, 2e-3f},
        {"DrawSquareRotateXYZ 0",
         [](KestHandle h, const KestRect* a, const KestRect* b) {
             KestSprite::DrawSquareRotateXYZ(h, a, 32767, b, 0x80FF0000, 0, 0, 0, 1);
         },
         shifted, 1e-4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pushes add up until the buffer is reset; without this the second case would read back
        // twelve vertices instead of six.
        KestSprite::ResetBuffer(s);
        c.draw(s, &d, &src);
        const std::vector<KestVertex2D> v = Draw(s, kFull);
        ExpectVertices(v, c.want, c.tolerance);
        for (const KestVertex2D& x : v) {
            EXPECT_NEAR(x.z, kDepth, 1e-6f);
            EXPECT_EQ(x.rhw, 1.0f);
            EXPECT_EQ(x.colour, 0x80FF0000u);
            // One stage was asked for at most, so the second stage's coordinates stay zero.
            EXPECT_EQ(x.u1, 0.0f);
        }
    }
    // Without the texel inset the coordinates span the whole source.
    KestTexture::SetTexelOffset(0);
    KestSprite::ResetBuffer(s);
    KestSprite::DrawSquare(s, &d, 32767, &src, 0xFFFFFFFF, 1);
    const std::vector<KestVertex2D> v = Draw(s, kFull);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].u0, 0.0f);
    EXPECT_EQ(v[2].u0, 1.0f);
    EXPECT_EQ(v[2].v0, 1.0f);
    // The none handle pushes nothing.
    KestSprite::ResetBuffer(s);
    KestSprite::DrawSquare(KEST_NONE, &d, 32767, &src, 0xFFFFFFFF, 1);
    EXPECT_TRUE(Draw(s, kFull).empty());
}

TEST_F(KestSpriteTest, EachStageTakesItsOwnRectangleAndTexture)
{
    const KestHandle s = KestSprite::Create(64, 4, 0);
    // Four different sizes, so that dividing by another stage's texture size gives a wrong
    // coordinate.
    const u32 sizes[4] = {32, 64, 16, 128};
    KestRect sources[4];
    for (i32 k = 0; k < 4; ++k) {
        KestSprite::AttachTexture(s, k, KestTexture::Create(sizes[k], sizes[k], 0));
        sources[k] = {f32(k), f32(2 * k), 8, 4};
    }
    const KestRect d{0, 0, 8, 8};
    KestSprite::DrawSquare(s, &d, 32767, sources, 0xFFFFFFFF, 4);
    const std::vector<KestVertex2D> v = Draw(s, kFull);
    ASSERT_EQ(v.size(), 6u);
    const KestVertex2D& br = v[2];
    // Walks the coordinates as an array, which relies on the four u, v pairs lying one after
    // another from u0 in KestVertex2D.
    const f32* uvTL = &v[0].u0;
    const f32* uvBR = &br.u0;
    for (i32 k = 0; k < 4; ++k) {
        const f32 n = f32(sizes[k]);
        // For stage 2, with 16 texels and a source at x = 2 of width 8, the left u is 2.5 / 16 =
        // 0.15625 and the right one 9.5 / 16 = 0.59375.
        EXPECT_FLOAT_EQ(uvTL[2 * k], (sources[k].x + 0.5f) / n) << k;
        EXPECT_FLOAT_EQ(uvTL[2 * k + 1], (sources[k].y + 0.5f) / n) << k;
        EXPECT_FLOAT_EQ(uvBR[2 * k], (sources[k].x + 8 - 0.5f) / n) << k;
        EXPECT_FLOAT_EQ(uvBR[2 * k + 1], (sources[k].y + 4 - 0.5f) / n) << k;
    }
}

TEST_F(KestSpriteTest, RingsAndCylindersStepClockwiseFromTheTop)
{
    const KestHandle s = Sprite32(512);
    const KestRect src{0, 0, 32, 32};
    const f32 lo = 0.5f / 32, hi = 31.5f / 32;

    // Ring about (100, 100), radii 10 (colour a) and 20 (colour b), four
    // steps: the first step's triangles are (B0, B1, A1), (A1, A0, B0) with
    // B0 straight up and B1 to the right, all moved by the position offset.
    KestSprite::DrawRing(s, 100, 100, 32767, &src, 10, 20, 0xFF0000FF, 0xFFFF0000, 4, 1.0f, 1);
    std::vector<KestVertex2D> v = Draw(s, kFull);
    // Four steps of two triangles each.
    ASSERT_EQ(v.size(), 8u * 3);
    ExpectVertices({v.begin(), v.begin() + 6},
                   {{99.5f, 79.5f, lo, hi},
                    {119.5f, 99.5f, lo, lo},
                    {109.5f, 99.5f, hi, lo},
                    {109.5f, 99.5f, hi, lo},
                    {99.5f, 89.5f, hi, hi},
                    {99.5f, 79.5f, lo, hi}},
                   1e-3f);
    // Vertex 0 lies on the outer radius and takes colour b, vertex 2 on the inner one and takes
    // colour a.
    EXPECT_EQ(v[0].colour, 0xFFFF0000u);
    EXPECT_EQ(v[2].colour, 0xFF0000FFu);

    // Cylinder of radius 10, depth 100 about (100, 100): near corners at
    // depth z - 50, far ones at z + 50, no position offset.
    KestSprite::ResetBuffer(s);
    // In the first triangle u runs along the depth, hi at the near end and lo at the far end,
    // while v runs along the step. Both vertices at the top therefore share x and y and differ in
    // u and z.
    KestSprite::DrawCylinder(s, 100, 100, 32767, &src, 10, 100, 0xFFFFFFFF, 4, 1.0f, 1);
    v = Draw(s, kFull);
    ASSERT_EQ(v.size(), 8u * 3);
    ExpectVertices({v.begin(), v.begin() + 3}, {{100, 90, hi, lo}, {100, 90, lo, lo}, {110, 100, lo, hi}}, 1e-3f);
    // The depth of 100 is split evenly about z before scaling: 32767 - 50 = 32717 and 32767 + 50 =
    // 32817.
    EXPECT_NEAR(v[0].z, 32717.0f / 65535, 1e-6f);
    EXPECT_NEAR(v[1].z, 32817.0f / 65535, 1e-6f);

    // No steps, no triangles; a huge step count works its angles out
    // without overflow and fills what the buffer holds.
    KestSprite::ResetBuffer(s);
    KestSprite::DrawRing(s, 100, 100, 32767, &src, 10, 20, 0, 0, 0, 1.0f, 1);
    KestSprite::DrawCylinder(s, 100, 100, 32767, &src, 10, 100, 0, -3, 1.0f, 1);
    EXPECT_TRUE(Draw(s, kFull).empty());
    // 40000 steps would need 240000 vertices. The buffer holds 512, which is 170 whole triangles
    // or 510 vertices, and the rest is dropped. An angle formed as step * 65536 would pass the
    // signed 32-bit limit well before the last step.
    KestSprite::DrawRing(s, 100, 100, 32767, &src, 10, 20, 0, 0, 40000, 1.0f, 1);
    v = Draw(s, kFull);
    EXPECT_EQ(v.size(), 510u);
    EXPECT_NEAR(v[0].x, 99.5f, 1e-3f);
    EXPECT_NEAR(v[0].y, 79.5f, 1e-3f);
}

TEST_F(KestSpriteTest, RibbonsAndTriangles)
{
    const KestHandle s = Sprite32();
    const KestRect src{0, 0, 32, 32};
    // One entry per point in each array; hw is half the ribbon's width there, so the ribbon widens
    // from 8 to 16.
    const f32 x[2] = {100, 200}, y[2] = {50, 50}, z[2] = {32767, 32767}, hw[2] = {4, 8};
    const i32 angle[2] = {0, 0};
    const KestColor colour[2] = {0xFF000001, 0xFF000002};
    // One point is no ribbon.
    KestSprite::DrawRibbon(s, x, y, z, hw, angle, colour, 1, &src);
    EXPECT_TRUE(Draw(s, kFull).empty());
    // Two points give one segment: (E0-, E0+, E1-), (E1-, E1+, E0+), v
    // running from the top at point 0 to the bottom at point 1.
    KestSprite::DrawRibbon(s, x, y, z, hw, angle, colour, 2, &src);
    // No reset is needed before this draw, because the single point pushed nothing.
    std::vector<KestVertex2D> v = Draw(s, kFull);
    const f32 lo = 0.5f / 32, hi = 31.5f / 32;
    // At angle 0 the width lies along y: 50 - 4 = 46 and 50 + 4 = 54 at point 0, 42 and 58 at
    // point 1. The position offset is not applied, so x stays 100 and 200.
    ExpectVertices(v,
                   {{100, 46, lo, lo},
                    {100, 54, hi, lo},
                    {200, 42, lo, hi},
                    {200, 42, lo, hi},
                    {200, 58, hi, hi},
                    {100, 54, hi, lo}},
                   1e-3f);
    // Each vertex takes the colour of its own point, so the colour blends along the segment.
    EXPECT_EQ(v[0].colour, 0xFF000001u);
    EXPECT_EQ(v[2].colour, 0xFF000002u);

    // A triangle turned by 0 keeps its points; its texels become u, v
    // without the inset.
    KestSprite::ResetBuffer(s);
    KestVertex2D p[3] = {};
    const f32 points[3][4] = {{10, 10, 0, 0}, {30, 10, 16, 0}, {10, 30, 0, 16}};  // x, y, texel u, v
    for (int i = 0; i < 3; ++i) {
        p[i].x = points[i][0];
        p[i].y = points[i][1];
        p[i].z = 32767;
        p[i].colour = 0xFFFFFFFF;
        // Given in texels and divided by the size of the texture on stage 0: 16 / 32 = 0.5.
        p[i].u0 = points[i][2];
        p[i].v0 = points[i][3];
    }
    KestSprite::DrawTriangleRotate(s, &p[0], &p[1], &p[2], 0);
    v = Draw(s, kFull);
    // Positions come back without the -0.5 offset, unlike those of DrawSquare.
    ExpectVertices(v, {{10, 10, 0, 0}, {30, 10, 0.5f, 0}, {10, 30, 0, 0.5f}}, 1e-4f);
}

}  // namespace
