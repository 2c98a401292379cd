// label: sprite
// Sheets on the null device: how an image is cut into cells, what each
// cell holds, the vertices of the draws, and sharing and release.
#include "KestSheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KestKagLoader.h"
#include "KestLateCalls.h"
#include "KestManagerStart.h"
#include "KestSpriteEx.h"
#include "KestSpriteTestEnv.h"
#include "KestWorkArea.h"
#include "platform/d3dx/PlatImage.h"

namespace {

// A TGA of one colour with a few pixels of another.
std::string Picture(u32 width, u32 height, u32 argb, const std::vector<std::pair<u32, u32>>& marks = {}, u32 mark = 0)
{
    // The TGA text is built in the single colour first, so only the marked pixels need patching
    // afterwards.
    std::string out = KestTestTga(width, height, argb);
    for (auto [x, y] : marks) {
        // Pixel data starts after the 18 byte header, at four bytes a pixel, low byte first. In a
        // 640 wide picture the mark (256, 0) lands at byte 18 + 256 * 4 = 1042. Nothing checks the
        // range, so a mark must lie inside the picture.
        for (int b = 0; b < 4; ++b) out[18 + (y * width + x) * 4 + b] = static_cast<char>(mark >> (8 * b));
    }
    return out;
}

// A KAG archive of one unpacked 2 x 2 entry of layout 0.
std::string Kag(const char* entry)
{
    // The length is given because the literal holds zero bytes; without it the string would end
    // after "KAG".
    std::string out("KAG\0\0\0\0\0", 8);
    std::string name = entry;
    // The name field has a fixed size, so a short name is filled up with zeros and a longer one
    // would be cut.
    name.resize(KEST_KAG_NAME_SIZE, '\0');
    const u32 raw = KestKagLoader::GetRawSize(2, 2, 0);
    // The entry's four numbers follow the name, each written low byte first: 2, 2, layout 0 and
    // the byte count of the data behind them.
    for (u32 v : {2u, 2u, 0u, raw}) {
        for (int i = 0; i < 4; ++i) name.push_back(static_cast<char>(v >> (i * 8)));
    }
    return out + name + std::string(raw, '\x7F');
}

class KestSheetTest : public KestSpriteEnv {
protected:
    void SetUp() override
    {
        KestSpriteEnv::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function only, so the failure
        // has to be checked here before going on.
        if (HasFatalFailure()) return;
        // The two red marks are the pixels where the second column and the second row of cells
        // begin, which lets a test see where the image was cut.
        WriteFile("data/texture/screen.tga", Picture(640, 480, 0xFF204060, {{256, 0}, {0, 256}}, 0xFFFF0000));
        WriteFile("data/texture/square.tga", Picture(512, 256, 0xFF000000));
        WriteFile("data/texture/pics.kag", Kag("shade"));
        // Ten bytes end inside the 18 byte header, so the file exists but cannot be decoded.
        WriteFile("data/texture/bad.tga", Picture(64, 64, 0).substr(0, 10));
        StartLog();
        ASSERT_TRUE(KestStartManager(KestSheet::Initialize));
    }
    void TearDown() override
    {
        KestSheet::Finalize();
        KestSpriteEnv::TearDown();
    }
    // The texel (x, y) of a cell's texture as 0xAARRGGBB.
    static u32 Texel(KestHandle texture, u32 x, u32 y)
    {
        void* bits = nullptr;
        i32 pitch = 0;
        u32 format = 0, w = 0, h = 0;
        // A failed lock yields 0, which equals none of the colours the tests expect, so the
        // comparison fails instead of passing by chance.
        if (!KestTexture::Lock(texture, &bits, &pitch, &format, &w, &h)) return 0;
        // Rows are stepped by the pitch, which can be larger than width times pixel size. The
        // texel is read before Unlock because the pointer holds only while the texture is locked.
        const u32 texel =
            plat::ReadPixel(static_cast<u8*>(bits) + y * u32(pitch) + x * plat::FormatBytesPerPixel(format), format);
        KestTexture::Unlock(texture);
        return texel;
    }
};

TEST_F(KestSheetTest, AnImageIsCutIntoCellsOfAtMost256Pixels)
{
    struct Case {
        const char* file;
        i32 columns, rows;
        std::vector<i32> widths, heights;
    };
    // The counts follow size / 256 + 1: 640 gives 3 and 480 gives 2, with 128 and 224 left for the
    // last column and row, while 512 gives 3 with nothing left.
    const Case cases[] = {
        {"screen.tga", 3, 2, {256, 256, 128}, {256, 224}},
        // A multiple of 256 gets an extra column and row of size 0.
        {"square.tga", 3, 2, {256, 256, 0}, {256, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const KestHandle h = KestSheet::CreateFromFile(c.file, 0, 0);
        ASSERT_NE(h, KEST_NONE);
        const KestSheetSlot* s = KestSheet::GetSlot(h);
        ASSERT_EQ(s->columns, c.columns);
        ASSERT_EQ(s->rows, c.rows);
        for (i32 r = 0; r < s->rows; ++r) {
            for (i32 col = 0; col < s->columns; ++col) {
                const KestSheetCell& cell = s->cells[r][col];
                EXPECT_EQ(cell.x, col * 256);
                EXPECT_EQ(cell.y, r * 256);
                EXPECT_EQ(cell.width, c.widths[col]);
                EXPECT_EQ(cell.height, c.heights[r]);
                // Every cell has its own full-size texture.
                EXPECT_EQ(KestTexture::GetWidth(cell.texture), 256u);
            }
        }
    }
    // Neither sheet is released in the loop, so both are alive: 2 sheets of 3 x 2 cells. The cells
    // of size 0 count too, as they also own a texture.
    EXPECT_EQ(LiveTextures(), 12u);

    // Each cell holds the image from its corner on.
    const KestSheetSlot* s = KestSheet::GetSlot(0);
    // Image pixel (256, 0) is texel (0, 0) of the second cell, and (0, 256) is that of the first
    // cell in the second row. An offset wrong by one pixel would miss the mark.
    EXPECT_EQ(Texel(s->cells[0][1].texture, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Texel(s->cells[1][0].texture, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Texel(s->cells[0][0].texture, 0, 0), 0xFF204060u);
    // This is the last pixel of the image: 512 + 127 = 639 and 256 + 223 = 479.
    EXPECT_EQ(Texel(s->cells[1][2].texture, 127, 223), 0xFF204060u);
    const std::string log = ReadLog();
    EXPECT_NE(log.find("[ 640 x 480 ] : [ A8R8G8B8 ] : {"), std::string::npos);
    // Cells are numbered from 0 along the rows, so row 1, column 2 is 1 * 3 + 2 = 5.
    EXPECT_NE(log.find("　SheetNo.05 : (512, 256) - (128, 224) {"), std::string::npos);
}

TEST_F(KestSheetTest, DrawsPlaceEachCellInBackBufferPixelsAndDrawOneFanPerCell)
{
    const KestHandle h = KestSheet::CreateFromFile("screen.tga", 0, 0);
    ASSERT_NE(h, KEST_NONE);
    const KestSheetSlot* s = KestSheet::GetSlot(h);
    // A reference, not a copy: each draw below rewrites the cell's vertices, and the checks read
    // the new values through it.
    const KestSheetCell& last = s->cells[1][2];

    // Creating the sheet may have reached the device as well, so the record is emptied to count
    // the calls of Draw alone.
    ClearCalls();
    KestSheet::Draw(h, 10, 20, 0x80FFFFFF);
    // Six cells give six fans of two triangles, with 28 bytes a vertex, while the vertex format is
    // set once for all of them.
    EXPECT_EQ(Calls("DrawPrimitiveUP(6, 2, 28)").size(), 6u);
    EXPECT_EQ(Calls("SetFVF(0x144)").size(), 1u);
    // The last cell: 128 x 224 from (512, 256), moved by the position
    // offset; texels inset by the texel offset over 256.
    const f32 expected[4][4] = {{521.5f, 275.5f, 0.5f / 256, 0.5f / 256},
                                {649.5f, 275.5f, 127.5f / 256, 0.5f / 256},
                                {649.5f, 499.5f, 127.5f / 256, 223.5f / 256},
                                {521.5f, 499.5f, 0.5f / 256, 223.5f / 256}};
    // The corners run clockwise from the top left. Left is 10 + 512 - 0.5 = 521.5 and top is 20 +
    // 256 - 0.5 = 275.5; adding 128 and 224 gives 649.5 and 499.5.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(last.vertices[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(last.vertices[i].y, expected[i][1]);
        EXPECT_FLOAT_EQ(last.vertices[i].u, expected[i][2]);
        EXPECT_FLOAT_EQ(last.vertices[i].v, expected[i][3]);
        EXPECT_FLOAT_EQ(last.vertices[i].rhw, 1.0f);
        EXPECT_EQ(last.vertices[i].colour, 0x80FFFFFFu);
    }
    // The device got the last cell's four vertices.
    ASSERT_EQ(plat::NullGpu().lastVertices.size(), 4u * 28u);

    // Scale 1 draws like Draw; scale 2 doubles the distance to the centre
    // (x + 320, y + 240).
    KestSheet::DrawScale(h, 10, 20, 1.0f, 0x80FFFFFF);
    EXPECT_FLOAT_EQ(last.vertices[2].x, 649.5f);
    KestSheet::DrawScale(h, 10, 20, 2.0f, 0x80FFFFFF);
    // Vertex 2 is the bottom right corner. The half pixel is taken off after scaling: 330 + 320 *
    // 2 - 0.5 = 969.5. Scaling it too would give 969.
    EXPECT_FLOAT_EQ(last.vertices[2].x, 330.0f + (650.0f - 330.0f) * 2.0f - 0.5f);
    EXPECT_FLOAT_EQ(last.vertices[0].y, 260.0f + (276.0f - 260.0f) * 2.0f - 0.5f);

    // A quarter turn about the sheet's corner: (dx, dy) becomes (-dy, dx).
    KestSheet::DrawRotate(h, 0, 0, 16384, 0, 0, 0xFFFFFFFF);
    // 16384 is a quarter of a 65536 step turn. The cell's corner (256, 0) goes to (0, 256), then
    // loses half a pixel on both axes. The tolerance covers rounding in the sine and cosine.
    EXPECT_NEAR(s->cells[0][1].vertices[0].x, -0.5f, 1e-3);
    EXPECT_NEAR(s->cells[0][1].vertices[0].y, 255.5f, 1e-3);
    KestSheet::DrawRotateScale(h, 0, 0, 16384, 0.5f, 0, 0, 0xFFFFFFFF);
    // The distance is halved before the offset: 256 * 0.5 - 0.5 = 127.5.
    EXPECT_NEAR(s->cells[0][1].vertices[0].y, 127.5f, 1e-3);
}

TEST_F(KestSheetTest, SheetsAreSharedByNameAndFreeTheirCellsAtTheLastRelease)
{
    const KestHandle a = KestSheet::CreateFromFile("screen.tga", 0, 0);
    // The other arguments differ from the first call, yet the same handle comes back: the name
    // alone decides the sharing.
    EXPECT_EQ(KestSheet::CreateFromFile("screen.tga", 1, 0xFFFF00FF), a);
    EXPECT_EQ(KestSheet::GetSlot(a)->refCount, 2u);
    EXPECT_EQ(KestSheet::FindByName("screen.tga"), a);
    EXPECT_EQ(KestSheet::GetWidth(a), 640u);
    EXPECT_EQ(KestSheet::GetHeight(a), 480u);
    // Width and height answer a handle without a sheet with all bits set, not with 0.
    EXPECT_EQ(KestSheet::GetWidth(KEST_NONE), 0xFFFFFFFFu);
    EXPECT_EQ(KestSheet::GetHeight(12345), 0xFFFFFFFFu);

    KestSheet::Release(a);
    // The first release only lowers the count to 1, so all six cell textures must still be there.
    EXPECT_EQ(LiveTextures(), 6u);
    KestSheet::Release(a);
    EXPECT_EQ(LiveTextures(), 0u);
    EXPECT_EQ(KestSheet::GetSlot(a), nullptr);
    KestSheet::Release(a);  // a free slot: no line
    const std::string log = ReadLog();
    size_t lines = 0;
    for (size_t at = log.find("KestSheet::Release"); at != std::string::npos;
         at = log.find("KestSheet::Release", at + 1))
        ++lines;
    // Two releases of a live sheet wrote a line each; the third found the slot free and added
    // none.
    EXPECT_EQ(lines, 2u);

    // A KAG entry is shared by "archive:entry" as asked.
    const KestHandle k = KestSheet::CreateFromKAG("pics.kag", "Shade", 0);
    ASSERT_NE(k, KEST_NONE);
    // The archive stores "shade", so the entry is found whatever the case, but the sheet keeps the
    // spelling of the request.
    EXPECT_STREQ(KestSheet::GetSlot(k)->name, "pics.kag:Shade");
    EXPECT_EQ(KestSheet::GetSlot(k)->columns, 1);
    EXPECT_EQ(KestSheet::CreateFromKAG("pics.kag", "Shade", 0), k);
    // Two creations took two references, so it takes two releases to free the sheet.
    KestSheet::Release(k);
    KestSheet::Release(k);

    // From memory: never shared, no name.
    const std::string bytes = Picture(300, 20, 0xFF00FF00);
    const KestHandle m1 = KestSheet::CreateFromMemory(bytes.data(), u32(bytes.size()), 0, 0);
    const KestHandle m2 = KestSheet::CreateFromMemory(bytes.data(), u32(bytes.size()), 0, 0);
    EXPECT_NE(m1, m2);
    EXPECT_STREQ(KestSheet::GetSlot(m1)->name, "");
    // Both memory sheets are still held here, so Finalize has to free their textures itself.
    KestSheet::Finalize();
    EXPECT_NE(ReadLog().find("Sheet Destroy [ No.1 ]"), std::string::npos);
    EXPECT_EQ(LiveTextures(), 0u);
    // The manager is started again so that TearDown finds it running.
    ASSERT_TRUE(KestStartManager(KestSheet::Initialize));
}

TEST_F(KestSheetTest, FilesThatCannotBeReadGiveNoneAndKeepTheSlotFree)
{
    EXPECT_EQ(KestSheet::CreateFromFile("missing.tga", 0, 0), KEST_NONE);
    EXPECT_EQ(KestSheet::CreateFromFile("bad.tga", 0, 0), KEST_NONE);
    EXPECT_EQ(KestSheet::CreateFromFile(std::string(300, 'a').c_str(), 0, 0), KEST_NONE);
    EXPECT_EQ(KestSheet::CreateFromKAG("missing.kag", "shade", 0), KEST_NONE);
    EXPECT_EQ(KestSheet::CreateFromMemory("junk", 4, 0, 0), KEST_NONE);
    const std::string log = ReadLog();
    EXPECT_NE(log.find("ファイルの読み込みに失敗しました [ "), std::string::npos);
    EXPECT_NE(log.find("ファイルの読み込みに失敗しました [Can't"), std::string::npos);
    // Five failed creations must leave no slot taken, which the next line confirms: the first good
    // sheet gets handle 0.
    EXPECT_EQ(UsedSlots(g_workArea->sheet.table, g_workArea->sheet.count), 0u);
    EXPECT_EQ(KestSheet::CreateFromFile("screen.tga", 0, 0), 0u);
}

// Sheets, sprites and the batched sprites, each ended while the others run.
TEST_F(KestSheetTest, CallsAfterTheEndDoNothing)
{
    // SetUp starts only the sheet manager on top of the base environment, so the batched sprites
    // need their own start.
    ASSERT_TRUE(KestStartManager(KestSpriteEx::Initialize));
    // The calls in the table use the fixed handle 0, so the sheet and the sprite must each get
    // exactly that handle.
    ASSERT_EQ(KestSheet::CreateFromFile("square.tga", 0, 0), 0u);
    ASSERT_EQ(KestSprite::Create(16, 4, 0), 0u);
    // Each entry pairs a Finalize with the class's part of the work area and the calls to try
    // afterwards. The quiet results differ: null, false or KEST_NONE for lookups, but true for
    // ResetBuffer.
    const KestEndedClass classes[] = {
        {KestSheet::Finalize,
         &g_workArea->sheet,
         sizeof g_workArea->sheet,
         {
             {"KestSheet::Release", [] { KestSheet::Release(0); }},
             {nullptr, [] { EXPECT_FALSE(KestSheet::ReleaseQuiet(0)); }},
             {nullptr, [] { KestSheet::AddRef(0); }},
             {nullptr, [] { EXPECT_EQ(KestSheet::GetSlot(0), nullptr); }},
             {nullptr, [] { KestSheet::Render(0); }},
         }},
        {KestSprite::Finalize,
         &g_workArea->sprite,
         sizeof g_workArea->sprite,
         {
             {"KestSprite::Release", [] { KestSprite::Release(0); }},
             {nullptr, [] { KestSprite::AttachTexture(0, 0, 0); }},
             {nullptr, [] { EXPECT_EQ(KestSprite::GetPrimitive(0), KEST_NONE); }},
             {nullptr, [] { KestSprite::Rendering(0); }},
         }},
        {KestSpriteEx::Finalize,
         &g_workArea->spriteEx,
         sizeof g_workArea->spriteEx,
         {
             {nullptr, [] { EXPECT_TRUE(KestSpriteEx::ResetBuffer()); }},
             {nullptr,
              [] {
                  const KestRect square{0, 0, 16, 16};
                  KestSpriteEx::DrawSquare(&square, 0.5f, nullptr, 0xFFFFFFFF, nullptr, 0);
              }},
             {nullptr, [] { EXPECT_EQ(KestSpriteEx::GetQueueCount(), 0u); }},
             {nullptr, [] { KestSpriteEx::Rendering(); }},
         }},
    };
    // The classes end in table order, so sheets go first while both kinds of sprites are still
    // running.
    for (const KestEndedClass& c : classes) KestExpectLateCallsDoNothing(c, [this] { return ReadLogBody(); });
}

}  // namespace
