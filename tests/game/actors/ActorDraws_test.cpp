// label: game
// What the enemy and bullet pools put on screen, through the game harness:
// a scene of the test's own holds the pools, moves them in the stage's order
// and draws them from slots 0 and 1. The enemy frames and the death fade,
// the bullets' animation, and bullets that hang still but stay drawn
// during the game-over exit.
#include <gtest/gtest.h>

#include <vector>

#include "BulletPatterns.h"
#include "Enemy.h"
#include "EnemyBullet.h"
#include "EnemyMovers.h"
#include "GameHarness.h"
#include "GameState.h"
#include "KestTexture.h"
#include "Player.h"
#include "Scene.h"
#include "Score.h"
#include "platform/gpu/PlatGpu.h"

namespace {

// The immediate drawer shifts every quad half a pixel up and left.
constexpr f32 kShift = 0.5f;

KestHandle s_picture = KEST_NONE;

void TestInit()
{
    s_picture = KestTexture::Create(512, 512, plat::kFmtA8R8G8B8);
    SceneTextures[0] = SceneTextures[1] = s_picture;
}
void TestMove()
{
    Enemy_MoveStraight(EnemyPools[0], &EnemySpawnTable[0], EnemyImageTable);
    Bullet_MovePool(BulletPools[2], BulletKinds);
}
void TestDraw()
{
    Enemy_DrawPool(EnemyPools[0], EnemyImageTable, 0);
    Bullet_DrawPool(BulletPools[2], BulletKinds, 1);
}
void TestRelease()
{
    KestTexture::Release(s_picture);
    SceneTextures[0] = SceneTextures[1] = s_picture = KEST_NONE;
}
const SceneFunctions kTestScene = {TestInit, TestMove, TestDraw, TestRelease};

class ActorDrawTest : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        Enemy_ClearAll();
        Bullet_ClearAll();
        Score = {0, 0, 0};
        ExtendCounter = 0;
        Combo = ComboPeak = ComboKeepAlive = 0;
        Player = {};
        Player.lives = 3;
        Scene_Override(SCENE_STAGE1, &kTestScene);
        SceneNo = SCENE_STAGE1;
    }
    void TearDown() override
    {
        Scene_Override(SCENE_STAGE1, nullptr);
        Enemy_ClearAll();
        Bullet_ClearAll();
        GameHarness::TearDown();
    }

    // The draws of the last frame from the pools' picture.
    std::vector<GameDraw> PoolDraws() const
    {
        std::vector<GameDraw> out;
        for (const GameDraw& d : Draws())
            if (d.handle == s_picture && d.handle != KEST_NONE) out.push_back(d);
        return out;
    }
};

