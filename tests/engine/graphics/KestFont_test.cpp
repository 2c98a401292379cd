// label: font
#include "KestFont.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "KestLog.h"
#include "KestManagerStart.h"
#include "KestNullDeviceEnv.h"
#include "KestTexture.h"
#include "KestWorkArea.h"

namespace {

// A copy of a target's pixels, taken through its own lock.
struct Pixels {
    std::vector<u8> bits;
    i32 pitch = 0, width = 0, height = 0;
    u32 format = 0;

    i32 PixelSize() const { return format == plat::kFmtA8R8G8B8 || format == plat::kFmtX8R8G8B8 ? 4 : 2; }
    // A pixel; one the copy does not hold (a failed lock) reads as a value
    // no test expects.
    u32 At(i32 x, i32 y) const
    {
        const size_t at = static_cast<size_t>(y) * pitch + x * PixelSize();
        if (x < 0 || y < 0 || at + PixelSize() > bits.size()) return 0xBADBAD;
        u32 v = 0;
        std::memcpy(&v, bits.data() + at, PixelSize());
        return v;
    }
    bool AllZero() const
    {
        for (u8 b : bits)
            if (b) return false;
        return true;
    }
};

u16 Code(const char* sjis)
{
    const auto* b = reinterpret_cast<const u8*>(sjis);
    return b[1] ? static_cast<u16>(b[0] << 8 | b[1]) : b[0];
}

// Fonts drawing into textures of the null device, whose texels live in
// memory, or into its back buffer (KEST_NONE).
class KestFontTest : public KestNullDeviceEnv {
protected:
    void SetUp() override
    {
        KestNullDeviceEnv::SetUp();
        if (startTextures_) {
            KestTexture::SetMaxCount(16);
            ASSERT_TRUE(KestStartManager(KestTexture::Initialize));
        }
        ASSERT_TRUE(KestStartManager(KestFont::Initialize));
    }
    void TearDown() override
    {
        KestFont::Finalize();
        if (startTextures_) KestTexture::Finalize();
        KestNullDeviceEnv::TearDown();
    }
    // A 64 x 48 texture of exactly this format.
    static KestHandle Texture(u32 format)
    {
        const KestHandle t = KestTexture::Create(64, 48, 0x80000000u | format);
        EXPECT_NE(t, KEST_NONE) << format;
        EXPECT_EQ(KestTexture::GetD3DFormat(t), format);
        return t;
    }
    // Locks a texture or the back buffer as the engine does; a target the
    // font left locked fails here.
    static bool Lock(u32 target, Pixels* p, void** bits)
    {
        u32 width = 0, height = 0;
        const bool ok = target == KEST_NONE ? Kest3D::LockBackBuffer(bits, &p->pitch, &p->format, &width, &height)
                                            : KestTexture::Lock(target, bits, &p->pitch, &p->format, &width, &height);
        p->width = static_cast<i32>(width);
        p->height = static_cast<i32>(height);
        return ok;
    }
    static void Unlock(u32 target)
    {
        if (target == KEST_NONE) {
            Kest3D::UnlockBackBuffer();
        } else {
            KestTexture::Unlock(target);
        }
    }
    static void Fill(u32 target, u8 byte)
    {
        Pixels p;
        void* bits = nullptr;
        ASSERT_TRUE(Lock(target, &p, &bits));
        std::memset(bits, byte, static_cast<size_t>(p.pitch) * p.height);
        Unlock(target);
    }
    static Pixels Read(u32 target)
    {
        Pixels p;
        void* bits = nullptr;
        if (!Lock(target, &p, &bits)) {
            ADD_FAILURE() << "the target is still locked";
            return p;
        }
        const auto* b = static_cast<const u8*>(bits);
        p.bits.assign(b, b + static_cast<size_t>(p.pitch) * p.height);
        Unlock(target);
        return p;
    }
    // A font with the given target, between Begin and End.
    static KestHandle Open(i32 size, u32 target, u8 bold = 0)
    {
        const KestHandle h = KestFont::Create("ＭＳ ゴシック", size, 0, bold);
        KestFont::SetTargetTexture(h, target);
        KestFont::Begin(h);
        return h;
    }
    // The glyph of code as the font layer gives it, in the font's context.
    static std::vector<u8> Glyph(KestHandle h, u16 code, bool grey, KestGlyphMetrics* gm)
    {
        std::vector<u8> bits(64 * 64 * 4);
        u8* p = bits.data();
        const u32 n =
            KestFont::GetGlyphOutline(g_workArea->font.table[h].dc, code, gm, &p, static_cast<u32>(bits.size()), grey);
        bits.resize(n);
        return bits;
    }
    bool startTextures_ = true;
};

TEST_F(KestFontTest, AlphaTableSpansTheGreyLevels)
{
    const u8* a = g_workArea->font.alpha;
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[1], 3);
    EXPECT_EQ(a[32], 127);
    EXPECT_EQ(a[63], 251);
    EXPECT_EQ(a[64], 255);
}

