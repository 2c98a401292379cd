// label: game
// The fire patterns: every pattern's first volley from an empty pool (which
// records, where, how fast and in which direction) against values worked
// out apart from the code, then the cadence, the height limit, the burst
// search on prepared pools, the pool's last records and the aims with no
// distance left.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BulletPatterns.h"
#include "Enemy.h"
#include "EnemyBullet.h"
#include "EnemyMovers.h"
#include "GameState.h"
#include "KestMath.h"
#include "Player.h"

namespace {

using FireFn = void (*)(Enemy*, const EnemyImageEntry*, i32, i32);

// Bullet_FireFountain takes no height limit, so this adapter accepts the fourth argument and drops
// it. That gives the pattern the FireFn signature and lets it sit in the same table as the others.
void FireFountain(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32)
{
    Bullet_FireFountain(enemies, images, cadence);
}

// One expected bullet: its record index within the pool, its start position and its velocity per
// axis. The index matters because the patterns must claim records in a fixed order, not merely
// produce the right set of bullets.
struct Shot {
    i32 index;
    f32 x, y, vx, vy;
};

// One pattern with the pool it fills and its whole first volley. The values can be worked out by
// hand. Ring steps by 0.314 radians at speed 3, so record 5 has vx = 3 x cos(1.57) = 0.00239, not
// exactly 0. Aimed fits the offset (88, 280) from the enemy's centre to the player's corner, times
// 3, divided by the corner-to-corner distance 317.5, which gives (0.8315, 2.6455).
struct VolleyCase {
    const char* name;
    FireFn fire;
    // Index into BulletPools. Each row has its own pool, which is what lets the test check that
    // the other pools stay empty.
    i32 pool;
    i32 age;  // the enemy's age when it is asked to fire with cadence 150
    // The complete volley, not a sample: its size is also the expected number of active records.
    std::vector<Shot> shots;
};

// One enemy of a 32 x 40 kind at (200, 100), the player at (304, 400), the
// generator from seed 1, cadence 150 and height limit 250.
const VolleyCase kVolleys[] = {
    {"Aimed", Bullet_FireAimed, 23, 151, {{0, 216.0f, 120.0f, 0.8314558f, 2.645541f}}},
    {"Homing", Bullet_FireHoming, 22, 150, {{0, 216.0f, 120.0f, 0.0f, 0.0f}}},
    {"Aimed3Way",
     Bullet_FireAimed3Way,
     21,
     151,
     {{0, 216.0f, 120.0f, 0.8314558f, 2.645541f},
      {1, 216.0f, 120.0f, 1.685752f, 2.20192f},
      {2, 216.0f, 120.0f, -0.1230253f, 2.770392f}}},
    {"Aimed9Way",
     Bullet_FireAimed9Way,
     20,
     151,
     {{0, 216.0f, 120.0f, 0.8314558f, 2.645541f},
      {1, 216.0f, 120.0f, 1.476593f, 2.347314f},
      {2, 216.0f, 120.0f, -0.02631414f, 2.772998f},
      {3, 216.0f, 120.0f, 2.1294f, 1.776475f},
      {4, 216.0f, 120.0f, -0.8815109f, 2.629286f},
      {5, 216.0f, 120.0f, 2.573977f, 1.031917f},
      {6, 216.0f, 120.0f, -1.650506f, 2.228461f},
      {7, 216.0f, 120.0f, 2.766847f, 0.1864501f},
      {8, 216.0f, 120.0f, -2.258101f, 1.609718f}}},
    {"Ring",
     Bullet_FireRing,
     19,
     151,
     {{0, 216.0f, 120.0f, 3.0f, 0.0f},
      {1, 216.0f, 120.0f, 2.853317f, 0.9265966f},
      {2, 216.0f, 120.0f, 2.427613f, 1.762583f},
      {3, 216.0f, 120.0f, 1.764515f, 2.426208f},
      {4, 216.0f, 120.0f, 0.9288684f, 2.852578f},
      {5, 216.0f, 120.0f, 0.00238898f, 2.999999f},
      {6, 216.0f, 120.0f, -0.9243241f, 2.854054f},
      {7, 216.0f, 120.0f, -1.760649f, 2.429015f},
      {8, 216.0f, 120.0f, -2.424802f, 1.766447f},
      {9, 216.0f, 120.0f, -2.851838f, 0.9311397f},
      {10, 216.0f, 120.0f, -2.999996f, 0.004777959f},
      {11, 216.0f, 120.0f, -2.854789f, -0.922051f},
      {12, 216.0f, 120.0f, -2.430417f, -1.758714f},
      {13, 216.0f, 120.0f, -1.768377f, -2.423395f},
      {14, 216.0f, 120.0f, -0.9334104f, -2.851095f},
      {15, 216.0f, 120.0f, -0.007166934f, -2.999991f},
      {16, 216.0f, 120.0f, 0.9197774f, -2.855523f},
      {17, 216.0f, 120.0f, 1.756778f, -2.431816f},
      {18, 216.0f, 120.0f, 2.421986f, -1.770306f},
      {19, 216.0f, 120.0f, 2.850351f, -0.9356805f}}},
    {"Shower",
     Bullet_FireShower,
     18,
     151,
     {{0, 216.0f, 120.0f, -1.833333f, 0.0f},
      {1, 216.0f, 120.0f, 0.3333333f, 0.0f},
      {2, 216.0f, 120.0f, -0.6666667f, 0.0f},
      {3, 216.0f, 120.0f, 1.666667f, 0.0f},
      {4, 216.0f, 120.0f, -2.333333f, 0.0f},
      {5, 216.0f, 120.0f, 0.6666667f, 0.0f},
      {6, 216.0f, 120.0f, -0.5f, 0.0f},
      {7, 216.0f, 120.0f, 0.5f, 0.0f},
      {8, 216.0f, 120.0f, -1.166667f, 0.0f},
      {9, 216.0f, 120.0f, 2.333333f, 0.0f}}},
    {"ShowerSingle", Bullet_FireShowerSingle, 17, 151, {{0, 216.0f, 120.0f, 1.833333f, 0.0f}}},
    {"CornerDrop", Bullet_FireCornerDrop, 16, 151, {{0, 200.0f, 140.0f, 0.0f, 4.0f}, {1, 232.0f, 140.0f, 0.0f, 4.0f}}},
    {"OrbitPair", Bullet_FireOrbitPair, 14, 151, {{0, 200.0f, 100.0f, 0.6550865f, 1.889672f}}},
    {"CornerZigzag",
     Bullet_FireCornerZigzag,
     13,
     151,
     {{0, 200.0f, 140.0f, 1.0f, 3.0f}, {1, 232.0f, 140.0f, -1.0f, 3.0f}}},
    {"Fountain", FireFountain, 12, 151, {{0, 216.0f, 120.0f, 0.0f, 10.0f}}},
    {"Drift", Bullet_FireDrift, 11, 151, {{0, 216.0f, 120.0f, 0.2f, 2.0f}}},
    {"AimedFan",
     Bullet_FireAimedFan,
     10,
     151,
     {{0, 216.0f, 120.0f, 0.3199167f, 0.9474457f},    {1, 216.0f, 120.0f, 0.3519084f, 1.04219f},
      {2, 216.0f, 120.0f, 0.3839001f, 1.136935f},     {3, 216.0f, 120.0f, 0.4158917f, 1.231679f},
      {4, 216.0f, 120.0f, 0.4478834f, 1.326424f},     {5, 216.0f, 120.0f, 0.4798751f, 1.421169f},
      {6, 216.0f, 120.0f, 0.5118667f, 1.515913f},     {7, 216.0f, 120.0f, 0.6245307f, 0.7810003f},
      {8, 216.0f, 120.0f, 0.6869838f, 0.8591004f},    {9, 216.0f, 120.0f, 0.7494369f, 0.9372004f},
      {10, 216.0f, 120.0f, 0.8118899f, 1.0153f},      {11, 216.0f, 120.0f, 0.874343f, 1.0934f},
      {12, 216.0f, 120.0f, 0.936796f, 1.1715f},       {13, 216.0f, 120.0f, 0.9992491f, 1.249601f},
      {14, 216.0f, 120.0f, -0.02324519f, 0.9997298f}, {15, 216.0f, 120.0f, -0.02556971f, 1.099703f},
      {16, 216.0f, 120.0f, -0.02789424f, 1.199676f},  {17, 216.0f, 120.0f, -0.03021873f, 1.299649f},
      {18, 216.0f, 120.0f, -0.0325433f, 1.399622f},   {19, 216.0f, 120.0f, -0.0348678f, 1.499595f},
      {20, 216.0f, 120.0f, -0.03719233f, 1.599568f}}},
    {"AimedLine",
     Bullet_FireAimedLine,
     9,
     151,
     {{0, 216.0f, 120.0f, 0.6550865f, 1.940064f},
      {1, 216.0f, 120.0f, 0.6878408f, 2.037067f},
      {2, 216.0f, 120.0f, 0.7205951f, 2.13407f},
      {3, 216.0f, 120.0f, 0.7533494f, 2.231073f},
      {4, 216.0f, 120.0f, 0.7861038f, 2.328077f},
      {5, 216.0f, 120.0f, 0.8188581f, 2.42508f},
      {6, 216.0f, 120.0f, 0.8516124f, 2.522083f}}},
    {"CornerCross",
     Bullet_FireCornerCross,
     8,
     151,
     {{0, 200.0f, 140.0f, 1.0f, 3.0f}, {1, 232.0f, 140.0f, -1.0f, 3.0f}}},
    {"AimedSpread",
     Bullet_FireAimedSpread,
     7,
     151,
     {{0, 232.0f, 140.0f, 0.5543039f, 1.763694f},
      {1, 232.0f, 140.0f, 0.7543039f, 1.963694f},
      {2, 232.0f, 140.0f, 0.4543039f, 1.663694f},
      {3, 232.0f, 140.0f, 0.7543039f, 1.863694f},
      {4, 232.0f, 140.0f, 0.5543039f, 1.763694f},
      {5, 232.0f, 140.0f, 0.6543039f, 1.963694f},
      {6, 232.0f, 140.0f, 0.3543039f, 1.563694f}}},
    {"Boomerang", Bullet_FireBoomerang, 6, 151, {{0, 216.0f, 120.0f, 0.0f, 10.0f}}},
    {"Lob3",
     Bullet_FireLob3,
     5,
     151,
     {{0, 216.0f, 120.0f, 0.0f, 8.0f}, {1, 216.0f, 120.0f, 1.0f, 8.0f}, {2, 216.0f, 120.0f, -1.0f, 8.0f}}},
    {"Fan3DownFast",
     Bullet_FireFan3DownFast,
     4,
     151,
     {{0, 216.0f, 120.0f, 0.0f, 5.0f},
      {1, 216.0f, 120.0f, 1.709269f, 4.698766f},
      {2, 216.0f, 120.0f, -1.709269f, 4.698766f}}},
    {"Spiral5",
     Bullet_FireSpiral5,
     3,
     151,
     {{0, 216.0f, 120.0f, 0.0f, 0.0f},
      {1, 216.0f, 120.0f, 0.0f, 0.0f},
      {2, 216.0f, 120.0f, 0.0f, 0.0f},
      {3, 216.0f, 120.0f, 0.0f, 0.0f},
      {4, 216.0f, 120.0f, 0.0f, 0.0f}}},
    {"Fan3Down",
     Bullet_FireFan3Down,
     2,
     151,
     {{0, 216.0f, 120.0f, 0.0f, 1.0f},
      {1, 216.0f, 120.0f, 0.3418538f, 0.9397531f},
      {2, 216.0f, 120.0f, -0.3418538f, 0.9397531f}}},
    {"Spiral24",
     Bullet_FireSpiral24,
     1,
     151,
     {{0, 216.0f, 120.0f, 1.0f, 0.0f},   {1, 216.0f, 120.0f, -1.0f, 0.0f},  {2, 216.0f, 120.0f, 1.0f, 0.0f},
      {3, 216.0f, 120.0f, -1.0f, 0.0f},  {4, 216.0f, 120.0f, 1.0f, 0.0f},   {5, 216.0f, 120.0f, -1.0f, 0.0f},
      {6, 216.0f, 120.0f, 1.0f, 0.0f},   {7, 216.0f, 120.0f, -1.0f, 0.0f},  {8, 216.0f, 120.0f, 1.0f, 0.0f},
      {9, 216.0f, 120.0f, -1.0f, 0.0f},  {10, 216.0f, 120.0f, 1.0f, 0.0f},  {11, 216.0f, 120.0f, -1.0f, 0.0f},
      {12, 216.0f, 120.0f, 1.0f, 0.0f},  {13, 216.0f, 120.0f, -1.0f, 0.0f}, {14, 216.0f, 120.0f, 1.0f, 0.0f},
      {15, 216.0f, 120.0f, -1.0f, 0.0f}, {16, 216.0f, 120.0f, 1.0f, 0.0f},  {17, 216.0f, 120.0f, -1.0f, 0.0f},
      {18, 216.0f, 120.0f, 1.0f, 0.0f},  {19, 216.0f, 120.0f, -1.0f, 0.0f}, {20, 216.0f, 120.0f, 1.0f, 0.0f},
      {21, 216.0f, 120.0f, -1.0f, 0.0f}, {22, 216.0f, 120.0f, 1.0f, 0.0f},  {23, 216.0f, 120.0f, -1.0f, 0.0f}}},
    {"Fan5Down",
     Bullet_FireFan5Down,
     0,
     151,
     {{0, 216.0f, 120.0f, 0.0f, 2.0f},
      {1, 216.0f, 120.0f, 0.5083604f, 1.934314f},
      {2, 216.0f, 120.0f, -0.617731f, 1.902211f},
      {3, 216.0f, 120.0f, 1.080947f, 1.682722f},
      {4, 216.0f, 120.0f, -1.175055f, 1.618408f}}},
};

// Puts the shared global pools, flags, player and generator into one known state with a single
// enemy ready to fire. The tests also call SetUp themselves between cases, so it must reset
// everything an earlier case may have changed.
class BulletPatternTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Enemy_ClearAll();
        Bullet_ClearAll();
        // These are globals that outlive a test. A bRevival left at 1 by the revival case would
        // stop the patterns from firing in whatever runs next.
        bDemo = bWarning = bGameOverExit = bRevival = 0;
        Player = {};
        Player.x = 304.0f;
        Player.y = 400.0f;
        // Seeding here, and not once per run, keeps a case's random values independent of how many
        // numbers earlier cases drew, so rows can be added or reordered.
        KestMath::SetRandomSeed(1);
        // The size sets the muzzle points: the centre is (200 + 32 / 2, 100 + 40 / 2) = (216,
        // 120), and the lower corners are (200, 140) and (232, 140). Changing it invalidates the
        // expected positions.
        images_[0] = {0, 0, 32, 40, 0};
        for (i32 p = 0; p < kBulletPoolCount; ++p) Bullet_InitPool(BulletPools[p], 0, kBulletPoolSize, 0xFFFFFFFF, 0);
        EnemySpawnRecord spawn = {};
        spawn.count = 1;
        // Initialise the pool first and place the enemy afterwards, so that the values below are
        // the ones the patterns see.
        Enemy_InitPool(enemies_, &spawn, 0, 5, 0xFFFFFFFF, 0);
        enemies_[0].active = 1;
        enemies_[0].x = 200.0f;
        enemies_[0].y = 100.0f;
        // One past the cadence of 150, so the next call fires at once. Homing is the exception and
        // needs exactly 150.
        enemies_[0].age = 151;
    }

    // Adds up the active fields, which gives a count as long as they hold only 0 or 1.
    static i32 ActiveCount(const EnemyBullet* pool)
    {
        i32 n = 0;
        for (i32 i = 0; i < kBulletPoolSize; ++i) n += pool[i].active;
        return n;
    }

    // Points at the global pool, not a copy, so changes made through it last until the next SetUp.
    Enemy* enemies_ = EnemyPools[0];
    EnemyImageEntry images_[kEnemyTableRows] = {};
};

}  // namespace

