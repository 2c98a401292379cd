// label: maths
#include <string>

#include "KestAnimation.h"
#include "KestLateCalls.h"
#include "KestLog.h"
#include "KestManagerStart.h"
#include "KestMemory.h"
#include "KestTestEnv.h"
#include "KestWorkArea.h"

class KestAnimations : public KestTestEnv {
protected:
    void SetUp() override
    {
        KestTestEnv::SetUp();
        StartLog();
        ASSERT_TRUE(KestStartManager(KestAnimation::Initialize));
    }
    void TearDown() override
    {
        KestAnimation::Finalize();
        KestTestEnv::TearDown();
    }
    // A curve with keys at the given times and values.
    KestHandle Curve(std::initializer_list<std::pair<f32, f32>> keys)
    {
        const KestHandle h = KestAnimation::Create(static_cast<u32>(keys.size()));
        u32 i = 0;
        for (const auto& [time, value] : keys) KestAnimation::SetKey(h, i++, time, value);
        return h;
    }
};

TEST(KestInterpolators, WorkedValues)
{
    EXPECT_EQ(KestAnimation::Linear(0, 255, 60, 30), 127.5);
    EXPECT_EQ(KestAnimation::Linear(10, 20, 60, 60), 20.0);
    EXPECT_EQ(KestAnimation::Linear(10, 20, 60, 0), 10.0);
    EXPECT_EQ(KestAnimation::Linear(0, 255, 60, 90), 382.5);  // not clamped
    EXPECT_EQ(KestAnimation::Accelerate(0, 100, 4, 1), 10.0);
    EXPECT_EQ(KestAnimation::Decelerate(0, 100, 4, 1), 40.0);
    EXPECT_EQ(KestAnimation::Accelerate(0, 100, 4, 4), 100.0);
    EXPECT_EQ(KestAnimation::Decelerate(0, 100, 4, 4), 100.0);
    EXPECT_EQ(KestAnimation::Bezier(3, 7, 11, 0), 3.0f);
    EXPECT_EQ(KestAnimation::Bezier(3, 7, 11, 1), 11.0f);
    EXPECT_EQ(KestAnimation::Bezier(0, 4, 0, 0.5f), 2.0f);
    EXPECT_EQ(KestAnimation::Neville(3, 7, 11, 0), 3.0f);
    EXPECT_EQ(KestAnimation::Neville(3, 8, 5, 0.5f), 8.0f);
    EXPECT_EQ(KestAnimation::Neville(3, 8, 5, 1), 5.0f);
    EXPECT_FLOAT_EQ(KestAnimation::Neville(0, 1, 4, 0.25f), 0.25f);  // the parabola through (0, 0), (0.5, 1), (1, 4)

    f32 h00, h01, h10, h11;
    KestAnimation::HermiteBasis(0.5f, &h00, &h01, &h10, &h11);
    EXPECT_EQ(h00, 0.5f);
    EXPECT_EQ(h01, 0.5f);
    EXPECT_EQ(h10, 0.125f);
    EXPECT_EQ(h11, -0.125f);
}

