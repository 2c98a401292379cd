// label: spine
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Kest3D.h"
#include "KestFile.h"
#include "KestGame.h"
#include "KestLog.h"
#include "KestManagerStart.h"
#include "KestSpineEnv.h"
#include "KestSystem.h"
#include "platform/gpu/null/PlatGpuNull.h"
#include "platform/os/PlatClock.h"
#include "platform/window/PlatWindow.h"

namespace {

// Exercises the main window's message handling, mode switches and cursor against the platform
// layer and, where a device is needed, its null GPU. A test posts messages, which wait until
// PumpMessages or PollMessages takes them off the queue, then reads the outcome from g_system and
// the recorded window or GPU calls. The fixture opens a windowed 640x480 window with hooks that
// can be told to refuse messages. The first pump also handles the activation left by showing the
// window, so tests about the active state pump once before posting their own messages.
std::atomic<bool> g_hookAnswer{true};

// The real game's keys, with a switch to refuse every message.
bool Hook(u32 message, u64 wParam, i64 lParam)
{
    // The game's handler runs first, so it has seen the message even when the switch then turns
    // the answer to false.
    return Game_MessageHook(message, wParam, lParam) && g_hookAnswer;
}

const KestGameHooks kHooks{nullptr, nullptr, Hook};

class KestSystemWindowTest : public KestSpineEnv {
protected:
    void SetUp() override
    {
        KestSpineEnv::SetUp();
        // The switch is global and one test leaves it false, so it is raised again for the next.
        g_hookAnswer = true;
        KestSystem::SetGameHooks(&kHooks);
        KestSystem::SetScreenSize(640, 480, true);
        KestSystem::SetUseFlags(KEST_USE_DIRECT3D);
        StartLog();
        ASSERT_TRUE(KestSystem::CreateMainWindow());
    }
    void TearDown() override
    {
        // Undoes StartNullDevice in reverse, 3D before files, and ahead of the base fixture's own
        // teardown; tests without a device skip it.
        if (deviceStarted_) {
            Kest3D::Finalize();
            KestFile::Finalize();
            plat::NullGpuReset();
            plat::SetGpuBackend(nullptr);
        }
        KestSpineEnv::TearDown();
    }

