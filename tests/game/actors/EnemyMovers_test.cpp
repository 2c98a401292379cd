// label: game
// The enemy movers: every member's path over many frames against positions
// worked out apart from the code (float arithmetic, from each path's rules),
// the appearance rule's edges, the frozen flags, the skeleton's hit circle
// and animation, and the dash's aim with no distance left.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Enemy.h"
#include "EnemyMovers.h"
#include "GameState.h"
#include "KestMath.h"
#include "Player.h"
#include "Score.h"

namespace {

using MoverFn = void (*)(Enemy*, const EnemySpawnRecord*, const EnemyImageEntry*);

class EnemyMoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Enemy_ClearAll();
        bDemo = bWarning = bGameOverExit = bRevival = 0;
        CharaNo = 0;
        ScrollValue = 0.0f;
        Combo = ComboPeak = ComboKeepAlive = 0;
        Score = {0, 0, 0};
        ExtendCounter = 0;
        Player = {};
        Player.x = 304.0f;
        Player.y = 400.0f;
        Player.lives = 3;
        KestMath::SetRandomSeed(1);
        images_[0] = {0, 0, 32, 40, 0};
        images_[1] = {0, 0, 32, 40, 0};
        spawn_ = {};
        spawn_.count = 1;
        spawn_.t[0] = 200;
    }

    // One enemy of kind 0 with 5 hit points, spawning at scroll 200 from x.
    Enemy* Pool(i32 startX)
    {
        spawn_.x[0] = startX;
        Enemy_InitPool(pool_, &spawn_, 0, 5, 0xFFFFFFFF, 0);
        return pool_;
    }

    Enemy* pool_ = EnemyPools[0];
    EnemySpawnRecord spawn_;
    EnemyImageEntry images_[kEnemyTableRows] = {};
};

struct PathCase {
    const char* mover;
    i32 startX;
    i32 frame;
    f32 x, y;
    i32 active;
};

