// label: font
#include "platform/gdi/PlatFont.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace {

// A selected font in a device context, released at the end of a test.
struct Selected {
    // The font is created in the initialiser and selected once the device context exists, so a
    // test can measure through dc straight away.
    explicit Selected(const plat::GdiFontRequest& request) : font(plat::GdiCreateFont(request))
    {
        dc = plat::GdiGetDc(nullptr);
        plat::GdiSelectFont(dc, font);
    }
    // Deselects the font before deleting it, so the device context does not refer to a deleted
    // font while it is being released.
    ~Selected()
    {
        plat::GdiSelectFont(dc, nullptr);
        plat::GdiReleaseDc(nullptr, dc);
        plat::GdiDeleteFont(font);
    }
    plat::GdiFont* font;
    plat::GdiDc* dc;
};

// Packs a two-byte character with its lead byte high: 0x83 and 0x5C become 0x835C. The argument
// needs at least two bytes, and the literals have to be compiled as Shift-JIS for the codes to be
// right.
std::uint16_t Code(const char* sjis)
{
    // Read as unsigned, since a lead byte such as 0x83 would be negative in a signed char and
    // spoil the upper bits.
    const auto* b = reinterpret_cast<const unsigned char*>(sjis);
    return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
}

TEST(PlatFont, JapaneseFacesResolveToIpaFonts)
{
    struct Case {
        const char* face;
        const char* family;
    };
    const Case cases[] = {
        {"ＭＳ ゴシック", "IPAGothic"},
        {"ＭＳ Ｐゴシック", "IPAPGothic"},
        {"ＭＳ 明朝", "IPAMincho"},
        {"ＭＳ Ｐ明朝", "IPAPMincho"},
    };
    for (const Case& c : cases) {
        plat::GdiFont* font = plat::GdiCreateFont({24, 0, false, c.face});
        ASSERT_NE(font, nullptr) << c.family;
        EXPECT_EQ(plat::GdiFontFamily(font), c.family);
        // Resolves symbolic links first, so the check is made on the real font file and not on an
        // alias.
        const std::string file = std::filesystem::canonical(plat::GdiFontFile(font)).string();
        EXPECT_NE(file.find("ipa"), std::string::npos) << file;
        plat::GdiDeleteFont(font);
    }
}

// A positive size asks for the height of the whole cell, so ascent and descent have to share it
// without a rounding loss.
TEST(PlatFont, CellHeightIsAscentPlusDescent)
{
    for (int size : {12, 24, 32}) {
        Selected s({size, 0, false, "ＭＳ ゴシック"});
        plat::GdiTextMetrics tm{};
        ASSERT_TRUE(plat::GdiGetTextMetrics(s.dc, &tm));
        EXPECT_EQ(tm.height, size);
        EXPECT_GT(tm.ascent, size / 2);
        EXPECT_LE(tm.ascent, size);
        EXPECT_EQ(tm.ascent + tm.descent, size);
    }
}

