// label: game
// The game over, the continue prompt, the revival and the tally through the
// harness, with the stage frame's steps around them as a stage runs them:
// the prompt's timeline, choices and credits, the darkening that never
// wraps, the revival's 200 frames, and the tally's rows, bonus, carried new
// score and confirmation.
#include <gtest/gtest.h>

#include <vector>

#include "Bomb.h"
#include "Continue.h"
#include "KestInput.h"
#include "PlayerSideFixture.h"

namespace {

constexpr u32 kLeft = PadBit(KestPadBit::Left), kRight = PadBit(KestPadBit::Right);
constexpr u32 kShot = PadBit(GAME_BUTTON_SHOT);

void StageMove()
{
    if (Player.lives < 1) GameOver_Update();
    if (bGameOver) Continue_Update();
    Revival_Update();
}
void StageDraw()
{
    if (ContinueFrames >= kContinueInputFrame && bGameOver && Credits >= 1) Continue_Draw(11);
    StageClear_Tally(16, 11);
    Player_DrawReviveExplosion(&Player, 2);
}

class ContinueTest : public PlayerSideFixture {
protected:
    void SetUp() override
    {
        PlayerSideFixture::SetUp();
        player_side::g_move = StageMove;
        player_side::g_draw = StageDraw;
    }
    // One frame with `mask` pushed, then one with it released.
    void Push(u32 mask)
    {
        HoldPad(mask);
        Step();
        HoldPad(0);
        Step();
    }
    std::vector<std::string> VoiceFiles() const
    {
        std::vector<std::string> out;
        for (const GameSound& s : SoundLog())
            if (s.array == "voice") out.push_back(s.file);
        return out;
    }
};

// With credits: 120 frames of no input, then the choice; yes costs a
// credit and revives: 200 frames with full lives and bombs and no game
// over, then the point for the continue and play from its first frame.
TEST_F(ContinueTest, YesAfterTheFirst120FramesRevives)
{
    Boot([&] {
        Step();
        Player.lives = 0;
        Player.power = 2;
        Step(119);
        EXPECT_EQ(ContinueFrames, 119);
        EXPECT_EQ(Player.power, 0);
        EXPECT_EQ(VoiceFiles(), std::vector<std::string>{"Chara1Death.wav"});
        EXPECT_TRUE(SlotDraws(11).empty());
        Push(kShot);  // frame 120: ignored
        EXPECT_EQ(bRevival, 0);
        Push(kRight);  // 122: the cursor moves to no, the prompt shows
        EXPECT_EQ(ContinueCursor, 1);
        std::vector<GameDraw> prompt = SlotDraws(11);
        ASSERT_EQ(prompt.size(), 6u);
        EXPECT_FLOAT_EQ(prompt[3].source.x, 236.0f + 22 * 3);  // three credits
        EXPECT_FLOAT_EQ(prompt[5].source.y, 51.0f);            // the hint of no
        HoldPad(kRight);
        Step(3);  // pushed once (back to yes), then held
        EXPECT_EQ(ContinueCursor, 0);
        Push(0);
        Push(kLeft);  // below yes to no
        EXPECT_EQ(ContinueCursor, 1);
        Push(kLeft);
        EXPECT_EQ(ContinueCursor, 0);
        EXPECT_EQ(ContinueFrames, 125);  // it stops there with credits
        Push(kShot);                     // the revival runs from the frame of the yes on
        EXPECT_EQ(Credits, 2);
        EXPECT_EQ(bRevival, 1);
        EXPECT_EQ(bGameOverExit, 0);
        EXPECT_EQ(bGameOver, 0);
        EXPECT_EQ(Player.lives, 5);
        EXPECT_EQ(Player.bombs, 5);
        EXPECT_EQ(RevivalFrames, 2);
        EXPECT_EQ(SlotDraws(2).size(), 2u);  // the growing and the fixed explosion
        Step(23);
        EXPECT_EQ(SlotDraws(2).size(), 1u);
        const i32 low = Score.low;
        Step(175);  // revival frame 200
        EXPECT_EQ(bRevival, 1);
        Step();  // past 200
        EXPECT_EQ(bRevival, 0);
        EXPECT_EQ(Score.low, low + 1);
        EXPECT_EQ(PlayFrames, 0);
        EXPECT_EQ(ExtendCounter, 0);
        EXPECT_EQ(Player.power, 0);
        Step();
        EXPECT_TRUE(SlotDraws(2).empty());
    });
}

// Without credits the exit follows at once, the prompt never shows and the
// darkening stays black however long the exit runs.
TEST_F(ContinueTest, NoCreditsGoesStraightToTheExit)
{
    Credits = 0;
    Boot([&] {
        Step();
        Player.lives = 0;
        std::vector<u32> alphas;
        for (i32 i = 0; i < 600; ++i) {
            Step();
            EXPECT_TRUE(SlotDraws(11).empty());
            alphas.push_back(GameOver_DarkenColour() >> 24);
        }
        EXPECT_EQ(bGameOverExit, 1);
        EXPECT_EQ(VoiceFiles(), std::vector<std::string>{"Chara1Death.wav"});
        EXPECT_GT(ContinueFrames, 256);
        for (size_t i = 1; i < alphas.size(); ++i) EXPECT_GE(alphas[i], alphas[i - 1]) << i;
        EXPECT_EQ(GameOver_DarkenColour(), 0xFF000000u);
    });
}

// No ends the game over; the prompt goes on reading, so the cursor still
// moves, but a later yes neither spends a credit nor revives.
TEST_F(ContinueTest, NoThenYesMovesTheCursorButNeverRevives)
{
    Credits = 1;
    Boot([&] {
        Step();
        Player.lives = 0;
        Step(121);
        Push(kRight);
        Push(kShot);
        EXPECT_EQ(bGameOverExit, 1);
        EXPECT_EQ(Credits, 1);
        Push(kLeft);
        EXPECT_EQ(Continue_CursorRect().x, 210.0f);
        Push(kShot);
        EXPECT_EQ(Credits, 1);
        EXPECT_EQ(bRevival, 0);
        EXPECT_EQ(bGameOver, 1);
        EXPECT_EQ(bGameOverExit, 1);
        EXPECT_EQ(Player.lives, 0);
    });
}

// Best combo 12, 3 lives and 2 bombs: 256,000. The rows come after 50,
// 100, 150, 200 and 250 calls; the new score is shown and kept carried in
// full; button 4 confirms only from call 301.
TEST_F(ContinueTest, TallyCountsUpAndAddsTheBonus)
{
    Boot([&] {
        Step();
        BestCombo = 12;
        Player.lives = 3;
        Player.bombs = 2;
        Score = {9000, 9999, 0};
        ExtendCounter = 7;
        Bomb.active = 1;
        bTally = 1;
        EXPECT_EQ(StageClear_Bonus(), 256000);
        std::vector<size_t> glyphs;
        for (u32 call = 1; call <= 300; ++call) {
            if (call == 280) HoldPad(kShot);
            if (call == 281) HoldPad(0);
            Step();
            if (call == 2) {
                EXPECT_EQ(VoiceFiles(), std::vector<std::string>{"Chara1StageClear.wav"});
                EXPECT_EQ(Bomb.active, 0);
            }
            ASSERT_EQ(SlotDraws(16).size(), 1u);
            glyphs.push_back(SlotDraws(11).size());
        }
        EXPECT_EQ(bTally, 1);
        const std::pair<size_t, size_t> steps[] = {{50, 0}, {51, 12}, {101, 26}, {151, 40}, {201, 54}, {251, 66}};
        for (const auto& [call, count] : steps) EXPECT_EQ(glyphs[call - 1], count) << call;
        EXPECT_EQ(glyphs[249], 54u);

        const std::vector<GameDraw> d = SlotDraws(11);
        // The combo row: 012 x 500 = 006000, from x 206 at y 210.
        const f32 combo[] = {236 + 22 * 0, 236 + 22 * 1, 236 + 22 * 2, 456,          236 + 22 * 5, 236, 236,
                             479,          236,          236,          236 + 22 * 6, 236,          236, 236};
        for (i32 i = 0; i < 14; ++i) {
            EXPECT_FLOAT_EQ(d[12 + i].source.x, combo[i]) << i;
            EXPECT_FLOAT_EQ(d[12 + i].position.x + 0.5f, 206.0f + 22 * i) << i;
            EXPECT_FLOAT_EQ(d[12 + i].position.y + 0.5f, 210.0f) << i;
        }
        // The new score, carried: 0001 0025 5000.
        const i32 digits[12] = {0, 0, 0, 1, 0, 0, 2, 5, 5, 0, 0, 0};
        for (i32 i = 0; i < 12; ++i) {
            EXPECT_FLOAT_EQ(d[54 + i].source.x, 236.0f + 22 * digits[i]) << i;
            EXPECT_FLOAT_EQ(d[54 + i].position.y + 0.5f, 405.0f) << i;
        }

        Push(kShot);  // call 301
        EXPECT_EQ(bTally, 0);
        EXPECT_EQ(bDemo, 1);
        EXPECT_EQ(Score.low, 5000);
        EXPECT_EQ(Score.middle, 25);
        EXPECT_EQ(Score.high, 1);
        EXPECT_EQ(ExtendCounter, 7 + 256000);
        Step();
        EXPECT_TRUE(SlotDraws(16).empty());
    });
}

// Nothing to add: best combo 0, no lives, no bombs.
TEST_F(ContinueTest, EmptyTallyAddsNothing)
{
    Boot([&] {
        Step();
        Player.lives = Player.bombs = 0;
        Score = {100, 2, 3};
        bTally = 1;
        TallyFrames = 300;
        Push(kShot);
        EXPECT_EQ(bTally, 0);
        EXPECT_EQ(Score.low, 100);
        EXPECT_EQ(Score.middle, 2);
        EXPECT_EQ(Score.high, 3);
        EXPECT_EQ(ExtendCounter, 0);
    });
}

}  // namespace
