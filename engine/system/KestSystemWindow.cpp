// The main window, its window procedure and the screen mode.
#include "Kest3D.h"
#include "KestCDDA.h"
#include "KestFEP.h"
#include "KestGame.h"
#include "KestInput.h"
#include "KestMedia.h"
#include "KestSocketServerAsync.h"
#include "KestSystem.h"
#include "platform/window/PlatWindow.h"

namespace {

// Creates the main window, turns its messages into calls on the engine's managers and moves it
// between windowed and full-screen mode. The mode and the size live in g_system and the window is
// derived from them, so a change writes the fields first and then calls ApplyWindowStyle.
// ChangeScreenSize goes through ToggleScreenMode, which pairs that call with a device reset.
// RegisterWindowClass has to run before CreateMainWindow, which reads the menu handle it clears.
constexpr u32 kStyleCreatedWindowed = 0x80CA0000;
constexpr u32 kStyleCreatedFullScreen = 0x80000000;
// This pair is applied to a window that exists already; the pair above is passed at creation.
constexpr u32 kStyleWindowed = 0x10CA0000;
constexpr u32 kStyleFullScreen = 0x10000000;
constexpr u32 kExStyleAcceptFiles = 0x10;
constexpr u32 kStyleListBox = 0x40300100;

// WindowProc tells these two apart by value alone, so the code that sends them has to use the same
// offsets from kMsgUser.
constexpr u32 kMsgSocket = plat::kMsgUser + 1;
constexpr u32 kMsgMedia = plat::kMsgUser + 2;

// The outer size of a captioned window around the screen size.
void WindowedOuterSize(bool withMenu, int* width, int* height)
{
    *width = g_system->screenWidth + plat::SystemMetric(plat::kMetricEdgeWidth) +
             plat::SystemMetric(plat::kMetricFixedFrameWidth) + plat::SystemMetric(plat::kMetricBorderWidth);
    *height = g_system->screenHeight + plat::SystemMetric(plat::kMetricEdgeHeight) +
              plat::SystemMetric(plat::kMetricFixedFrameHeight) + plat::SystemMetric(plat::kMetricBorderHeight) +
              plat::SystemMetric(plat::kMetricCaptionHeight);
    // CreateMainWindow asks for the menu height when a menu is set, while ApplyWindowStyle passes
    // false; both get the same size as long as the menu is null.
    if (withMenu) *height += plat::SystemMetric(plat::kMetricMenuHeight);
}

i64 EngineWindowProc(plat::Window window, u32 message, u64 wParam, i64 lParam)
{
    return KestSystem::WindowProc(window, message, wParam, lParam);
}

}  // namespace

bool KestSystem::RegisterWindowClass()
{
    // The program has no resources here: no menu and no icon, which is not an error.
    g_system->menu = nullptr;
    return true;
}

// Fails only when the main window cannot be made. A list box that cannot be made leaves a null
// handle and the result is still true.
bool KestSystem::CreateMainWindow()
{
    KestSystemBlock& sys = *g_system;
    plat::WindowDesc desc;
    desc.className = sys.title;
    desc.caption = sys.title;
    desc.exStyle = kExStyleAcceptFiles;
    desc.proc = EngineWindowProc;
    if (sys.windowed) {
        WindowedOuterSize(sys.menu != nullptr, &desc.width, &desc.height);
        // Centres the outer size, frame included: a desktop 1920 wide and a window 646 wide give
        // 960 - 323 = 637.
        desc.x = plat::SystemMetric(plat::kMetricScreenWidth) / 2 - desc.width / 2;
        desc.y = plat::SystemMetric(plat::kMetricScreenHeight) / 2 - desc.height / 2;
        desc.style = kStyleCreatedWindowed;
    } else {
        desc.width = sys.screenWidth;
        desc.height = sys.screenHeight;
        desc.style = kStyleCreatedFullScreen;
    }
    sys.mainWindow = plat::CreateWindow(desc);
    if (!sys.mainWindow) return false;
    plat::ShowWindow(sys.mainWindow);
    // A full-screen reset the device refuses puts it back in the window
    // (at F1 as after a loss): the window's style follows it there.
    Kest3D::SetWindowedFallbackHook(ApplyWindowStyle);

    // Without Direct3D nothing is rendered into the window, so a list box child of the full screen
    // size fills it instead.
    if (!(sys.useFlags & KEST_USE_DIRECT3D)) {
        plat::WindowDesc list;
        list.className = "LISTBOX";
        list.caption = sys.title;
        list.style = kStyleListBox;
        list.width = sys.screenWidth;
        list.height = sys.screenHeight;
        list.parent = sys.mainWindow;
        sys.listBox = plat::CreateWindow(list);
        if (sys.listBox) plat::ShowWindow(sys.listBox);
    }
    return true;
}

