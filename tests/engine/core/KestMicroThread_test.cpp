// label: core
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KestManagerStart.h"
#include "KestMicroThread.h"
#include "KestSpineEnv.h"
#include "KestSystem.h"
#include "KestWorkArea.h"

namespace {

// Fibers record their slot number, so the marks for the main loop and for a resumed fiber lie
// outside the slots 0 to 31.
constexpr int kMain = -1;
constexpr int kResumed = 100;

// The fiber procedures and the pump take no arguments, so they leave their traces in these
// globals. The order of entries in g_turns is the order in which control was passed.
std::vector<int> g_turns;
std::vector<int> g_exits;
int g_pumps = 0;
i64 g_clock = 0;
f32 g_loadSeen = 0.0f;

// Fiber 0 suspends itself on its second turn.
void Fiber0()
{
    for (int turn = 1;; ++turn) {
        g_turns.push_back(0);
        if (turn == 2) {
            // Control comes back from this call after Resume, so the mark below is recorded in the
            // middle of the same turn and not at the start of a new one.
            KestMicroThread::Suspend(0);
            g_turns.push_back(kResumed);
        }
        // A false result means that the main loop is ending. The fiber then leaves its loop and
        // calls Exit itself.
        if (!KestMicroThread::Switch(0)) break;
    }
    g_exits.push_back(0);
    KestMicroThread::Exit(0);
}

// Fiber 3 takes 5 ticks of the clock every turn.
void Fiber3()
{
    do {
        g_turns.push_back(3);
        g_clock += 5;
    } while (KestMicroThread::Switch(3));
    g_exits.push_back(3);
    KestMicroThread::Exit(3);
}

// A fiber that breaks the contract and returns.
void Returns()
{
    g_turns.push_back(7);
}

bool FivePumps()
{
    g_turns.push_back(kMain);
    ++g_pumps;
    // By the third pump fiber 3 has finished two turns, so its load has been measured.
    if (g_pumps == 3) g_loadSeen = KestMicroThread::GetCPULoad(3);
    if (g_pumps == 4) KestMicroThread::Resume(0);
    // The fifth call returns false, which ends the main loop and with it the fibers.
    return g_pumps < 5;
}

class KestMicroThreadTest : public KestSpineEnv {
protected:
    void SetUp() override
    {
        KestSpineEnv::SetUp();
        g_turns.clear();
        g_exits.clear();
        g_pumps = 0;
        g_clock = 0;
        // The test clock moves only when Fiber3 adds to it, which makes the measured load exact.
        // TearDown passes null to take it out again.
        KestSystem::SetTimerSource([] { return g_clock; }, nullptr);
        g_system->timerFrequency = 1000;
        g_system->targetFrameRate = 60;
        StartLog();
        ASSERT_TRUE(KestStartManager(KestMicroThread::Initialize));
        KestMicroThread::SetPump(FivePumps);
    }
    void TearDown() override
    {
        KestMicroThread::SetPump(nullptr);
        KestMicroThread::Finalize();
        KestSystem::SetTimerSource(nullptr, nullptr);
        KestSpineEnv::TearDown();
    }
};

TEST_F(KestMicroThreadTest, TheRingRunsInSlotOrderSkipsSuspendedFibersAndEndsCleanly)
{
    ASSERT_TRUE(KestMicroThread::Create(0, Fiber0, 0));
    ASSERT_TRUE(KestMicroThread::Create(3, Fiber3, 64 * 1024));
    EXPECT_TRUE(KestMicroThread::StartMainThread());

    // 32 -> 0 -> 3 -> 32; while 0 is suspended 32 -> 3 -> 32; resumed, 0
    // goes on where it stopped. The last pump ends every fiber.
    const std::vector<int> turns = {kMain, 0, 3, kMain, 0, 3, kMain, 3, kMain, kResumed, 3, kMain};
    EXPECT_EQ(g_turns, turns);
    EXPECT_EQ(g_exits, (std::vector<int>{0, 3}));
    // Five ticks at 1000 per second, for a frame of a sixtieth of a second, make 30 percent.
    EXPECT_FLOAT_EQ(g_loadSeen, 5.0f / 1000.0f * 60.0f * 100.0f);
    // A fiber that has ended reports no load.
    EXPECT_EQ(KestMicroThread::GetCPULoad(3), 0.0f);

    const std::string log = ReadLogBody();
    for (const char* line : {"KestMicroThread::スレッド [3] を生成", "　[1:32] -> [1:00]", "　[1:00] -> [1:03]",
                             "　[1:03] -> [1:32]", "KestMicroThread::全スレッドの終了を確認",
                             "KestMicroThread::スレッド [0] を停止"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    // Both slots can be used again.
    EXPECT_TRUE(KestMicroThread::Create(0, Fiber0, 0));
}

TEST_F(KestMicroThreadTest, CreateOnAnExistingSlotFailsSilently)
{
    ASSERT_TRUE(KestMicroThread::Create(5, Fiber3, 0));
    const std::string before = ReadLogBody();
    EXPECT_FALSE(KestMicroThread::Create(5, Fiber0, 0));
    // Slot 32 is the main loop's own, as the switch lines in the log above show, so fibers can use
    // 0 to 31.
    EXPECT_FALSE(KestMicroThread::Create(32, Fiber0, 0));
    EXPECT_FALSE(KestMicroThread::Create(-1, Fiber0, 0));
    // An unchanged log shows that none of the refused calls wrote a line.
    EXPECT_EQ(ReadLogBody(), before);
    EXPECT_FALSE(KestMicroThread::Exit(6));
    // Running the loop to its end lets the fiber in slot 5 exit before the tear-down.
    EXPECT_TRUE(KestMicroThread::StartMainThread());
}

TEST_F(KestMicroThreadTest, AProcedureThatReturnsEndsItsFiberOnly)
{
    ASSERT_TRUE(KestMicroThread::Create(2, Returns, 0));
    EXPECT_TRUE(KestMicroThread::StartMainThread());
    // The 7 appears once, and the pump still gets its other four turns.
    EXPECT_EQ(g_turns, (std::vector<int>{kMain, 7, kMain, kMain, kMain, kMain}));
}

TEST_F(KestMicroThreadTest, WithoutFibersTheMainLoopOnlyPumps)
{
    EXPECT_TRUE(KestMicroThread::StartMainThread());
    EXPECT_EQ(g_turns, (std::vector<int>(5, kMain)));
}

}  // namespace
