// label: texture
// Blits on the OpenGL device, headless: where the texels land.
#include "KestGlDeviceEnv.h"

#include <string>
#include <vector>

#include "platform/gpu/PlatGpuShot.h"

namespace {

using KestSimpleGl = KestGlDeviceEnv;

// Checks all 16 pixels one by one, so a half-texel offset that blends neighbours or a shift by one
// pixel fails here and not only in the larger scenes. The top byte is masked off before each
// comparison because At() is held against 24-bit colours.
TEST_F(KestSimpleGl, ABltLandsTexelForTexelWithoutBlur)
{
    const std::vector<u32> texels = Distinct();
    const KestHandle t = Texture(4, 4, texels);
    ASSERT_NE(t, KEST_NONE);
    Draw(t, {10, 20, 4, 4}, {0, 0, 4, 4}, 0xFFFFFFFF);
    ReadFrame();
    for (u32 y = 0; y < 4; ++y) {
        // Texels are stored row by row: pixel (12, 21) is x = 2, y = 1 and must show texels[6].
        for (u32 x = 0; x < 4; ++x) EXPECT_EQ(At(10 + x, 20 + y), texels[y * 4 + x] & 0xFFFFFF) << x << "," << y;
    }
    // Not a pixel more.
    for (const auto& [x, y] : {std::pair{9u, 20u}, {14u, 20u}, {10u, 19u}, {10u, 24u}}) {
        // The square covers columns 10 to 13 and rows 20 to 23, so these probes touch it on the
        // left, right, top and bottom in turn.
        EXPECT_EQ(At(x, y), kBackground & 0xFFFFFF) << x << "," << y;
    }
}

TEST_F(KestSimpleGl, AQuarterTurnAndADoubleSizeMoveTheTexelsWhereTheyBelong)
{
    const std::vector<u32> texels = Distinct();
    const KestHandle t = Texture(4, 4, texels);
    // Clockwise on the screen: texel (x, y) lands at column 3 - y, row x.
    Draw(t, {100, 100, 4, 4}, {0, 0, 4, 4}, 0xFFFFFFFF, 16384);
    // Twice the size with point sampling: every texel covers 2 x 2 pixels.
    Kest3D::SetBilinearFilter(0);
    Draw(t, {200, 100, 8, 8}, {0, 0, 4, 4}, 0xFFFFFFFF);
    ReadFrame();
    for (u32 y = 0; y < 4; ++y) {
        for (u32 x = 0; x < 4; ++x) {
            const u32 texel = texels[y * 4 + x] & 0xFFFFFF;
            // Texel (1, 0) is expected at (103, 101): the old top row becomes the right-hand
            // column, read downwards.
            EXPECT_EQ(At(100 + 3 - y, 100 + x), texel) << "turned " << x << "," << y;
            for (u32 k = 0; k < 4; ++k) {
                // k walks the 2 x 2 block, k % 2 giving the column and k / 2 the row. Texel (3, 3)
                // with k = 3 ends at (207, 107), the last pixel of the square.
                EXPECT_EQ(At(200 + 2 * x + k % 2, 100 + 2 * y + k / 2), texel) << "doubled " << x << "," << y;
            }
        }
    }
}

TEST_F(KestSimpleGl, TheColourModulatesAndEachBlendTypeMixesWithTheTarget)
{
    // Half-transparent texel (alpha 0x80) over the background 0x206080.
    const KestHandle t = Texture(1, 1, {0x80C04020});
    const KestHandle white = Texture(1, 1, {0xFFFFFFFF});
    // Works out the expected colour one 8-bit channel at a time, in the range 0 to 1. The clamp
    // comes before the cast because a sum above 1 would spill into the next channel and a negative
    // double has no defined unsigned value. For Add on red: 192 * 128 / 255 + 32 = 128.4, which
    // rounds to 128.
    const auto mix = [](u32 a, u32 b, auto f) {
        u32 out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const double x = (a >> shift & 0xFF) / 255.0, y = (b >> shift & 0xFF) / 255.0;
            double v = f(x, y);
            v = v < 0 ? 0 : v > 1 ? 1 : v;
            out |= u32(v * 255.0 + 0.5) << shift;
        }
        return out;
    };
    const double alpha = 128 / 255.0;
    struct Case {
        u32 type;
        u32 expected;
    };
    // The source loses its alpha here; the Alpha and Add formulas bring it back through the
    // captured alpha, while the others don't depend on it.
    const u32 s = 0xC04020, d = kBackground & 0xFFFFFF;
    const Case cases[] = {
        {KestBlendingType::Opaque, s},
        {KestBlendingType::Alpha, mix(s, d, [&](double x, double y) { return x * alpha + y * (1 - alpha); })},
        {KestBlendingType::Add, mix(s, d, [&](double x, double y) { return x * alpha + y; })},
        {KestBlendingType::Multiply, mix(s, d, [](double x, double y) { return x * y; })},
        {KestBlendingType::Invert, mix(s, d, [](double x, double y) { return x * (1 - y); })},
    };
    Kest3D::EnableAlphaBlend(1);
    for (const Case& c : cases) {
        Kest3D::SetBlendingType(c.type);
        // The type's own value picks the column, so the squares stay 10 pixels apart and one frame
        // can hold them all. The reading loop below uses the same formula, one pixel inside the
        // edge.
        Draw(t, {10.0f + 10.0f * c.type, 10, 4, 4}, {0, 0, 1, 1}, 0xFFFFFFFF);
    }
    // The vertex colour multiplies the texel.
    Kest3D::SetBlendingType(KestBlendingType::Opaque);
    Draw(white, {10, 30, 4, 4}, {0, 0, 1, 1}, 0xFF8040FF);
    Draw(t, {20, 30, 4, 4}, {0, 0, 1, 1}, 0xFF808080);
    ReadFrame();
    for (const Case& c : cases) ExpectNear(At(11 + 10 * c.type, 11), c.expected, 2, "blend");
    EXPECT_EQ(At(11, 31), 0x8040FFu);
    // 0xC04020 times 0x80 / 0xFF per channel: 192 becomes 96 (0x60), 64 becomes 32 (0x20) and 32
    // becomes 16 (0x10).
    ExpectNear(At(21, 31), 0x602010, 2, "modulated");
}