// Glyph metrics of both forms agree, the ink sits inside the cell and each
// row of the bitmap holds the padded size.
TEST(PlatFont, GlyphFormsHaveConsistentMetrics)
{
    Selected s({32, 0, false, "ＭＳ ゴシック"});
    plat::GdiTextMetrics tm{};
    ASSERT_TRUE(plat::GdiGetTextMetrics(s.dc, &tm));
    for (const char* ch : {"テ", "ス", "ト", "A"}) {
        // A single-byte string has its terminator at index 1, which tells "A" from the two-byte
        // characters.
        const std::uint32_t code = ch[1] ? Code(ch) : static_cast<unsigned char>(ch[0]);
        for (std::uint32_t format : {plat::kGdiGlyphBitmap, plat::kGdiGlyphGray8}) {
            plat::GdiGlyphMetrics gm{};
            // With no buffer the call returns the number of bytes needed and still fills the
            // metrics.
            const std::uint32_t size = plat::GdiGetGlyphOutline(s.dc, code, format, &gm, 0, nullptr);
            ASSERT_NE(size, plat::kGdiError);
            ASSERT_GT(size, 0u);
            // Rows are padded to four bytes. A box 17 pixels wide takes (17 + 31) / 32 * 4 = 4
            // bytes at one bit per pixel and (17 + 3) / 4 * 4 = 20 at one byte.
            const std::uint32_t row =
                format == plat::kGdiGlyphBitmap ? (gm.blackBoxX + 31) / 32 * 4 : (gm.blackBoxX + 3) / 4 * 4;
            EXPECT_EQ(size, row * gm.blackBoxY) << code;
            EXPECT_GT(gm.blackBoxX, 4u);
            EXPECT_LE(gm.blackBoxY, static_cast<std::uint32_t>(tm.height));
            EXPECT_LE(gm.originY, tm.ascent);
            // originY is the height of the top edge above the baseline, so taking off the box
            // height gives the bottom edge, which may not go below the descent. The cast keeps the
            // subtraction signed, as the result can be negative.
            EXPECT_GE(gm.originY - static_cast<std::int32_t>(gm.blackBoxY), -tm.descent);
            EXPECT_GT(gm.cellIncX, 0);

            // The filler 0xEE is 238, above the highest grey level of 64, so a byte the call
            // leaves unwritten, padding included, fails the range check below.
            std::vector<std::uint8_t> bits(size, 0xEE);
            EXPECT_EQ(plat::GdiGetGlyphOutline(s.dc, code, format, &gm, size, bits.data()), size);
            if (format == plat::kGdiGlyphGray8) {
                std::uint8_t top = 0;
                for (std::uint8_t v : bits) {
                    ASSERT_LE(v, 64);
                    top = std::max(top, v);
                }
                EXPECT_EQ(top, 64) << "full coverage somewhere in " << code;
            }
            // Too small a buffer is refused.
            EXPECT_EQ(plat::GdiGetGlyphOutline(s.dc, code, format, &gm, size - 1, bits.data()), plat::kGdiError);
        }
    }
    // The full-width "テ" is wider than the half-width "A".
    plat::GdiAbc te{}, a{};
    ASSERT_TRUE(plat::GdiGetCharAbcWidths(s.dc, Code("テ"), Code("テ"), &te));
    ASSERT_TRUE(plat::GdiGetCharAbcWidths(s.dc, 'A', 'A', &a));
    // The three widths add up to the advance: the whole size of 32 for a full-width character,
    // half of it for "A". The middle one is cast so that a negative side bearing is added as a
    // signed number.
    EXPECT_EQ(te.a + static_cast<std::int32_t>(te.b) + te.c, 32);
    EXPECT_EQ(a.a + static_cast<std::int32_t>(a.b) + a.c, 16);
}

// A glyph without ink: a 1 x 1 black box, no bitmap, but an advance.
TEST(PlatFont, SpaceHasNoBitmap)
{
    Selected s({24, 0, false, "ＭＳ ゴシック"});
    plat::GdiGlyphMetrics gm{};
    // Zero means there is nothing to copy and differs from kGdiError, so callers must not treat it
    // as a failure.
    EXPECT_EQ(plat::GdiGetGlyphOutline(s.dc, ' ', plat::kGdiGlyphGray8, &gm, 0, nullptr), 0u);
    EXPECT_EQ(gm.blackBoxX, 1u);
    EXPECT_EQ(gm.blackBoxY, 1u);
    EXPECT_EQ(gm.cellIncX, 12);
}

// "ソ" is 0x83 0x5C: its trail byte is the ASCII backslash.
TEST(PlatFont, TrailByte5CIsPartOfTheCharacter)
{
    Selected s({24, 0, false, "ＭＳ ゴシック"});
    EXPECT_EQ(Code("ソ"), 0x835C);
    plat::GdiGlyphMetrics so{}, backslash{};
    const std::uint32_t soSize = plat::GdiGetGlyphOutline(s.dc, 0x835C, plat::kGdiGlyphGray8, &so, 0, nullptr);
    // The result is ignored, as just the advance is compared: 12 for a lone backslash against 24
    // for the whole character.
    plat::GdiGetGlyphOutline(s.dc, 0x5C, plat::kGdiGlyphGray8, &backslash, 0, nullptr);
    ASSERT_GT(soSize, 0u);
    EXPECT_EQ(so.cellIncX, 24);
    EXPECT_EQ(backslash.cellIncX, 12);
}

