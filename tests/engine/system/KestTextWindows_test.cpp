// label: spine
// The engine's text windows as a person sees them: real system windows on
// SDL's offscreen video, their client areas read back from the windows'
// surfaces.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameReference.h"
#include "GpuTestVideo.h"
#include "Kest3D.h"
#include "KestConsole.h"
#include "KestDebug.h"
#include "KestFile.h"
#include "KestManagerStart.h"
#include "KestMath.h"
#include "KestSpineEnv.h"
#include "KestSystem.h"
#include "KestWorkArea.h"
#include "platform/gpu/PlatGpu.h"
#include "platform/input/PlatIme.h"
#include "platform/os/PlatConsole.h"
#include "platform/os/PlatText.h"
#include "platform/window/PlatWindow.h"

namespace {

class KestTextWindowsTest : public KestSpineEnv {
protected:
    void SetUp() override
    {
        KestSpineEnv::SetUp();
        ASSERT_TRUE(StartTestVideo()) << SDL_GetError();
        plat::SetHeadlessWindows(false);
    }
    void TearDown() override
    {
        if (debugStarted_) KestDebug::Finalize();
        if (deviceStarted_) {
            Kest3D::Finalize();
            Kest3D::Links() = {};
            KestMath::Finalize();
            KestFile::Finalize();
            plat::SetGpuBackend(nullptr);
        }
        plat::ResetWindows();
        plat::ResetIme();
        plat::SetHeadlessWindows(true);
        KestSpineEnv::TearDown();
    }