// The mover's position after `frame` frames: placed at scroll 200 in frame 1
// (spawn value 200), the scroll far past it afterwards; the player stands at
// (304, 400); the enemy picture is 32 x 40; the generator starts from seed 1.
const PathCase kPaths[] = {
    {"Weave", 100, 1, 100.0f, -49.0f, 1},
    {"Weave", 100, 50, 100.0f, 0.0f, 1},
    {"Weave", 100, 150, 200.00001525878906f, 100.0f, 1},
    {"Weave", 100, 300, 151.00001525878906f, 250.0f, 1},
    {"Weave", 100, 450, 100.0f, 400.0f, 1},
    {"Weave", 100, 531, 100.0f, 481.0f, 0},
    {"Weave", 100, 532, 100.0f, 481.0f, 0},
    {"WeaveSlow", 100, 1, 100.0f, -49.0f, 1},
    {"WeaveSlow", 100, 100, 112.75f, 50.0f, 1},
    {"WeaveSlow", 100, 300, 112.75f, 250.0f, 1},
    {"WeaveSlow", 100, 531, 133.20997619628906f, 481.0f, 0},
    {"WeaveSlow", 100, 532, 133.20997619628906f, 481.0f, 0},
    {"Orbit", 100, 1, 227.49151611328125f, -69.04576110839844f, 1},
    {"Orbit", 100, 60, 495.1285705566406f, 74.84537506103516f, 1},
    {"Orbit", 100, 200, 221.82911682128906f, 345.4908142089844f, 1},
    {"Orbit", 100, 600, 191.81871032714844f, 120.42410278320312f, 1},
    {"SwayCentre", 100, 1, 100.08000183105469f, 1.0f, 1},
    {"SwayCentre", 100, 40, 165.60000610351562f, 40.0f, 1},
    {"SwayCentre", 100, 200, 387.0399169921875f, 200.0f, 1},
    {"SwayCentre", 100, 480, 420.6399230957031f, 480.0f, 1},
    {"SwayCentre", 100, 481, 416.71990966796875f, 481.0f, 0},
    {"SwayCentre", 100, 482, 416.71990966796875f, 481.0f, 0},
    {"DiveReturn", 100, 1, 100.0f, -52.099998474121094f, 1},
    {"DiveReturn", 100, 40, 100.0f, 178.0000762939453f, 1},
    {"DiveReturn", 100, 80, 100.0f, 256.00030517578125f, 1},
    {"DiveReturn", 100, 200, 100.0f, -100.99906921386719f, 0},
    {"DiveReturn", 100, 210, 100.0f, -100.99906921386719f, 0},
    {"Swerve", 100, 1, 100.02999877929688f, -85.0f, 1},
    {"Swerve", 100, 38, 122.22999572753906f, 100.0f, 1},
    {"Swerve", 100, 39, 123.39999389648438f, 100.0f, 1},
    {"Swerve", 100, 200, 451.8397216796875f, 100.0f, 1},
    {"Swerve", 100, 1000, 336.2798767089844f, 100.0f, 1},
    {"Side", 100, 1, 40.0f, 483.0f, 1},
    {"Side", 100, 29, 40.0f, 287.0f, 1},
    {"Side", 100, 80, 79.60000610351562f, 28.999937057495117f, 1},
    {"Side", 100, 150, 302.19989013671875f, 95.4996109008789f, 1},
    {"Side", 100, 200, 495.1999816894531f, 412.9993896484375f, 1},
    {"Side", 500, 1, 600.0f, 483.0f, 1},
    {"Side", 500, 29, 600.0f, 287.0f, 1},
    {"Side", 500, 80, 560.4000244140625f, 28.999937057495117f, 1},
    {"Side", 500, 150, 337.80010986328125f, 95.4996109008789f, 1},
    {"Side", 500, 200, 119.04012298583984f, 412.9993896484375f, 1},
    {"Straight", 100, 1, 100.0f, -49.0f, 1},
    {"Straight", 100, 520, 100.0f, 470.0f, 1},
    {"Straight", 100, 530, 100.0f, 480.0f, 1},
    {"Straight", 100, 531, 100.0f, 481.0f, 0},
    {"AimedDash", 100, 1, 100.0f, -48.0f, 1},
    {"AimedDash", 100, 60, 100.0f, 70.0f, 1},
    {"AimedDash", 100, 79, 100.0f, 100.0f, 1},
    {"AimedDash", 100, 80, 100.0f, 100.0f, 1},
    {"AimedDash", 100, 81, 101.65660095214844f, 102.50113677978516f, 1},
    {"AimedDash", 100, 120, 166.2640380859375f, 200.04525756835938f, 1},
    {"RandomDash", 100, 1, 40.0f, 281.0f, 1},
    {"RandomDash", 100, 15, 68.0f, 281.0f, 1},
    {"RandomDash", 100, 16, 68.0f, 281.0f, 1},
    {"RandomDash", 100, 79, 68.0f, 281.0f, 1},
    {"RandomDash", 100, 80, 68.0f, 281.0f, 1},
    {"RandomDash", 100, 81, 70.64176940917969f, 282.421630859375f, 1},
    {"RandomDash", 100, 120, 173.6707763671875f, 337.865234375f, 1},
    {"RandomDash", 500, 1, 568.0f, 281.0f, 1},
    {"RandomDash", 500, 60, 470.0f, 281.0f, 1},
    {"RandomDash", 500, 79, 470.0f, 281.0f, 1},
    {"RandomDash", 500, 80, 470.0f, 281.0f, 1},
    {"RandomDash", 500, 81, 467.6173400878906f, 282.8228759765625f, 1},
    {"RandomDash", 500, 120, 374.693603515625f, 353.9150390625f, 1},
    {"Drop", 100, 1, 100.0f, -47.0f, 1},
    {"Drop", 100, 50, 100.0f, 100.0f, 1},
    {"Drop", 100, 100, 100.0f, 109.99984741210938f, 1},
    {"Drop", 100, 1000, 100.0f, 289.99969482421875f, 1},
    {"Drop", 100, 1800, 100.0f, 450.00946044921875f, 1},
    {"Zigzag", 100, 1, 105.0f, -47.0f, 1},
    {"Zigzag", 100, 9, 145.0f, -23.0f, 1},
    {"Zigzag", 100, 40, 145.0f, -23.0f, 1},
    {"Zigzag", 100, 49, 100.0f, 4.0f, 1},
    {"Zigzag", 100, 79, 145.0f, 31.0f, 1},
    {"Zigzag", 100, 300, 100.0f, 220.0f, 1},
    {"Zigzag", 100, 589, 25.0f, 481.0f, 0},
    {"Zigzag", 100, 600, 25.0f, 481.0f, 0},
    {"Arc", 500, 1, 783.9039916992188f, -250.400634765625f, 1},
    {"Arc", 500, 60, 477.9319763183594f, 187.378662109375f, 1},
    {"Arc", 500, 78, 318.7803039550781f, 219.7723846435547f, 1},
    {"Arc", 500, 79, 318.7803039550781f, 219.7723846435547f, 1},
    {"Arc", 500, 120, 318.7803039550781f, 219.7723846435547f, 1},
    {"Arc", 500, 140, 213.7236328125f, 211.43417358398438f, 1},
    {"Arc", 500, 200, -102.2754135131836f, -4.382535457611084f, 0},
    {"Arc", 100, 1, -158.34835815429688f, -388.97283935546875f, 1},
    {"Arc", 100, 60, 8.641200065612793f, 118.36910247802734f, 1},
    {"Arc", 100, 200, 731.1758422851562f, -41.09175109863281f, 1},
    {"HoverRise", 100, 1, 100.0f, -45.0f, 1},
    {"HoverRise", 100, 19, 100.0f, 45.0f, 1},
    {"HoverRise", 100, 40, 100.0f, 50.0f, 1},
    {"HoverRise", 100, 60, 100.0f, 45.0f, 1},
    {"HoverRise", 100, 90, 100.0f, -105.0f, 0},
    {"Carrier", 0, 1, 320.0f, -49.29999923706055f, 1},
    {"Carrier", 0, 100, 320.0f, 20.00003433227539f, 1},
    {"Carrier", 0, 757, 320.0f, 479.90313720703125f, 1},
    {"Carrier", 0, 758, 320.0f, 480.6031494140625f, 0},
};

