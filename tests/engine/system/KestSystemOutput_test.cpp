// label: spine
#include <gtest/gtest.h>

#include <string>

#include "KestConsole.h"
#include "KestDebug.h"
#include "KestLog.h"
#include "KestManagerStart.h"
#include "KestSpineEnv.h"
#include "KestSystem.h"
#include "KestWorkArea.h"
#include "platform/os/PlatConsole.h"
#include "platform/os/PlatText.h"
#include "platform/window/PlatWindow.h"

namespace {

// Sends over-long, percent-laden and ill-timed text to the engine's text outputs and compares what
// the platform layer received. List box lines are read back from the window, boot lines from the
// recorded drawing calls, console and debugger text from strings attached as captures. The debug
// window, the boot lines and the console are also written to while closed or off, so the later
// checks prove that the early text was dropped.
class KestSystemOutputTest : public KestSpineEnv {};

TEST_F(KestSystemOutputTest, TheDebugWindowTakesLinesOnlyWhileOpenAndCutsThemAt255)
{
    ASSERT_TRUE(KestStartManager(KestDebug::Initialize));
    KestDebug::Print("before %d", 1);  // nothing opened it: no effect
    ASSERT_TRUE(KestDebug::OpenWindow());
    // The handle is kept because GetWindow answers null after the close, and IsWindow needs the
    // old value to show that the window is gone.
    const plat::Window window = KestDebug::GetWindow();
    EXPECT_EQ(plat::GetWindowState(window).caption, "DebugWindow");
    KestDebug::Print("%s", std::string(300, 'x').c_str());
    KestDebug::Print("100%% %d", 2);
    const auto lines = plat::ListBoxLines(window);
    // Two lines, not three: the text printed before OpenWindow was dropped rather than queued.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(255, 'x'));
    EXPECT_EQ(lines[1], "100% 2");
    KestDebug::Clear();
    EXPECT_TRUE(plat::ListBoxLines(window).empty());
    KestDebug::CloseWindow();
    EXPECT_FALSE(plat::IsWindow(window));
    EXPECT_EQ(KestDebug::GetWindow(), nullptr);
}

TEST_F(KestSystemOutputTest, BootLinesScrollOnceTheScreenIsFull)
{
    KestSystem::SetUseFlags(KEST_USE_DIRECT3D);
    KestSystem::BootMessage("not kept: boot lines are off");
    ASSERT_TRUE(KestSystem::CreateMainWindow());
    KestSystem::ShowBootMessages(true);
    for (int i = 0; i < 26; ++i) KestSystem::BootMessage(("line " + std::to_string(i)).c_str());
    EXPECT_EQ(g_system->bootLineCount, 26u);
    // (480 - 20) / 18 = 25 lines fit: after the 26th the first shown is line 1.
    const auto calls = plat::WindowCalls();
    // Each boot line takes nine DrawText calls, from the coloured one at 9,9 to the white one at
    // 10,10, so a redraw of 25 lines is the last 225 calls.
    const std::vector<std::string> last(calls.end() - 9 * 25, calls.end());
    EXPECT_EQ(last[0], "DrawText 9,9 0x40A060 line 1");
    EXPECT_EQ(last[8], "DrawText 10,10 0xFFFFFF line 1");
    // Row 24 counted from zero: 10 + 24 * 18 = 442.
    EXPECT_EQ(last.back(), "DrawText 10,442 0xFFFFFF line 25");
    // A long text is cut to 63 bytes; lines after the 64th are not kept.
    for (int i = 26; i < 70; ++i) KestSystem::BootMessage(std::string(100, 'y').c_str());
    EXPECT_EQ(g_system->bootLineCount, 64u);
    EXPECT_EQ(std::string(g_system->bootLines[63]), std::string(63, 'y'));
}

TEST_F(KestSystemOutputTest, WithoutDirect3DBootLinesGoToTheListBoxAsText)
{
    KestSystem::SetUseFlags(0);
    ASSERT_TRUE(KestSystem::CreateMainWindow());
    ASSERT_NE(g_system->listBox, nullptr);
    KestSystem::ShowBootMessages(true);
    // BootMessage takes finished text, so its percent signs stay, while PrintListBox formats and
    // turns %d%% with 5 into 5%.
    KestSystem::BootMessage("100% %s");
    KestSystem::PrintListBox("%d%%", 5);
    EXPECT_EQ(plat::ListBoxLines(g_system->listBox), (std::vector<std::string>{"100% %s", "5%"}));
    KestSystem::ClearListBox();
    EXPECT_TRUE(plat::ListBoxLines(g_system->listBox).empty());
}

TEST_F(KestSystemOutputTest, TheConsoleWritesOnlyWhileOpenAndMirrorsTheLog)
{
    std::string screen;
    plat::CaptureConsole(&screen);
    KestConsole::Print("closed %d", 1);
    EXPECT_TRUE(screen.empty());
    g_system->consoleMirror = 1;
    StartLog();  // opens the console too
    ASSERT_TRUE(KestConsole::IsOpen());
    KestConsole::PrintAt(2, 3, "%s", "ＯＫ");
    KestLog::WriteRed("%s", "100% red");
    // Column 2 and row 3 count from zero; the escape sequence counts from one and puts the row
    // first, hence 4;3.
    EXPECT_NE(screen.find("\x1b[4;3H" + plat::Cp932ToUtf8("ＯＫ")), std::string::npos);  // shown as UTF-8
    EXPECT_NE(screen.find("100% red"), std::string::npos);
    KestConsole::Finalize();
    EXPECT_FALSE(KestConsole::IsOpen());
    g_system->consoleMirror = 0;
    // The capture points at a local string, so it is detached before that string dies.
    plat::CaptureConsole(nullptr);
}

TEST_F(KestSystemOutputTest, DebuggerLinesAreCutAt1023Bytes)
{
    std::string out;
    plat::CaptureDebugOutput(&out);
    KestDebug::OutputString("%s", std::string(2000, 'z').c_str());
    plat::CaptureDebugOutput(nullptr);
    EXPECT_EQ(out, std::string(1023, 'z'));
}

}  // namespace
