// label: game
// Effects on the harness: the frame sequences of the spark, the explosion
// and a row running past x 512, each ending and freeing its record; a full
// pool and the once-only flash; the boss-part score rule; the explosion
// and its sound at an enemy's first death frame; the mid boss's death
// explosion over its 31 counts.
#include <gtest/gtest.h>

#include <vector>

#include "BossPart.h"
#include "PlayFixture.h"

namespace {

constexpr f32 kShift = 0.5f;  // the immediate drawer's half-pixel shift

class EffectTest : public PlayFixture {
protected:
    void SetUp() override
    {
        PlayFixture::SetUp();
        EnemyImageTable[0] = {0, 0, 30, 20, 0};
        Effect_SetKind(EffectKinds, 0, 0, 40, 100, 100, 4);
        Effect_SetKind(EffectKinds, 1, 0, 0, 256, 256, 4);
        Effect_SetKind(EffectKinds, 2, 0, 178, 128, 128, 4);
        Effect_SetKind(EffectKinds, 3, 0, 0, 300, 100, 4);
        for (i32 p = 0; p < kEffectPoolCount; ++p) Effect_InitPool(EffectPools[p], p, kEffectPoolSize, 0xFFFFFFFF, 0);
    }
};

// A spark (speed 1), an explosion (speed 5) and a 300-wide row (speed 1)
// started in the same frame's move: each drawn in consecutive frames from
// that one, with the frames of its row, then ended with its tick back at 0.
TEST_F(EffectTest, FrameSequencesEndAndFreeTheirRecords)
{
    struct Case {
        i32 pool;
        i32 speed;
        std::vector<std::pair<f32, f32>> sources;  // per drawn frame
    };
    std::vector<std::pair<f32, f32>> explosion;
    for (i32 i = 0; i < 18; ++i) explosion.push_back({100.0f * ((i + 1) / 5), 40.0f});
    const Case cases[] = {
        {EFFECT_POOL_SPARK, 1, {{256, 0}, {512, 0}}},
        {EFFECT_POOL_EXPLOSION, 5, explosion},
        {EFFECT_POOL_BOSS_EXPLOSION, 1, {{300, 0}, {600, 100}}},  // past x 512: the next row down
    };
    Enemy& enemy = PlaceEnemy(EnemyPools[0], 0, 1, 100.0f, 50.0f, 4);
    bool spawn = true;
    OnMove([&] {
        if (!spawn) return;
        spawn = false;
        for (const Case& c : cases) Effect_SpawnAtEnemy(EffectPools[c.pool], EffectKinds, &enemy, EnemyImageTable);
    });
    OnDraw([&] {
        for (const Case& c : cases) Effect_DrawPool(EffectPools[c.pool], EffectKinds, 3, c.speed);
    });
    Boot([&] {
        std::vector<std::vector<std::pair<f32, f32>>> seen(std::size(cases));
        for (i32 frame = 0; frame < 25; ++frame) {
            Step();
            // Each frame's draws come in case order; sizes tell them apart.
            for (const GameDraw& d : PictureDraws())
                for (size_t c = 0; c < std::size(cases); ++c)
                    if (d.position.w == EffectKinds[EffectPools[cases[c].pool][0].kind].width &&
                        d.position.h == EffectKinds[EffectPools[cases[c].pool][0].kind].height)
                        seen[c].push_back({d.source.x, d.source.y});
            if (frame == 0) {
                // Centred on the enemy's centre (115, 60) with integer halves.
                const GameDraw first = PictureDraws()[0];  // a copy: the list is a temporary
                EXPECT_FLOAT_EQ(first.position.x, 115.0f - 128.0f - kShift);
                EXPECT_FLOAT_EQ(first.position.y, 60.0f - 128.0f - kShift);
            }
        }
        for (size_t c = 0; c < std::size(cases); ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(seen[c], cases[c].sources);
            EXPECT_EQ(EffectPools[cases[c].pool][0].active, 0);
            EXPECT_EQ(EffectPools[cases[c].pool][0].tick, 0);
        }
    });
}

// With the spark pool full a hit shows no spark and does not flash; with
// one record free the first spark flashes and records the hit points, and
// a second spark in the same frame finds them recorded and does not.
TEST_F(EffectTest, FullPoolDropsTheSparkAndTwoHitsFlashOnce)
{
    Boot([&] {
        Effect* sparks = EffectPools[EFFECT_POOL_SPARK];
        for (i32 i = 0; i < kEffectPoolSize; ++i) sparks[i].active = 1;
        Enemy& enemy = PlaceEnemy(EnemyPools[0], 0, 1, 100.0f, 50.0f, 5);
        enemy.hitPoints = 4;
        Effect_SpawnAtEnemy(sparks, EffectKinds, &enemy, EnemyImageTable);
        EXPECT_EQ(enemy.colour, 0xFFFFFFFFu);
        EXPECT_EQ(enemy.lastHitPoints, 5);

        sparks[48].active = sparks[49].active = 0;
        Effect_SpawnAtEnemy(sparks, EffectKinds, &enemy, EnemyImageTable);
        EXPECT_EQ(enemy.colour, 0xFF323232u);
        EXPECT_EQ(enemy.lastHitPoints, 4);
        enemy.colour = 0xFFFFFFFF;
        Effect_SpawnAtEnemy(sparks, EffectKinds, &enemy, EnemyImageTable);
        EXPECT_EQ(sparks[49].active, 1);
        EXPECT_EQ(enemy.colour, 0xFFFFFFFFu);

        // The sword's spark skips an enemy that is dying or gone.
        sparks[48].active = sparks[49].active = 0;
        enemy.hitPoints = -1;
        Effect_SpawnAtEnemySword(sparks, EffectKinds, &enemy, EnemyImageTable);
        EXPECT_EQ(sparks[48].active, 0);
    });
}

// A hit on a boss part: the spark at the centre of its first hit rectangle,
// the combo + 1 (and the best) when its hit points fell by more than 1
// since the last check, and (combo + 1) x 200, ten times for character 2
// on its last life. Nothing at all for a dead part or a full pool.
TEST_F(EffectTest, BossPartHitsScoreByTheComboRule)
{
    struct Case {
        i32 last, hitPoints, chara, lives, combo;
        bool fullPool;
        i32 comboAfter, lastAfter, score;
    };
    const Case cases[] = {
        {100, 98, 0, 3, 2, false, 3, 98, 800},  {100, 99, 0, 3, 2, false, 2, 100, 600},
        {100, 90, 2, 1, 0, false, 1, 90, 4000}, {100, 90, 2, 2, 0, false, 1, 90, 400},
        {100, -1, 0, 3, 2, false, 2, 100, 0},   {100, 90, 0, 3, 2, true, 2, 100, 0},
    };
    Boot([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.hitPoints << " chara " << c.chara << " full " << c.fullPool);
            Effect_InitPool(EffectPools[EFFECT_POOL_SWORD_SPARK], 2, kEffectPoolSize, 0xFFFFFFFF, 0);
            if (c.fullPool)
                for (Effect& e : EffectPools[EFFECT_POOL_SWORD_SPARK]) e.active = 1;
            BossPart part = {};
            part.hitPoints = c.hitPoints;
            part.lastHitPoints = c.last;
            part.hitRects[0] = {100.0f, 50.0f, 200.0f, 150.0f};
            CharaNo = c.chara;
            Player.lives = c.lives;
            Combo = c.combo;
            BestCombo = 0;
            Score = {0, 0, 0};
            ExtendCounter = 0;
            Effect_SpawnAtBossScore(EffectPools[EFFECT_POOL_SWORD_SPARK], EffectKinds, &part);
            EXPECT_EQ(Combo, c.comboAfter);
            EXPECT_EQ(part.lastHitPoints, c.lastAfter);
            EXPECT_EQ(Score.low, c.score);
            EXPECT_EQ(ExtendCounter, c.score);
            if (c.score > 0) {
                EXPECT_EQ(BestCombo, c.comboAfter > c.combo ? c.comboAfter : 0);
                const Effect& spark = EffectPools[EFFECT_POOL_SWORD_SPARK][0];
                EXPECT_EQ(spark.active, 1);
                EXPECT_FLOAT_EQ(spark.x, 150.0f - 64.0f);
                EXPECT_FLOAT_EQ(spark.y, 100.0f - 64.0f);
            }
        }
    });
}