// Two enemies on screen (one animated), one waiting off the pool's records:
// each drawn where it stands at its frame's rectangle, the dying one in the
// fading orange-red until frame 122 and gone from frame 123, scoring once.
TEST_F(ActorDrawTest, EnemiesShowTheirFramesAndFadeOutWhenDying)
{
    EnemyImageTable[0] = {64, 32, 30, 20, 3};
    EnemySpawnRecord& spawn = EnemySpawnTable[0];
    spawn.count = 2;
    spawn.t[0] = spawn.t[1] = 100000;
    Enemy_InitPool(EnemyPools[0], &spawn, 0, 4, 0xFFFFFFFF, 0);
    for (i32 i = 0; i < 2; ++i) {
        EnemyPools[0][i].active = 1;
        EnemyPools[0][i].x = 100.0f + 100.0f * i;
        EnemyPools[0][i].y = 50.0f;
    }
    EnemyPools[0][1].hitPoints = -1;
    Combo = 2;
    ComboPeak = 2;

    Boot([&] {
        Step();  // the live one moves to y 51 and to tick 1; the dying one's first frame
        std::vector<GameDraw> draws = PoolDraws();
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_FLOAT_EQ(draws[0].position.x, 100.0f - kShift);
        EXPECT_FLOAT_EQ(draws[0].position.y, 51.0f - kShift);
        EXPECT_FLOAT_EQ(draws[0].position.w, 30.0f);
        EXPECT_FLOAT_EQ(draws[0].position.h, 20.0f);
        EXPECT_FLOAT_EQ(draws[0].source.x, 64.0f);
        EXPECT_FLOAT_EQ(draws[0].source.y, 32.0f);
        EXPECT_EQ(draws[0].colour, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(draws[1].position.x, 200.0f - kShift);
        EXPECT_FLOAT_EQ(draws[1].position.y, 50.0f - kShift);  // a dying enemy does not move
        EXPECT_EQ(draws[1].colour, 0xFDFF4200u);
        EXPECT_EQ(Score.low, 300);

        Step(19);  // tick 20: the third frame of the row
        draws = PoolDraws();
        EXPECT_FLOAT_EQ(draws[0].source.x, 64.0f + 2 * 30.0f);
        Step();  // tick 21
        EXPECT_FLOAT_EQ(PoolDraws()[0].source.x, 124.0f);
        Step(9);  // tick 30 wraps to frame 0
        EXPECT_FLOAT_EQ(PoolDraws()[0].source.x, 64.0f);

        Step(91);  // the dying one's frame 121
        draws = PoolDraws();
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(draws[1].colour, 0x0DFF4200u);
        Step();
        EXPECT_EQ(PoolDraws()[1].colour, 0x0BFF4200u);
        Step();
        EXPECT_EQ(PoolDraws().size(), 1u);
        EXPECT_EQ(Score.low, 300);
    });
}

// A bullet kind of 3 frames turns its frame every 5 drawn frames and starts
// again at the 15th; a kind without frames always shows its first.
TEST_F(ActorDrawTest, BulletsAnimateByTheirDraw)
{
    Bullet_SetKind(BulletKinds, 0, 160, 118, 20, 22, 3);
    Bullet_SetKind(BulletKinds, 1, 218, 118, 20, 20, 0);
    Bullet_InitPool(BulletPools[2], 0, kBulletPoolSize, 0xFFFFFFFF, 0);
    for (i32 i = 0; i < 2; ++i) {
        EnemyBullet& b = BulletPools[2][i];
        b.active = 1;
        b.kind = i;
        b.x = 300.0f;
        b.y = 200.0f;
    }
    Boot([&] {
        std::vector<f32> animated, plain;
        for (i32 frame = 1; frame <= 16; ++frame) {
            Step();
            const std::vector<GameDraw> draws = PoolDraws();
            ASSERT_EQ(draws.size(), 2u);
            animated.push_back(draws[0].source.x);
            plain.push_back(draws[1].source.x);
        }
        // Ticks 1 to 4 show frame 0, 5 to 9 frame 1, 10 to 14 frame 2, 15 is 0 again.
        const std::vector<f32> expected = {160, 160, 160, 160, 180, 180, 180, 180,
                                           180, 200, 200, 200, 200, 200, 160, 160};
        EXPECT_EQ(animated, expected);
        EXPECT_EQ(plain, std::vector<f32>(16, 218.0f));
        EXPECT_FLOAT_EQ(PoolDraws()[0].position.h, 22.0f);
    });
}

// During the game-over exit the bullets hang where they are and are still
// drawn; a talk takes them off the screen in its first frame.
TEST_F(ActorDrawTest, ExitFreezesBulletsAndATalkClearsThem)
{
    Bullet_SetKind(BulletKinds, 0, 218, 118, 20, 20, 0);
    Bullet_InitPool(BulletPools[2], 0, kBulletPoolSize, 0xFFFFFFFF, 0);
    EnemyBullet& b = BulletPools[2][5];
    b.active = 1;
    b.x = 300.0f;
    b.y = 200.0f;
    b.vy = 2.0f;
    Boot([&] {
        Step();
        ASSERT_EQ(PoolDraws().size(), 1u);
        EXPECT_FLOAT_EQ(PoolDraws()[0].position.y, 202.0f - kShift);
        bGameOverExit = 1;
        Step(30);
        ASSERT_EQ(PoolDraws().size(), 1u);
        EXPECT_FLOAT_EQ(PoolDraws()[0].position.y, 202.0f - kShift);
        bGameOverExit = 0;
        bDemo = 1;
        Step();
        EXPECT_TRUE(PoolDraws().empty());
        bDemo = 0;
    });
}

}  // namespace