TEST_F(BulletPatternTest, FirstVolleyOfEveryPattern)
{
    for (const VolleyCase& c : kVolleys) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once for the test; this call gives each row an empty
        // pool, a fresh seed and the enemy back in place.
        SetUp();
        enemies_[0].age = c.age;
        c.fire(enemies_, images_, 150, 250);
        const EnemyBullet* pool = BulletPools[c.pool];
        // Catches surplus bullets, which the loop over the listed shots would not notice.
        EXPECT_EQ(ActiveCount(pool), static_cast<i32>(c.shots.size()));
        for (const Shot& s : c.shots) {
            SCOPED_TRACE("record " + std::to_string(s.index));
            const EnemyBullet& b = pool[s.index];
            EXPECT_EQ(b.active, 1);
            // The table holds rounded decimals, so the comparison allows a small error, tighter
            // for velocities because they are much smaller than positions.
            EXPECT_NEAR(b.x, s.x, 1e-4);
            EXPECT_NEAR(b.y, s.y, 1e-4);
            EXPECT_NEAR(b.vx, s.vx, 1e-5);
            EXPECT_NEAR(b.vy, s.vy, 1e-5);
        }
        // Firing sets the age back to 0, which is what starts the next cadence period.
        EXPECT_EQ(enemies_[0].age, 0);
        // No other pool is touched, but the orbit pair's partner pool.
        for (i32 p = 0; p < kBulletPoolCount; ++p) {
            if (p == c.pool) continue;
            // The orbit pair puts its second bullet in pool 15, so that pool must hold exactly one
            // record after pattern 14. All remaining pools must be empty.
            EXPECT_EQ(ActiveCount(BulletPools[p]), c.pool == 14 && p == 15 ? 1 : 0) << "pool " << p;
        }
    }
}

