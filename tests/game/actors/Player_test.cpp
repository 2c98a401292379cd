// label: game
// The player through the harness: movement by character, fire hold and field
// limits; the walk rows, also after switching arrows without a release; the
// hit state's timeline with its sounds, blinking and explosions; the aura.
#include <gtest/gtest.h>

#include <vector>

#include "KestInput.h"
#include "PlayerSideFixture.h"

namespace {

constexpr f32 kShift = 0.5f;  // the immediate drawer's half-pixel shift

constexpr u32 kUp = PadBit(KestPadBit::Up), kDown = PadBit(KestPadBit::Down);
constexpr u32 kLeft = PadBit(KestPadBit::Left), kRight = PadBit(KestPadBit::Right);
constexpr u32 kShot = PadBit(GAME_BUTTON_SHOT);

void StageInput()
{
    Player_Move();
    Player_ReadDirection();
    Player_Animate(&Player);
}

class PlayerTest : public PlayerSideFixture {};

struct MoveCase {
    const char* what;
    i32 character;
    u32 pads;
    f32 x, y;
    u32 frames;
    f32 endX, endY;
};

const MoveCase kMoves[] = {
    {"character 0 right", 0, kRight, 300, 300, 1, 303, 300},
    {"character 1 diagonal", 1, kUp | kLeft, 300, 300, 2, 290, 290},
    {"character 2 down", 2, kDown, 300, 300, 3, 300, 306},
    // Held fire slows character 0 from its 21st frame, character 1 from its 11th.
    {"character 0 slow", 0, kRight | kShot, 100, 300, 22, 163, 300},
    {"character 1 slow", 1, kRight | kShot, 100, 300, 12, 153, 300},
    // Character 2 stands still once the button has been held 11 frames.
    {"character 2 frozen", 2, kRight | kShot, 100, 300, 14, 120, 300},
    // Each limit is tested before the step: the last step overshoots.
    {"right limit", 1, kRight, 537, 300, 3, 542, 300},
    {"left limit", 0, kLeft, 71, 300, 3, 68, 300},
    {"top limit", 1, kUp, 200, 1, 3, 200, -4},
    {"bottom limit", 0, kDown, 200, 423, 3, 200, 426},
    {"left and right", 0, kLeft | kRight, 300, 300, 4, 300, 300},
};

TEST_F(PlayerTest, MovesAtItsCharactersSpeedWithinTheField)
{
    for (const MoveCase& c : kMoves) {
        CharaNo = c.character;
        player_side::g_move = StageInput;
        Boot([&] {
            HoldPad(0);  // nothing held from the last case
            Step();      // the devices are acquired
            Player_Init(true);
            Player.x = c.x;
            Player.y = c.y;
            HoldPad(c.pads);
            Step();  // pushed: not held yet
            Step(c.frames);
            EXPECT_FLOAT_EQ(Player.x, c.endX) << c.what;
            EXPECT_FLOAT_EQ(Player.y, c.endY) << c.what;
            EXPECT_FLOAT_EQ(Player.hitBox.left, c.endX + 15) << c.what;
            EXPECT_FLOAT_EQ(Player.hitBox.bottom, c.endY + 26) << c.what;
            if (c.pads & kRight) {
                EXPECT_EQ(PlayerDir, PLAYER_DIR_RIGHT) << c.what;
            }
        });
    }
}

// The entry, the game over and the tally lock the input: no step, no
// direction, but the hit box follows the position the stage sets.
TEST_F(PlayerTest, LockedInputNeitherMovesNorTurns)
{
    player_side::g_move = StageInput;
    Boot([&] {
        Step();
        HoldPad(kRight | kShot);
        for (i32* flag : {&bEntry, &bGameOver, &bTally}) {
            *flag = 1;
            Player.y -= 1.0f;  // the stage raises the player during the entry
            Step(3);
            EXPECT_FLOAT_EQ(Player.x, 300.0f);
            EXPECT_FLOAT_EQ(Player.hitBox.top, Player.y + 22);
            EXPECT_EQ(PlayerDir, PLAYER_DIR_NONE);
            EXPECT_EQ(FireHoldFrames, 0);
            *flag = 0;
        }
    });
}

// The walk frames of each row; a switch to an arrow of a shorter cycle
// while the first is still held keeps the frame within the new row; a
// release starts the cycle again.
TEST_F(PlayerTest, WalkRowsWrapAndStayOnTheSheet)
{
    player_side::g_move = StageInput;
    player_side::g_draw = [] { Player_Draw(1); };
    Boot([&] {
        Step();
        auto frames = [&](u32 count, f32 v) {
            std::vector<i32> out;
            for (u32 i = 0; i < count; ++i) {
                Step();
                const std::vector<GameDraw> d = SlotDraws(1);
                EXPECT_EQ(d.size(), 1u);
                if (d.empty()) return out;
                EXPECT_FLOAT_EQ(d[0].source.y, v);
                out.push_back(static_cast<i32>(d[0].source.x) / 32);
            }
            return out;
        };
        auto every10 = [](const std::vector<i32>& f) {
            std::vector<i32> out;
            for (size_t i = 9; i < f.size(); i += 10) out.push_back(f[i]);
            return out;
        };
        // Ticks 1 .. 29 show frames 0 to 2, tick 30 is 0 again (sampled at ticks 10, 20, ...).
        EXPECT_EQ(every10(frames(59, 0)), (std::vector<i32>{1, 2, 0, 1, 2}));
        HoldPad(kDown);  // the stand-still cycle went on at tick 0 from the last wrap
        Step();
        PlayerAnimTick = 0;
        // Down: frames 0-5 once, then 3-5.
        EXPECT_EQ(every10(frames(100, 56)), (std::vector<i32>{1, 2, 3, 4, 5, 3, 4, 5, 3, 4}));
        ASSERT_EQ(PlayerAnimTick, 40);
        Step(15);                 // tick 55
        HoldPad(kDown | kRight);  // right takes over without a release
        Step();                   // tick 56 in the down row: right is only pushed
        std::vector<i32> right = frames(200, 112);
        EXPECT_EQ(right.front(), 1);  // tick 56 wrapped back to 10
        for (i32 f : right) EXPECT_LE(f, 3);
        HoldPad(kRight);  // down released: tick 0, then 1
        Step();
        EXPECT_EQ(PlayerAnimTick, 1);
        EXPECT_EQ(frames(1, 112), (std::vector<i32>{0}));
        HoldPad(kUp);
        Step(2);
        EXPECT_FLOAT_EQ(SlotDraws(1)[0].source.x, 160.0f);
        EXPECT_FLOAT_EQ(SlotDraws(1)[0].position.x, Player.x - kShift);
        EXPECT_FLOAT_EQ(SlotDraws(1)[0].position.h, 56.0f);
    });
}

struct HitCase {
    i32 power, bombs, lives;
    i32 powerAfter, bombsAfter;
    bool sounds;
};

// The frame after the hit lowers the power and gives a bomb (none past 8,
// none when the hit took the last life), with the hit sounds; the sprite
// blinks every frame; the state ends after 200 frames.
TEST_F(PlayerTest, HitStateRunsTwoHundredFrames)
{
    const HitCase cases[] = {
        {2, 3, 2, 1, 4, true}, {1, 8, 2, 0, 8, true}, {0, 5, 1, 0, 6, true}, {2, 5, 0, 1, 5, false}};
    for (const HitCase& c : cases) {
        player_side::g_move = [] { Player_UpdateHit(&Player); };
        player_side::g_draw = [] { Player_DrawHitExplosion(&Player, 2); };
        Boot([&] {
            Step();
            Player.power = c.power;
            Player.bombs = c.bombs;
            Player.lives = c.lives;
            Player.hitFlag = 1;  // as the hit test leaves it
            Step();              // timer 0 -> 1
            EXPECT_EQ(Player.power, c.power);
            EXPECT_EQ(Player.colour, 0xFFFFFFFFu);
            Step();  // timer 1: the frame after the hit
            EXPECT_EQ(Player.power, c.powerAfter);
            EXPECT_EQ(Player.bombs, c.bombsAfter);
            if (c.sounds) {
                EXPECT_EQ(FrameSoundFiles(), (std::vector<std::string>{"CharaDamageSE.wav", "Chara1Damage.wav"}));
            } else {
                EXPECT_TRUE(Sounds().empty());
            }
            EXPECT_EQ(Player.colour, 0x64FFFFFFu);
            Step();
            EXPECT_EQ(Player.colour, 0xFFFFFFFFu);
            Step(196);
            EXPECT_EQ(Player.hitTimer, 199);
            EXPECT_EQ(Player.hitFlag, 1);
            Step();
            EXPECT_EQ(Player.hitFlag, 0);
            EXPECT_EQ(Player.hitTimer, 0);
            EXPECT_TRUE(SlotDraws(2).empty());
            Step();
            EXPECT_EQ(Player.colour, 0xFFFFFFFFu);
            EXPECT_EQ(Player.bombs, c.bombsAfter);
        });
    }
}

// The explosions at the player: the growing one for 20 frames, the fixed
// one with five two-tick frames; a talk cancels the hit state at once.
TEST_F(PlayerTest, HitExplosionGrowsThenCyclesAndATalkEndsIt)
{
    player_side::g_move = [] { Player_UpdateHit(&Player); };
    player_side::g_draw = [] { Player_DrawHitExplosion(&Player, 2); };
    Boot([&] {
        Step();
        Player.x = 200.0f;
        Player.y = 300.0f;
        Player.hitFlag = 1;
        Step();  // t = 1
        std::vector<GameDraw> d = SlotDraws(2);
        ASSERT_EQ(d.size(), 2u);
        EXPECT_FLOAT_EQ(d[0].position.w, 158.0f);
        EXPECT_FLOAT_EQ(d[0].position.x, 200.0f + 16 - 79 - kShift);
        EXPECT_FLOAT_EQ(d[0].position.y, 300.0f + 28 - 79 - kShift);
        EXPECT_FLOAT_EQ(d[0].source.x, 0.0f);
        EXPECT_FLOAT_EQ(d[0].source.y, 308.0f);
        EXPECT_FLOAT_EQ(d[1].position.x, 152.0f - kShift);
        EXPECT_FLOAT_EQ(d[1].position.y, 264.0f - kShift);
        EXPECT_FLOAT_EQ(d[1].source.x, 0.0f);
        EXPECT_FLOAT_EQ(d[1].source.y, 180.0f);
        Step(19);  // t = 20
        d = SlotDraws(2);
        ASSERT_EQ(d.size(), 2u);
        EXPECT_FLOAT_EQ(d[0].position.w, 728.0f);
        EXPECT_FLOAT_EQ(d[0].source.x, 640.0f);
        EXPECT_FLOAT_EQ(d[1].source.x, 0.0f);
        Step(7);  // t = 27: the fixed one alone, frame 3
        d = SlotDraws(2);
        ASSERT_EQ(d.size(), 1u);
        EXPECT_FLOAT_EQ(d[0].source.x, 384.0f);
        bDemo = 1;
        Step();
        EXPECT_EQ(Player.hitFlag, 0);
        EXPECT_EQ(Player.colour, 0xFFFFFFFFu);
        EXPECT_TRUE(SlotDraws(2).empty());
        bDemo = 0;
    });
}

// Only character 2 on exactly one life shows the aura, five frames of three
// ticks beside the sprite.
TEST_F(PlayerTest, AuraOnlyForCharacterTwoOnItsLastLife)
{
    struct {
        i32 character, lives;
        bool shown;
    } const cases[] = {{2, 1, true}, {2, 0, false}, {2, 2, false}, {0, 1, false}};
    for (const auto& c : cases) {
        CharaNo = c.character;
        player_side::g_draw = [] { Player_DrawAura(4); };
        Boot([&] {
            Player.lives = c.lives;
            AuraTick = 0;
            std::vector<f32> sources;
            for (int i = 0; i < 16; ++i) {
                Step();
                for (const GameDraw& d : SlotDraws(4)) {
                    sources.push_back(d.source.x);
                    EXPECT_FLOAT_EQ(d.position.x, Player.x - 12 - kShift);
                    EXPECT_FLOAT_EQ(d.source.y, 306.0f);
                }
            }
            if (!c.shown) {
                EXPECT_TRUE(sources.empty());
                return;
            }
            // Ticks 1 .. 14, then 0, then 1.
            const std::vector<f32> expected = {0, 0, 56, 56, 56, 112, 112, 112, 168, 168, 168, 224, 224, 224, 0, 0};
            EXPECT_EQ(sources, expected);
        });
    }
}

}  // namespace
