// label: game
// Score, combo and extends through the harness: the carry of the three
// parts (middle before low), the extend at its threshold, the full carry
// used for ranking and showing, the combo's decay, the ten-times rule.
#include <gtest/gtest.h>

#include <vector>

#include "PlayerSideFixture.h"

namespace {

class ScoreTest : public PlayerSideFixture {};

struct CarryCase {
    ScoreValue before;
    ScoreValue afterOne;  // one Score_Normalize
    ScoreValue carried;   // Score_Carried
};

TEST_F(ScoreTest, PartsCarryMiddleFirstAndInFull)
{
    const CarryCase cases[] = {
        {{9900 + 100, 0, 0}, {0, 1, 0}, {0, 1, 0}},
        {{12345, 9999, 7}, {2345, 10000, 7}, {2345, 0, 8}},  // the middle part waits one call
        {{9999, 12000, 0}, {9999, 2000, 1}, {9999, 2000, 1}},
        {{25000, 0, 0}, {5000, 2, 0}, {5000, 2, 0}},
    };
    Boot([&] {
        for (const CarryCase& c : cases) {
            Score = c.before;
            Score_Normalize();
            EXPECT_EQ(Score.low, c.afterOne.low);
            EXPECT_EQ(Score.middle, c.afterOne.middle);
            EXPECT_EQ(Score.high, c.afterOne.high);
            const ScoreValue full = Score_Carried(c.before);
            EXPECT_EQ(full.low, c.carried.low);
            EXPECT_EQ(full.middle, c.carried.middle);
            EXPECT_EQ(full.high, c.carried.high);
        }
    });
}

// Exactly 25,000,000 gives nothing; the next gain does, and the counter
// starts again at 0. Lives and bombs stop at 8, the sound plays anyway.
TEST_F(ScoreTest, ExtendsPastTheThreshold)
{
    player_side::g_move = [] { Score_Normalize(); };
    Boot([&] {
        Step();
        Player.lives = 2;
        Player.bombs = 8;
        ExtendCounter = kExtendPoints - 100;
        Score_Gain(100);
        Step();
        EXPECT_EQ(ExtendCounter, kExtendPoints);
        EXPECT_EQ(Player.lives, 2);
        EXPECT_TRUE(Sounds().empty());
        Score_Gain(100);
        Step();
        EXPECT_EQ(ExtendCounter, 0);
        EXPECT_EQ(Player.lives, 3);
        EXPECT_EQ(Player.bombs, 8);
        EXPECT_EQ(FrameSoundFiles(), std::vector<std::string>{"Extend.wav"});
        Player.lives = 8;
        ExtendCounter = kExtendPoints + 1;
        Step();
        EXPECT_EQ(Player.lives, 8);
        EXPECT_EQ(FrameSoundFiles(), std::vector<std::string>{"Extend.wav"});
    });
}

// Once nothing keeps it alive the combo loses its first point after 29
// frames and then one every 31; a kept-alive combo rests at 30.
TEST_F(ScoreTest, ComboDecaysOnceNothingKeepsItAlive)
{
    Boot([&] {
        Combo = 3;
        ComboKeepAlive = 1;
        ComboTimer = 5;
        Combo_Update();
        EXPECT_EQ(ComboTimer, kComboRestTimer);
        ComboKeepAlive = 0;
        std::vector<i32> drops;
        for (i32 frame = 1; frame <= 120; ++frame) {
            const i32 before = Combo;
            Combo_Update();
            if (Combo < before) drops.push_back(frame);
        }
        EXPECT_EQ(drops, (std::vector<i32>{29, 60, 91}));
        EXPECT_EQ(Combo, 0);
    });
}

// Character 2 on its last life earns ten times: a kill at combo 4 gives
// 5,000, with two lives 500; other characters never.
TEST_F(ScoreTest, LastLifeOfCharacterTwoScoresTenTimes)
{
    struct {
        i32 character, lives, gain;
    } const cases[] = {{2, 1, 5000}, {2, 2, 500}, {0, 1, 500}};
    for (const auto& c : cases) {
        CharaNo = c.character;
        Player.lives = c.lives;
        Score = {0, 0, 0};
        ExtendCounter = 0;
        EXPECT_EQ(Score_Gain((4 + 1) * 100), c.gain);
        EXPECT_EQ(Score.low, c.gain);
        EXPECT_EQ(ExtendCounter, c.gain);
    }
}

}  // namespace