// The spirals start at the enemy's centre with radius 0 and their own
// angles; the 24-bullet spiral's vx is its turning sense.
TEST_F(BulletPatternTest, SpiralsStartFromTheCentre)
{
    Bullet_FireSpiral5(enemies_, images_, 150, 250);
    for (i32 b = 0; b < 5; ++b) {
        const EnemyBullet& s = BulletPools[3][b];
        // The five arms are 0.5 radians apart: 0, 0.5, 1, 1.5 and 2.
        EXPECT_FLOAT_EQ(s.angle, 0.5f * b);
        EXPECT_FLOAT_EQ(s.radius, 0.0f);
        EXPECT_FLOAT_EQ(s.originX, 216.0f);
        EXPECT_FLOAT_EQ(s.originY, 120.0f);
    }
    // The first spiral reset the age to 0, so without this the second pattern would not fire.
    enemies_[0].age = 151;
    Bullet_FireSpiral24(enemies_, images_, 150, 250);
    // The last of the 24 arms. The product is taken in double and then narrowed, giving about
    // 12.037, which is more than a full turn: the angle is stored without being wrapped.
    EXPECT_FLOAT_EQ(BulletPools[1][23].angle, static_cast<f32>(23 * 0.5233333333333334));
    EXPECT_FLOAT_EQ(BulletPools[1][23].originY, 120.0f);
}

