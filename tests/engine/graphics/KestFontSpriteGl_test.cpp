// label: font
// Text from a font sprite on the OpenGL device, headless: the glyphs the
// font layer renders show on the screen where the layout puts them.
#include "KestFontSprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "KestManagerStart.h"
#include "KestSjis.h"
#include "KestSpriteGlEnv.h"
#include "KestWorkArea.h"

namespace {

class KestFontSpriteGl : public KestSpriteGlEnv {
protected:
    void SetUp() override
    {
        KestSpriteGlEnv::SetUp();
        ASSERT_TRUE(KestStartManager(KestFont::Initialize));
        ASSERT_TRUE(KestStartManager(KestFontSprite::Initialize));
    }
    void TearDown() override
    {
        KestFontSprite::Finalize();
        KestFont::Finalize();
        KestSpriteGlEnv::TearDown();
    }
};

// One glyph of the font layer: its grey bitmap (levels 0-64) and where its
// ink starts below the cell top.
struct Ink {
    std::vector<u8> levels;
    u32 width = 0, height = 0, pitch = 0;
    i32 top = 0;
    u8 At(i32 x, i32 y) const
    {
        if (x < 0 || y < 0 || u32(x) >= width || u32(y) >= height) return 0;
        return levels[size_t(y) * pitch + u32(x)];
    }
};

TEST_F(KestFontSpriteGl, TextShowsTheFontsGlyphsWhereTheLayoutPutsThem)
{
    const char* const text = "テスト";
    const KestHandle font = KestFont::Create("ＭＳ ゴシック", 24, 0, 0);
    ASSERT_NE(font, KEST_NONE);
    const KestHandle fs = KestFontSprite::Create(text, 1, 1024, font, 0, 1);
    ASSERT_NE(fs, KEST_NONE);

    // The font layer's own bitmaps of the three glyphs.
    std::vector<u16> codes;
    for (const char* p = text; *p;) {
        u16 code = 0;
        p += SjisGetChar(p, &code);
        codes.push_back(code);
    }
    std::vector<Ink> inks(codes.size());
    KestFont::SetTargetTexture(font, KEST_NONE);
    KestFont::Begin(font);
    const KestFontSlot& slot = g_workArea->font.table[font];
    for (size_t i = 0; i < codes.size(); ++i) {
        std::vector<u8> buffer(24 * 24 * 4);
        u8* p = buffer.data();
        KestGlyphMetrics gm{};
        const u32 n = KestFont::GetGlyphOutline(slot.dc, codes[i], &gm, &p, u32(buffer.size()), 1);
        ASSERT_GT(n, 0u);
        inks[i].width = gm.blackBoxX;
        inks[i].height = gm.blackBoxY;
        inks[i].pitch = (gm.blackBoxX + 3) & ~3u;
        inks[i].top = slot.metrics.ascent - gm.originY;
        inks[i].levels.assign(buffer.begin(), buffer.begin() + n);
    }
    KestFont::End(font);
    KestFont::Release(font);  // the font sprite no longer needs it

    KestFontSprite::Begin(fs);
    KestFontSprite::DrawString(fs, text, 100, 100, 32767, 0xFFFFFFFF);
    KestFontSprite::End(fs);
    ASSERT_TRUE(Kest3D::BeginScene());
    KestFontSprite::Rendering(fs);
    Kest3D::EndScene();
    const std::vector<u32> screen = Screen();
    ASSERT_EQ(screen.size(), 640u * 480u);
    auto grey = [&screen](i32 x, i32 y) { return i32(screen[size_t(y) * 640 + x] >> 8 & 0xFF); };
    // The brightest of a pixel and its neighbours, and whether any ink of
    // a glyph lies next to a pixel.
    auto brightNear = [&grey](i32 x, i32 y) {
        i32 m = 0;
        for (i32 dy = -1; dy <= 1; ++dy)
            for (i32 dx = -1; dx <= 1; ++dx) m = std::max(m, grey(x + dx, y + dy));
        return m;
    };

    // Glyph k's ink pixel (bx, by) is sheet texel (left + 1 + bx, top + 1 +
    // ink top + by), drawn one texel a pixel from (pen + A, 100).
    i32 strong = 0, strongShown = 0, shown = 0, shownNearInk = 0;
    i32 inkSum = 0, screenSum = 0;
    for (size_t k = 0; k < codes.size(); ++k) {
        const KfdGlyph* g = KestFontSprite::GetGlyph(fs, codes[k]);
        ASSERT_NE(g, nullptr);
        const i32 originX = 100 + 24 * i32(k) + g->a + 1, originY = 100 + 1 + inks[k].top;
        const Ink& ink = inks[k];
        for (u32 by = 0; by < ink.height; ++by) {
            for (u32 bx = 0; bx < ink.width; ++bx) {
                const u8 level = ink.At(i32(bx), i32(by));
                inkSum += level;
                if (level >= 48) {
                    ++strong;
                    if (brightNear(originX + i32(bx), originY + i32(by)) > 0x60) ++strongShown;
                }
            }
        }
        // Every bright pixel of the glyph's cell has ink at most a pixel away.
        for (i32 y = 96; y < 100 + 24 + 4; ++y) {
            for (i32 x = 100 + 24 * i32(k); x < 100 + 24 * i32(k + 1); ++x) {
                screenSum += grey(x, y);
                if (grey(x, y) <= 0x80) continue;
                ++shown;
                bool near = false;
                for (i32 dy = -1; dy <= 1 && !near; ++dy)
                    for (i32 dx = -1; dx <= 1 && !near; ++dx) near = ink.At(x + dx - originX, y + dy - originY) > 0;
                shownNearInk += near ? 1 : 0;
            }
        }
    }
    ASSERT_GT(strong, 50);
    EXPECT_GE(strongShown * 100, strong * 95) << strongShown << " of " << strong;
    ASSERT_GT(shown, 50);
    EXPECT_GE(shownNearInk * 100, shown * 95) << shownNearInk << " of " << shown;
    // As much light as ink: levels 0-64 against 0-255 on the screen.
    const double ratio = double(screenSum) / (double(inkSum) * 255.0 / 64.0);
    EXPECT_NEAR(ratio, 1.0, 0.25);
    // Nothing outside the text.
    EXPECT_EQ(grey(90, 110), 0);
    EXPECT_EQ(grey(100 + 72 + 6, 110), 0);
    Kest3D::Present(nullptr);
}

}  // namespace
