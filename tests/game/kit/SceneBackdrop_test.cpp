// label: game
// The tiled backdrop through the real frame loop: the drawn grid and the
// stretched tile, the drift that wraps and carries over from one scene to
// the next, and the stage select's still grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "GameHarness.h"
#include "GameState.h"
#include "KestTexture.h"
#include "Scene.h"
#include "SceneBackdrop.h"
#include "platform/gpu/PlatGpuShot.h"

namespace {

KestHandle g_inter = KEST_NONE, g_backdrop = KEST_NONE;
u32 g_moves = 0;
bool g_still = false;
u32 g_switchAt = 0;

void Init()
{
    g_inter = KestTexture::CreateFromFile("Inter.png", 1, 0xFFFF00FF);
    g_backdrop = SceneBackdrop_Create(g_inter);
}
void Release()
{
    SceneBackdrop_Release(&g_backdrop);
    KestTexture::Release(g_inter);
    g_inter = KEST_NONE;
}

// A character select and a story demo as far as their backdrops go; the
// first leaves for the second in move g_switchAt.
const SceneFunctions kSelect{
    Init,
    [] {
        ++g_moves;
        if (g_still) {
            SceneBackdrop_MoveStill(g_backdrop);
        } else {
            SceneBackdrop_Move(g_backdrop);
        }
        if (g_moves == g_switchAt) Scene_Switch(SCENE_DEMO);
    },
    [] { SceneBackdrop_Draw(g_backdrop, g_inter, !g_still); },
    Release,
};
const SceneFunctions kDemo{
    Init,
    [] { SceneBackdrop_Move(g_backdrop); },
    [] { SceneBackdrop_Draw(g_backdrop, g_inter, true); },
    Release,
};

class SceneBackdropTest : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        TileScroll = {0.0f, 0.0f};
        g_moves = g_switchAt = 0;
        g_still = false;
        std::vector<u32> picture(512 * 512, 0xFF808080);
        WriteDataFile("texture/Inter.png", "");
        ASSERT_TRUE(plat::GpuWritePng(Folder() + "/data/texture/Inter.png", picture.data(), 512, 512));
        SceneNo = SCENE_CHARA_SELECT;
        Scene_Override(SCENE_CHARA_SELECT, &kSelect);
        Scene_Override(SCENE_DEMO, &kDemo);
    }
};

TEST_F(SceneBackdropTest, TheGridDriftsOverTheStretchedTile)
{
    Boot([&] {
        Step();
        ASSERT_EQ(Draws().size(), 1u + 8 * 9);
        const GameDraw& stretched = Draws()[0];
        EXPECT_EQ(stretched.texture, "Inter.png");
        EXPECT_EQ(stretched.colour, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(stretched.position.w, 640.0f);
        EXPECT_FLOAT_EQ(stretched.source.y, 232.0f);
        EXPECT_FLOAT_EQ(stretched.source.w, 96.0f);
        EXPECT_FLOAT_EQ(stretched.source.h, 64.0f);
        // The tiles, half a pixel drifted, each one tile (sprites inset
        // their texels by half a texel).
        float left = 1e9f, top = 1e9f;
        for (size_t i = 1; i < Draws().size(); ++i) {
            const GameDraw& tile = Draws()[i];
            EXPECT_EQ(tile.texture, "Inter.png");
            EXPECT_EQ(tile.colour, 0xFFC8C8C8u);
            EXPECT_FLOAT_EQ(tile.position.w, 96.0f);
            EXPECT_FLOAT_EQ(tile.position.h, 64.0f);
            EXPECT_FLOAT_EQ(tile.source.y, 232.5f);
            left = std::min(left, tile.position.x);
            top = std::min(top, tile.position.y);
        }
        EXPECT_FLOAT_EQ(left, -0.5f);  // the turned-square draw keeps its corners unshifted
        EXPECT_FLOAT_EQ(top, -0.5f);
    });
}

TEST_F(SceneBackdropTest, TheDriftWrapsAndCarriesOverToTheNextScene)
{
    g_switchAt = 81;
    Boot([&] {
        Step(80);
        EXPECT_FLOAT_EQ(TileScroll.x, -40.0f);
        Step();  // the select's last move, the switch, the demo's first draw
        EXPECT_EQ(SceneNo, SCENE_DEMO);
        EXPECT_FLOAT_EQ(TileScroll.x, -40.5f);
        EXPECT_EQ(Draws().size(), 1u);  // the demo has not laid its grid yet
        Step();
        EXPECT_FLOAT_EQ(TileScroll.x, -41.0f);
        Step(128 - 82);
        EXPECT_FLOAT_EQ(TileScroll.y, 0.0f);  // -64 wraps
        EXPECT_FLOAT_EQ(TileScroll.x, -64.0f);
        Step(64);
        EXPECT_FLOAT_EQ(TileScroll.x, 0.0f);  // -96 wraps
        EXPECT_FLOAT_EQ(TileScroll.y, -32.0f);
    });
}

TEST_F(SceneBackdropTest, TheStageSelectsGridStandsStillInWhite)
{
    g_still = true;
    TileScroll = {-10.0f, -20.0f};
    Boot([&] {
        Step(3);
        EXPECT_FLOAT_EQ(TileScroll.x, -10.0f);
        ASSERT_EQ(Draws().size(), 6u * 8);
        for (const GameDraw& tile : Draws()) {
            EXPECT_EQ(tile.colour, 0xFFFFFFFFu);
            EXPECT_FLOAT_EQ(std::fmod(tile.position.x, 96.0f), 0.0f);
            EXPECT_FLOAT_EQ(std::fmod(tile.position.y, 64.0f), 0.0f);
        }
    });
}

}  // namespace
