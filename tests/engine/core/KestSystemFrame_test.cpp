// label: spine
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "KestMemory.h"
#include "KestSpineEnv.h"
#include "KestSystem.h"
#include "platform/window/PlatWindow.h"

namespace {

// A clock that moves one tick at every reading and by the time asked for
// at every sleep, with a record of the sleeps.
i64 g_clock = 0;
i64 g_frequency = 1000;
std::vector<u32> g_sleeps;

i64 ReadClock()
{
    return ++g_clock;
}

void Sleep(u32 ms)
{
    g_sleeps.push_back(ms);
    g_clock += static_cast<i64>(ms) * g_frequency / 1000;
}

class KestSystemFrameTest : public KestSpineEnv {
protected:
    void SetUp() override
    {
        KestSpineEnv::SetUp();
        KestSystem::SetTimerSource(ReadClock, Sleep);
    }
    void UseClock(i64 frequency, i64 start)
    {
        g_frequency = frequency;
        g_clock = start;
        g_sleeps.clear();
        g_system->timerFrequency = frequency;
        g_system->highResolutionTimer = 1;
        g_system->previousFrameClock = 0;
    }
};

TEST_F(KestSystemFrameTest, SleepsThenBusyWaitsToThePeriod)
{
    // The call reads the clock twice before it decides: elapsed = start + 2.
    const struct {
        i64 frequency;
        i32 rate;
        i64 start;
        std::vector<u32> sleeps;
        i64 elapsed;
    } cases[] = {
        {600, 60, 2, {9}, 10},    // 4 of 10 ticks gone: (10 - 4) x 1000 / 600 = 10 ms, sleep 9
        {1000, 60, 0, {13}, 16},  // the millisecond clock: 16 ms periods
        {600, 60, 7, {}, 10},     // 1 ms left: no sleep, busy-wait only
        {600, 60, 23, {}, 26},    // a slow frame: no sleep, no wait
        {1000, 0, 6, {0}, 7},     // no limit: one yield, one reading
    };
    for (const auto& c : cases) {
        UseClock(c.frequency, c.start);
        const f32 seconds = KestSystem::SyncFrame(c.rate);
        EXPECT_EQ(g_sleeps, c.sleeps) << c.frequency << " " << c.start;
        EXPECT_EQ(g_system->elapsed, c.elapsed) << c.frequency << " " << c.start;
        EXPECT_EQ(g_system->previousFrameClock, g_system->now);
        EXPECT_FLOAT_EQ(seconds, static_cast<f32>(static_cast<f64>(c.elapsed) / static_cast<f64>(c.frequency)));
        EXPECT_EQ(KestSystem::GetTargetFrameRate(), c.rate);
    }
}

TEST_F(KestSystemFrameTest, StatisticsCoverTheFirstSecondFromTheFirstFrame)
{
    UseClock(600, 100);
    g_system->previousFrameClock = 100;  // where the second boot phase measured from
    KestSystem::ShowFrameRate();
    KestSystem::SetTitle("T");
    ASSERT_TRUE(KestSystem::CreateMainWindow());
    for (int frame = 0; frame < 60; ++frame) {
        KestSystem::AddPolygonCount(120);
        KestSystem::AddPolygonCount3D(6);
        KestSystem::SyncFrame(60);
        if (frame < 59) {
            EXPECT_EQ(KestSystem::GetFPS(), 0u) << frame;
        }
    }
    EXPECT_EQ(KestSystem::GetFrameCount(), 60u);
    EXPECT_EQ(KestSystem::GetFPS(), 60u);
    EXPECT_EQ(KestSystem::GetPPS(), 7200u);
    EXPECT_EQ(KestSystem::GetPPF(), 120u);
    EXPECT_EQ(KestSystem::GetPPF3D(), 6u);
    EXPECT_EQ(plat::GetWindowText(g_system->mainWindow), "T FPS[60] PPS[7200] PPF[120] PPF3D[6]");
}

TEST_F(KestSystemFrameTest, ADamagedGuardWordShowsTheBoxAndEndsAtTheNextPump)
{
    UseClock(600, 0);
    KestSystem::SetUseFlags(KEST_USE_DIRECT3D);
    ASSERT_TRUE(KestSystem::CreateMainWindow());
    ASSERT_TRUE(KestSystem::PumpMessages(false));
    u8* block = static_cast<u8*>(KEST_ALLOC_QUIET(10));
    block[10] ^= 0xFF;  // one byte past the end
    KestSystem::SyncFrame(60);
    EXPECT_EQ(KestSpine_Boxes(),
              (std::vector<std::string>{"メモリエラー: メモリリークが発生しました\nアプリケーションを終了します\n"
                                        "詳細はログを参照して下さい。"}));
    EXPECT_EQ(KestSystem::GetFrameCount(), 1u);  // the frame went on
    EXPECT_FALSE(KestSystem::PumpMessages(false));
    block[10] ^= 0xFF;
    KestMemory::FreeQuiet(block);
}

TEST_F(KestSystemFrameTest, ScaleUsesTheVirtualScreenRatio)
{
    KestSystem::SetVirtualScreenSize(800, 600, 640, 480);
    EXPECT_FLOAT_EQ(KestSystem::ScaleX(100.0f), 125.0f);
    EXPECT_FLOAT_EQ(KestSystem::ScaleY(100.0f), 125.0f);
}

}  // namespace
