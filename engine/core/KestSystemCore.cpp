// The system services every layer of the engine reaches: the system block,
// its window and screen getters, the program's folder, the error box, the
// message pump and the end of the program.
#include "KestSystemCore.h"

#include <cstdarg>
#include <cstdio>

#include "KestLog.h"
#include "KestThread.h"
#include "KestVersion.h"
#include "platform/os/PlatClock.h"
#include "platform/os/PlatPath.h"
#include "platform/os/PlatThread.h"
#include "platform/window/PlatMessageBox.h"
#include "platform/window/PlatScript.h"
#include "platform/window/PlatWindow.h"

KestSystemBlock* g_system = nullptr;

const char* const KEST_VERSION_BANNER = "Kest Engine " KEST_VERSION_TEXT " [ DirectX 9.0c ] Phase 6 Build " __DATE__;

namespace {

constexpr u32 kBoxBufferSize = 1024;
constexpr u32 kInactiveSleepMs = 50;
constexpr u32 kLoadWaitSleepMs = 100;

void (*s_dialogMode)(u8 on) = nullptr;

void TakeMessage(const plat::Message& m)
{
    KestMessage& record = g_system->message;
    record.window = m.window;
    record.message = m.message;
    record.wParam = m.wParam;
    record.lParam = m.lParam;
    record.time = m.time;
    record.x = m.x;
    record.y = m.y;
}

// The program ends only after the background load thread has.
void WaitForLoadThread()
{
    while (!KestThread::IsLoadEnd()) {
        plat::Sleep(kLoadWaitSleepMs);
        plat::YieldThread();
    }
}

}  // namespace

KestOsHandle KestSystemCore::GetWindowHandle()
{
    return g_system->mainWindow;
}

void KestSystemCore::GetScreenInfo(i32* width, i32* height, bool* windowed)
{
    if (width) *width = g_system->screenWidth;
    if (height) *height = g_system->screenHeight;
    if (windowed) *windowed = g_system->windowed != 0;
}

void KestSystemCore::ResetCurrentDirectory()
{
    plat::SetCurrentDirectory(g_system->moduleFolder);
}

void KestSystemCore::SetDialogModeHook(void (*hook)(u8 on))
{
    s_dialogMode = hook;
}

i32 KestSystemCore::MessageBox(u32 type, const char* caption, const char* format, ...)
{
    char text[kBoxBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The device's dialog-box mode is on while the box shows.
    if (s_dialogMode) s_dialogMode(1);
    const int answer = plat::MessageBox(g_system ? g_system->mainWindow : nullptr, text, caption, type);
    if (s_dialogMode) s_dialogMode(0);
    return answer;
}

bool KestSystemCore::PumpMessages(bool force)
{
    KestSystemBlock& sys = *g_system;
    plat::Message m;
    if (!(sys.useFlags & KEST_USE_DIRECT3D)) {
        // Without the device the pump is the plain loop until the program ends.
        for (;;) {
            const int result = plat::GetMessage(&m);
            TakeMessage(m);
            if (result == 0) break;
            plat::TranslateMessage(m);
            plat::DispatchMessage(m);
        }
        WaitForLoadThread();
        return false;
    }
    for (;;) {
        while (plat::PeekMessage(&m)) {
            TakeMessage(m);
            if (m.message == plat::kMsgQuit) {
                sys.active = 1;
                WaitForLoadThread();
                return false;
            }
            plat::TranslateMessage(m);
            plat::DispatchMessage(m);
        }
        if (force || sys.active) return true;
        // No frame runs while inactive; a scripted run's time goes on.
        plat::IdleTick();
        plat::Sleep(kInactiveSleepMs);
    }
}

bool KestSystemCore::PollMessages()
{
    KestSystemBlock& sys = *g_system;
    sys.closeRequested = 0;
    sys.busy = 1;
    PumpMessages(true);
    sys.busy = 0;
    return sys.closeRequested != 0;
}

void KestSystemCore::Exit()
{
    KestSystemBlock& sys = *g_system;
    if (sys.busy) {
        sys.closeRequested = 1;
        return;
    }
    if (sys.listBox) plat::PostMessage(sys.listBox, plat::kMsgClose, 0, 0);
    plat::PostMessage(sys.mainWindow, plat::kMsgClose, 0, 0);
    sys.quitRequested = 1;
    KestLog::NewLine();
    KestLog::WriteHeading("アプリケーション終了");
    KestLog::NewLine();
}
