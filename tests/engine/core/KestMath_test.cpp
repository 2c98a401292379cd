// label: maths
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "KestLog.h"
#include "KestManagerStart.h"
#include "KestMathFixture.h"
#include "KestMemory.h"
#include "KestWorkArea.h"

using KestMathTables = KestMathEnv;

TEST_F(KestMathTables, SineTableSpotValues)
{
    // A full turn is 65536 units, so 16384 is a quarter turn, and angles outside one turn wrap:
    // -16384 reads the same as 49152. The sine at half a turn is not zero but the small residue
    // that pi rounded to a float leaves.
    struct Case {
        i32 angle;
        f32 sine;
    } cases[] = {{0, 0.0f}, {65536, 0.0f}, {16384, 1.0f}, {49152, -1.0f}, {-16384, -1.0f}, {32768, -8.742278e-08f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(KestMath::Sin(c.angle), c.sine) << c.angle;
    EXPECT_EQ(KestMath::Cos(0), 1.0f);
    // The cosine is the sine a quarter turn further on. Here -16384 + 16384 lands on 0 and gives
    // an exact zero; below, 16384 plus three whole turns lands on 32768, so the residue from the
    // table above comes back instead of zero.
    EXPECT_EQ(KestMath::Cos(-16384), 0.0f);
    f32 s, c;
    KestMath::SinCos(16384 + 65536 * 3, &s, &c);
    EXPECT_EQ(s, 1.0f);
    EXPECT_EQ(c, KestMath::Sin(32768));
}

TEST_F(KestMathTables, ArctangentTableEnds)
{
    const i32* table = g_workArea->math.atanTable;
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[8191], 8191);
    // An exact eighth of a turn would be 8192, but the last entry repeats 8191. The diagonals in
    // the next test follow from it: 32768 - 8191 = 24577, 32768 + 8191 = 40959 and 65536 - 8191 =
    // 57345.
    EXPECT_EQ(table[8192], 8191);
}

TEST_F(KestMathTables, Atan2Directions)
{
    // The zero vector has no direction and gives 16384. A direction just below +x gives 65536, not
    // 0, so results run from 0 to 65536 with both ends included.
    struct Case {
        i32 x, y, angle;
    } cases[] = {
        {0, 0, 16384},
        {5, 0, 0},
        {-5, 0, 32768},
        {0, -5, 49152},
        {0, 5, 16384},
        {1, 1, 8191},
        {-1, 1, 24577},
        {-1, -1, 40959},
        {1, -1, 57345},
        {10000, -1, 65536},
        {1, 10000, 16384},
        {3, 4, 9673},
        // Past the 32-bit product range the result stays that of the direction.
        {INT_MAX, INT_MAX, 8191},
        {INT_MIN, INT_MIN, 40959},
        {1000000, -1000000, 57345},
        {300000, 1, 0},
        {INT_MIN, 0, 32768},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KestMath::Atan2(c.x, c.y), c.angle) << c.x << ", " << c.y;
        EXPECT_EQ(KestMath::Atan2Float(static_cast<f32>(c.x), static_cast<f32>(c.y)), c.angle) << c.x << ", " << c.y;
    }
}

TEST_F(KestMathTables, Atan2FloatInvertsTheSineTable)
{
    // The step is odd and so shares no factor with 65536, which spreads the 66 angles over
    // differing table positions. Scaling both parts by 1000 leaves the direction as it was.
    for (i32 angle = 0; angle < 65536; angle += 997) {
        const i32 back = KestMath::Atan2Float(KestMath::Cos(angle) * 1000.0f, KestMath::Sin(angle) * 1000.0f);
        // The mask folds a result of 65536 onto 0 before the comparison.
        EXPECT_LE(std::abs((back & 0xFFFF) - angle), 2) << angle;
    }
}

TEST_F(KestMathTables, Atan2FloatOfDamagedFloatsStaysInRange)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 inf = std::numeric_limits<f32>::infinity();
    // Quotients of these pairs can be NaN, infinite or underflow, and turning such a value into an
    // integer index is undefined in C++. Most of them have no right answer, so the loop checks
    // just the range.
    const f32 pairs[][2] = {{nan, 1}, {1, nan}, {nan, nan}, {inf, inf}, {-inf, 1}, {1, -inf}, {1e38f, 1e-38f}};
    for (const auto& p : pairs) {
        const i32 angle = KestMath::Atan2Float(p[0], p[1]);
        EXPECT_GE(angle, 0);
        EXPECT_LE(angle, 65536);
    }
    // An infinite y against a finite x still has a clear direction, straight down, and must keep
    // it.
    EXPECT_EQ(KestMath::Atan2Float(1, -inf), 49152);
}

