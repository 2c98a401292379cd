// label: game
// The bullet movers: the common one and the patterns' own, one frame of
// each motion, each one's bounds (edges included, a position that is not a
// number removed), the flags that clear or freeze every bullet, the orbit
// pair moving two pools together, and the hit circles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "BulletPatterns.h"
#include "EnemyBullet.h"
#include "GameState.h"
#include "KestMath.h"
#include "Player.h"

namespace {

using MoverFn = void (*)(EnemyBullet*, const BulletKind*);

class EnemyBulletTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Bullet_ClearAll();
        bDemo = bWarning = bGameOverExit = bRevival = 0;
        Player = {};
        Player.x = 304.0f;
        Player.y = 400.0f;
        KestMath::SetRandomSeed(1);
        Bullet_SetKind(BulletKinds, 0, 218, 118, 20, 20, 0);
        Bullet_SetKind(BulletKinds, 1, 160, 118, 29, 27, 0);
        for (i32 p = 0; p < kBulletPoolCount; ++p) Bullet_InitPool(BulletPools[p], 0, kBulletPoolSize, 0xFFFFFFFF, 0);
    }

    static EnemyBullet& Fly(i32 pool, i32 index, f32 x, f32 y, f32 vx, f32 vy)
    {
        EnemyBullet& b = BulletPools[pool][index];
        b.active = 1;
        b.x = x;
        b.y = y;
        b.vx = vx;
        b.vy = vy;
        return b;
    }
};

struct Mover {
    const char* name;
    void (*move)(const BulletKind*);
    i32 pool;
};

const Mover kOwnMovers[] = {
    {"shower", Bullet_MoveShower, 18},
    {"single shower", Bullet_MoveShowerSingle, 17},
    {"boomerang", Bullet_MoveBoomerang, 6},
    {"homing", Bullet_MoveHoming, 22},
    {"corner zigzag", Bullet_MoveCornerZigzag, 13},
    {"fountain", Bullet_MoveFountain, 12},
    {"24 spiral", Bullet_MoveSpiral24, 1},
    {"5 spiral", Bullet_MoveSpiral5, 3},
    {"lob", Bullet_MoveLob3, 5},
};

void MoveBy(const char* name, i32 pool)
{
    for (const Mover& m : kOwnMovers)
        if (std::string(name) == m.name) return m.move(BulletKinds);
    if (std::string(name) == "common") Bullet_MovePool(BulletPools[pool], BulletKinds);
}

}  // namespace

// One frame from (100, 100) of a 20 x 20 bullet, the generator from seed 1
// (its first draw is 41), the player at (304, 400).
TEST_F(EnemyBulletTest, OneFrameOfEveryMotion)
{
    struct Case {
        const char* mover;
        i32 pool;
        f32 vx, vy, angle;
        f32 x, y, nextVx, nextVy;
    };
    const Case kCases[] = {
        {"common", 23, 1.5f, -2.0f, 0.0f, 101.5f, 98.0f, 1.5f, -2.0f},
        {"shower", 18, 1.0f, 0.0f, 0.0f, 101.0f, 100.1675f, 1.0f, 0.1675f},
        {"single shower", 17, 1.0f, 0.0f, 0.0f, 101.0f, 100.16667f, 1.0f, 0.16667f},
        {"boomerang", 6, 1.0f, 10.0f, 0.0f, 100.0f, 109.9f, 1.0f, 9.9f},
        {"homing", 22, 0.0f, 0.0f, 0.0f, 100.82659f, 101.25170f, 0.82659f, 1.25170f},
        {"corner zigzag", 13, 1.0f, 3.0f, 0.0f, 99.0f, 103.0f, -1.0f, 3.0f},
        {"fountain", 12, 0.0f, 10.0f, 0.0f, 100.0f, 109.8f, 0.0f, 9.8f},
        {"fountain", 12, 0.0f, 0.1f, 0.0f, 101.0f, 99.9f, 1.0f, -0.1f},
        {"24 spiral", 1, 1.0f, 0.0f, 0.0f, 100.99999f, 100.005f, 1.0f, 0.0f},
        {"24 spiral", 1, -1.0f, 0.0f, 0.0f, 100.99999f, 99.995f, -1.0f, 0.0f},
        {"5 spiral", 3, 0.0f, 0.0f, 0.0f, 100.4999f, 100.01f, 0.0f, 0.0f},
        {"lob", 5, 1.0f, 8.0f, 0.0f, 100.98f, 107.9f, 0.98f, 7.9f},
        {"lob", 5, -1.0f, 8.0f, 0.0f, 99.02f, 107.9f, -0.98f, 7.9f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.mover) + " from velocity " + std::to_string(c.vx) + ", " + std::to_string(c.vy));
        SetUp();
        EnemyBullet& b = Fly(c.pool, 0, 100.0f, c.mover == std::string("corner zigzag") ? 47.0f : 100.0f, c.vx, c.vy);
        b.originX = b.originY = 100.0f;
        b.angle = c.angle;
        if (c.mover == std::string("corner zigzag")) {
            MoveBy(c.mover, c.pool);
            EXPECT_NEAR(b.x, c.x, 1e-4);
            EXPECT_NEAR(b.y, 50.0f, 1e-4);
            EXPECT_FLOAT_EQ(b.vx, c.nextVx);
            MoveBy(c.mover, c.pool);  // y 50 is no longer strictly inside the band
            EXPECT_FLOAT_EQ(b.vx, c.nextVx);
            continue;
        }
        MoveBy(c.mover, c.pool);
        EXPECT_EQ(b.active, 1);
        EXPECT_NEAR(b.x, c.x, 1e-4);
        EXPECT_NEAR(b.y, c.y, 1e-4);
        EXPECT_NEAR(b.vx, c.nextVx, 1e-4);
        EXPECT_NEAR(b.vy, c.nextVy, 1e-4);
    }
}

