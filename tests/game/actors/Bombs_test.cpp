// label: game
// The bombs on the harness, pushed with button 5: the start rule, and each
// character's bomb over its timeline (what it strikes and when, the
// bullets it removes, its end, its drawing).
#include <gtest/gtest.h>

#include <cmath>

#include "Bomb.h"
#include "KestMath.h"
#include "PlayFixture.h"

namespace {

class BombTest : public PlayFixture {
protected:
    void SetUp() override
    {
        PlayFixture::SetUp();
        EnemyImageTable[0] = {0, 0, 20, 20, 0};
        Player.x = 300.0f;
        Player.y = 300.0f;
        PlayFrames = 11;
        OnMove([] {
            if (CharaNo == 0) Chara1Bomb_Move(&Bomb);
            if (CharaNo == 1) Chara2Bomb_Move(&Bomb);
            if (CharaNo == 2) Chara3Bomb_Move(&Bomb);
        });
        OnDraw([] {
            if (CharaNo == 0) Chara1Bomb_Draw(&Bomb, 6);
            if (CharaNo == 1) Chara2Bomb_Draw(&Bomb, 10);
            if (CharaNo == 2) Chara3Bomb_Draw(&Bomb, 14);
        });
    }
    // Boots with the bomb reset as a stage starts it, and runs one frame
    // (the devices' first, which reads nothing).
    void Start(const std::function<void()>& body)
    {
        Boot([&] {
            Bomb_Init();
            Step();
            body();
            Bomb_Release();
        });
    }
    // Pushes button 5 in the next frame.
    void PushBomb()
    {
        HoldPad(PadBit(GAME_BUTTON_BOMB));
        Step();
        HoldPad(0);
    }
    // Steps until the bomb ends; the frames it took.
    i32 RunOut(i32 limit = 1000)
    {
        i32 frames = 0;
        while (Bomb.active && frames < limit) {
            Step();
            ++frames;
        }
        return frames;
    }
    static Enemy& EnemyAt(i32 index, f32 cx, f32 cy)
    {
        return PlaceEnemy(EnemyPools[3], index, 4, cx - 10.0f, cy - 10.0f, 9);
    }
    static EnemyBullet& BulletAt(EnemyBullet* pool, i32 index, f32 cx, f32 cy)
    {
        EnemyBullet& b = pool[index];
        b.active = 1;
        b.x = cx - 5.0f;
        b.y = cy - 5.0f;
        b.hitCircle = {cx, cy, 5.0f};
        return b;
    }
};

// Button 5 starts a bomb only after the first ten frames of play, with no
// event running, a bomb left and none running; each start takes one bomb
// and plays the voice and the bomb's sound.
TEST_F(BombTest, StartRule)
{
    struct Case {
        const char* name;
        i32* flag;
        i32 playFrames, bombs, active;
        bool starts;
    };
    const Case cases[] = {
        {"free play", nullptr, 11, 3, 0, true},    {"play frame 10", nullptr, 10, 3, 0, false},
        {"no bombs", nullptr, 11, 0, 0, false},    {"already running", nullptr, 11, 3, 1, false},
        {"tally", &bTally, 11, 3, 0, false},       {"talk", &bDemo, 11, 3, 0, false},
        {"warning", &bWarning, 11, 3, 0, false},   {"entry", &bEntry, 11, 3, 0, false},
        {"exit", &bGameOverExit, 11, 3, 0, false}, {"game over", &bGameOver, 11, 3, 0, false},
    };
    Start([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Bomb_Init();
            Bomb.active = c.active;
            Bomb.timer = 5;
            PlayFrames = c.playFrames;
            Player.bombs = c.bombs;
            if (c.flag) *c.flag = 1;
            PushBomb();
            EXPECT_EQ(Player.bombs, c.starts ? c.bombs - 1 : c.bombs);
            if (c.starts) {
                EXPECT_EQ(FrameSounds(), (std::vector<std::string>{"Chara1Bomb.wav", "Chara1BombSE.wav"}));
                EXPECT_EQ(Bomb.timer, 1);
            } else {
                EXPECT_TRUE(FrameSounds().empty());
            }
            if (c.flag) *c.flag = 0;
            Step();
        }
    });
}