// Cadence 150: the first shot in the 151st moving frame, again 151 moving
// frames later; an enemy at or below the limit, a dying one or any during a
// revival does not fire, and a frozen one does not age.
TEST_F(BulletPatternTest, CadenceLimitAndWhoFires)
{
    EnemySpawnRecord spawn = {};
    spawn.count = 1;
    spawn.x[0] = 200;
    spawn.t[0] = 200;
    Enemy_InitPool(enemies_, &spawn, 0, 5, 0xFFFFFFFF, 0);
    // Matches the spawn record's t for the first move only; the loop then sets another value.
    ScrollValue = 200.0f;
    std::vector<i32> shots;
    for (i32 frame = 1; frame <= 400; ++frame) {
        // The limit of 2000 keeps height out of this part, leaving the cadence as the thing that
        // decides when a shot comes.
        Bullet_FireAimed(enemies_, images_, 150, 2000);
        // No bullet mover runs in this loop, so the active count only grows, and a rise marks a
        // frame with a shot. The age is 151 after 151 moves, so frame 152 fires and resets it;
        // that frame's own move makes it 1, and frame 303 fires next. A third shot would fall in
        // frame 454, after the loop ends.
        if (ActiveCount(BulletPools[23]) > static_cast<i32>(shots.size())) shots.push_back(frame);
        Enemy_MoveStraight(enemies_, &spawn, images_);
        ScrollValue = 1000.0f;
    }
    // Fired in the frame after the 151st move, before that frame's move.
    EXPECT_EQ(shots, (std::vector<i32>{152, 303}));

    struct Case {
        const char* what;
        f32 y;
        i32 hitPoints;
        i32 active;
        bool revival;
        bool fires;
    };
    // The limit itself is excluded: 249.5 fires and 250 does not. Hit points of -1 hold back an
    // enemy only while active is 1; both rows with active 0 expect a full ring.
    const Case kCases[] = {
        {"above the limit", 249.5f, 5, 1, false, true},   {"at the limit", 250.0f, 5, 1, false, false},
        {"below the limit", 300.0f, 5, 1, false, false},  {"dying", 100.0f, -1, 1, false, false},
        {"dead and removed", 100.0f, -1, 0, false, true}, {"left alive", 100.0f, 5, 0, false, true},
        {"in a revival", 100.0f, 5, 1, true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Must come before the overrides below, since it would undo them, and it also clears
        // bRevival from the previous row.
        SetUp();
        enemies_[0].y = c.y;
        enemies_[0].hitPoints = c.hitPoints;
        enemies_[0].active = c.active;
        bRevival = c.revival;
        Bullet_FireRing(enemies_, images_, 150, 250);
        EXPECT_EQ(ActiveCount(BulletPools[19]), c.fires ? 20 : 0);
    }

    // The homing pattern needs the age to equal the cadence.
    SetUp();
    // The aimed patterns fire at this age, but homing fires at 150 and must stay silent at 151.
    enemies_[0].age = 151;
    Bullet_FireHoming(enemies_, images_, 150, 250);
    EXPECT_EQ(ActiveCount(BulletPools[22]), 0);
}

// The ring tests records j, j+3, j+9 and j+15 of each 20-record burst: a
// flying j+1 is taken over, a flying j+3 moves the search on. It never
// starts at 580, so with every other burst blocked it does not fire.
TEST_F(BulletPatternTest, BurstSearchOnPreparedPools)
{
    EnemyBullet* ring = BulletPools[19];
    ring[1].active = 1;
    // A marker speed no ring bullet has: finding 2.853317 there afterwards proves the flying
    // record was overwritten, not skipped.
    ring[1].vx = 99.0f;
    Bullet_FireRing(enemies_, images_, 150, 250);
    EXPECT_EQ(ring[0].active, 1);
    EXPECT_FLOAT_EQ(ring[1].vx, 2.853317f);
    EXPECT_EQ(ring[20].active, 0);

    SetUp();
    // Record 3 is one of those tested, so the burst from 0 is rejected whole and the ring takes
    // records 20 to 39.
    ring[3].active = 1;
    Bullet_FireRing(enemies_, images_, 150, 250);
    EXPECT_EQ(ring[0].active, 0);
    EXPECT_EQ(ring[20].active, 1);
    EXPECT_EQ(ring[39].active, 1);

    struct Case {
        const char* name;
        FireFn fire;
        i32 pool;
        // The distance between two possible burst starts, followed by the record from which the
        // test expects the pool's tail to stay free.
        i32 step;
        i32 firstUnused;
    };
    const Case kCases[] = {
        {"ring", Bullet_FireRing, 19, 20, 580},
        {"aimed fan", Bullet_FireAimedFan, 10, 21, 588},
        {"24 spiral", Bullet_FireSpiral24, 1, 24, 576},
        {"5-way fan", Bullet_FireFan5Down, 0, 5, 599},
        {"corner drop", Bullet_FireCornerDrop, 16, 1, 598},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EnemyBullet* pool = BulletPools[c.pool];
        // One flying bullet at each burst's first record is enough to reject that burst. For the
        // ring this marks 0, 20 and so on up to 560, leaving the burst at 580 free but out of
        // reach.
        for (i32 j = 0; j < c.firstUnused; j += c.step) pool[j].active = 1;
        Bullet_FireShower(enemies_, images_, 150, 250);  // another pool
        // The shower has just fired and reset the age. Without this line the pattern would stay
        // silent because of its cadence, and the test would pass without exercising the search.
        enemies_[0].age = 151;
        const i32 before = ActiveCount(pool);
        c.fire(enemies_, images_, 150, 250);
        EXPECT_EQ(ActiveCount(pool), before);
        for (i32 i = c.firstUnused; i < kBulletPoolSize; ++i) EXPECT_EQ(pool[i].active, 0) << i;
        EXPECT_EQ(BulletPools[c.pool + 1][0].active, c.pool + 1 == 18 ? 1 : 0);
    }

    // The last free record of a one-record pattern is record 599, and the
    // neighbouring pool's first record stays as it was.
    SetUp();
    // Leaves record 599 of pool 22 as the only free one there, so the last check can tell whether
    // an aimed shot landed in the wrong pool.
    for (i32 i = 0; i < 599; ++i) BulletPools[22][i].active = 1;
    Bullet_FireAimed(enemies_, images_, 150, 250);
    // The first aimed shot already took record 0; this fills the rest up to 598, so the second
    // shot has a single place to go.
    for (i32 i = 0; i < 599; ++i) BulletPools[23][i].active = 1;
    enemies_[0].age = 151;
    Bullet_FireAimed(enemies_, images_, 150, 250);
    EXPECT_EQ(BulletPools[23][599].active, 1);
    EXPECT_EQ(BulletPools[22][599].active, 0);
}

// Aims whose scaling distance is 0 go straight down at the pattern's speed
// instead of taking a direction that is not a number.
TEST_F(BulletPatternTest, AimsWithNoDistanceGoStraightDown)
{
    struct Case {
        const char* name;
        FireFn fire;
        i32 pool;
        f32 px, py;  // the player's corner
        f32 vy;
    };
    // Most rows put the player's corner on the enemy's, (200, 100). The fan measures between
    // centres, so its player stands at y 92: with a centre 16 right of and 28 below the corner,
    // that gives (216, 120), the enemy's centre.
    const Case kCases[] = {
        {"aimed", Bullet_FireAimed, 23, 200.0f, 100.0f, 3.0f},
        {"aimed line", Bullet_FireAimedLine, 9, 200.0f, 100.0f, 2.0f},
        {"aimed spread", Bullet_FireAimedSpread, 7, 200.0f, 100.0f, 2.0f},
        {"orbit pair", Bullet_FireOrbitPair, 14, 200.0f, 100.0f, 2.0f},
        {"aimed fan (centres)", Bullet_FireAimedFan, 10, 200.0f, 92.0f, 1.0f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Player.x = c.px;
        Player.y = c.py;
        c.fire(enemies_, images_, 150, 250);
        const EnemyBullet& b = BulletPools[c.pool][0];
        EXPECT_EQ(b.active, 1);
        // A velocity that is not a number compares unequal to everything, so this check also fails
        // on a division by zero distance.
        EXPECT_FLOAT_EQ(b.vx, 0.0f);
        // Record 0 carries the pattern's base speed; for the fan that is 1, the slowest of its
        // seven speeds.
        EXPECT_FLOAT_EQ(b.vy, c.vy);
    }
}
