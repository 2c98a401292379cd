// label: game
// Stage 1's boss on the harness, run by a bare scene of its own: the sealed
// fight (the jewel worn down by shots, the seal opened only by the sword),
// each phase's entry by the body's hit points, the shots absorbed while
// phases 3 and 4 open, the bombs' damage, and the model's placement.
#include <gtest/gtest.h>

#include <vector>

#include "Bomb.h"
#include "EnemyBullet.h"
#include "GameHarness.h"
#include "GameState.h"
#include "Player.h"
#include "PlayerShot.h"
#include "Scene.h"
#include "Stage.h"
#include "Stage1Boss.h"
#include "Sword.h"

namespace {

void BossMove()
{
    Stage1Boss_Update(&Stage1BossBody, &Stage1BossRArm, &Stage1BossLArm);
    Stage1Boss_HitTests(&Stage1BossBody, &Stage1BossRArm, &Stage1BossLArm);
}

constexpr SceneFunctions kBossScene = {[] {}, BossMove, [] {}, [] {}};

class Stage1BossTest : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        SceneNo = SCENE_STAGE1;
        Scene_Override(SCENE_STAGE1, &kBossScene);
        Bullet_ClearAll();
        for (i32 k = 0; k < 2; ++k) Bullet_SetKind(BulletKinds, k, 0, 0, 20, 20, 0);
        for (i32 p = 0; p < kStage1BossPoolCount; ++p)
            Bullet_InitPool(BossBulletPools[kStage1BossFirstPool + p], 0, kBossBulletPoolSize, 0xFFFFFFFF, 0);
        for (PlayerShot& s : MainShots) s = PlayerShot{};
        for (PlayerShot& s : HeldShots) s = PlayerShot{};
        Stage1Boss_Init();
        Stage1BossBody = Stage1BossRArm = Stage1BossLArm = BossPart{};
        Stage1BossBody.hitPoints = Stage1BossBody.lastHitPoints = 1200;
        Stage1BossBody.x = 270.0f;
        Stage1BossRArm.hitPoints = 9;  // the jewel
        Stage1BossLArm.hitPoints = 1;  // the seal
        for (BossPart* p : {&Stage1BossBody, &Stage1BossRArm, &Stage1BossLArm}) {
            p->screenY = 95.0f;
            p->height = 5.0f;
            p->model = KEST_NONE;
        }
        PlayerSword = SwordRecord{};
        Bomb = BombRecord{};
        Player = PlayerRecord{};
        Player.x = 304.0f;
        Player.y = 400.0f;
        Player.lives = 3;
        Player.hitBox = {310.0f, 420.0f, 320.0f, 430.0f};
        CharaNo = 0;
        ScrollValue = 6800.0f;
        BossSequenceFrames = 1500;
        bScrollStop = 1;
        bDemo = bWarning = bRevival = bGameOverExit = bTally = 0;
    }
    void TearDown() override
    {
        Scene_Override(SCENE_STAGE1, nullptr);
        GameHarness::TearDown();
    }
    // A main shot on the body's lower rectangle for the next move.
    void ShootBody(i32 damage)
    {
        PlayerShot& s = MainShots[0];
        s.active = 1;
        s.damage = damage;
        s.hitCircle = {Stage1BossBody.x + 50.0f, Stage1BossBody.screenY + 15.0f, 5.0f};
    }
};