    static std::string References() { return TestSourcePath("engine/system/references"); }
    static void Pump()
    {
        plat::Message m;
        while (plat::PeekMessage(&m)) plat::DispatchMessage(m);
    }
    // What the window shows now.
    static GameShot Shot(plat::Window window)
    {
        GameShot shot;
        int width = 0, height = 0;
        EXPECT_TRUE(plat::ReadWindowPixels(window, &shot.pixels, &width, &height));
        shot.width = static_cast<u32>(width);
        shot.height = static_cast<u32>(height);
        return shot;
    }
    // The gl device on the main window, as the second boot phase starts it.
    void StartDevice()
    {
        plat::SetGpuBackend("gl");
        Kest3D::Links() = {};
        ASSERT_TRUE(KestStartManager(KestFile::Initialize));
        ASSERT_TRUE(KestStartManager(KestMath::Initialize));
        deviceStarted_ = true;
        ASSERT_TRUE(KestStartManager(Kest3D::Initialize));
        ASSERT_TRUE(Kest3D::Start(g_system->mainWindow, 1));
    }
    void StartDebug()
    {
        ASSERT_TRUE(KestStartManager(KestDebug::Initialize));
        debugStarted_ = true;
    }
    static SDL_Window* SystemWindow(plat::Window window)
    {
        return static_cast<SDL_Window*>(plat::GetSystemWindow(window));
    }

private:
    bool deviceStarted_ = false;
    bool debugStarted_ = false;
};

// Without the device the main window is filled by its list box: black text
// on white, the newest lines at the bottom once they no longer fit, and a
// scroll bar at the right.
TEST_F(KestTextWindowsTest, TheMainListBoxShowsItsLastLinesWithAScrollBar)
{
    KestSystem::SetUseFlags(0);
    KestSystem::SetScreenSize(320, 200, true);
    ASSERT_TRUE(KestSystem::CreateMainWindow());
    ASSERT_NE(g_system->listBox, nullptr);
    for (int i = 0; i < 20; ++i) KestSystem::PrintListBox("%02d: 行 %s", i, i == 19 ? "最後" : "line");
    Pump();
    EXPECT_EQ(plat::ListBoxTopLine(g_system->listBox), 20 - 200 / 14);
    const GameShot shot = Shot(g_system->mainWindow);
    ASSERT_EQ(shot.width, 320u);
    ASSERT_EQ(shot.height, 200u);
    EXPECT_EQ(shot.At(100, 195), 0xFFFFFFu);  // the list's white, below its last line
    EXPECT_NE(shot.At(312, 100), 0xFFFFFFu);  // the scroll bar
    ExpectLooksLike(shot, References(), "main-listbox.png");

    // Closing the list box leaves the window's own black.
    plat::SendMessage(g_system->listBox, plat::kMsgClose, 0, 0);
    Pump();
    EXPECT_EQ(Shot(g_system->mainWindow).At(100, 100), 0x000000u);
}

// The debug window is a window of its own beside the device's: 320 x 320
// with its caption, its lines cut at 255 bytes.
TEST_F(KestTextWindowsTest, TheDebugWindowShowsItsLinesBesideTheDevicesWindow)
{
    KestSystem::SetUseFlags(KEST_USE_DIRECT3D);
    KestSystem::SetScreenSize(640, 480, true);
    ASSERT_TRUE(KestSystem::CreateMainWindow());
    StartDevice();
    StartDebug();
    ASSERT_TRUE(Kest3D::Clear(plat::kClearTarget, 0xFF2040A0, 1.0f, 0, nullptr));
    Kest3D::Present(nullptr);
    KestDebug::Print("before %s", "nothing: drawn once open");
    ASSERT_TRUE(KestDebug::OpenWindow());
    const plat::Window window = KestDebug::GetWindow();
    SDL_Window* system = SystemWindow(window);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(std::string(SDL_GetWindowTitle(system)), "DebugWindow");
    EXPECT_NE(system, SystemWindow(g_system->mainWindow));
    KestDebug::Print("%s", (std::string(250, '-') + "cut here" + std::string(42, 'x')).c_str());
    for (int i = 0; i < 24; ++i) KestDebug::Print("frame %d: 敵 %d 体", i, 3 * i);
    Pump();
    const GameShot shot = Shot(window);
    EXPECT_EQ(shot.width, 314u);   // 320 less the frame
    EXPECT_EQ(shot.height, 295u);  // and the caption
    ExpectLooksLike(shot, References(), "debug-window.png");
    EXPECT_EQ(plat::ListBoxLines(window).front().size(), 255u);

    KestDebug::Clear();
    Pump();
    EXPECT_EQ(Shot(window).At(150, 20), 0xFFFFFFu);
}

// The close button ends the debug window as the program's close does:
// printing then does nothing, and it can be opened again.
TEST_F(KestTextWindowsTest, TheDebugWindowsCloseButtonEndsIt)
{
    StartDebug();
    ASSERT_TRUE(KestDebug::OpenWindow());
    const plat::Window first = KestDebug::GetWindow();
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(SystemWindow(first));
    ASSERT_EQ(SDL_PushEvent(&close), 1);
    Pump();
    EXPECT_FALSE(plat::IsWindow(first));
    KestDebug::Print("nowhere");
    ASSERT_TRUE(KestDebug::OpenWindow());
    EXPECT_TRUE(plat::ListBoxLines(KestDebug::GetWindow()).empty());
    KestDebug::CloseWindow();
    EXPECT_EQ(KestDebug::GetWindow(), nullptr);
}

// The boot lines on the main window: white with a green outline, the
// oldest scrolled out once the screen is full ((240 - 20) / 18 = 12 lines).
TEST_F(KestTextWindowsTest, BootLinesAreDrawnIntoTheMainWindow)
{
    KestSystem::SetUseFlags(KEST_USE_DIRECT3D);
    KestSystem::SetScreenSize(320, 240, true);
    ASSERT_TRUE(KestSystem::CreateMainWindow());
    KestSystem::ShowBootMessages(true);
    for (int i = 0; i < 13; ++i) KestSystem::BootMessage(("Initialize step " + std::to_string(i)).c_str());
    const GameShot shot = Shot(g_system->mainWindow);
    ASSERT_EQ(shot.width, 320u);
    // The first line in view: light strokes inside the green outline.
    u32 light = 0, green = 0;
    for (u32 y = 8; y < 26; ++y) {
        for (u32 x = 8; x < 120; ++x) {
            const u32 p = shot.At(x, y);
            light += (p & 0xFF) > 0xC0 && ((p >> 16) & 0xFF) > 0xC0;
            green += p == 0x40A060u;
        }
    }
    EXPECT_GT(light, 40u);
    EXPECT_GT(green, 40u);
    EXPECT_EQ(shot.At(300, 230), 0x000000u);
    ExpectLooksLike(shot, References(), "boot-lines.png");
}

// CenterWindow puts a window in the middle of the reference window's right
// and bottom edges, on top, shown; the system window is where it says.
TEST_F(KestTextWindowsTest, CenterWindowMovesTheSystemWindow)
{
    KestSystem::SetUseFlags(KEST_USE_DIRECT3D);
    KestSystem::SetScreenSize(640, 480, true);
    ASSERT_TRUE(KestSystem::CreateMainWindow());
    StartDebug();
    ASSERT_TRUE(KestDebug::OpenWindow());
    const plat::Window window = KestDebug::GetWindow();
    const plat::WindowState main = plat::GetWindowState(g_system->mainWindow);
    plat::ClearWindowCalls();
    KestSystem::CenterWindow(window, g_system->mainWindow);
    const int x = (main.x + main.width - 320) / 2, y = (main.y + main.height - 320) / 2;
    EXPECT_EQ(plat::GetWindowState(window).x, x);
    EXPECT_EQ(plat::GetWindowState(window).y, y);
    int systemX = 0, systemY = 0;
    SDL_GetWindowPosition(SystemWindow(window), &systemX, &systemY);
    // The system window is the client area: inside the frame and under the caption.
    const int frame = plat::SystemMetric(plat::kMetricEdgeWidth) + plat::SystemMetric(plat::kMetricFixedFrameWidth) +
                      plat::SystemMetric(plat::kMetricBorderWidth);
    EXPECT_EQ(systemX, x + frame);
    EXPECT_EQ(systemY, y + frame + plat::SystemMetric(plat::kMetricCaptionHeight));
    EXPECT_TRUE(SDL_GetWindowFlags(SystemWindow(window)) & SDL_WINDOW_SHOWN);
    EXPECT_EQ(plat::WindowCalls().back(), "RaiseWindow");
}

// Without show cursor the mouse cursor is hidden over the window while it
// exists, as the system itself reports.
TEST_F(KestTextWindowsTest, TheMouseCursorIsHiddenWhileTheWindowExists)
{
    KestSystem::SetUseFlags(KEST_USE_DIRECT3D);
    ASSERT_TRUE(KestSystem::CreateMainWindow());
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    plat::DestroyWindow(g_system->mainWindow);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

// The system's own editing events reach the input method's part whole,
// long compositions too.
TEST_F(KestTextWindowsTest, TheSystemsTextEditingReachesTheInputMethod)
{
    KestSystem::SetUseFlags(KEST_USE_DIRECT3D);
    ASSERT_TRUE(KestSystem::CreateMainWindow());
    ASSERT_NE(plat::ImeGetContext(g_system->mainWindow), nullptr);
    EXPECT_TRUE(SDL_IsTextInputActive());
    const std::string longText = reinterpret_cast<const char*>(u8"きょうはとてもいいてんきですね");  // 45 bytes
    SDL_Event edit{};
    edit.type = SDL_TEXTEDITING_EXT;
    edit.editExt.windowID = SDL_GetWindowID(SystemWindow(g_system->mainWindow));
    edit.editExt.text = SDL_strdup(longText.c_str());
    edit.editExt.start = 3;
    edit.editExt.length = 2;
    ASSERT_EQ(SDL_PushEvent(&edit), 1);
    Pump();
    EXPECT_EQ(plat::GetImeState().composition, plat::Utf8ToCp932(longText));
    EXPECT_EQ(plat::GetImeState().clauses, (std::vector<std::uint32_t>{0, 6, 10, 30}));

    SDL_Event ended{};
    ended.type = SDL_TEXTEDITING;
    ended.edit.windowID = edit.editExt.windowID;
    ASSERT_EQ(SDL_PushEvent(&ended), 1);
    Pump();
    EXPECT_TRUE(plat::GetImeState().composition.empty());
    EXPECT_FALSE(plat::GetImeState().open);
}

// The console's cursor calls as the terminal receives them, and nothing
// while the console is closed.
TEST(KestConsoleCursor, TheTerminalSeesTheCursorCalls)
{
    std::string screen;
    plat::CaptureConsole(&screen);
    const struct {
        void (*call)();
        const char* bytes;
    } cases[] = {
        {[] { KestConsole::Locate(3, 4); }, "\x1b[5;4H"},
        {[] { KestConsole::HideCursor(); }, "\x1b[?25l"},
        {[] { KestConsole::ShowCursor(); }, "\x1b[?25h"},
        {[] { KestConsole::Locate(0, 0); }, "\x1b[1;1H"},
    };
    for (const auto& c : cases) {
        screen.clear();
        c.call();
        EXPECT_EQ(screen, "") << c.bytes;
    }
    KestConsole::Open();
    ASSERT_TRUE(KestConsole::IsOpen());
    for (const auto& c : cases) {
        screen.clear();
        c.call();
        EXPECT_EQ(screen, c.bytes);
    }
    KestConsole::Close();
    plat::CaptureConsole(nullptr);
}

}  // namespace
