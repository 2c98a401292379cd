// label: game
// The rival on the harness, run by a bare scene of her own: each phase's
// entry by hit points with its patterns' cadences, the burst geometry,
// the pool's edge, and her defeat talk and retreat.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EnemyBullet.h"
#include "GameHarness.h"
#include "GameState.h"
#include "Player.h"
#include "Scene.h"
#include "Stage1MidBoss.h"
#include "StageDialogue.h"

namespace {

constexpr SceneFunctions kMidBossScene = {[] {}, MidBoss_Move, [] {}, [] {}};

class MidBossTest : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        SceneNo = SCENE_STAGE1;
        Scene_Override(SCENE_STAGE1, &kMidBossScene);
        Bullet_ClearAll();
        for (i32 k = 0; k < 7; ++k) Bullet_SetKind(BulletKinds, k, 0, 0, 20, 20, 0);
        for (i32 p = 0; p < kMidBossPoolCount; ++p)
            Bullet_InitPool(BossBulletPools[p], p == 2 ? 6 : 3, kBossBulletPoolSize, 0xFFFFFFFF, 0);
        MidBoss_Init();
        MidBoss.x = 304.0f;
        MidBoss.y = 100.0f;
        Player = PlayerRecord{};
        Player.x = 304.0f;
        Player.y = 400.0f;
        CharaNo = 0;
        strNo = 13;
        ScrollValue = 3250.0f;
        bScrollStop = 1;
        bDemo = bRevival = bGameOverExit = 0;
    }
    void TearDown() override
    {
        Scene_Override(SCENE_STAGE1, nullptr);
        GameHarness::TearDown();
    }
    // The frames (counted from Boot) on which records of `pool` became
    // active, over the next `frames` frames.
    std::vector<i32> FireFrames(i32 pool, i32 frames)
    {
        std::vector<i32> out;
        std::vector<i32> before(kBossBulletPoolSize, 0);
        for (i32 f = 0; f < frames; ++f) {
            Step();
            bool fired = false;
            for (i32 i = 0; i < kBossBulletPoolSize; ++i) {
                const i32 now = BossBulletPools[pool][i].active;
                if (now && !before[i]) fired = true;
                before[i] = now;
            }
            if (fired) out.push_back(static_cast<i32>(Frame()));
        }
        return out;
    }
};

TEST_F(MidBossTest, EachPhaseFiresOnItsCadence)
{
    struct Case {
        i32 hitPoints;
        i32 phase;
        i32 pool;
        i32 moves;
        std::vector<i32> fired;
    };
    const std::vector<Case> cases = {
        {600, 0, MIDBOSS_POOL_FAN, 310, {151, 302}},
        {300, 1, MIDBOSS_POOL_EIGHT_WAY, 310, {150, 300}},
        {300, 1, MIDBOSS_POOL_DROP, 160, {80, 90, 100}},
        {100, 2, MIDBOSS_POOL_ORBIT_CENTRE, 210, {110, 120, 130, 140, 150, 160, 170, 180, 190, 201}},
    };
    for (const Case& c : cases) {
        SetUp();
        MidBoss.hitPoints = c.hitPoints;
        Boot([&] {
            // Frame n is her move n: age n.
            EXPECT_EQ(FireFrames(c.pool, c.moves), c.fired) << c.hitPoints << " pool " << c.pool;
            EXPECT_EQ(MidBossPhase, c.phase);
        });
        TearDown();
    }
}