TEST_F(KestAnimations, KeySearchAndModes)
{
    const KestHandle h = Curve({{0, 0}, {10, 100}, {20, 300}, {30, 300}});
    ASSERT_NE(h, KEST_NONE);
    const KestAnimationSlot& slot = g_workArea->animation.slots[h];
    EXPECT_EQ(KestAnimation::FindKey(slot.keys, 10, 4), &slot.keys[1]);
    EXPECT_EQ(KestAnimation::FindKey(slot.keys, 20, 4), &slot.keys[1]);
    EXPECT_EQ(KestAnimation::FindKey(slot.keys, 30, 4), &slot.keys[2]);
    EXPECT_EQ(KestAnimation::FindKey(slot.keys, -1, 4), nullptr);

    struct Case {
        f32 time;
        u32 mode;
        f32 value;
    } cases[] = {
        {10, 0, 100},
        {20, 0, 100},
        {15, 0, 100},  // step: s = 0 and s = 1 both keep key 1
        {5, 1, 50},
        {15, 1, 200},
        {20, 1, 300},  // linear
        {25, 1, 300},
        {25, 7, 300},  // equal neighbours: s = 0 in every mode
        {15, 3, KestAnimation::Neville(100, 300, 300, 0.5f)},
        {15, 4, KestAnimation::Neville(100, 100, 300, 0.5f)},
        {15, 5, KestAnimation::Bezier(100, 300, 300, 0.5f)},
        {15, 6, KestAnimation::Bezier(100, 100, 300, 0.5f)},
        {10, 7, 100},
        {20, 7, 300},  // Hermite passes through its keys
        {15, 8, 0},    // no such mode
        {30, 5, 0},    // time 30 loops to 0
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(KestAnimation::GetParameter(h, c.time, c.mode), c.value) << c.time << " mode " << c.mode;

    // Looping over the last key's time.
    const KestHandle loop = Curve({{0, 0}, {100, 50}});
    EXPECT_FLOAT_EQ(KestAnimation::GetParameter(loop, 150, 1), KestAnimation::GetParameter(loop, 50, 1));
    EXPECT_FLOAT_EQ(KestAnimation::GetParameter(loop, 150, 1), 25.0f);
}

TEST_F(KestAnimations, NewtonCoefficients)
{
    // The parabola v = t² through three keys; mode 2 reproduces it anywhere.
    const KestHandle h = Curve({{0, 0}, {1, 1}, {3, 9}});
    KestAnimation::ComputeCoefficients(h);
    const f32* c = g_workArea->animation.slots[h].coefficients;
    EXPECT_EQ(c[0], 0.0f);
    EXPECT_EQ(c[1], 1.0f);
    EXPECT_EQ(c[2], 1.0f);
    EXPECT_FLOAT_EQ(KestAnimation::GetParameter(h, 2, 2), 4.0f);
    EXPECT_FLOAT_EQ(KestAnimation::GetParameter(h, 0.5f, 2), 0.25f);
}

TEST_F(KestAnimations, DegenerateCurves)
{
    // One key: its value at every time and in every mode.
    const KestHandle one = Curve({{0, 42}});
    for (u32 mode = 0; mode <= 7; ++mode) {
        for (f32 time : {0.0f, 3.0f, 1000.0f}) EXPECT_EQ(KestAnimation::GetParameter(one, time, mode), 42.0f);
    }
    // No keys: a curve that reads 0 and ignores keys.
    const KestHandle none = KestAnimation::Create(0);
    ASSERT_NE(none, KEST_NONE);
    KestAnimation::SetKey(none, 3, 1, 1);
    KestAnimation::ComputeCoefficients(none);
    EXPECT_EQ(KestAnimation::GetParameter(none, 1, 1), 0.0f);
    EXPECT_TRUE(KestAnimation::Delete(none));

    // Before the first key the curve holds key 0's value.
    const KestHandle late = Curve({{5, 7}, {10, 9}});
    EXPECT_EQ(KestAnimation::GetParameter(late, 2, 1), 7.0f);
    EXPECT_EQ(KestAnimation::GetParameter(one, -5, 1), 42.0f);
    const KestHandle curve = Curve({{0, 1}, {10, 2}});
    EXPECT_EQ(KestAnimation::GetParameter(curve, -3, 1), 1.0f);
}

TEST_F(KestAnimations, HandlesAndSlots)
{
    const KestHandle a = Curve({{0, 1}, {10, 2}});
    const KestHandle b = Curve({{0, 3}, {10, 4}});
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 1u);
    // Bad handles are ignored: none, past the table, unused.
    for (KestHandle bad : {KEST_NONE, 16384u, 77u}) {
        EXPECT_FALSE(KestAnimation::Delete(bad));
        KestAnimation::SetKey(bad, 0, 1, 1);
        KestAnimation::ComputeCoefficients(bad);
        EXPECT_EQ(KestAnimation::GetParameter(bad, 5, 1), 0.0f);
        KestAnimation::Release(bad);
    }
    KestAnimation::Release(a);
    EXPECT_EQ(g_workArea->animation.slots[a].keys, nullptr);
    EXPECT_EQ(KestAnimation::Create(2), a);                 // the lowest free slot again
    EXPECT_EQ(KestAnimation::GetParameter(a, 5, 1), 0.0f);  // fresh keys
    KestAnimation::SetKey(a, 3, 10, 8);                     // index modulo the count: key 1
    EXPECT_EQ(g_workArea->animation.slots[a].lastTime, 10.0f);
    EXPECT_EQ(KestAnimation::GetParameter(a, 5, 1), 4.0f);
}

