// label: game
// The HUD's draws with known values: every element from its rectangle of
// the sheet, the score's twelve digits, the combo placed by its number of
// digits with the new-peak flash, icons per life and bomb, the gauge's fill
// and refill, the weapon icon by scene, and the boss bars cut by hit points.
#include <gtest/gtest.h>

#include <vector>

#include "Hud.h"
#include "PlayerSideFixture.h"

namespace {

constexpr f32 kShift = 0.5f;

class HudTest : public PlayerSideFixture {
protected:
    // x and source x of every draw of the HUD slot.
    std::vector<std::pair<f32, f32>> Cells() const
    {
        std::vector<std::pair<f32, f32>> out;
        for (const GameDraw& d : SlotDraws(5)) out.push_back({d.position.x + kShift, d.source.x});
        return out;
    }
};

TEST_F(HudTest, ScoreShowsTwelveDigitsOfTheThreeParts)
{
    player_side::g_draw = [] { Hud_DrawScore(5); };
    Boot([&] {
        Score = {9012, 5678, 1234};
        Step();
        const std::vector<GameDraw> d = SlotDraws(5);
        ASSERT_EQ(d.size(), 13u);
        EXPECT_FLOAT_EQ(d[0].position.x, 10 - kShift);
        EXPECT_FLOAT_EQ(d[0].source.x, 0.0f);
        EXPECT_FLOAT_EQ(d[0].source.w, 57.0f);
        const i32 digits[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2};
        for (i32 i = 0; i < 12; ++i) {
            EXPECT_FLOAT_EQ(d[1 + i].position.x, 68.0f + 6 * i - kShift) << i;
            EXPECT_FLOAT_EQ(d[1 + i].source.x, 57.0f + 6 * digits[i]) << i;
            EXPECT_FLOAT_EQ(d[1 + i].source.y, 52.0f) << i;
        }
        Score = {0, 0, 0};
        Step();
        const std::vector<GameDraw> zeros = SlotDraws(5);
        ASSERT_EQ(zeros.size(), 13u);
        for (size_t i = 1; i < zeros.size(); ++i) EXPECT_FLOAT_EQ(zeros[i].source.x, 57.0f);
    });
}

struct ComboCase {
    i32 combo;
    std::vector<std::pair<f32, f32>> digits;  // x, source x
};

TEST_F(HudTest, ComboIsCentredByItsDigits)
{
    const ComboCase cases[] = {
        {0, {}},
        {7, {{30, 62 + 15 * 7}}},
        {42, {{22, 62 + 15 * 4}, {37, 62 + 15 * 2}}},
        {123, {{15, 77}, {30, 92}, {45, 107}}},
        {1234, {{5, 77}, {20, 92}, {35, 107}, {50, 122}}},
        {10000, {{5, 62}, {20, 62}, {35, 62}, {50, 62}}},
    };
    player_side::g_draw = [] { Hud_DrawCombo(5); };
    Boot([&] {
        for (const ComboCase& c : cases) {
            Combo = c.combo;
            Step();
            std::vector<GameDraw> d = SlotDraws(5);
            if (c.digits.empty()) {
                EXPECT_TRUE(d.empty()) << c.combo;
                continue;
            }
            ASSERT_EQ(d.size(), 1 + c.digits.size()) << c.combo;
            EXPECT_EQ(d[0].colour, 0xD2FFFFFFu);
            EXPECT_FLOAT_EQ(d[0].position.w, 62.0f);
            EXPECT_FLOAT_EQ(d[0].source.w, 65.0f);
            EXPECT_EQ(d[0].blend, 1);
            for (size_t i = 0; i < c.digits.size(); ++i) {
                EXPECT_FLOAT_EQ(d[1 + i].position.x, c.digits[i].first - kShift) << c.combo;
                EXPECT_FLOAT_EQ(d[1 + i].source.x, c.digits[i].second) << c.combo;
                EXPECT_FLOAT_EQ(d[1 + i].position.y, 55 - kShift);
            }
        }
    });
}

// The flash of a new peak: additive, five frames of four ticks, then off.
TEST_F(HudTest, NewPeakFlashRunsTwentyFrames)
{
    player_side::g_draw = [] { Hud_DrawCombo(5); };
    Boot([&] {
        Combo = 5;
        bComboFlash = 1;
        ComboFlashTick = 0;
        std::vector<f32> frames;
        for (i32 i = 0; i < 22; ++i) {
            Step();
            const std::vector<GameDraw> d = SlotDraws(5);
            if (d.size() == 3) {
                EXPECT_EQ(d[0].blend, 2);
                EXPECT_EQ(d[0].colour, 0x96FFFFFFu);
                frames.push_back(d[0].source.x);
            }
        }
        const std::vector<f32> expected = {0,   0,   0,   80,  80,  80,  80,  160, 160, 160,
                                           160, 240, 240, 240, 240, 320, 320, 320, 320, 0};
        EXPECT_EQ(frames, expected);
        EXPECT_EQ(bComboFlash, 0);
    });
}

// One icon per life and bomb, animated by one tick the lives advance; with
// none only the label; the tick stands during the game over.
TEST_F(HudTest, IconsPerLifeAndBomb)
{
    player_side::g_draw = [] {
        Hud_DrawLives(5);
        Hud_DrawBombs(5);
    };
    Boot([&] {
        HudIconTick = 0;
        Player.lives = 3;
        Player.bombs = 2;
        Step(4);  // tick 4: the second frame
        std::vector<std::pair<f32, f32>> cells = Cells();
        EXPECT_EQ(cells, (std::vector<std::pair<f32, f32>>{{60, 56}, {74, 56}, {88, 56}, {10, 0}, {60, 14}, {74, 14}}));
        EXPECT_FLOAT_EQ(SlotDraws(5)[4].position.y, 455 - kShift);
        Step(8);  // tick 12 wraps to 0
        EXPECT_FLOAT_EQ(SlotDraws(5)[0].source.x, 42.0f);
        Player.lives = Player.bombs = 0;
        bGameOver = 1;
        Step(5);
        EXPECT_EQ(Cells(), (std::vector<std::pair<f32, f32>>{{10, 0}}));
        EXPECT_EQ(HudIconTick, 0);
        bGameOver = 0;
    });
}

// The fill is squeezed into 0.9 x energy from the bottom; the energy grows
// by one every 21 drawn frames (16 for character 1), never past 100 and not
// during the game over.
TEST_F(HudTest, GaugeFillsAndRefills)
{
    for (i32 character : {0, 1}) {
        CharaNo = character;
        player_side::g_draw = [] { Hud_DrawGauge(5); };
        Boot([&] {
            GaugeTick = 0;
            Player.Energy = 0.0f;
            Step();
            ASSERT_EQ(SlotDraws(5).size(), 1u);  // the frame alone
            EXPECT_FLOAT_EQ(SlotDraws(5)[0].source.x, 118.0f);
            const u32 period = character == 1 ? 16 : 21;
            Step(period - 2);
            EXPECT_FLOAT_EQ(Player.Energy, 0.0f);
            Step();
            EXPECT_FLOAT_EQ(Player.Energy, 1.0f);
            Player.Energy = 45.0f;
            Step();
            const std::vector<GameDraw> d = SlotDraws(5);
            ASSERT_EQ(d.size(), 2u);
            EXPECT_FLOAT_EQ(d[1].position.y + kShift, 380 + 90 - 40.5f);
            EXPECT_FLOAT_EQ(d[1].position.h, 40.5f);
            EXPECT_FLOAT_EQ(d[1].source.h, 90.0f);
            Player.Energy = 100.0f;
            Step(period * 2);
            EXPECT_FLOAT_EQ(Player.Energy, 100.0f);
            Player.Energy = 50.0f;
            bGameOver = 1;
            Step(period * 2);
            EXPECT_FLOAT_EQ(Player.Energy, 50.0f);
            bGameOver = 0;
        });
    }
}

TEST_F(HudTest, WeaponIconSidePanelsAndBossBars)
{
    player_side::g_draw = [] {
        Hud_DrawWeaponIcon(5);
        Hud_DrawBossBar(Player.lives, 1200.0f, 2);
        Hud_DrawMidBossBar(Player.bombs, 600.0f, 2);
    };
    Boot([&] {
        Player.lives = 600;  // the bars' hit points, through the test's draw
        Player.bombs = 0;
        Step();
        std::vector<GameDraw> icon = SlotDraws(5);
        ASSERT_EQ(icon.size(), 1u);
        EXPECT_FLOAT_EQ(icon[0].position.x, 600 - kShift);
        EXPECT_FLOAT_EQ(icon[0].source.y, 322.0f);
        std::vector<GameDraw> bars = SlotDraws(2);
        ASSERT_EQ(bars.size(), 3u);  // boss: frame and half a bar; mid boss at 0: the frame
        EXPECT_FLOAT_EQ(bars[0].source.y, 436.0f);
        EXPECT_FLOAT_EQ(bars[1].position.w, 150.0f);
        EXPECT_FLOAT_EQ(bars[1].source.w, 150.0f);
        EXPECT_FLOAT_EQ(bars[1].source.y, 451.0f);
        EXPECT_FLOAT_EQ(bars[2].source.y, 436.0f);
        // The same draw in each other scene: the icon in stage 2 only.
        for (const i32 scene : {SCENE_STAGE2, SCENE_DEMO, SCENE_WEAPON_DEMO, SCENE_TITLE}) {
            SCOPED_TRACE(scene);
            Scene_Override(scene, &player_side::kScene);
            SceneNo = scene;
            Step();
            EXPECT_EQ(SlotDraws(5).size(), scene == SCENE_STAGE2 ? 1u : 0u);
            Scene_Override(scene, nullptr);
        }
        SceneNo = SCENE_STAGE1;
    });

    player_side::g_draw = [] { Hud_DrawSidePanels(); };
    Boot([&] {
        HudSidePanelTexture = SceneTextures[16];
        Step();
        const std::vector<GameDraw> d = SlotDraws(16);
        ASSERT_EQ(d.size(), 2u);
        EXPECT_FLOAT_EQ(d[1].position.x, 570 - kShift);
        EXPECT_FLOAT_EQ(d[1].source.x, 70.0f);
        EXPECT_FLOAT_EQ(d[1].position.h, 512.0f);
        HudSidePanelTexture = KEST_NONE;
    });
}

}  // namespace
