// label: game
// The special weapons on the harness, run by a bare scene of their own:
// the sword's energy cost, its single strike at swing frame 7 and its
// cells, a talk that cuts a swing short; the flame's hold cycle, its
// energy and the held frames on which it hits.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "Enemy.h"
#include "EnemyBullet.h"
#include "Flame.h"
#include "GameHarness.h"
#include "GameState.h"
#include "Player.h"
#include "Scene.h"
#include "Sword.h"

namespace {

bool g_flame = false;

void WeaponMove()
{
    if (g_flame)
        Flame_Update(&PlayerFlame);
    else
        Sword_Update();
}

constexpr SceneFunctions kWeaponScene = {[] {}, WeaponMove, [] {}, [] {}};

class WeaponTest : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        g_flame = false;
        SceneNo = SCENE_STAGE1;
        Scene_Override(SCENE_STAGE1, &kWeaponScene);
        Enemy_ClearAll();
        Bullet_ClearAll();
        PlayerSword = SwordRecord{};
        Flame_Init(&PlayerFlame);
        Player = PlayerRecord{};
        Player.x = 304.0f;
        Player.y = 250.0f;
        Player.lives = 3;
        PlayFrames = 100;
        bDemo = bWarning = bGameOver = bTally = bEntry = bGameOverExit = 0;
    }
    void TearDown() override
    {
        Scene_Override(SCENE_STAGE1, nullptr);
        GameHarness::TearDown();
    }
    // A target in enemy pool 0 that the sword's box reaches and its circle
    // does not (the box spans 264..404 x 170..240 with the player here).
    Enemy& Target()
    {
        Enemy& e = EnemyPools[0][0];
        e.poolSize = 1;
        e.active = 1;
        e.hitPoints = 100;
        e.lastHitPoints = 100;
        e.hitCircle = {330.0f, 190.0f, 10.0f};
        return e;
    }
    u32 CountSe(i32 slot) const
    {
        return static_cast<u32>(std::count_if(SoundLog().begin(), SoundLog().end(), [&](const GameSound& s) {
            return s.array == "effect" && s.slot == slot;
        }));
    }
};

TEST_F(WeaponTest, TheSwordStartsOnlyWithTwentyEnergy)
{
    for (const auto& [energy, starts] : std::vector<std::pair<f32, bool>>{{19.9f, false}, {20.0f, true}}) {
        Boot([&, energy = energy, starts = starts] {
            Step();
            Player.Energy = energy;
            HoldPad(PadBit(GAME_BUTTON_SPECIAL));
            Step();
            EXPECT_EQ(PlayerSword.active, starts ? 1 : 0) << energy;
            EXPECT_FLOAT_EQ(Player.Energy, starts ? 0.0f : energy);
            HoldPad(0);
        });
    }
}

TEST_F(WeaponTest, TheSwordStrikesOnceAtFrameSevenWithItsCells)
{
    Boot([&] {
        Step();
        Enemy& e = Target();
        Player.Energy = 100.0f;
        HoldPad(PadBit(GAME_BUTTON_SPECIAL));
        std::vector<std::pair<f32, f32>> cells;
        std::vector<i32> hp;
        for (i32 f = 0; f < 15; ++f) {
            Step();
            HoldPad(0);
            cells.emplace_back(PlayerSword.sourceX, PlayerSword.sourceY);
            hp.push_back(e.hitPoints);
        }
        EXPECT_EQ(PlayerSword.active, 0);
        EXPECT_FLOAT_EQ(Player.Energy, 80.0f);
        // The strike comes in the eighth frame of the swing (frame 7), once.
        EXPECT_EQ(hp[6], 100);
        EXPECT_EQ(hp[7], 70);
        EXPECT_EQ(hp[14], 70);
        // Cells of 160 x 160: frames 0-2 cell 0 ... 12-14 cell 4, the last
        // two on the second row.
        const std::vector<std::pair<f32, f32>> expected = {{0, 0},   {0, 0},   {0, 0},     {160, 0},   {160, 0},
                                                           {160, 0}, {320, 0}, {320, 0},   {320, 0},   {0, 160},
                                                           {0, 160}, {0, 160}, {160, 160}, {160, 160}, {160, 160}};
        EXPECT_EQ(cells, expected);
    });
}

TEST_F(WeaponTest, ATalkBeforeTheStrikeEndsTheSwingWithoutIt)
{
    Boot([&] {
        Step();
        Enemy& e = Target();
        Player.Energy = 100.0f;
        HoldPad(PadBit(GAME_BUTTON_SPECIAL));
        Step();
        HoldPad(0);
        Step(3);
        bDemo = 1;
        Step();
        EXPECT_EQ(PlayerSword.active, 0);
        bDemo = 0;
        Step(12);
        EXPECT_EQ(e.hitPoints, 100);
    });
}

TEST_F(WeaponTest, TheFlameCyclesItsHoldAndHitsOnEveryTenthFrame)
{
    g_flame = true;
    Boot([&] {
        Step();
        Player.Energy = 100.0f;
        EnemyBullet& b = BulletPools[0][0];
        b.poolSize = 1;
        HoldPad(PadBit(GAME_BUTTON_SPECIAL));
        std::vector<i32> hits;
        for (i32 f = 0; f < 110; ++f) {
            // A bullet sits on the first segment every frame; the frames
            // on which it is burnt are the flame's hit frames.
            b.active = 1;
            b.hitCircle = {Player.x - 4.0f + 20.0f, Player.y + 4.0f - 25.0f + 20.0f, 5.0f};
            Step();
            if (!b.active) hits.push_back(PlayerFlame.holdCount);
        }
        // 1..60, then 35..60 again: hits at 10..60 and at 40, 50, 60.
        const std::vector<i32> expected = {10, 20, 30, 40, 50, 60, 40, 50, 60};
        EXPECT_EQ(std::vector<i32>(hits.begin(), hits.begin() + std::min<size_t>(hits.size(), 9)), expected);
        // 4 energy at hold 1 and 25, then every 26 frames (hold 61 -> 35):
        // 109 held frames burn four times.
        EXPECT_FLOAT_EQ(Player.Energy, 100.0f - 4.0f * 4.0f);
        HoldPad(0);
        Step(60);
        EXPECT_LT(PlayerFlame.holdCount, 1);  // counted down by 2: an odd count ends at -1
    });
}

}  // namespace