// Character 0: the field shrinks by 15 a frame around the player and
// strikes from its first frame; from frame 20 it stays where it is with a
// radius of 82.5, and the bomb ends after frame 360 (540 at power 2).
TEST_F(BombTest, FieldShrinksStaysAndEnds)
{
    for (const i32 power : {0, 2}) {
        SCOPED_TRACE(power);
        Player.power = power;
        Player.x = 300.0f;
        Player.bombs = 3;
        Start([&] {
            // 200 from the player's centre (316, 326): inside the first field only.
            Enemy& early = EnemyAt(0, 316.0f + 200.0f, 326.0f);
            EnemyBullet& bullet = BulletAt(BossBulletPools[2], 0, 316.0f, 326.0f - 200.0f);
            BossBulletPools[2][0].poolSize = 1;
            PushBomb();  // timer 1
            EXPECT_EQ(early.hitPoints, -1);
            EXPECT_FLOAT_EQ(Bomb.field.w, 435.0f);
            EXPECT_FLOAT_EQ(Bomb.field.x, 316.0f - 217.5f);
            EXPECT_EQ(bullet.active, 0);
            std::vector<GameDraw> draws = PictureDraws();
            ASSERT_EQ(draws.size(), 4u);  // the burst around the player, then the three layers
            EXPECT_FLOAT_EQ(draws[0].position.w, 750.0f - 435.0f);

            Player.x = 100.0f;
            Step(18);  // timer 19: followed the player to the end
            EXPECT_FLOAT_EQ(Bomb.field.w, 165.0f);
            EXPECT_FLOAT_EQ(Bomb.hitCircle.x, 116.0f);
            EXPECT_FLOAT_EQ(Bomb.hitCircle.radius, 82.5f);
            Player.x = 400.0f;
            Step();  // timer 20: the field stays
            EXPECT_FLOAT_EQ(Bomb.hitCircle.x, 116.0f);
            ASSERT_EQ(PictureDraws().size(), 3u);
            EXPECT_FLOAT_EQ(PictureDraws()[2].source.y, 340.0f);

            // A bullet and an enemy entering the field later are struck too.
            EnemyBullet& late = BulletAt(BulletPools[5], 0, 116.0f, 326.0f);
            BulletPools[5][0].poolSize = 1;
            Enemy& inField = EnemyAt(1, 120.0f, 330.0f);
            Step();
            EXPECT_EQ(late.active, 0);
            EXPECT_EQ(inField.hitPoints, -1);
            const i32 left = RunOut();
            EXPECT_EQ(21 + left, power == 2 ? 541 : 361);
            EXPECT_FLOAT_EQ(Bomb.field.w, 450.0f);
            EXPECT_TRUE(PictureDraws().empty());
        });
    }
}

// Character 1: the rain strikes every enemy and bullet on screen once, on
// its second frame; an enemy placed later survives. The mid boss, while she
// fights, loses 1 on each of 20 frames; the bomb ends after frame 80. The
// draw places ten large and ten small objects on the first drawn frame and
// moves them down and to the left.
TEST_F(BombTest, RainStrikesOnceAndWearsTheMidBossDown)
{
    CharaNo = 1;
    Start([&] {
        Enemy midBoss = {};
        midBoss.hitPoints = midBoss.lastHitPoints = 600;
        midBoss.hitCircle = {320.0f, 100.0f, 20.0f};
        Bomb_SetMidBoss(&midBoss);
        bScrollStop = 1;
        KestMath::SetRandomSeed(1);
        Enemy& there = EnemyAt(0, 100.0f, 100.0f);
        EnemyBullet& bullet = BulletAt(BulletPools[0], 0, 500.0f, 400.0f);
        BulletPools[0][0].poolSize = 1;
        PushBomb();  // timer 1
        EXPECT_EQ(FrameSounds(), (std::vector<std::string>{"Chara2Bomb.wav", "Chara2BombSE.wav"}));
        EXPECT_EQ(there.hitPoints, 9);
        std::vector<GameDraw> draws = PictureDraws();
        ASSERT_EQ(draws.size(), 20u);
        EXPECT_FLOAT_EQ(draws[0].position.w, 128.0f);
        EXPECT_FLOAT_EQ(draws[0].source.y, 270.0f);
        EXPECT_FLOAT_EQ(draws[10].position.w, 56.0f);
        EXPECT_FLOAT_EQ(draws[10].source.x, 256.0f);
        const BombRainObject first = BombRainLarge.objects[0];
        EXPECT_GE(first.speedX, 7.0f);
        EXPECT_LE(first.speedX, 11.0f);

        Step();  // timer 2: the strike
        EXPECT_EQ(there.hitPoints, -1);
        EXPECT_EQ(bullet.active, 0);
        EXPECT_LT(BombRainLarge.objects[0].x, first.x);
        EXPECT_GT(BombRainLarge.objects[0].y, first.y);
        Enemy& later = EnemyAt(1, 100.0f, 100.0f);
        const i32 left = RunOut();
        EXPECT_EQ(later.hitPoints, 9);
        EXPECT_EQ(2 + left, 81);
        EXPECT_EQ(midBoss.hitPoints, 580);
        Bomb_SetMidBoss(nullptr);
    });
}

