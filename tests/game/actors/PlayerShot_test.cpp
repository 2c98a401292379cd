// label: game
// Player shots through the harness: the volley and held-fire schedules per
// character, where each fire puts its shots and how fast they fly, the
// search for free records in a partly used pool, pictures and hit circles,
// and what talks and the game-over exit do to flying shots.
#include <gtest/gtest.h>

#include <vector>

#include "KestInput.h"
#include "PlayerSideFixture.h"
#include "Stage1.h"
#include "Stage2.h"

namespace {

constexpr u32 kShot = PadBit(GAME_BUTTON_SHOT);

i32 g_volleyStep = kStage1VolleyStep;

void StageFrame()
{
    PlayerShot_UpdateFire(g_volleyStep);
    Player_Move();
    Player_ReadDirection();
    PlayerShot_MoveMain();
    PlayerShot_MoveHeld();
}

i32 Active(const PlayerShot* pool)
{
    i32 n = 0;
    for (i32 i = 0; i < kPlayerShotPoolSize; ++i) n += pool[i].active;
    return n;
}

class PlayerShotTest : public PlayerSideFixture {
protected:
    void SetCharacter(i32 character)
    {
        CharaNo = character;
        PlayerShot_InitPool(MainShots);
        PlayerShot_InitPool(HeldShots);
    }
};

struct VolleyCase {
    i32 character;
    i32 volleyStep;
    std::vector<std::pair<u32, i32>> fires;  // volley frame, main shots fired
};

// One short press fires the whole volley; a second press during it is
// ignored; nothing goes into the held pool.
TEST_F(PlayerShotTest, OnePressFiresTheCharactersVolley)
{
    const VolleyCase cases[] = {
        {0, kStage1VolleyStep, {{1, 3}, {6, 3}, {11, 3}}},
        {1, kStage1VolleyStep, {{1, 4}, {6, 2}, {11, 4}}},
        {2, kStage1VolleyStep, {{1, 1}, {8, 1}, {15, 1}}},
        {2, kStage2VolleyStep, {{1, 1}, {11, 1}, {21, 1}}},
    };
    for (const VolleyCase& c : cases) {
        SetCharacter(c.character);
        g_volleyStep = c.volleyStep;
        player_side::g_move = StageFrame;
        Boot([&] {
            HoldPad(0);
            Step();
            Player.y = 470.0f;  // every shot stays on screen for the whole volley
            ScriptPads({{Frame() + 1, kShot}, {Frame() + 2, 0}, {Frame() + 5, kShot}, {Frame() + 6, 0}});
            std::vector<std::pair<u32, i32>> fires;
            i32 before = 0;
            for (u32 f = 1; f <= 30; ++f) {
                Step();
                const i32 now = Active(MainShots);
                if (now != before) fires.push_back({f, now - before});
                before = now;
                EXPECT_EQ(Active(HeldShots), 0);
            }
            EXPECT_EQ(fires, c.fires) << "character " << c.character;
            EXPECT_EQ(VolleyActive, 0);
            ScriptPads({});
        });
    }
}

// Held fire starts once the button has been held 11 frames and then comes
// every 6, 5 or 8 frames; nothing fires in the first 11 play frames.
TEST_F(PlayerShotTest, HeldFireKeepsTheCharactersCadence)
{
    struct {
        i32 character;
        u32 first, gap;
    } const cases[] = {{0, 17, 6}, {1, 16, 5}, {2, 23, 8}};
    for (const auto& c : cases) {
        SetCharacter(c.character);
        g_volleyStep = kStage1VolleyStep;
        player_side::g_move = StageFrame;
        Boot([&] {
            HoldPad(0);
            Step();
            Player_Init(false);
            PlayFrames = 100;
            Player.y = 300.0f;
            HoldPad(kShot);
            std::vector<u32> fires;
            i32 before = 0;
            for (u32 f = 1; f <= 40; ++f) {
                Step();
                const i32 now = Active(HeldShots);
                if (now > before) fires.push_back(f);
                before = now;
            }
            ASSERT_GE(fires.size(), 3u) << c.character;
            EXPECT_EQ(fires[0], c.first) << c.character;
            EXPECT_EQ(fires[1] - fires[0], c.gap) << c.character;
            EXPECT_EQ(fires[2] - fires[1], c.gap) << c.character;
            EXPECT_EQ(SoundLog().back().file, "Chara" + std::to_string(c.character + 1) + "Shot2.wav");

            HoldPad(0);
            Step(20);
            PlayFrames = 10;
            HoldPad(kShot);
            Step(40);
            EXPECT_EQ(Active(MainShots) + Active(HeldShots), 0) << c.character;
        });
    }
}

struct Spawn {
    i32 index;
    f32 x, y, vx, vy;
    i32 damage;
};
struct FireCase {
    const char* what;
    i32 character, power;
    void (*fire)();
    bool held;
    std::vector<Spawn> shots;
};

TEST_F(PlayerShotTest, EachFirePlacesItsShots)
{
    const FireCase cases[] = {
        {"0 main p0",
         0,
         0,
         PlayerShot_FireMain,
         false,
         {{0, 283, 400, 0, -8.4f, 1}, {1, 303, 400, 0, -8.4f, 1}, {2, 323, 400, 0, -8.4f, 1}}},
        {"0 main p2", 0, 2, PlayerShot_FireMain, false, {{0, 273, 400, 0, -11.2f, 1}, {2, 333, 400, 0, -11.2f, 1}}},
        {"0 side", 0, 0, PlayerShot_FireSide, false, {}},
        {"0 held p1", 0, 1, PlayerShot_FireHeld, true, {{0, 293, 390, 0, -10.5f, 2}, {1, 318, 390, 0, -10.5f, 2}}},
        {"0 held p2", 0, 2, PlayerShot_FireHeld, true, {{0, 288, 380, 0, -12.6f, 2}, {1, 318, 380, 0, -12.6f, 2}}},
        {"1 main p1",
         1,
         1,
         PlayerShot_FireMain,
         false,
         {{0, 285, 400, -0.1f, -9.8f, 1}, {1, 322, 400, 0.1f, -9.8f, 1}}},
        {"1 side p2",
         1,
         2,
         PlayerShot_FireSide,
         false,
         {{0, 285, 400, -2.0f, -9.1f, 1}, {1, 322, 400, 2.0f, -9.1f, 1}}},
        {"1 held p2",
         1,
         2,
         PlayerShot_FireHeld,
         true,
         {{0, 273, 400, -0.8f, -11.2f, 1}, {1, 303, 400, 0, -11.2f, 1}, {2, 333, 400, 0.8f, -11.2f, 1}}},
        {"2 main p0", 2, 0, PlayerShot_FireMain, false, {{0, 305, 385, 0, -9.1f, 4}}},
        {"2 main p2", 2, 2, PlayerShot_FireMain, false, {{0, 295, 385, 0, -11.9f, 6}}},
        {"2 held p1", 2, 1, PlayerShot_FireHeld, true, {{0, 296, 375, 0, -10.5f, 7}}},
    };
    for (const FireCase& c : cases) {
        SetCharacter(c.character);
        Boot([&] {
            Step();
            Player.x = 300.0f;
            Player.y = 400.0f;
            Player.power = c.power;
            c.fire();
            const PlayerShot* pool = c.held ? HeldShots : MainShots;
            i32 expected = static_cast<i32>(c.shots.size());
            if (c.character == 0 && !c.held && c.power == 2) expected = 3;  // the table lists two of three
            EXPECT_EQ(Active(pool), expected) << c.what;
            for (const Spawn& s : c.shots) {
                const PlayerShot& shot = pool[s.index];
                EXPECT_EQ(shot.active, 1) << c.what;
                EXPECT_FLOAT_EQ(shot.x, s.x) << c.what;
                EXPECT_FLOAT_EQ(shot.y, s.y) << c.what;
                if (c.character == 2 && c.held) {
                    EXPECT_GE(shot.vx, -0.8f) << c.what;
                    EXPECT_LE(shot.vx, 0.8f) << c.what;
                    EXPECT_GE(shot.angle, 0) << c.what;
                    EXPECT_LE(shot.angle, 360) << c.what;
                } else {
                    EXPECT_FLOAT_EQ(shot.vx, s.vx) << c.what;
                }
                EXPECT_FLOAT_EQ(shot.vy, s.vy) << c.what;
                EXPECT_EQ(shot.damage, s.damage) << c.what;
            }
        });
    }
}

// A group is taken only when every record of it is free: a flying shot in
// the middle moves the fire on to the next group and is left flying. A
// full half-pool fires nothing and plays nothing.
TEST_F(PlayerShotTest, FiresOnlyIntoWhollyFreeGroups)
{
    SetCharacter(0);
    Boot([&] {
        Step();
        MainShots[1].active = 1;
        MainShots[1].y = 123.0f;
        PlayerShot_FireMain();
        EXPECT_EQ(MainShots[0].active, 0);
        EXPECT_FLOAT_EQ(MainShots[1].y, 123.0f);
        for (i32 i : {3, 4, 5}) EXPECT_EQ(MainShots[i].active, 1) << i;
        EXPECT_EQ(Active(MainShots), 4);
    });

    SetCharacter(1);
    Boot([&] {
        Step();
        for (i32 i = 0; i < 100; i += 2) MainShots[i].active = 1;  // one of every pair
        ShotCadence = 7;
        PlayerShot_FireMain();
        PlayerShot_FireSide();
        EXPECT_EQ(Active(MainShots), 50);
        EXPECT_EQ(ShotCadence, 0);
        Step();
        for (const GameSound& s : Sounds()) EXPECT_NE(s.file, "Chara2Shot1.wav");
        EXPECT_EQ(FrameSoundFiles(), std::vector<std::string>{});
    });
}

// The movers: each record's picture is the power's current frame, the
// circle is from the position before the step, and the shot leaves at the
// top; character 2's held shots turn and are drawn turned.
TEST_F(PlayerShotTest, MoversAnimateAndLeaveAtTheTop)
{
    SetCharacter(0);
    player_side::g_move = [] { PlayerShot_MoveMain(); };
    player_side::g_draw = [] { PlayerShot_DrawMain(1); };
    Boot([&] {
        Step();
        Player.x = 300.0f;
        Player.y = 100.0f;
        Player.power = 2;
        PlayerShot_FireMain();
        ShotAnimTick = 0;
        Step();  // tick 1: frame 0
        const PlayerShot& s = MainShots[0];
        EXPECT_FLOAT_EQ(s.y, 100.0f - 11.2f);
        EXPECT_FLOAT_EQ(s.hitCircle.x, 273.0f + 17.0f);
        EXPECT_FLOAT_EQ(s.hitCircle.y, 100.0f + 17.0f);
        EXPECT_FLOAT_EQ(s.hitCircle.radius, 17.0f);
        std::vector<GameDraw> d = SlotDraws(1);
        ASSERT_EQ(d.size(), 3u);
        EXPECT_FLOAT_EQ(d[0].position.w, 38.0f);
        EXPECT_FLOAT_EQ(d[0].source.x, 288.0f);
        EXPECT_FLOAT_EQ(d[0].source.y, 56.0f);
        EXPECT_FLOAT_EQ(d[0].source.w, 35.0f);
        Step(5);  // tick 6: frame 1
        EXPECT_FLOAT_EQ(SlotDraws(1)[0].source.x, 323.0f);
        Player.power = 0;  // a change of power changes every flying shot at once
        Step();
        EXPECT_FLOAT_EQ(SlotDraws(1)[0].source.y, 0.0f);
        EXPECT_FLOAT_EQ(SlotDraws(1)[0].position.w, 25.0f);
        Step(3);  // y = 100 - 10 x 11.2 = -12: still flying
        EXPECT_EQ(Active(MainShots), 3);
        Step();  // -23.2: gone, parked
        EXPECT_EQ(Active(MainShots), 0);
        EXPECT_FLOAT_EQ(MainShots[0].x, 1000.0f);
        EXPECT_TRUE(SlotDraws(1).empty());
    });

    SetCharacter(2);
    player_side::g_move = [] { PlayerShot_MoveHeld(); };
    player_side::g_draw = [] { PlayerShot_DrawHeld(1); };
    Boot([&] {
        Step();
        Player.y = 300.0f;
        PlayerShot_FireHeld();
        const i32 angle = HeldShots[0].angle;
        const f32 x = HeldShots[0].x, vx = HeldShots[0].vx;
        Step(2);
        EXPECT_EQ(HeldShots[0].angle, angle + 20);
        EXPECT_FLOAT_EQ(HeldShots[0].x, x + 2 * vx);
        ASSERT_EQ(SlotDraws(1).size(), 1u);
    });
}

// A talk empties both pools at the next move; the game-over exit holds
// every shot where it is.
TEST_F(PlayerShotTest, TalksClearShotsAndTheExitFreezesThem)
{
    SetCharacter(1);
    player_side::g_move = [] {
        PlayerShot_MoveMain();
        PlayerShot_MoveHeld();
    };
    Boot([&] {
        Step();
        PlayerShot_FireMain();
        PlayerShot_FireHeld();
        bGameOverExit = 1;
        const f32 y = MainShots[0].y;
        Step(10);
        EXPECT_FLOAT_EQ(MainShots[0].y, y);
        EXPECT_EQ(Active(MainShots) + Active(HeldShots), 5);
        bGameOverExit = 0;
        bWarning = 1;
        Step();
        EXPECT_EQ(Active(MainShots) + Active(HeldShots), 0);
        bWarning = 0;
    });
}

}  // namespace
