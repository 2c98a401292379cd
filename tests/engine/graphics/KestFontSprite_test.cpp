// label: font
#include "KestFontSprite.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "KestBytes.h"
#include "KestFont.h"
#include "KestLateCalls.h"
#include "KestLog.h"
#include "KestManagerStart.h"
#include "KestSpriteTestEnv.h"
#include "KestWorkArea.h"

namespace {

// A glyph source with chosen ink widths that records what it is asked.
struct FakeFont {
    i32 size = 8;
    std::map<u16, u32> widths;  // B' by code; else the size, or half for a byte
    struct Draw {
        u16 code;
        i32 x, y;
        u32 target;
        bool operator==(const Draw&) const = default;
    };
    std::vector<Draw> draws;
    u32 target = KEST_NONE;
    int begins = 0, ends = 0;

    u32 Width(u16 code) const
    {
        const auto it = widths.find(code);
        if (it != widths.end()) return it->second;
        return code > 0xFF ? static_cast<u32>(size) : static_cast<u32>(size / 2);
    }
};

FakeFont* s_fake = nullptr;

const KestFontSpriteGlyphSource kFakeSource{[](KestHandle) { return s_fake->size; },
                                            [](KestHandle, u32 texture) { s_fake->target = texture; },
                                            [](KestHandle) { ++s_fake->begins; },
                                            [](KestHandle) { ++s_fake->ends; },
                                            [](KestHandle, u16 code, KestAbc* abc) {
                                                *abc = {1, s_fake->Width(code), 0};
                                            },
                                            [](KestHandle, i32 x, i32 y, KestColor, u16 code, u8) {
                                                s_fake->draws.push_back({code, x, y, s_fake->target});
                                            }};

constexpr KestHandle kFont = 3;                      // any handle: the fake source answers for it
constexpr u16 kA = 'A', kTe = 0x8365, kSo = 0x835C;  // "テ", and "ソ" whose trail byte is 0x5C

class KestFontSpriteTest : public KestSpriteEnv {
protected:
    void SetUp() override
    {
        KestSpriteEnv::SetUp();
        s_fake = &fake_;
        KestFontSprite::SetGlyphSource(kFakeSource);
        ASSERT_TRUE(KestStartManager(KestFontSprite::Initialize));
    }
    void TearDown() override
    {
        KestFontSprite::Finalize();
        KestFontSprite::SetGlyphSource(KestFontSprite::DefaultGlyphSource());
        s_fake = nullptr;
        KestSpriteEnv::TearDown();
    }
    void SetMaxTexture(u32 side)
    {
        g_workArea->d3d.caps.maxTextureWidth = side;
        g_workArea->d3d.caps.maxTextureHeight = side;
    }
    const KestFontSpriteSlot& Slot(KestHandle h) { return g_workArea->fontSprite.table[h]; }
    FakeFont fake_;
};

struct Placed {
    u16 code;
    i32 sheet, left, top, right, bottom;
};

// Rows are filled left to right, the row search starts at row 0 for every
// character, a repeated character is drawn once, and a new sheet opens when
// no row of the current one has room.
TEST_F(KestFontSpriteTest, CreateLaysGlyphsOutInRowsAndSheets)
{
    struct Case {
        const char* name;
        const char* text;
        u32 maxTexture;
        std::map<u16, u32> widths;
        i32 sheetSide, sheets;
        std::vector<Placed> placed;
        std::vector<FakeFont::Draw> drawsAt;  // target is the sheet index here
        int attempts;
    };
    const Case cases[] = {
        // 5 bytes of 10-texel cells need 500 texels: 32 x 32 sheets, 3 rows.
        {"known string",
         "ABテA",
         4096,
         {{kA, 4}, {'B', 4}, {kTe, 8}},
         32,
         1,
         {{kA, 0, 0, 0, 6, 10}, {'B', 0, 6, 0, 12, 10}, {kTe, 0, 12, 0, 22, 10}},
         {{kA, 1, 1, 0}, {'B', 7, 1, 0}, {kTe, 13, 1, 0}},
         4},
        {"rows, then a new sheet",
         "WXYZi",
         32,
         {{'W', 20}, {'X', 20}, {'Y', 20}, {'Z', 20}, {'i', 2}},
         32,
         2,
         {{'W', 0, 0, 0, 22, 10},
          {'X', 0, 0, 10, 22, 20},
          {'Y', 0, 0, 20, 22, 30},
          {'Z', 1, 0, 0, 22, 10},
          {'i', 1, 22, 0, 26, 10}},
         {{'W', 1, 1, 0}, {'X', 1, 11, 0}, {'Y', 1, 21, 0}, {'Z', 1, 1, 1}, {'i', 23, 1, 1}},
         1 + 2 + 3 + 4 + 1},
        {"a narrow glyph goes back to an upper row",
         "WXi",
         4096,
         {{'W', 20}, {'X', 20}, {'i', 2}},
         32,
         1,
         {{'W', 0, 0, 0, 22, 10}, {'X', 0, 0, 10, 22, 20}, {'i', 0, 22, 0, 26, 10}},
         {{'W', 1, 1, 0}, {'X', 1, 11, 0}, {'i', 23, 1, 0}},
         1 + 2 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_ = {};
        fake_.widths = c.widths;
        SetMaxTexture(c.maxTexture);
        const KestHandle h = KestFontSprite::Create(c.text, 1, 1024, kFont, 0, 1);
        ASSERT_NE(h, KEST_NONE);
        const KestFontSpriteSlot& s = Slot(h);
        EXPECT_EQ(s.sheetWidth, c.sheetSide);
        EXPECT_EQ(s.sheetHeight, c.sheetSide);
        EXPECT_EQ(s.sheetCount, c.sheets);
        EXPECT_EQ(s.fontSize, 8);
        for (const Placed& p : c.placed) {
            const KfdGlyph& g = s.glyphs[p.code];
            EXPECT_EQ((std::vector<i32>{g.sheet, g.left, g.top, g.right, g.bottom, g.a, i32(g.b)}),
                      (std::vector<i32>{p.sheet, p.left, p.top, p.right, p.bottom, 1, i32(c.widths.at(p.code))}))
                << "code " << p.code;
        }
        std::vector<FakeFont::Draw> want = c.drawsAt;
        for (FakeFont::Draw& d : want) d.target = s.sheetTextures[d.target];
        EXPECT_EQ(fake_.draws, want);
        EXPECT_EQ(fake_.begins, c.attempts);
        EXPECT_EQ(fake_.ends, c.attempts);
        // Every sheet is an alpha texture of the sheet size with its own
        // sprite drawing it; the slots past the count stay empty.
        for (i32 i = 0; i < 32; ++i) {
            if (i < c.sheets) {
                EXPECT_EQ(KestTexture::GetWidth(s.sheetTextures[i]), u32(c.sheetSide));
                EXPECT_EQ(KestTexture::GetD3DFormat(s.sheetTextures[i]), u32(plat::kFmtA4R4G4B4));
                const KestSpriteSlot* sprite = KestSprite::GetSlot(s.sheetSprites[i]);
                ASSERT_NE(sprite, nullptr);
                EXPECT_EQ(sprite->textures[0], s.sheetTextures[i]);
            } else {
                EXPECT_EQ(s.sheetTextures[i], KEST_NONE);
                EXPECT_EQ(s.sheetSprites[i], KEST_NONE);
            }
        }
        EXPECT_EQ(s.glyphs['C'].sheet, -1);
        KestFontSprite::Release(h);
        EXPECT_EQ(LiveTextures(), 0u);
        EXPECT_EQ(UsedSlots(g_workArea->sprite.table, g_workArea->sprite.count), 0u);
    }
}

// The stage dialogue case: 1530 bytes at size 20 give 1024-texel sheets of
// 46 rows, more than 32; every row is used.
TEST_F(KestFontSpriteTest, SheetsWithMoreThan32RowsUseEveryRow)
{
    fake_.size = 20;
    std::string text;
    std::vector<u16> codes;
    for (u16 lead = 0x89; codes.size() < 765; ++lead) {
        for (u16 trail = 0x40; trail <= 0xFC && codes.size() < 765; ++trail) {
            if (trail == 0x7F) continue;
            codes.push_back(static_cast<u16>(lead << 8 | trail));
            text += static_cast<char>(lead);
            text += static_cast<char>(trail);
        }
    }
    for (u16 c : codes) fake_.widths[c] = 500;  // two glyphs a row
    const KestHandle h = KestFontSprite::Create(text.c_str(), 1, 1024, kFont, 0, 1);
    ASSERT_NE(h, KEST_NONE);
    const KestFontSpriteSlot& s = Slot(h);
    EXPECT_EQ(s.sheetWidth, 1024);
    EXPECT_EQ(s.sheetCount, 9);  // 92 glyphs a sheet
    const KfdGlyph& last = s.glyphs[codes[91]];
    EXPECT_EQ((std::vector<i32>{last.sheet, last.left, last.top}), (std::vector<i32>{0, 502, 45 * 22}));
    const KfdGlyph& next = s.glyphs[codes[92]];
    EXPECT_EQ((std::vector<i32>{next.sheet, next.left, next.top}), (std::vector<i32>{1, 0, 0}));
    EXPECT_EQ(fake_.draws.size(), codes.size());
}

TEST_F(KestFontSpriteTest, CreateFailuresGiveEverythingBack)
{
    StartLog();
    struct Case {
        const char* name;
        i32 size;
        KestHandle font;
        u32 maxTexture;
        bool texturesFull;
        const char* line;
    };
    const Case cases[] = {
        {"no font", 8, KEST_NONE, 4096, false, "無効なフォントハンドルです"},
        {"size 129", 129, kFont, 4096, false, "フォントサイズがでかすぎます"},
        // A glyph as wide as the sheet never fits: sheets open up to the 32nd.
        {"32nd sheet", 8, kFont, 32, false, "シート数が32を超えました"},
        // A sheet without a texture would draw its glyphs into the back buffer.
        {"no sheet texture", 8, kFont, 4096, true, "シートの生成に失敗"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_ = {};
        fake_.size = c.size;
        fake_.widths['W'] = 40;
        SetMaxTexture(c.maxTexture);
        const u32 textureCount = g_workArea->texture.count;
        if (c.texturesFull) g_workArea->texture.count = 0;
        EXPECT_EQ(KestFontSprite::Create("W", 1, 1024, c.font, 0, 1), KEST_NONE);
        g_workArea->texture.count = textureCount;
        EXPECT_NE(ReadLogBody().find(c.line), std::string::npos);
        EXPECT_EQ(UsedSlots(g_workArea->fontSprite.table, g_workArea->fontSprite.count), 0u);
        EXPECT_EQ(LiveTextures(), 0u);
        EXPECT_EQ(UsedSlots(g_workArea->sprite.table, g_workArea->sprite.count), 0u);
    }
    // The largest size is accepted: 130-texel cells.
    fake_ = {};
    fake_.size = 128;
    SetMaxTexture(4096);
    const KestHandle h = KestFontSprite::Create("A", 1, 1024, kFont, 0, 1);
    ASSERT_NE(h, KEST_NONE);
    EXPECT_EQ(Slot(h).sheetWidth, 256);
    EXPECT_EQ(Slot(h).glyphs[kA].bottom, 130);
}

class KestFontSpriteLayout : public KestFontSpriteTest {
protected:
    void SetUp() override
    {
        KestFontSpriteTest::SetUp();
        fake_.widths = {{kA, 4}, {kTe, 8}, {kSo, 7}};
        sprite_ = KestFontSprite::Create("Aテソ", 1, 1024, kFont, 0, 1);
        ASSERT_NE(sprite_, KEST_NONE);
    }
    // The quads of the frame's text, drawn: four vertices (TL, TR, BR, BL)
    // of every quad.
    std::vector<KestVertex2D> Frame(const char* text, i32 x, i32 y, bool proportional = false)
    {
        KestFontSprite::Begin(sprite_);
        if (proportional) {
            KestFontSprite::DrawStringProportional(sprite_, text, x, y, 32767, 0xFFFFFFFF);
        } else {
            KestFontSprite::DrawString(sprite_, text, x, y, 32767, 0xFFFFFFFF);
        }
        KestFontSprite::End(sprite_);
        plat::NullGpu().lastVertices.clear();
        KestFontSprite::Rendering(sprite_);
        return DrawnVertices(28);
    }
    KestHandle sprite_ = KEST_NONE;
};

// Size 8 from (10, 20): the measure used to centre a line.
TEST_F(KestFontSpriteLayout, StringEndFollowsThePenRules)
{
    struct Case {
        const char* text;
        KestPen fixed, proportional;
    };
    const Case cases[] = {
        {"", {10, 20}, {10, 20}},
        {"\t", {42, 20}, {42, 20}},
        {" ", {14, 20}, {14, 20}},
        {"\b", {2, 20}, {2, 20}},
        {"A", {14, 20}, {15, 20}},    // a single-byte glyph: half a size; proportional B'
                                      // + 1
        {"テ", {18, 20}, {19, 20}},   // a two-byte glyph: one size
        {"ソ", {18, 20}, {18, 20}},   // trail byte 0x5C: one character, not two
        {"ア", {18, 20}, {14, 20}},   // no glyph: one size; proportional half a size
        {"z", {18, 20}, {14, 20}},    // a byte without a glyph likewise
        {"A\n", {10, 28}, {10, 28}},  // a new line: back to x, one size down
        {"テ\nA", {14, 28}, {15, 28}},
        {"A A", {22, 20}, {24, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const KestPen fixed = KestFontSprite::GetStringEnd(sprite_, c.text, 10, 20);
        const KestPen prop = KestFontSprite::GetStringEndProportional(sprite_, c.text, 10, 20);
        EXPECT_EQ((std::vector<i32>{fixed.x, fixed.y, prop.x, prop.y}),
                  (std::vector<i32>{c.fixed.x, c.fixed.y, c.proportional.x, c.proportional.y}));
    }
    const KestPen none = KestFontSprite::GetStringEnd(KEST_NONE, "A", 10, 20);
    EXPECT_EQ((std::vector<i32>{none.x, none.y}), (std::vector<i32>{10, 20}));
}

// The quads land where the measure says, one texel per pixel with the
// position offset, and the drawn text ends where GetStringEnd says.
TEST_F(KestFontSpriteLayout, DrawStringPushesOneQuadPerGlyph)
{
    const KfdGlyph& so = Slot(sprite_).glyphs[kSo];
    const f32 side = f32(Slot(sprite_).sheetWidth);
    // "ソ" then "A" then a character without a glyph, then "テ".
    std::vector<KestVertex2D> v = Frame("ソAアテ", 0, 30);
    ASSERT_EQ(v.size(), 3u * 6);
    const f32 lefts[3] = {0 + 1, 8 + 1, 8 + 4 + 8 + 1};
    for (int q = 0; q < 3; ++q) EXPECT_FLOAT_EQ(v[q * 6].x, lefts[q] - 0.5f) << q;
    EXPECT_FLOAT_EQ(v[0].y, 29.5f);
    // "ソ": its box in the sheet, at its texel size, inset half a texel.
    EXPECT_FLOAT_EQ(v[2].x - v[0].x, f32(so.right - so.left));
    EXPECT_FLOAT_EQ(v[2].y - v[0].y, f32(so.bottom - so.top));
    EXPECT_FLOAT_EQ(v[0].u0, (f32(so.left) + 0.5f) / side);
    EXPECT_FLOAT_EQ(v[2].v0, (f32(so.bottom) - 0.5f) / side);
    // The destination is the truncated pen plus A: a pen at 10.5 with A = 1
    // draws at 11 (size 9: a space is 4.5).
    KestFontSprite::Release(sprite_);
    fake_.size = 9;
    sprite_ = KestFontSprite::Create("A", 1, 1024, kFont, 0, 1);
    v = Frame(" A", 6, 0);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 11 - 0.5f);
    // Proportional: one pixel right of the pen.
    v = Frame(" A", 6, 0, true);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 10 + 1 - 0.5f);
    // Until the next Begin the text pushed once keeps being drawn.
    plat::NullGpu().lastVertices.clear();
    KestFontSprite::Rendering(sprite_);
    EXPECT_EQ(DrawnVertices(28).size(), 6u);
    // A tab alone moves the pen and draws nothing.
    EXPECT_TRUE(Frame("\t", 0, 0).empty());
}

TEST_F(KestFontSpriteLayout, SingleCharactersAndMetrics)
{
    const KestRect d{100, 100, 64, 64};
    KestFontSprite::Begin(sprite_);
    EXPECT_EQ(KestFontSprite::DrawChar(sprite_, "テ", &d, 32767, 0xFFFFFFFF), 2);
    EXPECT_EQ(KestFontSprite::DrawChar(sprite_, "ア", &d, 32767, 0xFFFFFFFF), 2);  // no glyph, still 2
    EXPECT_EQ(KestFontSprite::DrawCharRotate(sprite_, "A", &d, 32767, 0xFFFFFFFF, 0), 1);
    EXPECT_EQ(KestFontSprite::DrawCharRotateXYZ(sprite_, "A", &d, 32767, 0xFFFFFFFF, 0, 0, 0), 1);
    EXPECT_EQ(KestFontSprite::DrawChar(KEST_NONE, "A", &d, 32767, 0xFFFFFFFF), 0);
    KestFontSprite::End(sprite_);
    KestFontSprite::Rendering(sprite_);
    const std::vector<KestVertex2D> v = DrawnVertices(28);
    ASSERT_EQ(v.size(), 18u);
    EXPECT_FLOAT_EQ(v[0].x, 99.5f);  // stretched into the destination
    EXPECT_FLOAT_EQ(v[2].x, 163.5f);
    EXPECT_FLOAT_EQ(v[12].x, 100.0f);  // the XYZ form has no position offset

    i32 a = -1, c = -1;
    u32 b = 0;
    EXPECT_TRUE(KestFontSprite::GetGlyphMetrics(sprite_, "ソ", &a, &b, &c));
    EXPECT_EQ((std::vector<i32>{a, i32(b), c}), (std::vector<i32>{1, 7, 0}));
    EXPECT_TRUE(KestFontSprite::GetGlyphMetrics(sprite_, "ア", &a, nullptr, nullptr));
    EXPECT_EQ(a, 0);
    EXPECT_FALSE(KestFontSprite::GetGlyphMetrics(KEST_NONE, "A", &a, &b, &c));
    i32 size = 0;
    KestFontSprite::GetFontSize(sprite_, &size);
    EXPECT_EQ(size, 8);
    KestFontSprite::GetFontSize(KEST_NONE, &size);
    EXPECT_EQ(size, -1);
    EXPECT_EQ(KestFontSprite::GetGlyphIndex(0x1835C), 0x835Cu);
}

// KFD images written here: head, names, records.
std::string Kfd(u32 fontSize, const std::vector<std::string>& names, const KfdGlyph* table, u32 sheetSide = 64)
{
    std::string out("KFD\0", 4);
    auto u32le = [&out](u32 v) {
        u8 b[4];
        KestWriteU32LE(b, v);
        out.append(reinterpret_cast<const char*>(b), 4);
    };
    for (u32 v : {fontSize, u32(names.size()), sheetSide, sheetSide}) u32le(v);
    for (std::string n : names) {
        n.resize(KEST_KFD_NAME_SIZE, '\0');
        out += n;
    }
    for (u32 i = 0; i < KEST_KFD_GLYPHS; ++i) {
        const KfdGlyph g = table ? table[i] : KfdGlyph{-1, 0, 0, 0, 0, 0, 0, 0};
        for (u32 v : {u32(g.sheet), u32(g.left), u32(g.top), u32(g.right), u32(g.bottom), u32(g.a), g.b, u32(g.c)}) {
            u32le(v);
        }
    }
    return out;
}

// An uncompressed 32-bit TGA of one colour.
std::string Tga(u32 side)
{
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = out[14] = static_cast<char>(side);
    out[16] = 32;
    out[17] = 0x28;
    return out + std::string(side * side * 4, '\xFF');
}

TEST_F(KestFontSpriteLayout, KfdFilesRoundTrip)
{
    StartLog();
    // The made font sprite's table, written as a KFD file with its sheets.
    const KestFontSpriteSlot& made = Slot(sprite_);
    WriteFile("data/font/text.kfd", Kfd(8, {"sheet0"}, made.glyphs, u32(made.sheetWidth)));
    WriteFile("data/texture/sheet0.tga", Tga(32));
    const KestHandle h = KestFontSprite::CreateFromFile("text.kfd", ".tga", 1, 1024, 0);
    ASSERT_NE(h, KEST_NONE);
    const KestFontSpriteSlot& read = Slot(h);
    EXPECT_EQ(std::memcmp(read.glyphs, made.glyphs, KEST_KFD_TABLE_BYTES), 0);
    EXPECT_EQ((std::vector<i32>{read.sheetCount, read.fontSize, read.sheetWidth, read.sheetHeight}),
              (std::vector<i32>{1, 8, 0, 0}));
    EXPECT_EQ(read.sheetTextures[0], KestTexture::FindByName("sheet0.tga"));
    EXPECT_NE(read.sheetTextures[0], KEST_NONE);
    const KestSpriteSlot* sheet = KestSprite::GetSlot(read.sheetSprites[0]);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->textures[0], read.sheetTextures[0]);
    const KestPen a = KestFontSprite::GetStringEnd(h, "AソアA", 0, 0);
    const KestPen b = KestFontSprite::GetStringEnd(sprite_, "AソアA", 0, 0);
    EXPECT_EQ(a.x, b.x);
    const std::string log = ReadLogBody();
    EXPECT_NE(log.find("KestFontSprite::CreateFromFile"), std::string::npos);
    EXPECT_NE(log.find("シートサイズ [32x32] {"), std::string::npos);
    EXPECT_NE(log.find(" } SHEET_NUM [ 1 ] : "), std::string::npos);

    // Without a texture source the sheets stay without textures.
    const std::string image = Kfd(8, {"sheet0"}, made.glyphs);
    const KestHandle bare = KestFontSprite::CreateFromKFD(image.data(), u32(image.size()), nullptr, 1, 1024, 0);
    ASSERT_NE(bare, KEST_NONE);
    EXPECT_EQ(Slot(bare).sheetTextures[0], KEST_NONE);
    KestFontSprite::Release(bare);
    KestFontSprite::Release(h);
    EXPECT_EQ(KestTexture::FindByName("sheet0.tga"), KEST_NONE);

    EXPECT_EQ(KestFontSprite::CreateFromFile("missing.kfd", ".tga", 1, 1024, 0), KEST_NONE);
    EXPECT_NE(ReadLogBody().find("ファイルの読み込みに失敗しました"), std::string::npos);
}

TEST_F(KestFontSpriteTest, DamagedKfdImagesAreRefused)
{
    StartLog();
    const std::string good = Kfd(16, {"s"}, nullptr);
    auto with = [&good](size_t at, const std::string& bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    struct Case {
        const char* name;
        std::string image;
    };
    const Case cases[] = {
        {"empty", ""},
        {"a short head", good.substr(0, 19)},
        {"another magic", with(0, std::string("KFE\0", 4))},
        {"KFD and a non-zero byte", with(0, "KFDx")},
        {"33 sheets", with(8, std::string("\x21\0\0\0", 4)) + std::string(32 * 32, 'n')},
        {"a sheet count past any size", with(8, "\xFF\xFF\xFF\xFF")},
        {"records cut short", good.substr(0, good.size() - 1)},
        {"names cut short", Kfd(16, {"a", "b"}, nullptr).substr(0, 20 + 32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = ReadLogBody();
        EXPECT_EQ(KestFontSprite::CreateFromKFD(c.image.data(), u32(c.image.size()), ".tga", 1, 1024, 0), KEST_NONE);
        EXPECT_NE(ReadLogBody().find("ＫＦＤファイルではありません", before.size()), std::string::npos);
        EXPECT_EQ(UsedSlots(g_workArea->fontSprite.table, g_workArea->fontSprite.count), 0u);
        EXPECT_EQ(LiveTextures(), 0u);
    }
    EXPECT_EQ(KestFontSprite::CreateFromKFD(nullptr, 100, ".tga", 1, 1024, 0), KEST_NONE);

    // A record naming a sheet the file does not have has no glyph; a name
    // filling its 32 bytes is cut to 31.
    std::vector<KfdGlyph> table(KEST_KFD_GLYPHS, KfdGlyph{-1, 0, 0, 0, 0, 0, 0, 0});
    table['a'] = {0, 1, 2, 3, 4, 5, 6, 7};
    table['b'] = {1, 1, 2, 3, 4, 5, 6, 7};
    table['c'] = {-7, 1, 2, 3, 4, 5, 6, 7};
    const std::string image = Kfd(16, {std::string(32, 'N')}, table.data());
    KestKfdImage kfd{};
    ASSERT_TRUE(KestFontSprite::ReadKfd(image.data(), u32(image.size()), &kfd));
    char name[KEST_KFD_NAME_SIZE];
    KestFontSprite::GetKfdSheetName(kfd, 0, name);
    EXPECT_EQ(std::string(name), std::string(31, 'N'));
    const KestHandle h = KestFontSprite::CreateFromKFD(image.data(), u32(image.size()), nullptr, 1, 1024, 0);
    ASSERT_NE(h, KEST_NONE);
    ASSERT_NE(KestFontSprite::GetGlyph(h, 'a'), nullptr);
    EXPECT_EQ(KestFontSprite::GetGlyph(h, 'a')->b, 6u);
    EXPECT_EQ(KestFontSprite::GetGlyph(h, 'b'), nullptr);
    EXPECT_EQ(KestFontSprite::GetGlyph(h, 'c'), nullptr);
    EXPECT_EQ(Slot(h).glyphs['b'].sheet, -1);
    const KestPen end = KestFontSprite::GetStringEnd(h, "abc", 0, 0);
    EXPECT_EQ(end.x, 8 + 16 + 16);

    // Boxes, widths and a font size at the ends of the integer range lay
    // out and draw without overflowing.
    table['d'] = {0, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX, 0xFFFFFFFF, 0};
    const std::string wild = Kfd(0x7FFFFFFF, {"s"}, table.data());
    const KestHandle w = KestFontSprite::CreateFromKFD(wild.data(), u32(wild.size()), nullptr, 1, 1024, 0);
    ASSERT_NE(w, KEST_NONE);
    KestFontSprite::Begin(w);
    KestFontSprite::DrawString(w, "d\n\n\nd\td", 0, 0, 32767, 0xFFFFFFFF);
    KestFontSprite::DrawStringProportional(w, "dd\n\n\nd", 0, 0, 32767, 0xFFFFFFFF);
    EXPECT_EQ(KestFontSprite::GetStringEnd(w, "\n\n\n", 0, 0).y, INT32_MAX);
    KestFontSprite::End(w);
    KestFontSprite::Rendering(w);
}

TEST_F(KestFontSpriteTest, ReleaseAndFinalizeLogInTheirOwnWords)
{
    StartLog();
    const KestHandle a = KestFontSprite::Create("AB", 1, 1024, kFont, 0, 0);
    ASSERT_EQ(a, 0u);
    std::string log = ReadLogBody();
    EXPECT_NE(log.find("[ No.0 ] : 文字データ用バッファ生成 {"), std::string::npos);
    EXPECT_NE(log.find("シートサイズ [ 16 x 16 ] : "), std::string::npos);
    EXPECT_NE(log.find(" } SHEET_NUM [ 1 ] : "), std::string::npos);
    EXPECT_NE(log.find("Success"), std::string::npos);
    KestFontSprite::Release(a);
    KestFontSprite::Release(a);
    KestFontSprite::Release(KEST_NONE);
    log = ReadLogBody();
    EXPECT_EQ(log.find("KestFontSprite::Release"), log.rfind("KestFontSprite::Release"));
    ASSERT_EQ(KestFontSprite::Create("AB", 0, 1024, kFont, 0, 0), 0u);
    // Without alpha the sheets take the first alpha-capable 16-bit format.
    EXPECT_EQ(KestTexture::GetD3DFormat(Slot(0).sheetTextures[0]), u32(plat::kFmtA1R5G5B5));
    KestFontSprite::Finalize();
    EXPECT_NE(ReadLogBody().find("FontSprite Destroy [ No.0 ]"), std::string::npos);
    EXPECT_EQ(LiveTextures(), 0u);
    ASSERT_TRUE(KestStartManager(KestFontSprite::Initialize));
}

// The font sprites, then the fonts they are drawn from.
TEST_F(KestFontSpriteTest, CallsAfterTheEndDoNothing)
{
    ASSERT_TRUE(KestStartManager(KestFont::Initialize));
    ASSERT_EQ(KestFont::Create("ＭＳ ゴシック", 16, 0, 0), 0u);
    fake_.size = 8;
    ASSERT_EQ(KestFontSprite::Create("A", 1, 1024, kFont, 0, 1), 0u);
    StartLog();
    const KestEndedClass classes[] = {
        {KestFontSprite::Finalize,
         &g_workArea->fontSprite,
         sizeof g_workArea->fontSprite,
         {
             {"KestFontSprite::Release", [] { KestFontSprite::Release(0); }},
             {nullptr, [] { EXPECT_FALSE(KestFontSprite::ReleaseSlotQuiet(0)); }},
             {nullptr, [] { KestFontSprite::DrawString(0, "A", 0, 0, 0.5f, 0xFFFFFFFF); }},
             {nullptr, [] { EXPECT_EQ(KestFontSprite::GetGlyph(0, 'A'), nullptr); }},
         }},
        {KestFont::Finalize,
         &g_workArea->font,
         sizeof g_workArea->font,
         {
             {"KestFont::Release", [] { KestFont::Release(0); }},
             {nullptr, [] { EXPECT_EQ(KestFont::GetSize(0), 0); }},
             {nullptr,
              [] {
                  KestFont::Begin(0);
                  EXPECT_EQ(KestFont::GetTextWidth(0, "A"), 0);
                  KestFont::End(0);
              }},
         }},
    };
    for (const KestEndedClass& c : classes) KestExpectLateCallsDoNothing(c, [this] { return ReadLogBody(); });
}

}  // namespace