// The death step's first frame starts one explosion with its sound; the
// frames after it and a living enemy start none.
TEST_F(EffectTest, DeadEnemiesExplodeOnceWithTheBurstSound)
{
    PlaceEnemy(EnemyPools[0], 0, 2, 100.0f, 50.0f, -1);
    PlaceEnemy(EnemyPools[0], 1, 2, 300.0f, 50.0f, 3);
    OnMove([] {
        for (i32 i = 0; i < 2; ++i) Enemy_DeathStep(&EnemyPools[0][i]);
        Effect_SpawnAtDeadEnemies(EffectPools[EFFECT_POOL_EXPLOSION], EffectKinds, EnemyPools[0], EnemyImageTable);
    });
    Boot([&] {
        Step();
        EXPECT_EQ(FrameSounds(), std::vector<std::string>{"Burst1.wav"});
        const Effect& e = EffectPools[EFFECT_POOL_EXPLOSION][0];
        EXPECT_EQ(e.active, 1);
        EXPECT_FLOAT_EQ(e.x, 115.0f - 50.0f);
        EXPECT_FLOAT_EQ(e.y, 60.0f - 50.0f);
        EXPECT_EQ(EffectPools[EFFECT_POOL_EXPLOSION][1].active, 0);
        Step();
        EXPECT_TRUE(FrameSounds().empty());
        EXPECT_EQ(EffectPools[EFFECT_POOL_EXPLOSION][1].active, 0);
    });
}