TEST_F(KestFontTest, CreateAndReleaseLogInTheirOwnWords)
{
    StartLog();
    const KestHandle h = KestFont::Create("ＭＳ ゴシック", 24, 0, 0);
    ASSERT_EQ(h, 0u);
    EXPECT_EQ(KestFont::GetSize(h), 24);
    EXPECT_EQ(KestFont::GetSize(KEST_NONE), 0);
    KestFont::Release(KEST_NONE);
    std::string log = ReadLogBody();
    EXPECT_NE(log.find("KestFont::Create"), std::string::npos);
    EXPECT_NE(log.find("[ No.0 ] : フォントバッファ用メモリ確保 { "), std::string::npos);
    EXPECT_NE(log.find(" FONT FACE [ ＭＳ ゴシック ] : FONT SIZE [ 24 ] : "), std::string::npos);
    EXPECT_NE(log.find("Success"), std::string::npos);
    EXPECT_EQ(log.find("KestFont::Release"), std::string::npos);
    KestFont::Release(h);
    log = ReadLogBody();
    EXPECT_NE(log.find("KestFont::Release"), std::string::npos);
    EXPECT_NE(log.find(" : [ No.0 ]"), std::string::npos);
    EXPECT_EQ(KestFont::GetSize(h), 0);
}

