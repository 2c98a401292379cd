// label: graphics3d
// 3D sprites and 3D text on the gl device: a textured quad lands where the
// camera puts it, and text shows its glyphs' ink.
#include <algorithm>
#include <cstring>

#include "KestGlCameraEnv.h"

#include "KestFont.h"
#include "KestFontSprite3D.h"
#include "KestManagerStart.h"
#include "KestPrimitive3D.h"
#include "KestSprite3D.h"
#include "KestTransform.h"

namespace {

class KestSprite3DGl : public KestGlCameraEnv {
protected:
    void SetUp() override
    {
        KestGlCameraEnv::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(KestStartManager(KestFont::Initialize));
        ASSERT_TRUE(KestStartManager(KestPrimitive3D::Initialize));
        ASSERT_TRUE(KestStartManager(KestSprite3D::Initialize));
        ASSERT_TRUE(KestStartManager(KestFontSprite3D::Initialize));
        identity_.Reset();
        identity_.Update();
    }
    void TearDown() override
    {
        KestFontSprite3D::Finalize();
        KestSprite3D::Finalize();
        KestPrimitive3D::Finalize();
        KestFont::Finalize();
        KestGlCameraEnv::TearDown();
    }
    // A 64 x 32 texture, its left half red and its right half blue.
    static KestHandle Halves()
    {
        const KestHandle t = KestTexture::Create(64, 32, KestFormatCode::AlphaTexture32);
        u8* bits = nullptr;
        i32 pitch = 0;
        u32 format = 0, width = 0, height = 0;
        void* p = nullptr;
        if (!KestTexture::Lock(t, &p, &pitch, &format, &width, &height)) return KEST_NONE;
        if (format != plat::kFmtA8R8G8B8 || width < 64 || height < 32) {
            KestTexture::Unlock(t);
            return KEST_NONE;
        }
        bits = static_cast<u8*>(p);
        for (u32 y = 0; y < 32; ++y) {
            for (u32 x = 0; x < 64; ++x) {
                const u32 texel = x < 32 ? 0xFFFF0000u : 0xFF0000FFu;
                std::memcpy(bits + y * pitch + x * 4, &texel, 4);
            }
        }
        KestTexture::Unlock(t);
        return t;
    }
    // Lit pixels (not the clear colour) in a rectangle, right and bottom
    // exclusive.
    u32 LitIn(u32 left, u32 top, u32 right, u32 bottom) const
    {
        u32 n = 0;
        for (u32 y = top; y < bottom; ++y) {
            for (u32 x = left; x < right; ++x) n += (At(x, y) & 0xFFFFFF) != (kClear & 0xFFFFFF);
        }
        return n;
    }
    KestTransform identity_;
};

TEST_F(KestSprite3DGl, ATexturedSquareLandsWhereTheCameraPutsIt)
{
    KestTexture::SetTexelOffset(0.0f);
    const KestHandle texture = Halves();
    ASSERT_NE(texture, KEST_NONE);
    const KestHandle sprite = KestSprite3D::Create(60, 1);
    ASSERT_NE(sprite, KEST_NONE);
    KestSprite3D::AttachTexture(sprite, 0, texture);
    const KestRect all{0, 0, 64, 32};
    auto draw = [&](const KestTransform& t) {
        KestSprite3D::ResetBuffer(sprite);
        KestSprite3D::DrawSquare(sprite, &t, 0, 0, 0, 2, 2, &all, 0xFFFFFFFF, 1);
        KestSprite3D::Update(sprite);
        Frame([&] { KestSprite3D::Rendering(sprite); });
    };
    // A square faces +z: seen from there, with the camera's x running to
    // the left, its left texels (on +x) are on the left of the screen.
    LookFrom(5);
    draw(identity_);
    Shot("square.png");
    // Side 2 at distance 5: about 83 pixels each side of the centre.
    ExpectNear(At(320 - 40, 240), 0xFF0000, 2, "left texels");
    ExpectNear(At(320 + 40, 240), 0x0000FF, 2, "right texels");
    ExpectNear(At(320 - 40, 240 - 75), 0xFF0000, 2, "top");
    ExpectNear(At(320 + 40, 240 + 75), 0x0000FF, 2, "bottom");
    for (u32 x : {320u - 92, 320u + 92}) ExpectNear(At(x, 240), kClear & 0xFFFFFF, 0, "outside");

    // Moved by one unit along +x: about 83 pixels to the left.
    KestTransform moved(identity_);
    moved.SetPosition(1, 0, 0);
    moved.Update();
    draw(moved);
    ExpectNear(At(320 - 83 - 40, 240), 0xFF0000, 2, "moved, red");
    ExpectNear(At(320 - 83 + 40, 240), 0x0000FF, 2, "moved, blue");
    ExpectNear(At(320 + 20, 240), kClear & 0xFFFFFF, 0, "right of the moved square");

    // Its back is culled like any front-facing triangle's.
    LookFrom(-5);
    draw(identity_);
    ExpectNear(At(320, 240), kClear & 0xFFFFFF, 0, "from behind");
}

TEST_F(KestSprite3DGl, TextShowsTheInkOfItsGlyphs)
{
    const KestHandle font = KestFont::Create("ＭＳ ゴシック", 32, 0, 0);
    ASSERT_NE(font, KEST_NONE);
    const KestHandle text = KestFontSprite3D::Create("口", 0, 60, font, 0);
    ASSERT_NE(text, KEST_NONE);
    // Two units to the glyph (32 texels), moved down so that the line sits
    // about the middle of the screen.
    KestTransform place(identity_);
    place.SetPosition(0, -2.0f, 0);
    place.Update();
    KestFontSprite3D::Begin(text);
    KestFontSprite3D::DrawString(text, "口", &place, 2.0f, 0xFFFFFFFF);
    KestFontSprite3D::End(text);
    Kest3D::SetRenderState(KestRS::CullMode, KestCull::None);
    Frame([&] { KestFontSprite3D::Rendering(text); });
    Shot("text.png");

    // The ink's box on screen: where any pixel is lit.
    u32 left = 640, right = 0, top = 480, bottom = 0;
    for (u32 y = 0; y < 480; ++y) {
        for (u32 x = 0; x < 640; ++x) {
            if ((At(x, y) & 0xFFFFFF) == (kClear & 0xFFFFFF)) continue;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    }
    ASSERT_LT(left, right) << "no ink at all";
    // A glyph of about two units: 100 to 170 pixels across, near the middle.
    EXPECT_GT(right - left, 100u);
    EXPECT_LT(right - left, 175u);
    EXPECT_GT(bottom - top, 100u);
    EXPECT_LT(bottom - top, 175u);
    EXPECT_NEAR(int(left + right) / 2, 320, 40);
    EXPECT_NEAR(int(top + bottom) / 2, 240, 90);
    // The square's strokes are lit, its middle is open.
    const u32 cx = (left + right) / 2, cy = (top + bottom) / 2;
    EXPECT_EQ(LitIn(cx - 20, cy - 20, cx + 20, cy + 20), 0u);
    EXPECT_GT(LitIn(left, top, left + 12, bottom), (bottom - top) * 3);
    EXPECT_GT(LitIn(left, top, right, top + 12), (right - left) * 3);
}

}  // namespace