TEST_F(KestMathTables, RotateVector2D)
{
    // A positive angle turns +x towards +y; the half turn below negates both parts.
    f32 v[2] = {1, 0};
    KestMath::RotateVector2D(v, 16384);
    EXPECT_NEAR(v[0], 0.0f, 1e-6f);
    EXPECT_NEAR(v[1], 1.0f, 1e-6f);
    f32 w[2] = {3, 4};
    KestMath::RotateVector2D(w, 32768);
    EXPECT_NEAR(w[0], -3.0f, 1e-5f);
    EXPECT_NEAR(w[1], -4.0f, 1e-5f);
}

TEST_F(KestMathTables, DrawsAfterAKnownSeed)
{
    KestMath::SetRandomSeed(1);
    EXPECT_EQ(KestMath::RandomRaw(), 41);
    EXPECT_EQ(KestMath::RandomRaw(), 18467);

    // Each product consumes its fixed number of draws: 2, 2, 1, 1.
    KestMath::SetRandomSeed(1);
    EXPECT_EQ(KestMath::Rand(), 41 * 18467);
    EXPECT_EQ(KestMath::RandomInt(3, 3), 3);
    EXPECT_EQ(KestMath::RandomFloat(2.0f, 2.0f), 2.0f);
    // This is the sixth draw: Rand took two, RandomInt two and RandomFloat one. The two calls with
    // equal bounds use up their draws although their results are fixed.
    EXPECT_FLOAT_EQ(KestMath::RandomUnit(), 15724.0f / 32767.0f);

    KestMath::SetRandomSeed(1);
    EXPECT_FLOAT_EQ(KestMath::RandomUnit(), 41.0f / 32767.0f);
    EXPECT_FLOAT_EQ(KestMath::RandomFloat(-1.0f, 1.0f), 18467.0f / 32767.0f * 2.0f - 1.0f);
    KestMath::SetRandomSeed(1);
    // The two draws are multiplied and reduced by the width of the range: 41 * 18467 = 757147,
    // which leaves 7. With the bounds -10 and -1 the same product gives 7 - 10 = -3.
    EXPECT_EQ(KestMath::RandomInt(0, 9), 757147 % 10);
    KestMath::SeedRandom(1);
    EXPECT_EQ(KestMath::RandomInt(-10, -1), 757147 % 10 - 10);
}

TEST_F(KestMathTables, RandomIntOutsideTheCallersRange)
{
    // An empty range gives min instead of dividing by zero, and a range
    // wider than 32 bits does not overflow.
    KestMath::SetRandomSeed(1);
    EXPECT_EQ(KestMath::RandomInt(5, 4), 5);
    KestMath::SetRandomSeed(1);
    // The width here is 2 to the 32nd, which would wrap to zero in 32 bits. The product is below
    // the width, so it is added to the minimum unreduced.
    EXPECT_EQ(KestMath::RandomInt(INT_MIN, INT_MAX), INT_MIN + 757147);
}

TEST_F(KestMathTables, EachThreadStartsFromStateOne)
{
    // Seeding this thread must not reach the new one, whose first draw is the 41 that follows seed
    // 1.
    KestMath::SetRandomSeed(12345);
    i32 first = -1;
    std::thread([&first] { first = KestMath::RandomRaw(); }).join();
    EXPECT_EQ(first, 41);
}

TEST_F(KestMathTables, FinalizeFreesBothTables)
{
    StartLog();
    KestMath::Finalize();
    EXPECT_EQ(g_workArea->math.sineTable, nullptr);
    EXPECT_EQ(g_workArea->math.atanTable, nullptr);
    EXPECT_NE(ReadLogBody().find("KestMathクラスの解放"), std::string::npos);
    // The fixture's TearDown calls Finalize again, so the tables are put back first.
    ASSERT_TRUE(KestStartManager(KestMath::Initialize));
}

// Starts without the maths tables, since the test has to run their set-up itself on heaps of its
// own sizes.
class KestMathStart : public KestWorkAreaEnv {};

TEST_F(KestMathStart, InitializeLogsAndFailsOnASmallHeap)
{
    struct Case {
        u32 heap;
        bool ok;
    } cases[] = {{0x20000, false}, {0x42000, false}, {0x60000, true}};
    for (const Case& c : cases) {
        // Each pass begins with a new heap, so a block left from the pass before cannot change the
        // outcome.
        KestMemory::Finalize();
        ASSERT_TRUE(KestStartManager(KestMemory::Initialize));
        ASSERT_TRUE(KestMemory::SetWorkArea(c.heap, true));
        StartLog();
        EXPECT_EQ(KestStartManager(KestMath::Initialize), c.ok) << c.heap;
        EXPECT_NE(ReadLogBody().find("KestMathクラスの初期化"), std::string::npos);
        KestMath::Finalize();
        // Finalize also runs after the failed starts, and zero use shows that nothing a partial
        // set-up had taken stays behind.
        EXPECT_EQ(KestMemory::GetBlock()->used, 0u) << c.heap;
        KestLog::Close();
    }
}