// A face fontconfig does not have still gives a font (another face stands
// in, as GDI does) and the log says so, naming the stand-in; a face it has,
// by its own name in any case or by the built-in Japanese alias, does not.
TEST_F(KestFontTest, AFaceTheSystemLacksIsLoggedWithItsStandIn)
{
    const char* const kMissing = "フォントが見つかりません : 代わりに [ ";
    struct Case {
        const char* face;
        bool missing;
    } cases[] = {{"NoSuchFont", true}, {"ＭＳ ゴシック", false}, {"MS Mincho", false},
                 {"IPAGothic", false}, {"ipagothic", false},  {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        StartLog();
        const KestHandle h = KestFont::Create(c.face, 16, 0, 0);
        ASSERT_NE(h, KEST_NONE);
        const std::string log = ReadLogBody();
        const std::size_t at = log.find(kMissing);
        EXPECT_EQ(at != std::string::npos, c.missing) << log;
        if (c.missing && at != std::string::npos) {
            // The stand-in is named, and the font is still made.
            EXPECT_NE(log.find(" ] : ", at + std::strlen(kMissing) + 1), std::string::npos) << log;
            EXPECT_NE(log.find("Success", at), std::string::npos) << log;
        }
        KestFont::Release(h);
        KestLog::Close();
    }
}

TEST_F(KestFontTest, CreateFailsWhenFullOrTheBufferCannotBeHad)
{
    StartLog();
    g_workArea->font.count = 1;
    ASSERT_NE(KestFont::Create("ＭＳ 明朝", 16, 0, 0), KEST_NONE);
    EXPECT_EQ(KestFont::Create("ＭＳ 明朝", 16, 0, 0), KEST_NONE);
    EXPECT_NE(ReadLogBody().find("空きフォントが見つかりませんでした"), std::string::npos);
    KestFont::Release(0);
    // 16 GiB of buffer, and sizes whose buffer has no room at all: each
    // fails with its own line.
    const i32 sizes[] = {0x10000, 0, -16};
    for (const i32 size : sizes) EXPECT_EQ(KestFont::Create("ＭＳ 明朝", size, 0, 0), KEST_NONE) << size;
    const std::string log = ReadLogBody();
    std::size_t lines = 0;
    for (std::size_t at = log.find("フォントバッファ用メモリの確保に失敗"); at != std::string::npos;
         at = log.find("フォントバッファ用メモリの確保に失敗", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, std::size(sizes));
    EXPECT_EQ(KestFont::Create("ＭＳ 明朝", 16, 0, 0), 0u) << "the failed slot is free again";
}

TEST_F(KestFontTest, AFontThatCannotBeHadIsAFailure)
{
    // A font system without a single font (its own process: the font
    // system is set up once): no handle, the red line, and no "Success".
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string conf = TempPath("fonts.conf");
            WriteFile("fonts.conf", "<?xml version=\"1.0\"?><fontconfig></fontconfig>");
            setenv("FONTCONFIG_FILE", conf.c_str(), 1);
            StartLog();
            const KestHandle h = KestFont::Create("ＭＳ ゴシック", 24, 0, 0);
            const std::string log = ReadLogBody();
            const std::size_t line = log.find(" FONT SIZE [ 24 ] : ");
            const std::string after = line == std::string::npos ? "" : log.substr(line, 200);
            const bool failed = h == KEST_NONE && after.find("フォントの生成に失敗") != std::string::npos &&
                                after.find("Success") == std::string::npos;
            // The slot is free again. The child ends without the exit-time
            // leak check: the fixture's engine is never shut down in it.
            _exit(failed && g_workArea->font.table[0].used == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// An anti-aliased glyph lands where the font layer's bitmap puts it: every
// pixel of its black box takes alpha[level] with the colour's RGB, and
// nothing outside the box is touched.
TEST_F(KestFontTest, AntiAliasedGlyphsMatchTheirBitmaps)
{
    const KestHandle texture = Texture(plat::kFmtA8R8G8B8);
    const KestHandle h = Open(32, texture);
    ASSERT_EQ(g_workArea->font.table[h].antiAlias, 1);
    const i32 ascent = g_workArea->font.table[h].metrics.ascent;
    for (const char* ch : {"テ", "ス", "ト"}) {
        Fill(texture, 0x11);
        const u16 code = Code(ch);
        KestGlyphMetrics gm{};
        const std::vector<u8> glyph = Glyph(h, code, true, &gm);
        ASSERT_FALSE(glyph.empty());
        const u32 pitch = static_cast<u32>(glyph.size()) / gm.blackBoxY;
        const i32 x = 10, y = 5, top = y + ascent - gm.originY;
        KestFont::DrawCharAntiAlias(h, x, y, 0x80123456, code);
        const Pixels target = Read(texture);  // fails if the glyph left it locked
        ASSERT_EQ(target.width, 64);
        long ink = 0;
        for (i32 py = 0; py < target.height; ++py) {
            for (i32 px = 0; px < target.width; ++px) {
                const i32 c = px - x, r = py - top;
                const bool inBox = c >= 0 && r >= 0 && c < i32(gm.blackBoxX) && r < i32(gm.blackBoxY);
                if (!inBox) {
                    ASSERT_EQ(target.At(px, py), 0x11111111u) << ch << " " << px << "," << py;
                    continue;
                }
                const u8 level = glyph[r * pitch + c];
                ASSERT_EQ(target.At(px, py), u32(g_workArea->font.alpha[level]) << 24 | 0x123456u);
                ink += level;
            }
        }
        EXPECT_GT(ink, 64 * 20) << ch;
        // The ink sits inside the cell.
        EXPECT_GE(top, y);
        EXPECT_LE(top + i32(gm.blackBoxY), y + 32);
    }
    KestFont::End(h);
}

// 1-bit glyphs in every 16-bit and 32-bit format: set bits take the format's
// pixel, the rest keeps what the target held.
TEST_F(KestFontTest, OneBitGlyphsInEachFormat)
{
    using namespace plat;
    const struct {
        u32 format;
        u32 pixel;  // of colour 0x00FF8040
    } cases[] = {
        {kFmtA8R8G8B8, 0xFFFF8040}, {kFmtX8R8G8B8, 0xFFFF8040}, {kFmtR5G6B5, 0xFC08},   {kFmtX1R5G5B5, 0xFE08},
        {kFmtA1R5G5B5, 0xFE08},     {kFmtA4R4G4B4, 0xFF84},     {kFmtX4R4G4B4, 0xFF84},
    };
    for (const auto& c : cases) {
        const KestHandle texture = Texture(c.format);
        Fill(texture, 0x22);
        const u32 untouched = c.format <= kFmtX8R8G8B8 ? 0x22222222u : 0x2222u;
        const KestHandle h = Open(24, texture);
        KestGlyphMetrics gm{};
        const std::vector<u8> glyph = Glyph(h, Code("ト"), false, &gm);
        const u32 pitch = static_cast<u32>(glyph.size()) / gm.blackBoxY;
        const i32 top = g_workArea->font.table[h].metrics.ascent - gm.originY;
        KestFont::DrawChar(h, 0, 0, 0x00FF8040, Code("ト"));
        const Pixels target = Read(texture);
        int set = 0, clear = 0;
        for (u32 r = 0; r < gm.blackBoxY; ++r) {
            for (u32 col = 0; col < gm.blackBoxX; ++col) {
                const bool bit = glyph[r * pitch + col / 8] & (0x80 >> (col % 8));
                const u32 v = target.At(col, top + r);
                EXPECT_EQ(v, bit ? c.pixel : untouched) << c.format;
                (bit ? set : clear)++;
            }
        }
        EXPECT_GT(set, 10);
        EXPECT_GT(clear, 10) << "pixels between the strokes";
        KestFont::End(h);
        KestFont::Release(h);
        KestTexture::Release(texture);
    }
}

// The back buffer (here of the alpha-capable X8R8G8B8) and 565 / 1555
// textures are not anti-aliased: the anti-aliased call draws the 1-bit glyph.
TEST_F(KestFontTest, NoAntiAliasWithoutAnAlphaFormat)
{
    using namespace plat;
    const struct {
        u32 format;
        bool backBuffer;
    } cases[] = {{kFmtX8R8G8B8, true}, {kFmtR5G6B5, false}, {kFmtA1R5G5B5, false}};
    for (const auto& c : cases) {
        const u32 target = c.backBuffer ? KEST_NONE : Texture(c.format);
        Fill(target, 0);
        const KestHandle h = Open(24, target);
        EXPECT_EQ(g_workArea->font.table[h].antiAlias, 0);
        KestFont::DrawCharAntiAlias(h, 2, 2, 0xFFFFFFFF, Code("ス"));
        const Pixels p = Read(target);
        ASSERT_EQ(p.format, c.format);
        const u32 full = c.format == kFmtX8R8G8B8 ? 0xFFFFFFFFu : 0xFFFFu;
        int ink = 0;
        for (i32 y = 0; y < 48; ++y)
            for (i32 x = 0; x < 64; ++x) {
                const u32 v = p.At(x, y);
                ASSERT_TRUE(v == 0 || v == full) << std::hex << v;
                ink += v != 0;
            }
        EXPECT_GT(ink, 20);
        KestFont::End(h);
        KestFont::Release(h);
    }
}

// A glyph 3 pixels off the left edge loses its 3 left columns; one 2 rows
// above the top loses 2 rows and its third row lands on row 0.
TEST_F(KestFontTest, GlyphsAreClippedToTheTarget)
{
    const KestHandle texture = Texture(plat::kFmtA8R8G8B8);
    const KestHandle h = Open(32, texture);
    const u16 code = Code("テ");
    KestGlyphMetrics gm{};
    const std::vector<u8> glyph = Glyph(h, code, true, &gm);
    const u32 pitch = static_cast<u32>(glyph.size()) / gm.blackBoxY;
    const i32 ascent = g_workArea->font.table[h].metrics.ascent;
    const i32 alphaOf = 24;

    KestFont::DrawCharAntiAlias(h, -3, 0, 0, code);
    Pixels target = Read(texture);
    const i32 top = ascent - gm.originY;
    for (u32 r = 0; r < gm.blackBoxY; ++r)
        for (u32 c = 3; c < gm.blackBoxX; ++c)
            ASSERT_EQ(target.At(c - 3, top + r) >> alphaOf, g_workArea->font.alpha[glyph[r * pitch + c]]);

    Fill(texture, 0);
    const i32 y = -2 - top;  // the glyph's top at row -2
    KestFont::DrawCharAntiAlias(h, 0, y, 0, code);
    target = Read(texture);
    for (u32 r = 2; r < gm.blackBoxY; ++r)
        for (u32 c = 0; c < gm.blackBoxX; ++c)
            ASSERT_EQ(target.At(c, r - 2) >> alphaOf, g_workArea->font.alpha[glyph[r * pitch + c]]);

    // Wholly outside: nothing drawn, and the target unlocked again.
    Fill(texture, 0);
    KestFont::DrawCharAntiAlias(h, 500, 0, 0xFFFFFFFF, code);
    KestFont::DrawCharAntiAlias(h, 0, -500, 0xFFFFFFFF, code);
    EXPECT_TRUE(Read(texture).AllZero());
    KestFont::End(h);
}

TEST_F(KestFontTest, TextPenRules)
{
    const KestHandle texture = Texture(plat::kFmtA8R8G8B8);
    const KestHandle h = Open(24, texture);
    KestAbc te{};
    KestFont::GetCharMetrics(h, Code("テ"), &te);
    const i32 teAdvance = te.a + i32(te.b) + te.c;
    EXPECT_EQ(teAdvance, 24);

    EXPECT_EQ(KestFont::GetTextWidth(h, "テスト"), 72);
    EXPECT_EQ(KestFont::DrawText(h, 0, 0, 0xFFFFFFFF, "テスト"), 72);
    // Two lines: the advance of the second alone.
    EXPECT_EQ(KestFont::DrawText(h, 4, 0, 0xFFFFFFFF, "テスト\nテ"), teAdvance);
    EXPECT_EQ(KestFont::GetTextWidth(h, "%s\n%d", "テスト", 7), 12);
    // Control codes: 0x02 half a cell, 0x09 four cells, 0x08 back one,
    // the full-width space one.
    EXPECT_EQ(KestFont::GetTextWidth(h, "\x02"), 12);
    EXPECT_EQ(KestFont::GetTextWidth(h, "\t"), 96);
    EXPECT_EQ(KestFont::GetTextWidth(h, "テ\b"), teAdvance - 24);
    EXPECT_EQ(KestFont::GetTextWidth(h, "　テ"), 24 + teAdvance);  // A of an inkless glyph is 0
    // Tight setting: black-box widths only.
    EXPECT_EQ(KestFont::DrawTextTight(h, 0, 0, 0xFFFFFFFF, "テ"), i32(te.b));
    // The anti-aliased forms keep the same pens.
    EXPECT_EQ(KestFont::DrawTextAntiAlias(h, 0, 0, 0xFFFFFFFF, "テスト"), 72);
    EXPECT_FALSE(Read(texture).AllZero());
    KestFont::End(h);
    EXPECT_EQ(KestFont::GetTextWidth(h, "テスト"), 0) << "needs Begin";
    EXPECT_EQ(KestFont::GetTextWidth(KEST_NONE, "テスト"), 0);
}

// A target that cannot be locked draws nothing, measures nothing, and is
// not unlocked by the font: a texture someone else holds locked, and a back
// buffer whose lock fails.
TEST_F(KestFontTest, AFailedLockDrawsNothing)
{
    const KestHandle texture = Texture(plat::kFmtA8R8G8B8);
    const KestHandle h = Open(24, texture);
    ASSERT_TRUE(KestTexture::Lock(texture, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(KestFont::DrawText(h, 0, 0, 0xFFFFFFFF, "テスト"), 0);
    EXPECT_EQ(KestFont::DrawTextTightAntiAlias(h, 0, 0, 0xFFFFFFFF, "テスト"), 0);
    KestFont::DrawChar(h, 0, 0, 0xFFFFFFFF, Code("テ"));
    EXPECT_FALSE(KestFont::LockTarget(h, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(KestTexture::Lock(texture, nullptr, nullptr, nullptr, nullptr, nullptr)) << "still locked";
    KestTexture::Unlock(texture);
    EXPECT_TRUE(Read(texture).AllZero());
    KestFont::End(h);

    const KestHandle screen = Open(24, KEST_NONE);
    plat::NullGpu().failLockBackBuffer = true;
    ClearCalls();
    EXPECT_EQ(KestFont::DrawText(screen, 0, 0, 0xFFFFFFFF, "テスト"), 0);
    EXPECT_EQ(Calls("Surface.LockRect").size(), 1u);
    EXPECT_TRUE(Calls("Surface.UnlockRect").empty());
    plat::NullGpu().failLockBackBuffer = false;
    EXPECT_TRUE(Read(KEST_NONE).AllZero());
    KestFont::End(screen);
}

// Each glyph or text operation locks its target once and unlocks it again.
TEST_F(KestFontTest, EveryOperationUnlocksWhatItLocked)
{
    const KestHandle h = Open(24, KEST_NONE);
    ClearCalls();
    KestFont::DrawChar(h, 0, 0, 0xFFFFFFFF, Code("テ"));
    KestFont::DrawCharAntiAlias(h, 0, 0, 0xFFFFFFFF, Code("テ"));
    EXPECT_EQ(KestFont::DrawText(h, 0, 30, 0xFFFFFFFF, "テスト"), 72);
    EXPECT_GT(KestFont::DrawTextTight(h, 0, 60, 0xFFFFFFFF, "テスト"), 0);
    EXPECT_EQ(Calls("Surface.LockRect").size(), 4u);
    EXPECT_EQ(Calls("Surface.UnlockRect").size(), 4u);
    EXPECT_FALSE(Read(KEST_NONE).AllZero()) << "the text reached the back buffer";
    KestFont::End(h);
}

// "ソ" is 0x83 0x5C: the trail byte is the backslash, and the pair stays one
// full-width character.
TEST_F(KestFontTest, ShiftJisTrailByte5C)
{
    const KestHandle texture = Texture(plat::kFmtA8R8G8B8);
    const KestHandle h = Open(24, texture);
    ASSERT_EQ(Code("ソ"), 0x835C);
    EXPECT_EQ(KestFont::GetTextWidth(h, "ソ"), 24);
    EXPECT_EQ(KestFont::GetTextWidth(h, "ソ\\"), 36);
    EXPECT_EQ(KestFont::GetTextWidth(h, "表示"), 48);  // 0x955C, 0x8EA6
    KestFont::DrawTextAntiAlias(h, 0, 0, 0xFFFFFFFF, "ソ");
    const Pixels target = Read(texture);
    int ink = 0;
    for (i32 y = 0; y < 24; ++y)
        for (i32 x = 0; x < 24; ++x) ink += target.At(x, y) >> 24 != 0;
    EXPECT_GT(ink, 20);
    KestFont::End(h);
}

// Bold asks the font layer for weight 1000 and gets a heavier glyph.
TEST_F(KestFontTest, BoldFontsAreHeavier)
{
    const KestHandle texture = Texture(plat::kFmtA8R8G8B8);
    auto inkOf = [&](u8 bold) {
        const KestHandle h = Open(32, texture, bold);
        EXPECT_EQ(g_workArea->font.table[h].metrics.weight, bold ? 1000 : 400);
        Fill(texture, 0);
        KestFont::DrawCharAntiAlias(h, 0, 0, 0xFFFFFFFF, Code("テ"));
        const Pixels target = Read(texture);
        long ink = 0;
        for (i32 y = 0; y < target.height; ++y)
            for (i32 x = 0; x < target.width; ++x) ink += target.At(x, y) >> 24;
        KestFont::End(h);
        KestFont::Release(h);
        return ink;
    };
    const long regular = inkOf(0);
    EXPECT_GT(inkOf(1), regular * 11 / 10);
}

// A texture handle whose texture class has ended names no texture: nothing
// is drawn and no anti-aliasing is chosen, though measuring still works.
TEST_F(KestFontTest, TexturesOfAnEndedTextureClassDrawNothing)
{
    const KestHandle texture = Texture(plat::kFmtA8R8G8B8);
    KestTexture::Finalize();
    const KestHandle h = Open(16, texture);
    EXPECT_EQ(g_workArea->font.table[h].antiAlias, 0);
    EXPECT_FALSE(KestFont::LockTarget(h, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(KestFont::DrawTextAntiAlias(h, 0, 0, 0xFFFFFFFF, "テスト"), 0);
    EXPECT_EQ(KestFont::GetTextWidth(h, "テスト"), 48);
    KestFont::End(h);
}

// Before the device exists, and without a texture class, the back buffer
// cannot be locked and a texture target names nothing: nothing is drawn,
// the text measures 0.
class KestFontNoDeviceTest : public KestFontTest {
protected:
    KestFontNoDeviceTest()
    {
        startDevice_ = false;
        startTextures_ = false;
    }
};

TEST_F(KestFontNoDeviceTest, TargetsWithoutADeviceDrawNothing)
{
    for (u32 texture : {KEST_NONE, 5u}) {
        const KestHandle h = Open(16, texture);
        EXPECT_EQ(g_workArea->font.table[h].antiAlias, 0);
        EXPECT_FALSE(KestFont::LockTarget(h, nullptr, nullptr, nullptr, nullptr, nullptr));
        KestFont::UnlockTarget(h);
        KestFont::DrawCharAntiAlias(h, 0, 0, 0xFFFFFFFF, Code("テ"));
        EXPECT_EQ(KestFont::DrawText(h, 0, 0, 0xFFFFFFFF, "テスト"), 0);
        EXPECT_EQ(KestFont::GetTextWidth(h, "テスト"), 48) << "measuring needs no target";
        KestFont::End(h);
        KestFont::Release(h);
    }
    EXPECT_TRUE(Calls("Surface.LockRect").empty());
}

TEST_F(KestFontTest, FinalizeDestroysEveryFont)
{
    KestFont::Create("ＭＳ ゴシック", 16, 0, 0);
    KestFont::Create("ＭＳ 明朝", 16, 1, 1);
    StartLog();
    KestFont::Finalize();
    const std::string log = ReadLogBody();
    EXPECT_NE(log.find("KestFontクラスの解放"), std::string::npos);
    EXPECT_NE(log.find("Font Destroy [ No.0 ]"), std::string::npos);
    EXPECT_NE(log.find("Font Destroy [ No.1 ]"), std::string::npos);
    EXPECT_EQ(g_workArea->font.table, nullptr);
    ASSERT_TRUE(KestStartManager(KestFont::Initialize));  // for TearDown
}

}  // namespace