TEST_F(MidBossTest, TheFanAndTheEightWayBurstsHaveTheirShape)
{
    Boot([&] {
        Step(151);
        // 5 directions of 7 speeds aimed at the player straight below.
        const EnemyBullet* fan = BossBulletPools[MIDBOSS_POOL_FAN];
        i32 active = 0;
        for (i32 i = 0; i < kBossBulletPoolSize; ++i) active += fan[i].active;
        EXPECT_EQ(active, 35);
        // Ray 0 points at the player from her centre, speeds 1.0 to 1.6;
        // ray 1 is ray 0 turned by -1.256 radians.
        const f32 dx = Player.x - (fan[0].x - fan[0].vx), dy = Player.y - (fan[0].y - fan[0].vy);
        EXPECT_NEAR(std::atan2(fan[0].vy, fan[0].vx), std::atan2(dy, dx), 1e-3);
        EXPECT_NEAR(std::hypot(fan[6].vx, fan[6].vy), 1.6f, 1e-4);
        EXPECT_NEAR(std::remainder(std::atan2(fan[7].vy, fan[7].vx) - std::atan2(fan[0].vy, fan[0].vx), 6.2831853f),
                    -1.256f, 1e-3);
        MidBoss.hitPoints = 300;
        MidBoss.age = 0;
        Step(150);
        const EnemyBullet* eight = BossBulletPools[MIDBOSS_POOL_EIGHT_WAY];
        // Ray 1 from the left emitter (s, 0); ray 5 from the right (-s, 0).
        EXPECT_FLOAT_EQ(eight[7].vx, 1.0f);
        EXPECT_FLOAT_EQ(eight[7].vy, 0.0f);
        EXPECT_FLOAT_EQ(eight[35 + 6].vx, -1.6f);
        EXPECT_EQ(MidBoss.age, 0);
    });
}

TEST_F(MidBossTest, ABurstFindsNoRoomInAFullPoolAndReadsNothingPastIt)
{
    Boot([&] {
        // Every fan block but the last (875, which would reach record 903)
        // is taken: the last block is too close to the end, so nothing fires.
        EnemyBullet* fan = BossBulletPools[MIDBOSS_POOL_FAN];
        for (i32 i = 0; i < 875; ++i) fan[i].active = 1, fan[i].x = fan[i].y = 200.0f;
        for (i32 i = 0; i < 875; ++i) fan[i].vx = fan[i].vy = 0.0f;
        MidBoss.age = 200;
        Step();
        for (i32 i = 875; i < kBossBulletPoolSize; ++i) EXPECT_EQ(fan[i].active, 0) << i;
        EXPECT_EQ(MidBoss.age, 201);  // no fan: the age was not restarted
    });
}

TEST_F(MidBossTest, BeatenSheHoldsHerTalkThenRetreats)
{
    Boot([&] {
        MidBoss.hitPoints = -1;
        Step();
        EXPECT_EQ(bDemo, 1);
        EXPECT_EQ(MidBossPhase, 3);
        EXPECT_FLOAT_EQ(MidBoss.y, 100.0f);
        strNo = 15;
        Step();
        EXPECT_FLOAT_EQ(MidBoss.x, 299.0f);
        EXPECT_FLOAT_EQ(MidBoss.y, 95.0f);
        Step(40);
        EXPECT_EQ(MidBossPhase, 4);
        EXPECT_LT(MidBoss.y, -60.0f);
    });
}

// Her own mover centres each bullet's circle on its image with half its
// width less 5 (never below 1): the narrow drops hit only from their line,
// and the fan's bullets reach 9 pixels.
TEST_F(MidBossTest, HerBulletsHitFromHalfTheirWidthLessFive)
{
    struct Case {
        i32 pool;
        i32 kind, width, height;
        f32 radius;
    };
    const Case cases[] = {
        {MIDBOSS_POOL_FAN, 3, 28, 27, 9.0f},
        {MIDBOSS_POOL_EIGHT_WAY, 3, 28, 27, 9.0f},
        {MIDBOSS_POOL_DROP, 6, 9, 28, 1.0f},
    };
    Boot([&] {
        bScrollStop = 0;  // she does not fight: only her bullets move
        for (const Case& c : cases) {
            Bullet_SetKind(BulletKinds, c.kind, 0, 0, c.width, c.height, 0);
            EnemyBullet& b = BossBulletPools[c.pool][0];
            b.active = 1;
            b.kind = c.kind;
            b.x = 100.0f;
            b.y = 100.0f;
            b.vy = 2.0f;
        }
        Step();
        for (const Case& c : cases) {
            const EnemyBullet& b = BossBulletPools[c.pool][0];
            SCOPED_TRACE(testing::Message() << "pool " << c.pool);
            EXPECT_FLOAT_EQ(b.hitCircle.x, 100.0f + static_cast<f32>(c.width / 2));
            EXPECT_FLOAT_EQ(b.hitCircle.y, 102.0f + static_cast<f32>(c.height / 2));
            EXPECT_FLOAT_EQ(b.hitCircle.radius, c.radius);
        }
    });
}

}  // namespace
