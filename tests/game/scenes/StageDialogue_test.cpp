// label: game
// The talk shared by both stages on the harness: the window, the portraits
// and the text show for every line of the table, the last one included,
// and nothing once the line is past it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameHarness.h"
#include "GameState.h"
#include "KestTexture.h"
#include "Scene.h"
#include "StageDialogue.h"
#include "platform/gpu/PlatGpuShot.h"

namespace {

constexpr i32 kLines = 3;
constexpr i32 kWindowSlot = 5;
// Three rows; the last has four characters.
const TalkRow kRows[kLines] = {"ab", "cde", "fghi"};

KestHandle g_text = KEST_NONE;
std::vector<i32> g_portraits;

const SceneFunctions kTalkScene{
    [] {
        SceneTextures[kWindowSlot] = KestTexture::CreateFromFile("Inter.png", 1, 0);
        g_text = StageDialogue_Create(kRows, kLines, 256);
    },
    [] { StageDialogue_Step(g_text, kRows, kLines); },
    [] { StageDialogue_Draw(g_text, kLines, kWindowSlot, [](i32 line) { g_portraits.push_back(line); }); },
    [] {
        StageDialogue_Release(&g_text);
        KestTexture::Release(SceneTextures[kWindowSlot]);
        SceneTextures[kWindowSlot] = KEST_NONE;
    },
};

class StageDialogueTest : public GameHarness {};

TEST_F(StageDialogueTest, EveryLineOfTheTableShowsAndNoneAfterIt)
{
    struct Case {
        i32 line;
        size_t windows, glyphs;
    };
    const Case cases[] = {{0, 1, 2}, {kLines - 1, 1, 4}, {kLines, 0, 0}, {-1, 0, 0}};
    std::vector<u32> pixels(size_t(512) * 512, 0xFF808080);
    WriteDataFile("texture/Inter.png", "");
    ASSERT_TRUE(plat::GpuWritePng(Folder() + "/data/texture/Inter.png", pixels.data(), 512, 512));
    Scene_Override(SCENE_STAGE1, &kTalkScene);
    SceneNo = SCENE_STAGE1;
    Boot([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.line);
            g_portraits.clear();
            strNo = c.line;
            Step();
            size_t windows = 0, glyphs = 0;
            for (const GameDraw& d : Draws()) {
                if (!d.screen) continue;
                if (d.texture == "Inter.png")
                    ++windows;
                else if (d.handle != KEST_NONE)
                    ++glyphs;
            }
            EXPECT_EQ(windows, c.windows);
            EXPECT_EQ(glyphs, c.glyphs);
            EXPECT_EQ(g_portraits, c.windows ? std::vector<i32>{c.line} : std::vector<i32>{});
        }
    });
    Scene_Override(SCENE_STAGE1, nullptr);
}

}  // namespace