MoverFn MoverByName(const std::string& name)
{
    static const struct {
        const char* name;
        MoverFn fn;
    } kMovers[] = {
        {"Weave", Enemy_MoveWeave},
        {"WeaveSlow", Enemy_MoveWeaveSlow},
        {"Orbit", Enemy_MoveOrbit},
        {"SwayCentre", Enemy_MoveSwayCentre},
        {"DiveReturn", Enemy_MoveDiveReturn},
        {"Swerve", Enemy_MoveSwerve},
        {"Side", Enemy_MoveSide},
        {"Straight", Enemy_MoveStraight},
        {"AimedDash", Enemy_MoveAimedDash},
        {"RandomDash", Enemy_MoveRandomDash},
        {"Drop", Enemy_MoveDrop},
        {"Zigzag", Enemy_MoveZigzag},
        {"Arc", Enemy_MoveArc},
        {"HoverRise", Enemy_MoveHoverRise},
    };
    for (const auto& m : kMovers)
        if (name == m.name) return m.fn;
    return nullptr;
}

}  // namespace

TEST_F(EnemyMoverTest, EveryMoverFollowsItsPath)
{
    for (const PathCase& c : kPaths) {
        SCOPED_TRACE(std::string(c.mover) + " from x " + std::to_string(c.startX) + " at frame " +
                     std::to_string(c.frame));
        SetUp();
        Enemy* pool = Pool(c.startX);
        Enemy& e = pool[0];
        const bool carrier = std::string(c.mover) == "Carrier";
        if (carrier) {
            e = {};
            e.kind = 1;
            e.hitPoints = e.lastHitPoints = 10;
            e.poolSize = 4;
            e.colour = 0xFFFFFFFF;
            e.x = e.y = -1000.0f;
        }
        const MoverFn move = carrier ? nullptr : MoverByName(c.mover);
        for (i32 frame = 1; frame <= c.frame; ++frame) {
            ScrollValue = frame == 1 ? 200.0f : 1000.0f;
            if (carrier) {
                Carrier_Move(&e, images_, 200.0f);
            } else {
                move(pool, &spawn_, images_);
            }
        }
        EXPECT_NEAR(e.x, c.x, 1e-3);
        EXPECT_NEAR(e.y, c.y, 1e-3);
        EXPECT_EQ(e.active, c.active);
    }
}