// Each mover keeps its bullet active while it stands inside its box, edges
// included, and frees the record once it is outside or not a number. The
// game-over exit holds the bullets where they are, so the test places them.
TEST_F(EnemyBulletTest, BulletsLeavingTheirBoundsFreeTheirRecords)
{
    constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN();
    struct Case {
        const char* mover;
        i32 pool;
        f32 x, y;
        bool stays;
    };
    const Case kCases[] = {
        {"common", 23, 900.0f, 800.0f, true},
        {"common", 23, -200.0f, -200.0f, true},
        {"common", 23, 900.5f, 0.0f, false},
        {"common", 23, 0.0f, 800.5f, false},
        {"common", 23, -200.5f, 0.0f, false},
        {"common", 23, kNaN, 0.0f, false},
        {"common", 23, 0.0f, kNaN, false},
        {"shower", 18, -50.0f, 850.0f, true},
        {"shower", 18, 700.5f, 0.0f, false},
        {"shower", 18, 0.0f, -10.5f, false},
        {"single shower", 17, 650.0f, 510.0f, true},
        {"single shower", 17, 0.0f, 510.5f, false},
        {"boomerang", 6, 650.0f, 100000.0f, true},
        {"boomerang", 6, 0.0f, -10.5f, false},
        {"boomerang", 6, -10.5f, 0.0f, false},
        {"homing", 22, -10.0f, -10.0f, true},
        {"homing", 22, 650.5f, 0.0f, false},
        {"corner zigzag", 13, 0.0f, 510.5f, false},
        {"fountain", 12, kNaN, 0.0f, false},
        {"24 spiral", 1, 0.0f, 511.0f, false},
        {"5 spiral", 3, 650.0f, 0.0f, true},
        {"lob", 5, 0.0f, 5000.0f, true},
        {"lob", 5, 651.0f, 0.0f, false},
    };
    bGameOverExit = 1;
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.mover) + " at " + std::to_string(c.x) + ", " + std::to_string(c.y));
        EnemyBullet& b = Fly(c.pool, 7, c.x, c.y, 0.0f, 0.0f);
        b.age = 40;
        MoveBy(c.mover, c.pool);
        EXPECT_EQ(b.active, c.stays ? 1 : 0);
        if (c.pool == 22) {
            EXPECT_EQ(b.age, c.stays ? 40 : 0);  // a homing bullet that leaves restarts its age
        }
        b.active = 0;
    }
}

