// label: texture
// The lit tiles of a texture on the OpenGL device, headless: which tiles a
// texture's black leaves dark, and that drawing only the lit ones shows
// what the whole quad shows, for fewer fragments.
#include "KestGlDeviceEnv.h"

#include <vector>

#include "platform/gpu/PlatGpuFragments.h"

namespace {

using KestTextureTilesGl = KestGlDeviceEnv;

// 32 x 32 texels, black but for a 4 x 4 square of colour at (12, 16) and
// one dim texel (1, 3, 2) at (28, 2).
std::vector<u32> Spot()
{
    std::vector<u32> texels(32 * 32, 0xFF000000u);
    for (u32 y = 16; y < 20; ++y) {
        for (u32 x = 12; x < 16; ++x) texels[y * 32 + x] = 0xFF000000u | (x * 16) << 16 | (y * 12) << 8 | 0x40;
    }
    texels[2 * 32 + 28] = 0xFF010302;
    return texels;
}

TEST_F(KestTextureTilesGl, ATileIsLitWhenATexelItsFilterReachesHasColour)
{
    const KestHandle t = Texture(32, 32, Spot());
    ASSERT_NE(t, KEST_NONE);
    KestTileMask mask{};
    const KestRect source{0, 0, 32, 32};
    ASSERT_TRUE(KestTexture::FindLitTiles(t, &source, 8, 8, &mask));
    // Tiles of 4 x 4: the square fills tile (3, 4) and its filter reaches
    // one texel into the tiles around it; the dim texel lights tile (7, 0)
    // and, one texel from its edge, (6, 0).
    u64 expected[8] = {};
    expected[0] = u64{1} << 7 | u64{1} << 6;
    for (u32 r = 3; r <= 5; ++r) expected[r] = u64{1} << 2 | u64{1} << 3 | u64{1} << 4;
    for (u32 r = 0; r < 8; ++r) EXPECT_EQ(mask.lit[r], expected[r]) << "row " << r;
    EXPECT_EQ(mask.columns, 8u);
    EXPECT_EQ(mask.rows, 8u);

    // A grid it cannot hold, no texture: no mask.
    EXPECT_FALSE(KestTexture::FindLitTiles(t, &source, 65, 8, &mask));
    EXPECT_FALSE(KestTexture::FindLitTiles(t, &source, 8, 0, &mask));
    EXPECT_FALSE(KestTexture::FindLitTiles(KEST_NONE, &source, 8, 8, &mask));
}

TEST_F(KestTextureTilesGl, TheLitTilesShowWhatTheWholeQuadShowsForFewerFragments)
{
    const KestHandle t = Texture(32, 32, Spot());
    KestTileMask mask{};
    const KestRect source{0, 0, 32, 32};
    ASSERT_TRUE(KestTexture::FindLitTiles(t, &source, 8, 8, &mask));
    Kest3D::SetBlendingType(KestBlendingType::Add);
    plat::SetGpuFragmentCounting(true);
    Kest3D::Present(nullptr);  // the count starts here
    plat::GpuTakeFrameFragments(nullptr);
    // Zoomed 7.3 times from an odd corner, part of it off the screen; then
    // zoomed past the screen with the lit square's corner in its corner.
    const KestRect destinations[] = {{-31.0f, 17.5f, 233.6f, 233.6f}, {-100.0f, -500.0f, 2400.0f, 2400.0f}};
    for (const KestRect& d : destinations) {
        std::vector<u32> frames[2];
        u64 fragments[2] = {};
        for (int tiled = 0; tiled < 2; ++tiled) {
            ASSERT_TRUE(Kest3D::Clear(KestClear::Target, kBackground, 1.0f, 0, nullptr));
            ASSERT_TRUE(Kest3D::BeginScene());
            if (tiled)
                KestTexture::BltLitTiles(t, &d, &mask, 0xFFFFFFFF);
            else
                KestTexture::Blt(t, &d, &source, 0xFFFFFFFF);
            Kest3D::EndScene();
            frames[tiled] = Screen(nullptr);
            Kest3D::Present(nullptr);
            fragments[tiled] = plat::GpuTakeFrameFragments(nullptr);
        }
        ASSERT_EQ(frames[0].size(), frames[1].size());
        size_t differing = 0;
        for (size_t i = 0; i < frames[0].size(); ++i) {
            for (int shift = 0; shift < 24; shift += 8) {
                const int a = int(frames[0][i] >> shift & 0xFF), b = int(frames[1][i] >> shift & 0xFF);
                if (a - b > 1 || b - a > 1) {
                    ++differing;
                    break;
                }
            }
        }
        EXPECT_EQ(differing, 0u) << d.x << "," << d.y;
        EXPECT_LT(fragments[1] * 4, fragments[0]) << d.x << "," << d.y;
        EXPECT_GT(fragments[1], 0u);
    }
    plat::SetGpuFragmentCounting(false);
}

TEST_F(KestTextureTilesGl, LayersThatAlreadyMakeThePixelsWhiteLeaveTheLastOneOut)
{
    // A bright grey (0xC0) but for a dim one (0x30) in columns 16 to 27.
    std::vector<u32> texels(32 * 32);
    for (u32 i = 0; i < texels.size(); ++i) texels[i] = i % 32 >= 16 && i % 32 < 28 ? 0xFF303030u : 0xFFC0C0C0u;
    const KestHandle t = Texture(32, 32, texels);
    KestTileMask mask{};
    const KestRect source{0, 0, 32, 32};
    ASSERT_TRUE(KestTexture::FindLitTiles(t, &source, 8, 8, &mask));
    // Tiles of 4 x 4; a tile's filter reaches a texel past its sides,
    // across the texture's edge to the other side.
    EXPECT_EQ(mask.least[0][0][1], 0xC0);
    EXPECT_EQ(mask.least[5][2][0], 0xC0);
    EXPECT_EQ(mask.least[0][3][2], 0x30);
    EXPECT_EQ(mask.least[0][7][1], 0x30);
    Kest3D::SetBlendingType(KestBlendingType::Add);
    plat::SetGpuFragmentCounting(true);
    Kest3D::Present(nullptr);
    plat::GpuTakeFrameFragments(nullptr);
    // The same quad three times, the second at half alpha: two layers make
    // the bright tiles white (0xC0 + 0x60 is past white), not the others.
    const KestRect d{10.0f, 10.0f, 320.0f, 320.0f};
    const KestColor colours[3] = {0xFFFFFFFF, 0x80FFFFFF, 0xFFFFFFFF};
    std::vector<u32> frames[2];
    u64 fragments[2] = {};
    for (int tiled = 0; tiled < 2; ++tiled) {
        ASSERT_TRUE(Kest3D::Clear(KestClear::Target, kBackground, 1.0f, 0, nullptr));
        ASSERT_TRUE(Kest3D::BeginScene());
        KestTileLayer under[3];
        for (u32 i = 0; i < 3; ++i) {
            if (tiled)
                KestTexture::BltLitTiles(t, &d, &mask, colours[i], under, i);
            else
                KestTexture::Blt(t, &d, &source, colours[i]);
            under[i] = {d, &mask, colours[i]};
        }
        Kest3D::EndScene();
        frames[tiled] = Screen(&width_);
        Kest3D::Present(nullptr);
        fragments[tiled] = plat::GpuTakeFrameFragments(nullptr);
    }
    plat::SetGpuFragmentCounting(false);
    ASSERT_EQ(frames[0], frames[1]);
    EXPECT_EQ(frames[1][100 * width_ + 100], 0xFFFFFFu);
    // The third layer's first three columns of tiles are left out, 3/8 of
    // the quad of 320 x 320 (give or take the blocks its new edge cuts).
    EXPECT_NEAR(static_cast<double>(fragments[0] - fragments[1]), 320.0 * 120.0, 320.0 * 4.0) << fragments[0];
}

TEST_F(KestTextureTilesGl, AlphaBlendedTheWhollyTransparentTilesLeaveThePixelsAsTheyWere)
{
    // A dark veil (alpha 0x80) with a wholly clear hole in texels 8 to 23,
    // black in colour as well as in alpha; the additive rule would take the
    // whole veil for unlit.
    std::vector<u32> texels(32 * 32, 0x80000000u);
    for (u32 y = 8; y < 24; ++y) {
        for (u32 x = 8; x < 24; ++x) texels[y * 32 + x] = 0;
    }
    const KestHandle t = Texture(32, 32, texels);
    KestTileMask mask{};
    const KestRect source{0, 0, 32, 32};
    ASSERT_TRUE(KestTexture::FindLitTiles(t, &source, 8, 8, &mask, true));
    // Tiles of 4 x 4: the filter of the hole's edge tiles reaches the veil,
    // so only its middle four are clear.
    for (u32 r = 0; r < 8; ++r) {
        const u64 hole = r >= 3 && r <= 4 ? u64{1} << 3 | u64{1} << 4 : 0;
        EXPECT_EQ(mask.lit[r], 0xFFu & ~hole) << "row " << r;
    }
    ASSERT_TRUE(KestTexture::FindLitTiles(t, &source, 8, 8, &mask));
    for (u32 r = 0; r < 8; ++r) EXPECT_EQ(mask.lit[r], 0u) << "additive, row " << r;
    ASSERT_TRUE(KestTexture::FindLitTiles(t, &source, 8, 8, &mask, true));

    // Over a picture of many colours, the lit tiles show what the whole
    // quad shows, for fewer fragments.
    const KestHandle picture = Texture(4, 4, Distinct());
    const KestRect screen{0, 0, 640, 480}, pictureSource{0, 0, 4, 4}, d{0, 0, 640, 480};
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
    plat::SetGpuFragmentCounting(true);
    Kest3D::Present(nullptr);
    plat::GpuTakeFrameFragments(nullptr);
    std::vector<u32> frames[2];
    u64 fragments[2] = {};
    for (int tiled = 0; tiled < 2; ++tiled) {
        ASSERT_TRUE(Kest3D::BeginScene());
        KestTexture::Blt(picture, &screen, &pictureSource, 0xFFFFFFFF);
        if (tiled)
            KestTexture::BltLitTiles(t, &d, &mask, 0xFFC8C8C8);
        else
            KestTexture::Blt(t, &d, &source, 0xFFC8C8C8);
        Kest3D::EndScene();
        frames[tiled] = Screen(nullptr);
        Kest3D::Present(nullptr);
        fragments[tiled] = plat::GpuTakeFrameFragments(nullptr);
    }
    plat::SetGpuFragmentCounting(false);
    EXPECT_EQ(frames[0], frames[1]);
    // The four tiles of 80 x 60 in the hole's middle are left out.
    EXPECT_NEAR(static_cast<double>(fragments[0] - fragments[1]), 4.0 * 80.0 * 60.0, 160.0 * 4.0) << fragments[0];
}

}  // namespace