// A spawn value enters at the scroll values t - 1 and t only, and only
// above 150: the record is placed, moves a step and is placed again; a
// scroll resting there places even a dead, removed record every frame.
TEST_F(EnemyMoverTest, AppearanceHoldsAtTMinusOneAndT)
{
    struct Case {
        i32 t;
        f32 scroll;
        bool placed;
    };
    const Case kCases[] = {{150, 149.0f, false}, {150, 150.0f, false}, {151, 149.0f, false}, {151, 150.0f, true},
                           {151, 151.0f, true},  {151, 152.0f, false}, {151, 150.5f, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE("t " + std::to_string(c.t) + " at scroll " + std::to_string(c.scroll));
        SetUp();
        spawn_.t[0] = c.t;
        Enemy* pool = Pool(100);
        ScrollValue = c.scroll;
        Enemy_MoveStraight(pool, &spawn_, images_);
        EXPECT_EQ(pool[0].active, c.placed ? 1 : 0);
        EXPECT_FLOAT_EQ(pool[0].y, c.placed ? -49.0f : -1000.0f);
    }

    // Two frames of a running scroll: placed at 150, moved, placed again at 151.
    SetUp();
    spawn_.t[0] = 151;
    Enemy* pool = Pool(100);
    for (f32 s : {150.0f, 151.0f}) {
        ScrollValue = s;
        Enemy_MoveStraight(pool, &spawn_, images_);
        EXPECT_FLOAT_EQ(pool[0].y, -49.0f);
        EXPECT_EQ(pool[0].age, s == 150.0f ? 1 : 2);
    }

    // Resting at t: a dead record is removed at its 123rd death frame and is
    // back at its start, drawn but not moved, in the next.
    pool[0].hitPoints = -1;
    for (i32 frame = 1; frame <= 124; ++frame) Enemy_MoveStraight(pool, &spawn_, images_);
    EXPECT_EQ(pool[0].active, 1);
    EXPECT_FLOAT_EQ(pool[0].y, -50.0f);
    EXPECT_EQ(pool[0].age, 2);
}

// A talk, the warning or the game-over exit freezes every record: no motion,
// no ageing, no animation; the removal test and the death step still run.
TEST_F(EnemyMoverTest, FrozenRecordsStandStillButAreStillRemovedAndFaded)
{
    for (i32* flag : {&bDemo, &bWarning, &bGameOverExit}) {
        SetUp();
        images_[0].frames = 3;
        Enemy* pool = Pool(100);
        ScrollValue = 200.0f;
        Enemy_MoveStraight(pool, &spawn_, images_);
        ScrollValue = 1000.0f;
        *flag = 1;
        const Enemy before = pool[0];
        for (i32 i = 0; i < 10; ++i) Enemy_MoveStraight(pool, &spawn_, images_);
        EXPECT_FLOAT_EQ(pool[0].y, before.y);
        EXPECT_EQ(pool[0].age, before.age);
        EXPECT_EQ(pool[0].animTick, before.animTick);

        pool[0].y = 481.0f;  // inside no window, so no removal either
        Enemy_MoveStraight(pool, &spawn_, images_);
        EXPECT_EQ(pool[0].active, 1);
        pool[0].y = 480.0f;
        pool[0].x = 0.0f;
        Enemy_MoveDiveReturn(pool, &spawn_, images_);  // y 480 is in the window, and not past it
        EXPECT_EQ(pool[0].active, 1);

        pool[0].hitPoints = -1;
        Enemy_MoveStraight(pool, &spawn_, images_);
        EXPECT_EQ(pool[0].deathCounter, 1);
    }

    // Frozen while just past the edge: the removal test runs all the same.
    SetUp();
    Enemy* pool = Pool(100);
    ScrollValue = 200.0f;
    Enemy_MoveSide(pool, &spawn_, images_);
    ScrollValue = 1000.0f;
    bDemo = 1;
    pool[0].x = -10.5f;
    Enemy_MoveSide(pool, &spawn_, images_);
    EXPECT_EQ(pool[0].active, 0);
}

// The hit circle uses integer halves and the integer sum over 4.0; the
// animation wraps at frames x 10, and a row without frames never animates.
TEST_F(EnemyMoverTest, HitCircleAndAnimationOfTheSkeleton)
{
    images_[0] = {0, 0, 33, 41, 3};
    Enemy* pool = Pool(100);
    ScrollValue = 200.0f;
    Enemy_MoveStraight(pool, &spawn_, images_);
    ScrollValue = 1000.0f;
    EXPECT_FLOAT_EQ(pool[0].hitCircle.x, 116.0f);
    EXPECT_FLOAT_EQ(pool[0].hitCircle.y, -51.0f + 1.0f + 20.0f);
    EXPECT_FLOAT_EQ(pool[0].hitCircle.radius, 18.5f);
    i32 ticks[31];
    ticks[0] = pool[0].animTick;
    for (i32 i = 1; i <= 30; ++i) {
        Enemy_MoveStraight(pool, &spawn_, images_);
        ticks[i] = pool[0].animTick;
    }
    EXPECT_EQ(ticks[0], 1);
    EXPECT_EQ(ticks[28], 29);
    EXPECT_EQ(ticks[29], 0);
    EXPECT_EQ(ticks[30], 1);

    images_[0].frames = 0;
    for (i32 i = 0; i < 5; ++i) Enemy_MoveStraight(pool, &spawn_, images_);
    EXPECT_EQ(pool[0].animTick, 1);
}

// The dash movers animate once through: the tick stops past frames x 9 and
// counts only while the record is below y 0.
TEST_F(EnemyMoverTest, DashAnimatesOnceThrough)
{
    images_[0].frames = 2;
    Enemy* pool = Pool(100);
    ScrollValue = 200.0f;
    Enemy_MoveAimedDash(pool, &spawn_, images_);
    ScrollValue = 1000.0f;
    EXPECT_EQ(pool[0].animTick, 0);  // still above the screen
    for (i32 i = 0; i < 60; ++i) Enemy_MoveAimedDash(pool, &spawn_, images_);
    EXPECT_EQ(pool[0].animTick, 19);
}

// An enemy whose centre sits on the player's centre when it aims dives
// straight down instead of taking a direction that is not a number.
TEST_F(EnemyMoverTest, DashAimWithNoDistanceGoesStraightDown)
{
    Enemy* pool = Pool(100);
    ScrollValue = 200.0f;
    Enemy_MoveAimedDash(pool, &spawn_, images_);
    ScrollValue = 1000.0f;
    for (i32 i = 0; i < 78; ++i) Enemy_MoveAimedDash(pool, &spawn_, images_);
    Player.x = pool[0].x + 16.0f - 16.0f;
    Player.y = pool[0].y + 20.0f - 28.0f;
    Enemy_MoveAimedDash(pool, &spawn_, images_);  // age 80: the aim
    EXPECT_EQ(pool[0].age, 80);
    EXPECT_FLOAT_EQ(pool[0].vx, 0.0f);
    EXPECT_FLOAT_EQ(pool[0].vy, 3.0f);
    const f32 y = pool[0].y;
    Enemy_MoveAimedDash(pool, &spawn_, images_);
    EXPECT_FLOAT_EQ(pool[0].y, y + 3.0f);
}

// The side mover turns its parameter by 3 a frame while above y 30.
TEST_F(EnemyMoverTest, SideMoverTurnsItsParameterNearTheTop)
{
    Enemy* pool = Pool(100);
    ScrollValue = 200.0f;
    Enemy_MoveSide(pool, &spawn_, images_);
    ScrollValue = 1000.0f;
    for (int frame = 0; pool[0].y >= 30.0f; ++frame) {
        ASSERT_LT(frame, 1000) << "the mover never came above y 30";
        Enemy_MoveSide(pool, &spawn_, images_);
    }
    const i32 at = pool[0].parameter;
    Enemy_MoveSide(pool, &spawn_, images_);
    EXPECT_EQ(pool[0].parameter, at + 3);
}