    void Key(u64 vk) { plat::PostMessage(g_system->mainWindow, 0x100, vk, 1); }
    // The null device on the main window, windowed, as the second boot phase starts it.
    void StartNullDevice()
    {
        plat::SetGpuBackend("null");
        plat::NullGpuReset();
        // Raised before the asserts, so TearDown also cleans up after a start that failed halfway.
        deviceStarted_ = true;
        ASSERT_TRUE(KestStartManager(KestFile::Initialize));
        ASSERT_TRUE(KestStartManager(Kest3D::Initialize));
        ASSERT_TRUE(Kest3D::Start(g_system->mainWindow, 1));
    }
    bool deviceStarted_ = false;
};

TEST_F(KestSystemWindowTest, EscapeEndsTheProgramAtTheNextPump)
{
    EXPECT_TRUE(KestSystem::PumpMessages(false));  // the activation at show
    EXPECT_EQ(g_system->active, 1);
    Key(27);
    EXPECT_FALSE(KestSystem::PumpMessages(false));
    EXPECT_EQ(g_system->quitRequested, 1);
    EXPECT_EQ(g_system->mainWindow, nullptr);
    EXPECT_EQ(g_system->message.message, KestWM::Quit);
    EXPECT_EQ(g_system->message.wParam, 0u);
    EXPECT_EQ(KestSpine_Headings(ReadLogBody()), (std::vector<std::string>{"アプリケーション終了"}));
}

TEST_F(KestSystemWindowTest, ExitDuringANestedPollOnlyRaisesTheCloseRequest)
{
    Key(27);
    // Unlike PumpMessages, the poll handles Escape without ending the program: the window stays
    // and quitRequested is still 0.
    EXPECT_TRUE(KestSystem::PollMessages());
    EXPECT_EQ(g_system->quitRequested, 0);
    EXPECT_NE(g_system->mainWindow, nullptr);
    EXPECT_TRUE(plat::IsWindow(g_system->mainWindow));
    // A close of the window itself is held back the same way.
    plat::PostMessage(g_system->mainWindow, KestWM::Close, 0, 0);
    EXPECT_TRUE(KestSystem::PollMessages());
    EXPECT_TRUE(plat::IsWindow(g_system->mainWindow));
    // Nothing was posted since the last poll, and with no message waiting the answer is false.
    EXPECT_FALSE(KestSystem::PollMessages());
}

TEST_F(KestSystemWindowTest, AnInactiveProgramStaysInThePumpUntilActivated)
{
    ASSERT_TRUE(KestSystem::PumpMessages(false));
    plat::PostMessage(g_system->mainWindow, KestWM::ActivateApp, 0, 0);
    EXPECT_TRUE(KestSystem::PumpMessages(true));  // forced: returns at once
    EXPECT_EQ(g_system->active, 0);
    std::atomic<bool> activated{false};
    std::thread other([&] {
        // The inactive pump sleeps its 50 ms turns on the virtual clock: the
        // activation comes once two of them are gone (or five seconds).
        const u32 start = plat::MilliClock();
        // Turns are counted in real milliseconds, so the loop ends even if the virtual clock
        // stands still; the unsigned difference stays right across a wrap of the clock.
        for (int i = 0; i < 5000 && plat::MilliClock() - start < 100; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Set before the post: the other way round, the pump could return while the flag is still
        // false and the check after it would fail.
        activated = true;
        plat::PostMessage(g_system->mainWindow, KestWM::ActivateApp, 1, 0);
    });
    EXPECT_TRUE(KestSystem::PumpMessages(false));
    EXPECT_TRUE(activated);
    // A std::thread destroyed while still joinable ends the process, and the lambda uses this
    // test's locals by reference.
    other.join();
}

TEST_F(KestSystemWindowTest, AHookThatRefusesSendsEverythingToTheDefaultHandling)
{
    ASSERT_TRUE(KestSystem::PumpMessages(false));
    g_hookAnswer = false;
    plat::PostMessage(g_system->mainWindow, KestWM::ActivateApp, 0, 0);
    EXPECT_TRUE(KestSystem::PumpMessages(false));
    // The refused deactivation left the active flag alone, which is also why the unforced pump
    // could return instead of waiting.
    EXPECT_EQ(g_system->active, 1);
}

TEST_F(KestSystemWindowTest, F1RestylesTheWindowForEitherMode)
{
    plat::ClearWindowCalls();
    Key(112);
    ASSERT_TRUE(KestSystem::PumpMessages(false));
    EXPECT_EQ(g_system->windowed, 0);
    Key(112);
    ASSERT_TRUE(KestSystem::PumpMessages(false));
    EXPECT_EQ(g_system->windowed, 1);
    // The frame adds 6 and 25 to the 640x480 client area. Each half is rounded down separately: x
    // is 512 - 323 = 189 and y is 384 - 252 = 132, where (768 - 505) / 2 would give 131.
    const int x = 1024 / 2 - 646 / 2, y = 768 / 2 - 505 / 2;
    EXPECT_EQ(plat::WindowCalls(),
              (std::vector<std::string>{"SetWindowStyle 0x10000000", "SetWindowSize 640x480", "SetWindowPosition 0,0",
                                        "SetWindowStyle 0x10CA0000", "SetWindowSize 646x505",
                                        "SetWindowPosition " + std::to_string(x) + "," + std::to_string(y)}));
    EXPECT_EQ(plat::GetWindowState(g_system->mainWindow).clientWidth, 640);
    EXPECT_EQ(plat::GetWindowState(g_system->mainWindow).clientHeight, 480);
}

// A full screen the device refuses (at F1, and after a loss in full
// screen) puts the device back in the window: a reset that worked, so no
// failure box, and the window keeps or takes the windowed style.
TEST_F(KestSystemWindowTest, ARefusedFullScreenLeavesAWindowedDeviceInAWindowedWindow)
{
    StartNullDevice();
    const std::vector<std::string> refusedThenWindowed = {"Reset(640, 480, 23, 0) = 0x8876086C",
                                                          "Reset(640, 480, 22, 1) = 0x00000000"};
    constexpr u32 kWindowedStyle = 0x10CA0000, kFullScreenStyle = 0x10000000;

    plat::NullGpuCalls().clear();
    // The one queued error refuses the full-screen reset; the list is then used up, so the
    // windowed retry succeeds.
    plat::NullGpu().resetResults = {plat::kGpuErrInvalidCall};
    Key(112);
    ASSERT_TRUE(KestSystem::PumpMessages(false));
    EXPECT_EQ(plat::NullGpuCallsStartingWith("Reset("), refusedThenWindowed);
    EXPECT_EQ(g_system->windowed, 1);
    EXPECT_EQ(plat::GetWindowState(g_system->mainWindow).style, kWindowedStyle);
    EXPECT_EQ(plat::GetWindowState(g_system->mainWindow).clientWidth, 640);
    EXPECT_TRUE(KestSpine_Boxes().empty());

    // Full screen granted, then lost; the reset at the next frame is refused.
    Key(112);
    ASSERT_TRUE(KestSystem::PumpMessages(false));
    ASSERT_EQ(g_system->windowed, 0);
    ASSERT_EQ(plat::GetWindowState(g_system->mainWindow).style, kFullScreenStyle);
    plat::NullGpuCalls().clear();
    plat::NullGpu().resetResults = {plat::kGpuErrInvalidCall};
    plat::GpuForceDeviceLost();
    // Present is what notices the loss: it tries full screen again and falls back to the window as
    // F1 did.
    Kest3D::Present(nullptr);
    EXPECT_EQ(plat::NullGpuCallsStartingWith("Reset("), refusedThenWindowed);
    EXPECT_EQ(g_system->windowed, 1);
    EXPECT_EQ(plat::GetWindowState(g_system->mainWindow).style, kWindowedStyle);
    EXPECT_TRUE(KestSpine_Boxes().empty());
}

TEST_F(KestSystemWindowTest, ChangeScreenSizeKeepsOrSwitchesTheMode)
{
    KestSystem::ChangeScreenSize(800, 600, false);
    EXPECT_EQ(g_system->windowed, 1);
    // The new width is measured against the 640 of SetUp, 800 / 640 = 1.25; SetScreenSize would
    // have reset the ratio to 1.
    EXPECT_FLOAT_EQ(g_system->scaleX, 800.0f / 640.0f);
    EXPECT_EQ(plat::GetWindowState(g_system->mainWindow).clientWidth, 800);
    KestSystem::ChangeScreenSize(800, 600, true);
    EXPECT_EQ(g_system->windowed, 0);
}

TEST(KestSystemCursor, HiddenWhileTheWindowExistsUnlessShown)
{
    for (const bool show : {false, true}) {
        KestSpine_ResetPlatform();
        ASSERT_TRUE(KestSystem::ReserveWorkArea());
        KestSystem::WriteDefaults(nullptr);
        KestSystem::SetGameHooks(&kHooks);
        g_hookAnswer = true;
        KestSystem::SetUseFlags(KEST_USE_DIRECT3D);
        if (show) KestSystem::ShowMouseCursor();
        ASSERT_TRUE(KestSystem::CreateMainWindow());
        // The system shows the cursor while its count is zero or more, so -1 hides it; closing the
        // window has to bring the count back to 0.
        EXPECT_EQ(plat::CursorCount(), show ? 0 : -1);
        plat::PostMessage(g_system->mainWindow, KestWM::Close, 0, 0);
        EXPECT_FALSE(KestSystem::PumpMessages(false));
        EXPECT_EQ(plat::CursorCount(), 0);
        KestSystem::ReleaseWorkArea();
    }
    KestSystem::SetGameHooks(nullptr);
}

}  // namespace