// The mid boss's death explosion: shrinking from 1150 to 650 pixels over
// counts 1 to 11 through four frames, then growing from 1 to 951 pixels
// over counts 12 to 31, always at alpha 0x32; nothing from count 32 or
// while she lives.
TEST_F(EffectTest, MidBossDeathExplosionShrinksThenGrows)
{
    Enemy midBoss = {};
    midBoss.x = 300.0f;
    midBoss.y = 100.0f;
    midBoss.hitPoints = 5;
    OnDraw([&] { MidBoss_DrawDeathExplosion(&midBoss, 1); });
    Boot([&] {
        Step();
        EXPECT_TRUE(PictureDraws().empty());
        EXPECT_EQ(midBoss.deathCounter, 0);
        midBoss.hitPoints = -1;
        struct Expect {
            i32 count;
            f32 side, centreY, sourceX, sourceW;
        };
        const Expect expects[] = {
            {1, 1150, 200, 128, 80}, {3, 1050, 200, 208, 80}, {11, 650, 200, 368, 80},
            {12, 1, 250, 0, 128},    {31, 951, 250, 0, 128},
        };
        i32 count = 0;
        for (const Expect& x : expects) {
            SCOPED_TRACE(x.count);
            while (count < x.count) {
                Step();
                ++count;
            }
            const std::vector<GameDraw> draws = PictureDraws();
            ASSERT_EQ(draws.size(), 1u);
            const f32 half = static_cast<f32>(static_cast<i32>(x.side) / 2);
            EXPECT_FLOAT_EQ(draws[0].position.w, x.side);
            EXPECT_FLOAT_EQ(draws[0].position.x, 316.0f - half - kShift);
            EXPECT_FLOAT_EQ(draws[0].position.y, x.centreY - half - kShift);
            EXPECT_FLOAT_EQ(draws[0].source.x, x.sourceX);
            EXPECT_FLOAT_EQ(draws[0].source.y, 392.0f);
            EXPECT_FLOAT_EQ(draws[0].source.w, x.sourceW);
            EXPECT_EQ(draws[0].colour, 0x32FFFFFFu);
        }
        Step();
        EXPECT_TRUE(PictureDraws().empty());
        EXPECT_EQ(midBoss.deathCounter, 32);
    });
}

}  // namespace
