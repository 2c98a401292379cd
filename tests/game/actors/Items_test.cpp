// label: game
// Items on the harness: a score item's release, rise, apex, fall and
// parking with its frames; the attraction of each character; collection
// once only, whatever the combo; the power item's release and the power
// steps with their sounds.
#include <gtest/gtest.h>

#include <cmath>

#include "PlayFixture.h"

namespace {

constexpr f32 kShift = 0.5f;

class ItemTest : public PlayFixture {
protected:
    void SetUp() override
    {
        PlayFixture::SetUp();
        EnemyImageTable[0] = {0, 0, 30, 20, 0};
        EnemyImageTable[1] = {0, 0, 64, 32, 0};
        MovePlayer(300.0f, 300.0f);
    }
    static void MovePlayer(f32 x, f32 y)
    {
        Player.x = x;
        Player.y = y;
        Player.hitBox = {x + 15.0f, y + 22.0f, x + 17.0f, y + 26.0f};
    }
    static Item& Falling(f32 x, f32 y)
    {
        Item& item = ScoreItems[0];
        item = {0, 1, x, y, 0.0f, 0.0f, {}};
        return item;
    }
};

// Dropped at an enemy's first death frame, centred on it; it rises, stands
// at its apex after 100 frames about 50 pixels up, then falls, shows its
// six frames five ticks each, and is parked at y 1000 once past y 480.
TEST_F(ItemTest, ScoreItemRisesFallsAndIsParked)
{
    CharaNo = 1;  // a small attraction box
    MovePlayer(500.0f, 20.0f);
    Enemy& enemy = PlaceEnemy(EnemyPools[0], 0, 1, 100.0f, 300.0f, -1);
    enemy.deathCounter = 1;
    bool first = true;
    OnMove([&] {
        if (first) ScoreItem_Spawn(ScoreItems, EnemyPools[0], EnemyImageTable);
        first = false;
        ScoreItem_Update(ScoreItems);
    });
    OnDraw([] { ScoreItem_Draw(ScoreItems, 12); });
    Boot([&] {
        Step();
        const Item& item = ScoreItems[0];
        ASSERT_EQ(item.active, 1);
        EXPECT_FLOAT_EQ(item.x, 107.0f);
        EXPECT_NEAR(item.y, 301.0f - 0.99f, 1e-4);
        EXPECT_EQ(ScoreItems[1].active, 0);
        EXPECT_FLOAT_EQ(ScoreItems[1].y, 1000.0f);
        std::vector<GameDraw> draws = PictureDraws();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_FLOAT_EQ(draws[0].position.x, 107.0f - kShift);
        EXPECT_FLOAT_EQ(draws[0].position.w, 15.0f);
        EXPECT_FLOAT_EQ(draws[0].position.h, 18.0f);
        EXPECT_FLOAT_EQ(draws[0].source.x, 0.0f);
        EXPECT_FLOAT_EQ(draws[0].source.y, 480.0f);

        Step(9);  // tick 10: the third frame
        EXPECT_FLOAT_EQ(PictureDraws()[0].source.x, 30.0f);
        Step(90);
        EXPECT_NEAR(item.vy, 0.0f, 1e-4);
        EXPECT_NEAR(item.y, 301.0f - 49.5f, 0.01);
        i32 frames = 100;
        while (item.active && frames < 1000) {
            Step();
            ++frames;
        }
        EXPECT_EQ(item.active, 0);
        EXPECT_FLOAT_EQ(item.y, 1000.0f);
        EXPECT_TRUE(PictureDraws().empty());
        EXPECT_EQ(Score.low, 0);
    });
}

// The attraction box of each character: 50 pixels around the sprite, 10
// around it, or the whole screen. A pulled item gets a speed of 7 towards
// the player's centre, which moves it from the next frame.
TEST_F(ItemTest, AttractionByCharacter)
{
    struct Case {
        i32 chara;
        f32 x, y;
        bool pulled;
    };
    // The player at (300, 300); the item's circle is (x + 16, y + 16, 20).
    const Case cases[] = {
        {0, 220.0f, 320.0f, true},  {0, 205.0f, 320.0f, false}, {1, 260.0f, 320.0f, true},
        {1, 245.0f, 320.0f, false}, {2, 600.0f, 10.0f, true},   {2, 10.0f, 440.0f, true},
    };
    Boot([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "chara " << c.chara << " at " << c.x << "," << c.y);
            CharaNo = c.chara;
            Item& item = Falling(c.x, c.y);
            ScoreItem_Update(ScoreItems);
            if (!c.pulled) {
                EXPECT_FLOAT_EQ(item.vx, 0.0f);
                continue;
            }
            const f32 dx = 316.0f - (item.x + 7.0f), dy = 328.0f - (item.y + 9.0f);
            const f32 d = std::sqrt(dx * dx + dy * dy);
            EXPECT_NEAR(item.vx, dx / d * 7.0f, 1e-4);
            EXPECT_NEAR(item.vy, dy / d * 7.0f, 1e-4);
            const f32 x = item.x, y = item.y, vx = item.vx, vy = item.vy;
            ScoreItem_Update(ScoreItems);
            EXPECT_NEAR(item.x, x + vx, 1e-3);
            EXPECT_NEAR(item.y, y + vy + 0.01f, 1e-3);
        }
    });
}