// A talk, the warning or a revival removes every flying bullet in the first
// frame; the game-over exit leaves them hanging where they are.
TEST_F(EnemyBulletTest, FlagsClearOrFreezeEveryBullet)
{
    for (i32* flag : {&bDemo, &bWarning, &bRevival}) {
        SetUp();
        *flag = 1;
        Fly(23, 0, 100.0f, 100.0f, 1.0f, 1.0f);
        for (const Mover& m : kOwnMovers) Fly(m.pool, 5, 100.0f, 100.0f, 0.0f, 1.0f);
        Fly(14, 3, 100.0f, 100.0f, 0.0f, 1.0f);
        Bullet_MovePool(BulletPools[23], BulletKinds);
        for (const Mover& m : kOwnMovers) m.move(BulletKinds);
        Bullet_MoveOrbitPair(BulletKinds);
        for (i32 p = 0; p < kBulletPoolCount; ++p)
            for (i32 i = 0; i < kBulletPoolSize; ++i) ASSERT_EQ(BulletPools[p][i].active, 0) << p << ":" << i;
        *flag = 0;
    }

    SetUp();
    bGameOverExit = 1;
    EnemyBullet& b = Fly(23, 0, 100.0f, 100.0f, 1.0f, 1.0f);
    for (i32 i = 0; i < 10; ++i) Bullet_MovePool(BulletPools[23], BulletKinds);
    EXPECT_EQ(b.active, 1);
    EXPECT_FLOAT_EQ(b.x, 100.0f);
}

// The partner circles its lead at 40 pixels and carries the circle; the two
// leave together when the partner leaves.
TEST_F(EnemyBulletTest, OrbitPairMovesTwoPoolsTogether)
{
    BulletPools[15][2].kind = 1;
    EnemyBullet& lead = Fly(14, 2, 300.0f, 200.0f, 2.0f, 0.0f);
    EnemyBullet& partner = BulletPools[15][2];
    partner.active = 1;
    partner.angle = 0.0f;
    Bullet_MoveOrbitPair(BulletKinds);
    EXPECT_FLOAT_EQ(lead.x, 302.0f);
    EXPECT_NEAR(partner.x, 302.0f + 40.0f * std::cos(0.05), 1e-3);
    EXPECT_NEAR(partner.y, 200.0f + 40.0f * std::sin(0.05), 1e-3);
    EXPECT_NEAR(partner.hitCircle.x, partner.x + 14.0f, 1e-4);
    EXPECT_NEAR(partner.hitCircle.radius, 14.0f, 1e-6);

    lead.x = 612.0f;  // the partner passes x 650 next frame
    Bullet_MoveOrbitPair(BulletKinds);
    EXPECT_EQ(lead.active, 0);
    EXPECT_EQ(partner.active, 0);
}

// Hit circles: integer halves and the integer sum over 4.0; the spirals'
// circles are 3 pixels smaller.
TEST_F(EnemyBulletTest, HitCircles)
{
    BulletPools[23][0].kind = 1;
    Fly(23, 0, 100.0f, 50.0f, 0.0f, 0.0f);
    Bullet_MovePool(BulletPools[23], BulletKinds);
    EXPECT_FLOAT_EQ(BulletPools[23][0].hitCircle.x, 114.0f);
    EXPECT_FLOAT_EQ(BulletPools[23][0].hitCircle.y, 63.0f);
    EXPECT_FLOAT_EQ(BulletPools[23][0].hitCircle.radius, 14.0f);

    EnemyBullet& s = Fly(1, 0, 0.0f, 0.0f, 1.0f, 0.0f);
    s.originX = s.originY = 200.0f;
    Bullet_MoveSpiral24(BulletKinds);
    EXPECT_FLOAT_EQ(s.hitCircle.radius, 7.0f);
}

// The common mover visits the pool's own size; filling leaves the hit
// circle and sets every record the pool holds.
TEST_F(EnemyBulletTest, InitPoolFillsTheGivenCount)
{
    BulletPools[4][10].hitCircle = {1.0f, 2.0f, 3.0f};
    Bullet_InitPool(BulletPools[4], 3, 20, 0xC8FFFFFF, 7);
    EXPECT_EQ(BulletPools[4][19].poolSize, 20);
    EXPECT_EQ(BulletPools[4][19].kind, 3);
    EXPECT_EQ(BulletPools[4][19].colour, 0xC8FFFFFFu);
    EXPECT_FLOAT_EQ(BulletPools[4][19].x, -1000.0f);
    EXPECT_EQ(BulletPools[4][20].poolSize, kBulletPoolSize);
    EXPECT_FLOAT_EQ(BulletPools[4][10].hitCircle.radius, 3.0f);

    Fly(4, 25, 0.0f, 0.0f, 1.0f, 0.0f);  // beyond the pool size: never moved
    Bullet_MovePool(BulletPools[4], BulletKinds);
    EXPECT_FLOAT_EQ(BulletPools[4][25].x, 0.0f);
}