i64 KestSystem::WindowProc(KestOsHandle window, u32 message, u64 wParam, i64 lParam)
{
    // The game sees each message first. When its hook returns false the engine's own handling is
    // skipped and the default handling alone runs.
    if (!KestGame_Hooks().messageHook(message, wParam, lParam))
        return plat::DefWindowProc(window, message, wParam, lParam);
    KestSystemBlock& sys = *g_system;
    switch (message) {
        case plat::kMsgCreate:
            if (!sys.showCursor) plat::ShowCursor(false);
            break;
        case plat::kMsgClose:
            // While busy, a close is only recorded. Returning 0 here keeps the message from the
            // default handling, so the window stays.
            if (sys.busy) {
                sys.closeRequested = 1;
                return 0;
            }
            // The default handling destroys the window, which sends the destroy
            // message once.
            sys.mainWindow = nullptr;
            break;
        case plat::kMsgDestroy:
            if (sys.busy) {
                sys.closeRequested = 1;
                return 0;
            }
            if (!sys.showCursor) plat::ShowCursor(true);
            plat::PostQuitMessage(0);
            break;
        case plat::kMsgActivateApp:
            sys.active = wParam != 0 ? 1 : 0;
            break;
        case plat::kMsgChar:
            KestFEP::OnChar(static_cast<u32>(wParam));
            break;
        case plat::kMsgLeftButtonDoubleClick:
            KestInput::SetDoubleClickLeft();
            break;
        case plat::kMsgRightButtonDoubleClick:
            KestInput::SetDoubleClickRight();
            break;
        case plat::kMsgMiddleButtonDoubleClick:
            KestInput::SetDoubleClickCenter();
            break;
        case plat::kMsgMouseWheel:
            // The wheel distance is the signed high word of wParam. Narrowing to u16 and then i16
            // keeps the sign: 0xFF88 becomes -120.
            KestInput::AddMouseWheel(static_cast<i16>(static_cast<u16>(wParam >> 16)));
            break;
        case plat::kMsgMciNotify:
            KestCDDA::OnNotify(wParam, lParam);
            break;
        case kMsgSocket:
            KestSocketServerAsync::OnSocketMessage(window, wParam, lParam);
            break;
        case kMsgMedia:
            KestMedia::OnNotify();
            break;
        default:
            break;
    }
    return plat::DefWindowProc(window, message, wParam, lParam);
}

void KestSystem::ToggleScreenMode()
{
    KestSystemBlock& sys = *g_system;
    if (sys.windowed) {
        // The flag changes first because ApplyWindowStyle reads it. On the way to full screen the
        // window takes its new style and size before the device is reset; on the way back the
        // device leaves full screen before the window gets its frame.
        sys.windowed = 0;
        ApplyWindowStyle();
        Kest3D::ResetDevice(1);
    } else {
        sys.windowed = 1;
        Kest3D::ResetDevice(1);
        ApplyWindowStyle();
    }
}

void KestSystem::ChangeScreenSize(i32 width, i32 height, bool switchMode)
{
    KestSystemBlock& sys = *g_system;
    sys.screenWidth = width;
    sys.screenHeight = height;
    // Factor from virtual to real size: 1280 over a virtual width of 640 gives 2.0. The virtual
    // size must be set and non-zero by now.
    sys.scaleX = static_cast<f32>(width) / static_cast<f32>(sys.virtualWidth);
    sys.scaleY = static_cast<f32>(height) / static_cast<f32>(sys.virtualHeight);
    // Without a switch the flag is inverted first, so that the switch below
    // ends in the mode the program had.
    if (!switchMode) sys.windowed = sys.windowed ? 0 : 1;
    // Toggling even when the mode stays brings the device reset and the window resize with it.
    // From windowed 1 without a switch, the flag drops to 0 and the toggle takes its else branch
    // back to 1.
    ToggleScreenMode();
    const KestWinRect viewport = {0, 0, width, height};
    Kest3D::SetViewport(&viewport);
}

// Takes no arguments because it also serves as the device's fallback hook; whoever calls it must
// have set windowed beforehand.
void KestSystem::ApplyWindowStyle()
{
    KestSystemBlock& sys = *g_system;
    if (sys.windowed) {
        plat::SetWindowStyle(sys.mainWindow, kStyleWindowed);
        int width, height;
        WindowedOuterSize(false, &width, &height);
        plat::SetWindowSize(sys.mainWindow, width, height);
        plat::SetWindowPosition(sys.mainWindow, plat::SystemMetric(plat::kMetricScreenWidth) / 2 - width / 2,
                                plat::SystemMetric(plat::kMetricScreenHeight) / 2 - height / 2);
    } else {
        // Full screen has no frame, so the outer size is the screen size itself and the corner is
        // the origin.
        plat::SetWindowStyle(sys.mainWindow, kStyleFullScreen);
        plat::SetWindowSize(sys.mainWindow, sys.screenWidth, sys.screenHeight);
        plat::SetWindowPosition(sys.mainWindow, 0, 0);
    }
}

void KestSystem::CenterWindow(KestOsHandle window, KestOsHandle reference)
{
    const plat::WindowState own = plat::GetWindowState(window);
    const plat::WindowState ref = plat::GetWindowState(reference);
    plat::SetWindowPosition(window, (ref.x + ref.width - own.width) / 2, (ref.y + ref.height - own.height) / 2);
    plat::RaiseWindow(window);
    plat::ShowWindow(window);
}
