// label: sprite
// The extended sprites and the sheets on the OpenGL device, headless.
#include "KestManagerStart.h"
#include "KestSheet.h"
#include "KestSpriteEx.h"

#include <gtest/gtest.h>

#include "KestSpriteGlEnv.h"

namespace {

class KestSpriteExGl : public KestSpriteGlEnv {
protected:
    void SetUp() override
    {
        KestSpriteGlEnv::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(KestStartManager(KestSpriteEx::Initialize));
        ASSERT_TRUE(KestStartManager(KestSheet::Initialize));
    }
    void TearDown() override
    {
        KestSheet::Finalize();
        KestSpriteEx::Finalize();
        KestSpriteGlEnv::TearDown();
    }
};

// Two quads with their own textures and blending from one queue: the
// opaque one texel-exact, the additive one adding its colour to it.
TEST_F(KestSpriteExGl, EachRunDrawsWithItsOwnTextureAndBlending)
{
    KestTexture::SetTexelOffset(0.0f);
    std::vector<u32> halves(16 * 16);
    for (u32 i = 0; i < halves.size(); ++i) halves[i] = i % 16 < 8 ? 0xFFFF0000 : 0xFF0000FF;
    const KestHandle t = Texture(16, 16, halves, 3);
    const KestHandle textures[4] = {t, KEST_NONE, KEST_NONE, KEST_NONE};
    const KestRect whole[4] = {{0, 0, 16, 16}, {}, {}, {}};
    const KestRect a{100, 100, 16, 16}, b{108, 100, 16, 16};
    KestSpriteEx::ResetBuffer();
    KestSpriteEx::DrawSquare(&a, 32767, whole, 0xFFFFFFFF, textures, KestBlendingType::Alpha);
    KestSpriteEx::DrawSquare(&b, 32767, nullptr, 0xFF00FF00, nullptr, KestBlendingType::Add);
    ASSERT_TRUE(Kest3D::BeginScene());
    KestSpriteEx::Rendering();
    Kest3D::EndScene();
    EXPECT_EQ(Pixel(100, 100), 0xFF0000u);
    EXPECT_EQ(Pixel(107, 115), 0xFF0000u);
    EXPECT_EQ(Pixel(108, 100), 0x00FFFFu);  // blue texel plus green
    EXPECT_EQ(Pixel(118, 108), 0x00FF00u);  // green over black
    EXPECT_EQ(Pixel(99, 100), 0u);
    EXPECT_EQ(Pixel(124, 100), 0u);
}

// A sheet of a 300 x 20 image: the seam between its two cells shows no
// gap, and every pixel lands where the image has it.
TEST_F(KestSpriteExGl, ASheetShowsItsImageAcrossTheCellSeam)
{
    std::string tga = KestTestTga(300, 20, 0xFF0000FF);
    const auto mark = [&](u32 x, u32 y, u32 argb) {
        for (int k = 0; k < 4; ++k) tga[18 + (y * 300 + x) * 4 + k] = char(argb >> (8 * k));
    };
    for (u32 y = 0; y < 20; ++y) {
        mark(255, y, 0xFFFF0000);
        mark(256, y, 0xFF00FF00);
    }
    const KestHandle h = KestSheet::CreateFromMemory(tga.data(), u32(tga.size()), 0, 0);
    ASSERT_NE(h, KEST_NONE);
    KestTexture::SetTexelOffset(0.0f);
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
    ASSERT_TRUE(Kest3D::BeginScene());
    KestSheet::Draw(h, 10, 50, 0xFFFFFFFF);
    Kest3D::EndScene();
    EXPECT_EQ(Pixel(10, 50), 0x0000FFu);
    EXPECT_EQ(Pixel(264, 60), 0x0000FFu);
    EXPECT_EQ(Pixel(265, 60), 0xFF0000u);
    EXPECT_EQ(Pixel(266, 60), 0x00FF00u);
    EXPECT_EQ(Pixel(309, 69), 0x0000FFu);
    EXPECT_EQ(Pixel(310, 60), 0u);
    EXPECT_EQ(Pixel(100, 70), 0u);
}

}  // namespace