TEST_F(Stage1BossTest, ShotsWearTheJewelDownAndOnlyTheSwordOpensTheSeal)
{
    for (const auto& [damage, hits] : std::vector<std::pair<i32, i32>>{{1, 10}, {4, 3}}) {
        SetUp();
        Boot([&, damage = damage, hits = hits] {
            Step();
            for (i32 h = 0; h < hits; ++h) {
                EXPECT_GE(Stage1BossRArm.hitPoints, 0) << damage << " hit " << h;
                ShootBody(damage);
                Step();
                EXPECT_EQ(MainShots[0].active, 0);
            }
            EXPECT_LT(Stage1BossRArm.hitPoints, 0) << damage;
            EXPECT_EQ(Stage1BossBody.hitPoints, 1200);
            EXPECT_EQ(Stage1BossState, 0);
            // The sword's strike on the upper rectangle opens the seal and
            // takes no hit points.
            PlayerSword.active = 1;
            PlayerSword.swingFrame = kSwordStrikeFrame;
            PlayerSword.hitBox = {280.0f, 0.0f, 360.0f, 60.0f};
            Step();
            EXPECT_EQ(Stage1BossLArm.hitPoints, -1);
            EXPECT_EQ(Stage1BossBody.hitPoints, 1200);
            PlayerSword.active = 0;
            Step();
            EXPECT_EQ(Stage1BossState, 1);
        });
        TearDown();
    }
}

TEST_F(Stage1BossTest, EachPhaseStartsBelowItsThreshold)
{
    struct Case {
        i32 state, hitPoints, next;
    };
    const std::vector<Case> cases = {
        {1, 900, 1}, {1, 899, 2}, {2, 600, 2}, {2, 599, 3}, {3, 300, 3}, {3, 299, 4}, {4, 0, 4}, {4, -1, 5},
    };
    for (const Case& c : cases) {
        SetUp();
        Boot([&] {
            Step();
            Stage1BossState = c.state;
            Stage1BossBody.hitPoints = c.hitPoints;
            Step();
            EXPECT_EQ(Stage1BossState, c.next) << c.state << " at " << c.hitPoints;
        });
        TearDown();
    }
}

TEST_F(Stage1BossTest, ShotsVanishWhileTheLaterPhasesOpen)
{
    Boot([&] {
        Step();
        Stage1BossState = 3;
        Stage1BossBody.hitPoints = 599;
        ShootBody(5);
        Step();
        EXPECT_EQ(MainShots[0].active, 0);
        EXPECT_EQ(Stage1BossBody.hitPoints, 599);
        EXPECT_EQ(Stage1BossBody.bodyAngle, 1);  // the turn has begun
        Step(180);
        EXPECT_EQ(Stage1BossBody.bodyAngle, 180);
        ShootBody(5);
        Step();
        EXPECT_EQ(Stage1BossBody.hitPoints, 594);
    });
}

TEST_F(Stage1BossTest, TheBombsTakeTheirShare)
{
    // Character 1's rain: 1 on each of its twenty frames; character 2's
    // strike: 80 at frame 170 where its circle meets the body.
    for (const auto& [chara, loss] : std::vector<std::pair<i32, i32>>{{1, 20}, {2, 80}}) {
        SetUp();
        CharaNo = chara;
        Boot([&, chara = chara, loss = loss] {
            Step();
            Stage1BossState = 1;
            Stage1BossBody.hitPoints = Stage1BossBody.lastHitPoints = 1100;
            Bomb.active = 1;
            Bomb.hitCircle = {Stage1BossBody.x + 50.0f, 110.0f, 40.0f};
            for (i32 t = 0; t <= 200; ++t) {
                Bomb.timer = t;
                Bomb.hitCircle.x = Stage1BossBody.x + 50.0f;
                Step();
            }
            EXPECT_EQ(Stage1BossBody.hitPoints, 1100 - loss) << chara;
        });
        TearDown();
    }
}

TEST_F(Stage1BossTest, DyingItSinksAndStartsTheTally)
{
    Boot([&] {
        Step();
        Stage1BossState = 4;
        Stage1BossBody.stateTimer = 200;
        Stage1BossBody.hitPoints = -1;
        Step();
        EXPECT_EQ(Stage1BossState, 5);
        // From height 5 down to -2.5 at 0.01 per frame.
        Step(740);
        EXPECT_EQ(bTally, 0);
        Step(20);
        EXPECT_EQ(bTally, 1);
        EXPECT_GT(Stage1BossRArm.stateTimer, 400);  // the flash clock ran from height 2
    });
}

}  // namespace