TEST_F(KestAnimations, FullTableAndFailedAllocations)
{
    for (u32 i = 0; i < 16382; ++i) ASSERT_EQ(KestAnimation::GetFreeSlot(), i);
    ASSERT_EQ(KestAnimation::Create(1), 16382u);
    ASSERT_EQ(KestAnimation::Create(1), 16383u);
    EXPECT_EQ(KestAnimation::Create(1), KEST_NONE);
    EXPECT_EQ(KestAnimation::GetFreeSlot(), KEST_NONE);

    // Keys that do not fit the heap: no handle, and the slot is free again.
    KestAnimation::Release(16383);
    const u32 used = KestMemory::GetBlock()->used;
    EXPECT_EQ(KestAnimation::Create(0x10000000), KEST_NONE);
    EXPECT_EQ(KestAnimation::Create(600000), KEST_NONE);  // the keys fit, not all three arrays
    EXPECT_EQ(KestMemory::GetBlock()->used, used);
    EXPECT_EQ(KestAnimation::Create(1), 16383u);
}

TEST_F(KestAnimations, InitializeAndFinalizeLog)
{
    Curve({{0, 1}, {1, 2}});
    KestAnimation::Finalize();
    EXPECT_EQ(g_workArea->animation.slots, nullptr);
    EXPECT_EQ(KestMemory::GetBlock()->used, 0u);
    const std::string log = ReadLogBody();
    for (const char* text : {"KestAnimationクラスの初期化", "アニメーション用メモリ確保",
                             "　　　最大アニメーション数 [ 16384 ]", "KestAnimationクラスの解放"}) {
        EXPECT_NE(log.find(text), std::string::npos) << text;
    }
    ASSERT_TRUE(KestStartManager(KestAnimation::Initialize));
}

class KestAnimationStart : public KestWorkAreaEnv {};

TEST_F(KestAnimationStart, InitializeFailsWithoutRoomForTheTable)
{
    ASSERT_TRUE(KestMemory::SetWorkArea(0x10000, true));
    StartLog();
    EXPECT_FALSE(KestStartManager(KestAnimation::Initialize));
    EXPECT_NE(ReadLogBody().find("　　　アニメーション用メモリの確保に失敗"), std::string::npos);
    KestAnimation::Finalize();
}

TEST_F(KestAnimations, CallsAfterTheEndDoNothing)
{
    ASSERT_EQ(Curve({{0, 1}, {10, 2}}), 0u);
    KestExpectLateCallsDoNothing({KestAnimation::Finalize,
                                  &g_workArea->animation,
                                  sizeof g_workArea->animation,
                                  {
                                      {nullptr, [] { KestAnimation::Release(0); }},
                                      {nullptr, [] { EXPECT_FALSE(KestAnimation::Delete(0)); }},
                                      {nullptr, [] { KestAnimation::SetKey(0, 0, 1, 1); }},
                                      {nullptr, [] { EXPECT_EQ(KestAnimation::GetParameter(0, 5, 1), 0.0f); }},
                                      {nullptr, [] { EXPECT_EQ(KestAnimation::Create(2), KEST_NONE); }},
                                  }},
                                 [this] { return ReadLogBody(); });
}
