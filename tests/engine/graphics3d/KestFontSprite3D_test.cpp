// label: graphics3d
#include <cstring>
#include <string>
#include <vector>

#include "KestManagerStart.h"
#include "KestNullDeviceEnv.h"

#include "KestBytes.h"
#include "KestFontSprite3D.h"
#include "KestPrimitive3D.h"
#include "KestSprite3D.h"
#include "KestTexture.h"
#include "KestWorkArea.h"

namespace {

// Glyphs of a chosen size: ink width half the size (a byte) with A = 1.
i32 s_size = 16;
const KestFontSpriteGlyphSource kFake{[](KestHandle) { return s_size; },
                                      [](KestHandle, u32) {},
                                      [](KestHandle) {},
                                      [](KestHandle) {},
                                      [](KestHandle, u16, KestAbc* abc) {
                                          *abc = {1, static_cast<u32>(s_size / 2), 0};
                                      },
                                      [](KestHandle, i32, i32, KestColor, u16, u8) {}};
constexpr KestHandle kFont = 3;

class KestFontSprite3DTest : public KestNullDeviceEnv {
protected:
    KestFontSprite3DTest() { startMath_ = true; }
    void SetUp() override
    {
        KestNullDeviceEnv::SetUp();
        s_size = 16;
        KestFontSprite::SetGlyphSource(kFake);
        ASSERT_TRUE(KestStartManager(KestTexture::Initialize));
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
        KestTexture::Finalize();
        KestFontSprite::SetGlyphSource(KestFontSprite::DefaultGlyphSource());
        KestNullDeviceEnv::TearDown();
    }
    static const KestFontSprite3DSlot& Slot(KestHandle h) { return g_workArea->fontSprite3D.table[h]; }
    // The centres of the glyph quads pushed into sheet 0, in order.
    static std::vector<KestVector3> Centres(KestHandle h)
    {
        const KestPrimitive3DSlot* p = KestPrimitive3D::GetSlot(KestSprite3D::GetPrimitive(Slot(h).sheetSprites[0]));
        std::vector<KestVector3> out;
        for (u32 q = 0; p && q + 6 <= p->count; q += 6) {
            KestVector3 c(0, 0, 0);
            for (u32 k : {0u, 2u}) {  // corners A and C
                f32 xyz[3];
                std::memcpy(xyz, p->kept + (q + k) * p->vertexSize, sizeof xyz);
                c.x += xyz[0] * 0.5f;
                c.y += xyz[1] * 0.5f;
                c.z += xyz[2] * 0.5f;
            }
            out.push_back(c);
        }
        return out;
    }
    KestTransform identity_;
};

TEST_F(KestFontSprite3DTest, CreateSizesItsSheetsForTheTextAndRefusesBadFonts)
{
    StartLog();
    EXPECT_EQ(KestFontSprite3D::Create("A", 0, 60, KEST_NONE, 0), KEST_NONE);
    s_size = 129;
    EXPECT_EQ(KestFontSprite3D::Create("A", 0, 60, kFont, 0), KEST_NONE);
    s_size = 16;
    // Ten characters of 18-texel cells: 64 x 64 holds 3240 texels, 32 x 32 does not.
    const KestHandle h = KestFontSprite3D::Create("ABCDEFGHIJ", 1, 60, kFont, 0);
    ASSERT_EQ(h, 0u);  // the refused ones took no slot
    EXPECT_EQ(Slot(h).sheetWidth, 64);
    EXPECT_EQ(Slot(h).sheetCount, 1);
    EXPECT_EQ(Slot(h).fontSize, 16);
    // Cells of 10 texels: six fit a 64-texel row (x + w < 64), the rest wrap.
    EXPECT_EQ(Slot(h).glyphs['F'].top, 0);
    EXPECT_EQ(Slot(h).glyphs['G'].top, 18);
    EXPECT_NE(Slot(h).sheetSprites[0], KEST_NONE);
    const std::string log = Log();
    EXPECT_NE(log.find("無効なフォントハンドルです"), std::string::npos);
    EXPECT_NE(log.find("フォントサイズがでかすぎます"), std::string::npos);
    EXPECT_NE(log.find(" } SHEET_NUM [ 1 ] : "), std::string::npos);
}

TEST_F(KestFontSprite3DTest, LayoutCentresTheLongestLineAndAdvancesByThePenRules)
{
    const KestHandle h = KestFontSprite3D::Create("AB", 0, 120, kFont, 0);
    ASSERT_NE(h, KEST_NONE);
    // Glyph boxes are 10 texels wide (ink 8 + 2) and A is 1, so a glyph's
    // centre is pen + 6; the half turn about y mirrors x into -x.
    const struct {
        const char* text;
        bool proportional;
        std::vector<f32> x;  // world x of each glyph
        std::vector<f32> y;
    } cases[] = {
        {"AB", false, {2, -6}, {17, 17}},    // pen from -8, 8 per byte
        {"A\bB", false, {6, 14}, {17, 17}},  // L = 3: from -12; back one size
        {"CA", false, {-14}, {17}},          // no glyph for C: a whole size
        {"CA", true, {-5}, {17}},            // proportional: half a size, no A
        {"AB\nA", false, {2, -6, 2}, {17, 17, 1}},
        {"A\nA", true, {-1, -1}, {17, 33}},  // proportional lines go up
    };
    for (const auto& c : cases) {
        KestFontSprite3D::Begin(h);
        if (c.proportional) {
            KestFontSprite3D::DrawStringProportional(h, c.text, &identity_, 16.0f, 0xFFFFFFFF);
        } else {
            KestFontSprite3D::DrawString(h, c.text, &identity_, 16.0f, 0xFFFFFFFF);
        }
        const std::vector<KestVector3> centres = Centres(h);
        ASSERT_EQ(centres.size(), c.x.size()) << c.text;
        for (size_t i = 0; i < centres.size(); ++i) {
            EXPECT_NEAR(centres[i].x, c.x[i], 1e-4f) << c.text << " " << i;
            EXPECT_NEAR(centres[i].y, c.y[i], 1e-4f) << c.text << " " << i;
        }
    }
    // The transform's position moves the text; the height scales it.
    KestTransform moved(identity_);
    moved.SetPosition(100, 0, 5);
    moved.Update();
    KestFontSprite3D::Begin(h);
    KestFontSprite3D::DrawString(h, "A", &moved, 32.0f, 0xFFFFFFFF);
    const std::vector<KestVector3> centres = Centres(h);
    ASSERT_EQ(centres.size(), 1u);
    EXPECT_NEAR(centres[0].x, 100 - 2 * 2, 1e-4f);  // L = 1: pen -4, centre 2, scale 2
    EXPECT_NEAR(centres[0].z, 5, 1e-4f);
}

TEST_F(KestFontSprite3DTest, LineLengthsCountTabsAsFour)
{
    const struct {
        const char* text;
        i32 length;
    } cases[] = {{"ab\ncdef\n\tx", 5}, {"", 0}, {"\x83\x65", 2}, {"a\n", 1}};
    for (const auto& c : cases) EXPECT_EQ(KestFontSprite3D::GetMaxLineLength(c.text), c.length) << c.text;
    EXPECT_EQ(KestFontSprite3D::GetGlyphIndex(0x12345678), 0x5678u);
}

// A KFD image: head, one sheet name, records with a glyph for 'A' only.
std::string Kfd(const char* magic, u32 sheets)
{
    std::string out(magic, 4);
    auto u32le = [&out](u32 v) {
        u8 b[4];
        KestWriteU32LE(b, v);
        out.append(reinterpret_cast<const char*>(b), 4);
    };
    for (u32 v : {16u, sheets, 64u, 64u}) u32le(v);
    for (u32 s = 0; s < sheets; ++s) out += std::string("sheet").append(KEST_KFD_NAME_SIZE - 5, '\0');
    for (u32 i = 0; i < KEST_KFD_GLYPHS; ++i) {
        const bool a = i == 'A';
        for (u32 v : {a ? 0u : 0xFFFFFFFFu, 0u, 0u, a ? 10u : 0u, a ? 18u : 0u, 1u, 8u, 0u}) u32le(v);
    }
    return out;
}

TEST_F(KestFontSprite3DTest, KfdImagesGiveTheirGlyphsAndBadOnesTakeNoSlot)
{
    const std::string bad = Kfd("KFX\0", 1);
    EXPECT_EQ(KestFontSprite3D::CreateFromKFD(bad.data(), u32(bad.size()), nullptr, 0, 60), KEST_NONE);
    const std::string good = Kfd("KFD\0", 1);
    EXPECT_EQ(KestFontSprite3D::CreateFromKFD(good.data(), u32(good.size()) - 1, nullptr, 0, 60), KEST_NONE);
    const KestHandle h = KestFontSprite3D::CreateFromKFD(good.data(), u32(good.size()), nullptr, 0, 60);
    ASSERT_EQ(h, 0u);
    EXPECT_EQ(Slot(h).sheetCount, 1);
    EXPECT_EQ(Slot(h).sheetTextures[0], KEST_NONE);
    EXPECT_EQ(Slot(h).glyphs['A'].right, 10);
    EXPECT_EQ(Slot(h).glyphs['B'].sheet, -1);
    KestFontSprite3D::Begin(h);
    KestFontSprite3D::DrawString(h, "AB", &identity_, 16.0f, 0xFFFFFFFF);
    EXPECT_EQ(Centres(h).size(), 1u);
    KestFontSprite3D::Release(h);
    EXPECT_FALSE(KestFontSprite3D::Delete(h));
    EXPECT_EQ(KestSprite3D::AllocSlot(), 0u);  // the sheet sprite went with it
}

}  // namespace