// A Latin face asked for Japanese text: its own glyphs stay, and each
// character it lacks comes from the Japanese stand-in at the same em, as a
// Shift-JIS font would have it, never as the empty box.
TEST(PlatFont, CharactersALatinFaceLacksComeFromTheJapaneseStandIn)
{
    // A negative size sets the em height instead of the cell height. Two faces with different
    // ascents and descents thus get the same scale, which the exact bitmap comparison below needs.
    Selected latin({-24, 0, false, "DejaVu Sans"});
    Selected japanese({-24, 0, false, "IPAGothic"});
    ASSERT_NE(latin.font, nullptr);
    // Makes sure the Latin face was really found; had another face replaced it, the comparisons
    // would show nothing.
    ASSERT_EQ(plat::GdiFontFamily(latin.font), "DejaVu Sans");
    // Asks for the size, then for the bits. A glyph without ink gives an empty vector and skips
    // the second call, with the metrics already filled by the first.
    auto glyph = [](plat::GdiDc* dc, std::uint32_t code, plat::GdiGlyphMetrics* gm) {
        std::vector<std::uint8_t> bits(plat::GdiGetGlyphOutline(dc, code, plat::kGdiGlyphGray8, gm, 0, nullptr));
        if (!bits.empty())
            plat::GdiGetGlyphOutline(dc, code, plat::kGdiGlyphGray8, gm, std::uint32_t(bits.size()), bits.data());
        return bits;
    };
    for (const char* text : {"あ", "漢", "ソ"}) {
        SCOPED_TRACE(text);
        plat::GdiGlyphMetrics a{}, b{};
        const std::vector<std::uint8_t> fromLatin = glyph(latin.dc, Code(text), &a);
        EXPECT_FALSE(fromLatin.empty());
        EXPECT_EQ(fromLatin, glyph(japanese.dc, Code(text), &b));
        EXPECT_EQ(a.cellIncX, b.cellIncX);
    }
    plat::GdiGlyphMetrics a{}, b{};
    // The counterpart: a character the Latin face does have must keep its own shape, so replacing
    // the whole font would fail here.
    EXPECT_NE(glyph(latin.dc, 'W', &a), glyph(japanese.dc, 'W', &b));
    // The outlines of text meshes take the same stand-in.
    std::vector<plat::GdiContour> fromLatin, fromJapanese;
    float latinAdvance = 0, japaneseAdvance = 0;
    // This call takes the Unicode value, 0x3042 for "あ", where the bitmap calls above take the
    // Shift-JIS code.
    ASSERT_TRUE(plat::GdiGetGlyphContours(latin.dc, 0x3042, 0.01f, &fromLatin, &latinAdvance));
    ASSERT_TRUE(plat::GdiGetGlyphContours(japanese.dc, 0x3042, 0.01f, &fromJapanese, &japaneseAdvance));
    EXPECT_FALSE(fromLatin.empty());
    EXPECT_EQ(fromLatin.size(), fromJapanese.size());
    EXPECT_FLOAT_EQ(latinAdvance, japaneseAdvance);
}

// Adds up the grey levels of one glyph, 0x8365 or "テ", as a measure of its ink and compares two
// weights at the same size.
TEST(PlatFont, BoldIsHeavier)
{
    auto ink = [](int weight) {
        Selected s({32, weight, false, "ＭＳ ゴシック"});
        plat::GdiGlyphMetrics gm{};
        const std::uint32_t size = plat::GdiGetGlyphOutline(s.dc, 0x8365, plat::kGdiGlyphGray8, &gm, 0, nullptr);
        std::vector<std::uint8_t> bits(size);
        plat::GdiGetGlyphOutline(s.dc, 0x8365, plat::kGdiGlyphGray8, &gm, size, bits.data());
        long sum = 0;
        for (std::uint8_t v : bits) sum += v;
        return sum;
    };
    // Asks for more than a tenth of extra ink, so a rounding difference does not pass as bold:
    // 10000 at the default weight needs over 11000.
    EXPECT_GT(ink(1000), ink(0) * 11 / 10);
}

// A new device context has no font selected. Each call has to report that in its own way, false or
// kGdiError, instead of measuring with some default.
TEST(PlatFont, CallsWithoutAFontFail)
{
    plat::GdiDc* dc = plat::GdiGetDc(nullptr);
    plat::GdiTextMetrics tm{};
    plat::GdiGlyphMetrics gm{};
    plat::GdiAbc abc{};
    EXPECT_FALSE(plat::GdiGetTextMetrics(dc, &tm));
    EXPECT_FALSE(plat::GdiGetCharAbcWidths(dc, 'A', 'A', &abc));
    EXPECT_EQ(plat::GdiGetGlyphOutline(dc, 'A', plat::kGdiGlyphBitmap, &gm, 0, nullptr), plat::kGdiError);
    plat::GdiReleaseDc(nullptr, dc);
}

}  // namespace