TEST_F(KestSimpleGl, AColourKeyedPictureIsTransparentWhereTheKeyWas)
{
    // A 2 x 2 PNG: magenta top left, the rest orange.
    const u32 png[4] = {0xFFFF00FF, 0xFFFF8000, 0xFFFF8000, 0xFFFF8000};
    WriteFile("data/texture/keyed.png", "");
    ASSERT_TRUE(plat::GpuWritePng(TempPath("data/texture/keyed.png"), png, 2, 2));
    // The key is the exact ARGB value of the first texel, alpha included. The name is given
    // without the folder the file was written to.
    const KestHandle t = KestTexture::CreateFromFile("keyed.png", 1, 0xFFFF00FF);
    ASSERT_NE(t, KEST_NONE);
    Kest3D::EnableAlphaBlend(1);
    // Alpha is needed for the keyed texel to show as background: with alpha 0 the mix keeps the
    // target whole, whereas Opaque would write the texel's colour over it.
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
    Draw(t, {50, 50, 2, 2}, {0, 0, 2, 2}, 0xFFFFFFFF);
    ReadFrame();
    EXPECT_EQ(At(50, 50), kBackground & 0xFFFFFF);
    // The kept texels, at the precision of the picture's format.
    for (const auto& [x, y] : {std::pair{51u, 50u}, {50u, 51u}, {51u, 51u}}) ExpectNear(At(x, y), 0xFF8000, 8, "kept");
}

TEST_F(KestSimpleGl, ASecondStageModulatesOnlyWhenItIsOn)
{
    const std::vector<u32> texels = Distinct();
    const KestHandle handles[2] = {Texture(4, 4, texels), Texture(1, 1, {0xFF808080})};
    const KestRect sources[2] = {{0, 0, 4, 4}, {0, 0, 1, 1}};
    const KestRect off{10, 10, 4, 4}, on{20, 10, 4, 4};
    // These blits are called directly, so the test opens and closes the scene itself. Both draws
    // share it, with only the stage 1 state changed between them.
    ASSERT_TRUE(Kest3D::BeginScene());
    // The device starts with stages 1-3 off: the second texture is bound
    // and not seen.
    KestTexture::BltMultiTexture(handles, &off, sources, 0xFFFFFFFF, 2);
    Kest3D::SetTextureStageState(1, KestTSS::ColorOp, KestTOP::Modulate);
    KestTexture::BltMultiTexture(handles, &on, sources, 0xFFFFFFFF, 2);
    Kest3D::EndScene();
    ReadFrame();
    for (u32 i = 0; i < 16; ++i) {
        const u32 texel = texels[i] & 0xFFFFFF;
        EXPECT_EQ(At(10 + i % 4, 10 + i / 4), texel) << i;
        u32 half = 0;
        // The division truncates, hence the tolerance of 1. A channel of 0xFF gives 0x80.
        for (int shift = 0; shift < 24; shift += 8) half |= ((texel >> shift & 0xFF) * 0x80 / 0xFF) << shift;
        ExpectNear(At(20 + i % 4, 10 + i / 4), half, 1, "modulated by stage 1");
    }
}

TEST_F(KestSimpleGl, ARenderTargetTextureTakesADrawAndIsDrawnUpright)
{
    const std::vector<u32> texels = Distinct();
    const KestHandle picture = Texture(4, 4, texels);
    const KestHandle target = KestTexture::CreateRenderTarget(64, 64, 0x80000000u | plat::kFmtA8R8G8B8);
    // Taken while the back buffer is still the target, to have a handle for switching back after
    // the draw into the texture.
    const KestHandle back = KestSurface::GetBackBuffer();
    ASSERT_NE(target, KEST_NONE);
    ASSERT_NE(back, KEST_NONE);
    ASSERT_TRUE(Kest3D::SetRenderTargetTexture(target));
    ASSERT_TRUE(Kest3D::Clear(KestClear::Target, 0xFF000000, 1.0f, 0, nullptr));
    Draw(picture, {2, 3, 4, 4}, {0, 0, 4, 4}, 0xFFFFFFFF);
    // The texture must stop being the target before it is sampled; Direct3D leaves reading from
    // the current target undefined.
    ASSERT_TRUE(Kest3D::SetRenderTargetSurface(back));
    Draw(target, {100, 100, 64, 64}, {0, 0, 64, 64}, 0xFFFFFFFF);
    ReadFrame();
    EXPECT_EQ(At(100, 100), 0u);
    EXPECT_EQ(At(163, 163), 0u);
    // The picture sits at (2, 3) in the target, and the target at (100, 100). Drawn upside down,
    // its first row would appear at row 160 instead of 103.
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(At(102 + i % 4, 103 + i / 4), texels[i] & 0xFFFFFF) << i;
    EXPECT_EQ(At(99, 99), kBackground & 0xFFFFFF);
}

}  // namespace
