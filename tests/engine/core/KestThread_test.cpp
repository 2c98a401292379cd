// label: spine
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "KestLateCalls.h"
#include "KestManagerStart.h"
#include "KestSpineEnv.h"
#include "KestSystem.h"
#include "KestThread.h"
#include "KestWorkArea.h"

namespace {

// Tests the ring in which workers and the main thread hand control to each other with
// KestThread::Switch, and the load thread that runs beside it. Each worker notes its number in
// g_turns and switches on, so the vector shows the order of turns; exit handlers write to g_exits.
// Neither vector has a lock, because the ring lets one thread run at a time. The fixture starts
// the class before the main thread joins the ring, and ends the ring before the class. Time stands
// still unless a test moves g_clock.
std::vector<int> g_turns;
std::vector<int> g_exits;

template <int N>
void Worker(void*)
{
    for (;;) {
        g_turns.push_back(N);
        KestThread::Switch(N);
    }
}

// Slot and exit code share one number, so 500 means slot 5 ended with code 0.
template <int N>
void OnExit(u32 code)
{
    g_exits.push_back(N * 100 + static_cast<int>(code));
}

i64 g_clock = 0;
int g_seven = 7;

class KestThreadTest : public KestSpineEnv {
protected:
    void SetUp() override
    {
        KestSpineEnv::SetUp();
        g_turns.clear();
        g_exits.clear();
        g_clock = 0;
        // The engine reads g_clock instead of a real timer. With a frequency of 1000, one tick is
        // a millisecond.
        KestSystem::SetTimerSource([] { return g_clock; }, nullptr);
        g_system->timerFrequency = 1000;
        g_system->targetFrameRate = 60;
        StartLog();
        ASSERT_TRUE(KestStartManager(KestThread::Initialize));
        KestThread::StartMainThread();
    }
    void TearDown() override
    {
        // The ring must be empty before Finalize. Tests that already ended the workers or the
        // class run these calls a second time, so both must bear repeating.
        KestThread::ExitAll();
        KestThread::Finalize();
        KestSpineEnv::TearDown();
    }
    const KestThreadSlot& Slot(int n) const { return g_workArea->thread.table[n]; }
};

TEST_F(KestThreadTest, TheRingRunsEveryWorkerOncePerHandOver)
{
    ASSERT_TRUE(KestThread::Create(0, Worker<0>, OnExit<0>, nullptr, 0));
    ASSERT_TRUE(KestThread::Create(5, Worker<5>, OnExit<5>, nullptr, 64 * 1024));
    const std::string log = ReadLogBody();
    // The list is logged again at every change, so only the text from its last heading on shows
    // the ring with both workers.
    const std::string last = log.substr(log.rfind("KestThread::UpdateList"));
    for (const char* link : {"　[00] -> [05]", "　[05] -> [32]", "　[32] -> [00]"})
        EXPECT_NE(last.find(link), std::string::npos) << link;
    // One hand-over by the main thread, named -1 here, runs slot 0, then slot 5, and comes back.
    KestThread::Switch(-1);
    KestThread::Switch(-1);
    EXPECT_EQ(g_turns, (std::vector<int>{0, 5, 0, 5}));

    KestThread::Exit(5);
    KestThread::Switch(-1);
    EXPECT_EQ(g_exits, (std::vector<int>{500}));
    // Without slot 5 the links close up to 0 -> main -> 0. The 0u + turns the constant into an
    // unsigned value for the comparison.
    EXPECT_EQ(Slot(0).next, 0u + KEST_THREAD_MAIN);
    EXPECT_EQ(Slot(KEST_THREAD_MAIN).next, 0u);
    EXPECT_EQ(Slot(5).thread, nullptr);
    KestThread::Switch(-1);
    // The two zeros at the end come from the two hand-overs after Exit(5); slot 5 gets no further
    // turn.
    EXPECT_EQ(g_turns, (std::vector<int>{0, 5, 0, 5, 0, 0}));
}

TEST_F(KestThreadTest, ExitAllEndsEveryWorkerWithoutAnError)
{
    ASSERT_TRUE(KestThread::Create(1, Worker<1>, OnExit<1>, nullptr, 0));
    // Has no exit handler, so g_exits must hold the entry of slot 1 alone.
    ASSERT_TRUE(KestThread::Create(2, Worker<2>, nullptr, nullptr, 0));
    KestThread::ExitAll();
    EXPECT_EQ(g_exits, (std::vector<int>{100}));
    EXPECT_EQ(Slot(1).thread, nullptr);
    EXPECT_EQ(Slot(2).thread, nullptr);
    const std::string log = ReadLogBody();
    EXPECT_EQ(log.find("スレッド終了エラー"), std::string::npos);
    EXPECT_NE(log.find("KestThread::全スレッドの終了"), std::string::npos);
}

TEST_F(KestThreadTest, SlotsOutsideTheTableAndLiveSlotsAreRefused)
{
    ASSERT_TRUE(KestThread::Create(3, Worker<3>, nullptr, nullptr, 0));
    EXPECT_FALSE(KestThread::Create(3, Worker<3>, nullptr, nullptr, 0));
    // 32 is the main thread's own place in the ring and cannot be given to a worker; the others
    // lie outside the table.
    for (int n : {32, 33, -1, -2}) EXPECT_FALSE(KestThread::Create(n, Worker<3>, nullptr, nullptr, 0)) << n;
    KestThread::Exit(32);
    KestThread::Switch(40);  // ignored
    KestThread::Switch(-1);
    // One turn of slot 3 shows that the refused calls neither broke the ring nor handed over
    // control.
    EXPECT_EQ(g_turns, (std::vector<int>{3}));
    EXPECT_NE(ReadLogBody().find("Error"), std::string::npos);
}

TEST_F(KestThreadTest, TheShareOfAFrameIsMeasuredAtEveryHandOver)
{
    KestThread::StartMainThread();  // run start at clock 0
    g_clock = 5;                    // a 5 ms turn at 60 frames per second
    KestThread::Switch(-1);         // alone in the ring: returns at once
    // A frame at 60 per second lasts 16.67 ms, and 5 ms of that is 30 percent.
    EXPECT_NEAR(KestThread::GetCPULoad(-1), 30.0f, 0.001f);
}

TEST_F(KestThreadTest, TheLoadThreadRunsBesideTheRingAndReportsItsAnswer)
{
    // With no load thread started, the load counts as ended, so a loop waiting for it would not
    // hang.
    EXPECT_TRUE(KestThread::IsLoadEnd());
    // Static, because a lambda passed as a plain function pointer cannot capture. It keeps its
    // value between runs of the test, hence the reset below.
    static std::atomic<bool> release{false};
    release = false;
    ASSERT_TRUE(KestThread::StartLoadThread(
        [](void* argument) {
            // Five seconds at most: a test that failed before the release
            // leaves no thread spinning.
            for (int i = 0; i < 5000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return *static_cast<int*>(argument) == 7;
        },
        &g_seven, 0));
    EXPECT_FALSE(KestThread::IsLoadEnd());
    // Until the thread has ended, the result reads as false, so IsLoadEnd must be asked first.
    EXPECT_FALSE(KestThread::GetLoadResult());
    release = true;
    for (int i = 0; i < 5000 && !KestThread::IsLoadEnd(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(KestThread::IsLoadEnd()) << "the load thread never ended";
    EXPECT_TRUE(KestThread::GetLoadResult());
    const std::string log = ReadLogBody();
    const std::size_t start = log.find("Start Load Thread [0x");
    ASSERT_NE(start, std::string::npos);
    // "Start Load Thread " has 18 characters. From there "[0x" takes 3 and the digits 8, which
    // puts the bracket at index 11.
    EXPECT_EQ(log.substr(start + 18, 12).find("]"), 11u);  // "[0x" and 8 digits
    EXPECT_NE(log.find("Exit Load Thread [0x"), std::string::npos);
}

// After Finalize a late Create or StartLoadThread must answer false, and IsLoadEnd true, so that a
// caller still polling gets out of its loop.
TEST_F(KestThreadTest, CallsAfterTheEndDoNothing)
{
    // Ended as the engine ends it: the ring first, then the class.
    KestExpectLateCallsDoNothing(
        {[] {
             KestThread::ExitAll();
             KestThread::Finalize();
         },
         &g_workArea->thread,
         sizeof g_workArea->thread,
         {
             {nullptr, [] { EXPECT_FALSE(KestThread::Create(1, Worker<1>, nullptr, nullptr, 0)); }},
             {nullptr, [] { KestThread::Terminate(1); }},
             {nullptr, [] { KestThread::UpdateList(); }},
             {nullptr, [] { EXPECT_FALSE(KestThread::StartLoadThread([](void*) { return true; }, nullptr, 0)); }},
             {nullptr, [] { EXPECT_TRUE(KestThread::IsLoadEnd()); }},
         }},
        [this] { return ReadLogBody(); });
}

}  // namespace
