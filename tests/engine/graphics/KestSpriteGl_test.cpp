// label: sprite
// A sprite batch on the OpenGL device, headless. Stage 0 only: the device
// combines stage 0 with the vertex colour and leaves stages 1-3 off.
#include "KestSprite.h"

#include <gtest/gtest.h>

#include "KestSpriteGlEnv.h"

namespace {

class KestSpriteGl : public KestSpriteGlEnv {
protected:
    // A 16 x 16 A8R8G8B8 texture: the left half red, the right half white.
    KestHandle HalfRedHalfWhite()
    {
        const KestHandle t = KestTexture::Create(16, 16, 3);
        void* bits = nullptr;
        i32 pitch = 0;
        u32 format = 0, w = 0, h = 0;
        EXPECT_TRUE(KestTexture::Lock(t, &bits, &pitch, &format, &w, &h));
        EXPECT_EQ(format, u32(plat::kFmtA8R8G8B8));
        for (u32 y = 0; y < 16; ++y) {
            u32* row = reinterpret_cast<u32*>(static_cast<u8*>(bits) + size_t(y) * u32(pitch));
            for (u32 x = 0; x < 16; ++x) row[x] = x < 8 ? 0xFFFF0000 : 0xFFFFFFFF;
        }
        KestTexture::Unlock(t);
        return t;
    }
};

TEST_F(KestSpriteGl, ABatchDrawsTexelExactQuadsInOneCall)
{
    const KestHandle t = HalfRedHalfWhite();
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
    auto at = [&screen](int x, int y) { return screen[size_t(y) * 640 + x]; };
    struct Probe {
        int x, y;
        u32 rgb;
    };
    const Probe probes[] = {
        {100, 100, 0xFF0000}, {107, 115, 0xFF0000}, {108, 100, 0xFFFFFF}, {115, 115, 0xFFFFFF},
        {99, 100, 0x000000},  {116, 108, 0x000000}, {100, 99, 0x000000},  {100, 116, 0x000000},
        {200, 108, 0x000000}, {208, 108, 0x00FF00}, {408, 108, 0xFFFFFF}, {401, 101, 0xFFFFFF},
    };
    for (const Probe& p : probes) EXPECT_EQ(at(p.x, p.y), p.rgb) << p.x << ", " << p.y;
    const u32 half = at(316, 116);
    for (int shift : {0, 8, 16}) EXPECT_NEAR(int(half >> shift & 0xFF), 0x80, 3) << std::hex << half;
    Kest3D::Present(nullptr);
}

}  // namespace