// Character 2: the region follows where the player was at the push; the
// model swings from -90 to +8 degrees over frames 161 to 174 and strikes
// that region only, at frame 170, with its sound and 7 combo per enemy,
// leaving bullets alone; the bomb ends after 230. The strike's pictures
// fade without their alpha going below 0. A talk before 170 cancels it.
TEST_F(BombTest, StrikeHitsItsRegionAtFrame170)
{
    CharaNo = 2;
    Player.x = 100.0f;
    Player.y = 100.0f;
    Start([&] {
        Enemy& inside = EnemyAt(0, 80.0f, 120.0f);
        Enemy& elsewhere = EnemyAt(1, 560.0f, 360.0f);
        EnemyBullet& bullet = BulletAt(BulletPools[0], 0, 80.0f, 120.0f);
        BulletPools[0][0].poolSize = 1;
        PushBomb();
        EXPECT_EQ(FrameSounds(), std::vector<std::string>{"Chara3Bomb.wav"});
        EXPECT_FLOAT_EQ(BombModelX, 0.0f);
        EXPECT_FLOAT_EQ(BombModelZ, -2.0f);
        EXPECT_FLOAT_EQ(Bomb.hitCircle.radius, 150.0f);
        Player.x = 500.0f;
        Step(169);  // timers 1 to 169
        EXPECT_EQ(inside.hitPoints, 9);
        EXPECT_EQ(BombModelAngle, -90 + 7 * 9);
        Step();  // timer 170: the strike
        EXPECT_EQ(FrameSounds(), std::vector<std::string>{"Chara3BombSE.wav"});
        EXPECT_EQ(inside.hitPoints, -1);
        EXPECT_EQ(elsewhere.hitPoints, 9);
        EXPECT_EQ(bullet.active, 1);
        EXPECT_EQ(Combo, 7);
        // Timer 171: the burst, the spreading wave and the flash.
        std::vector<GameDraw> draws = PictureDraws();
        ASSERT_EQ(draws.size(), 3u);
        EXPECT_EQ(draws[0].colour, 0xFFFFFFFFu);
        EXPECT_EQ(draws[1].colour, 0xFBFFFFFFu);
        EXPECT_EQ(draws[2].colour, 0xF3FFFFFFu);
        EXPECT_EQ(draws[1].blend, 2);
        Step(4);
        EXPECT_EQ(BombModelAngle, 8);
        i32 frames = 0;
        while (Bomb.active && frames < 100) {
            Step();
            ++frames;
            for (const GameDraw& d : PictureDraws()) EXPECT_LE(d.colour >> 24, 255u);
            if (Bomb.active) {
                EXPECT_GT(PictureDraws().back().colour >> 24, 0u) << Bomb.timer;
            }
        }
        EXPECT_EQ(175 + frames, 231);

        // Again, cut short by a talk at frame 100.
        Bomb_Init();
        Enemy& spared = EnemyAt(2, 80.0f, 120.0f);
        PushBomb();
        Step(99);
        bDemo = 1;
        Step();
        bDemo = 0;
        EXPECT_EQ(Bomb.active, 0);
        Step(100);
        EXPECT_EQ(spared.hitPoints, 9);
        EXPECT_EQ(Player.bombs, 1);
    });
}

}  // namespace