// An item over the player is collected once: 1000 points whatever the
// combo, 10000 for character 2 on its last life, with its sound; staying
// on the player collects nothing more.
TEST_F(ItemTest, ScoreItemIsCollectedOnce)
{
    struct Case {
        i32 chara, lives, points;
    };
    const Case cases[] = {{0, 3, 1000}, {2, 1, 10000}, {2, 2, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "chara " << c.chara << " lives " << c.lives);
        CharaNo = c.chara;
        Player.lives = c.lives;
        Combo = 5;
        Score = {0, 0, 0};
        ExtendCounter = 0;
        Falling(300.0f, 310.0f);
        OnMove([] { ScoreItem_Update(ScoreItems); });
        Boot([&] {
            Step();
            EXPECT_EQ(Score.low, c.points);
            EXPECT_EQ(ExtendCounter, c.points);
            EXPECT_EQ(FrameSounds(), std::vector<std::string>{"ScoreItem.wav"});
            EXPECT_EQ(ScoreItems[0].active, 0);
            EXPECT_FLOAT_EQ(ScoreItems[0].y, 1000.0f);
            Step(5);
            EXPECT_EQ(Score.low, c.points);
            EXPECT_TRUE(FrameSounds().empty());
        });
    }
}

// A carrier's first death frame releases its power item centred where it
// was; the item rises without drifting sideways, and touching it raises
// the power by one step up to 2, with the voice and the sound each time.
TEST_F(ItemTest, PowerItemRaisesThePowerUpToTwo)
{
    struct Case {
        i32 power, after;
    };
    const Case cases[] = {{0, 1}, {1, 2}, {2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.power);
        Player.power = c.power;
        CharaNo = 1;
        Enemy_ClearAll();
        Item_ResetAll();
        EnemyImageTable[1] = {0, 0, 64, 32, 0};
        PlaceEnemy(Carriers, 0, kCarrierCount, 200.0f, 100.0f, -1, 1);
        Carriers[0].deathCounter = 1;
        MovePlayer(500.0f, 400.0f);
        OnMove([] {
            PowerItem_Update(&PowerItems[0], &Carriers[0], EnemyImageTable);
            Carriers[0].deathCounter = 2;
        });
        OnDraw([] { PowerItem_Draw(PowerItems, 12); });
        Boot([&] {
            Step();
            const Item& item = PowerItems[0];
            ASSERT_EQ(item.active, 1);
            EXPECT_FLOAT_EQ(item.x, 216.0f);
            EXPECT_NEAR(item.y, 100.0f - 0.99f, 1e-4);
            std::vector<GameDraw> draws = PictureDraws();
            ASSERT_EQ(draws.size(), 1u);
            EXPECT_FLOAT_EQ(draws[0].source.y, 448.0f);
            EXPECT_FLOAT_EQ(draws[0].position.w, 32.0f);
            Step(10);
            EXPECT_FLOAT_EQ(item.x, 216.0f);
            EXPECT_EQ(Player.power, c.power);
            MovePlayer(item.x, item.y - 10.0f);
            Step();
            EXPECT_EQ(item.active, 0);
            EXPECT_EQ(Player.power, c.after);
            EXPECT_EQ(FrameSounds(), (std::vector<std::string>{"Chara2PowerUp.wav", "PowerUp.wav"}));
            Step();
            EXPECT_TRUE(FrameSounds().empty());
        });
    }
}

}  // namespace
