// label: sprite
// Sprite batches on the OpenGL device, headless.
#include "KestSprite.h"

#include <gtest/gtest.h>

#include "KestSpriteGlEnv.h"

namespace {

class KestSpriteGl : public KestSpriteGlEnv {
protected:
    // A 16 x 16 A8R8G8B8 texture: the left half one colour, the right half another.
    static KestHandle Halves(u32 left, u32 right)
    {
        std::vector<u32> texels(16 * 16);
        for (u32 i = 0; i < texels.size(); ++i) texels[i] = i % 16 < 8 ? left : right;
        return Texture(16, 16, texels, 3);
    }
    u32 At(const std::vector<u32>& screen, int x, int y) { return screen[size_t(y) * 640 + x]; }
};

TEST_F(KestSpriteGl, ABatchDrawsTexelExactQuadsInOneCall)
{
    const KestHandle t = Halves(0xFFFF0000, 0xFFFFFFFF);
    // Without the texel inset a quad of the texture's size maps texel
    // centres onto pixel centres.
    KestTexture::SetTexelOffset(0.0f);
    const KestHandle s = KestSprite::Create(64, 1, 0);
    const KestHandle sorted = KestSprite::Create(64, 1, 1);
    KestSprite::AttachTexture(s, 0, t);
    KestSprite::AttachTexture(sorted, 0, t);
    const KestRect whole{0, 0, 16, 16}, white{8, 0, 8, 16}, red{0, 0, 8, 16};
    const KestRect a{100, 100, 16, 16}, b{200, 100, 16, 16}, c{300, 100, 32, 32}, d{400, 100, 16, 16};
    KestSprite::ResetBuffer(s);
    KestSprite::DrawSquare(s, &a, 32767, &whole, 0xFFFFFFFF, 1);
    KestSprite::DrawSquare(s, &b, 32767, &whole, 0xFF00FF00, 1);  // the vertex colour modulates
    KestSprite::DrawSquare(s, &c, 32767, &white, 0x80FFFFFF, 1);  // half transparent
    // Sorted: the near quad pushed first is still drawn over the far one.
    KestSprite::ResetBuffer(sorted);
    KestSprite::DrawSquare(sorted, &d, 1000, &white, 0xFFFFFFFF, 1);
    KestSprite::DrawSquare(sorted, &d, 60000, &red, 0xFFFFFFFF, 1);
    KestSprite::Update(s);
    KestSprite::Update(sorted);
    ASSERT_TRUE(Kest3D::BeginScene());
    KestSprite::Rendering(s);
    KestSprite::Rendering(sorted);
    Kest3D::EndScene();

    const std::vector<u32> screen = Screen();
    ASSERT_EQ(screen.size(), 640u * 480u);
    struct Probe {
        int x, y;
        u32 rgb;
    };
    const Probe probes[] = {
        {100, 100, 0xFF0000}, {107, 115, 0xFF0000}, {108, 100, 0xFFFFFF}, {115, 115, 0xFFFFFF},
        {99, 100, 0x000000},  {116, 108, 0x000000}, {100, 99, 0x000000},  {100, 116, 0x000000},
        {200, 108, 0x000000}, {208, 108, 0x00FF00}, {408, 108, 0xFFFFFF}, {401, 101, 0xFFFFFF},
    };
    for (const Probe& p : probes) EXPECT_EQ(At(screen, p.x, p.y), p.rgb) << p.x << ", " << p.y;
    const u32 half = At(screen, 316, 116);
    for (int shift : {0, 8, 16}) EXPECT_NEAR(int(half >> shift & 0xFF), 0x80, 3) << std::hex << half;
    Kest3D::Present(nullptr);
}

// Four stages, each with its own texture and source rectangle, added up by
// the stage operations the caller sets: stage 0 the left half red, stage 1
// (its source shifted half a texture, wrapping) the right half green, stage
// 2 the whole quad blue, stage 3 the whole quad grey.
TEST_F(KestSpriteGl, FourStagesEachSampleTheirOwnTextureAndRectangle)
{
    KestTexture::SetTexelOffset(0.0f);
    const KestHandle s = KestSprite::Create(64, 4, 0);
    KestSprite::AttachTexture(s, 0, Halves(0xFF800000, 0xFF000000));
    KestSprite::AttachTexture(s, 1, Halves(0xFF008000, 0xFF000000));
    KestSprite::AttachTexture(s, 2, Halves(0xFF000080, 0xFF000000));
    KestSprite::AttachTexture(s, 3, Halves(0xFF000000, 0xFF202020));
    const KestRect sources[4] = {{0, 0, 16, 16}, {8, 0, 16, 16}, {0, 0, 8, 16}, {8, 0, 8, 16}};
    for (i32 stage = 1; stage < 4; ++stage) {
        Kest3D::SetTextureStageState(stage, KestTSS::ColorOp, KestTOP::Add);
        Kest3D::SetTextureStageState(stage, KestTSS::ColorArg1, KestTA::Texture);
        Kest3D::SetTextureStageState(stage, KestTSS::ColorArg2, KestTA::Current);
        Kest3D::SetTextureStageState(stage, KestTSS::AlphaOp, KestTOP::SelectArg2);
    }
    const KestRect d{100, 100, 16, 16};
    KestSprite::ResetBuffer(s);
    KestSprite::DrawSquare(s, &d, 32767, sources, 0xFFFFFFFF, 4);
    KestSprite::Update(s);
    ASSERT_TRUE(Kest3D::BeginScene());
    KestSprite::Rendering(s);
    Kest3D::EndScene();
    const std::vector<u32> screen = Screen();
    ASSERT_EQ(screen.size(), 640u * 480u);
    for (int y : {101, 108, 114}) {
        EXPECT_EQ(At(screen, 101, y), 0xA020A0u) << y;
        EXPECT_EQ(At(screen, 106, y), 0xA020A0u) << y;
        EXPECT_EQ(At(screen, 109, y), 0x20A0A0u) << y;
        EXPECT_EQ(At(screen, 114, y), 0x20A0A0u) << y;
    }
    EXPECT_EQ(At(screen, 99, 108), 0u);
    EXPECT_EQ(At(screen, 116, 108), 0u);
    Kest3D::Present(nullptr);
}

}  // namespace
