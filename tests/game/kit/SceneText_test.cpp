// label: game
// The scene text on the booted engine: the font sprite has a glyph for
// every character of every row (the rows are joined, not cut at the first
// row's end), rows beyond the buffer are left out without overrunning it,
// and a row is centred by its laid-out width.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "GameHarness.h"
#include "GameState.h"
#include "KestFontSprite.h"
#include "Scene.h"
#include "SceneText.h"

namespace {

KestHandle g_text = KEST_NONE;
const char* g_shown = "";

const SceneFunctions kShowing{
    nullptr,
    [] {
        KestFontSprite::Begin(g_text);
        KestFontSprite::DrawString(g_text, g_shown, 100, 200, 32767.0f, 0xFFFFFFFF);
        KestFontSprite::End(g_text);
    },
    [] { KestFontSprite::Rendering(g_text); },
    [] { SceneText_Release(&g_text); },
};

class SceneTextTest : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        Scene_Override(SCENE_TITLE, &kShowing);
    }
    // The glyph quads drawn for `text`.
    size_t Shown(const char* text)
    {
        g_shown = text;
        Step();
        return Draws().size();
    }
};

TEST_F(SceneTextTest, EveryRowsCharactersHaveGlyphs)
{
    static const char kRows[][64] = {"ABC", "", "XYZ"};
    Boot([&] {
        g_text = SceneText_Create(kRows[0], 64, 3, 20);
        ASSERT_NE(g_text, KEST_NONE);
        EXPECT_EQ(Shown("XYZ"), 3u);  // the last row
        EXPECT_EQ(Shown("CAB"), 3u);
        EXPECT_EQ(Shown("XQZ"), 2u);  // Q is in no row
        const i32 width = KestFontSprite::GetStringEnd(g_text, "XYZ", 0, 0).x;
        EXPECT_GT(width, 0);
        EXPECT_EQ(SceneText_CentreX(g_text, "XYZ"), (640 - width) / 2);
    });
}

TEST_F(SceneTextTest, RowsBeyondTheBufferAreLeftOut)
{
    // 25 full rows of 63 bytes, one letter each: 16 of them fit 1024 bytes.
    static char rows[25][64];
    for (int r = 0; r < 25; ++r) {
        std::memset(rows[r], 'a' + r, 63);
        rows[r][63] = 0;
    }
    Boot([&] {
        g_text = SceneText_Create(rows[0], 64, 25, 18);
        ASSERT_NE(g_text, KEST_NONE);
        EXPECT_EQ(Shown("p"), 1u);  // row 15
        EXPECT_EQ(Shown("q"), 0u);  // row 16 did not fit
    });
}

}  // namespace
