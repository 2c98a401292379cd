// Windows and their messages, on SDL2.
//
// The engine works with window messages: numbered records taken from one
// queue by a pump and handed to a window procedure. This part keeps that
// model: system events become messages with the documented numbers and
// virtual keys, messages can be posted from any thread and come out in the
// order they went in, and a window reports its activation when it is shown
// (a window without a window manager never gets the focus otherwise).
//
// Windows of the class "LISTBOX" are text lists kept in memory (no system
// window), for the engine's list-box outputs. In headless mode (tests) no
// system window is made at all; everything else works the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Message numbers.
inline constexpr std::uint32_t kMsgCreate = 0x0001;
inline constexpr std::uint32_t kMsgDestroy = 0x0002;
inline constexpr std::uint32_t kMsgClose = 0x0010;
inline constexpr std::uint32_t kMsgQuit = 0x0012;
inline constexpr std::uint32_t kMsgActivateApp = 0x001C;
inline constexpr std::uint32_t kMsgKeyDown = 0x0100;
inline constexpr std::uint32_t kMsgKeyUp = 0x0101;
inline constexpr std::uint32_t kMsgChar = 0x0102;
inline constexpr std::uint32_t kMsgMouseMove = 0x0200;
inline constexpr std::uint32_t kMsgLeftButtonDown = 0x0201;
inline constexpr std::uint32_t kMsgLeftButtonUp = 0x0202;
inline constexpr std::uint32_t kMsgLeftButtonDoubleClick = 0x0203;
inline constexpr std::uint32_t kMsgRightButtonDown = 0x0204;
inline constexpr std::uint32_t kMsgRightButtonUp = 0x0205;
inline constexpr std::uint32_t kMsgRightButtonDoubleClick = 0x0206;
inline constexpr std::uint32_t kMsgMiddleButtonDown = 0x0207;
inline constexpr std::uint32_t kMsgMiddleButtonUp = 0x0208;
inline constexpr std::uint32_t kMsgMiddleButtonDoubleClick = 0x0209;
inline constexpr std::uint32_t kMsgMouseWheel = 0x020A;
inline constexpr std::uint32_t kMsgMciNotify = 0x03B9;
inline constexpr std::uint32_t kMsgUser = 0x0400;

// Wheel distance of one notch.
inline constexpr int kWheelDelta = 120;

// Window styles the engine uses.
inline constexpr std::uint32_t kStylePopup = 0x80000000;
inline constexpr std::uint32_t kStyleChild = 0x40000000;
inline constexpr std::uint32_t kStyleVisible = 0x10000000;
inline constexpr std::uint32_t kStyleCaption = 0x00C00000;

// Metric indices of SystemMetric.
enum Metric : int {
    kMetricScreenWidth = 0,
    kMetricScreenHeight = 1,
    kMetricCaptionHeight = 4,
    kMetricBorderWidth = 5,
    kMetricBorderHeight = 6,
    kMetricFixedFrameWidth = 7,
    kMetricFixedFrameHeight = 8,
    kMetricMenuHeight = 15,
    kMetricEdgeWidth = 45,
    kMetricEdgeHeight = 46,
    kMetricCleanBoot = 67,
};

using Window = void*;
using WindowProc = std::int64_t (*)(Window window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);

struct Message {
    Window window;
    std::uint32_t message;
    std::uint64_t wParam;
    std::int64_t lParam;
    std::uint32_t time;
    std::int32_t x, y;
};

struct WindowDesc {
    const char* className = "";  // Shift-JIS; "LISTBOX" makes a text list
    const char* caption = "";    // Shift-JIS
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    int x = 0, y = 0, width = 0, height = 0;  // outer rectangle
    Window parent = nullptr;
    WindowProc proc = nullptr;  // null: the default procedure
};

// Headless mode: no system windows (set before the first window).
void SetHeadlessWindows(bool on);
bool IsHeadlessWindows();

// Makes a window; its procedure gets the create message before this
// returns. Null when the system refuses.
Window CreateWindow(const WindowDesc& desc);
// Sends the destroy message to the window's procedure, then removes it.
bool DestroyWindow(Window window);
bool IsWindow(Window window);
// Shows the window and reports the program active (an activation message
// with wParam 1 is posted to it).
void ShowWindow(Window window);
// The system's own handling: a close message destroys the window.
std::int64_t DefWindowProc(Window window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);

// The queue. Post is safe from any thread; a message to a window that no
// longer exists is dropped when it comes out.
bool PostMessage(Window window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);
void PostQuitMessage(int exitCode);
std::int64_t SendMessage(Window window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);
// Takes the next message without waiting (system events are read first).
bool PeekMessage(Message* out);
// Waits for the next message: 0 for the quit message, 1 for any other.
int GetMessage(Message* out);
void TranslateMessage(const Message& message);
std::int64_t DispatchMessage(const Message& message);

// The cursor's display counter: hide lowers it, show raises it; the
// cursor is visible while it is 0 or more. Returns the new count.
int ShowCursor(bool show);
int CursorCount();

// Caption, style, size and place. Every call is recorded for tests.
void SetWindowText(Window window, const char* sjis);
std::string GetWindowText(Window window);
void SetWindowStyle(Window window, std::uint32_t style);
void SetWindowSize(Window window, int width, int height);
void SetWindowPosition(Window window, int x, int y);

struct WindowState {
    std::uint32_t style = 0;
    int x = 0, y = 0, width = 0, height = 0;  // outer rectangle
    int clientWidth = 0, clientHeight = 0;
    bool visible = false;
    std::string caption;  // Shift-JIS
};
WindowState GetWindowState(Window window);
// "SetWindowStyle 0x10CA0000", "SetWindowSize 646x505", "SetWindowPosition 189,131";
// the newest 1024 at most.
std::vector<std::string> WindowCalls();
void ClearWindowCalls();
// The system window behind a window (an SDL_Window*), null in headless mode.
void* GetSystemWindow(Window window);

int SystemMetric(Metric index);
void PrimaryDisplaySize(int* width, int* height);

// Drawing text straight onto a window's client area (status lines while
// the program starts). Recorded in WindowCalls as "FillBlack" and
// "DrawText x,y 0xRRGGBB <text>"; nothing reaches the screen here.
void FillWindowBlack(Window window);
void DrawWindowText(Window window, int x, int y, std::uint32_t rgb, const char* sjis);

// Text lists ("LISTBOX" windows).
void ListBoxAdd(Window listBox, const char* sjis);
void ListBoxReset(Window listBox);
void ListBoxScrollDown(Window listBox);
std::vector<std::string> ListBoxLines(Window listBox);
// Index of the first line in view.
int ListBoxTopLine(Window listBox);

// Key state as the keyboard and the input script give it, by SDL scancode.
bool IsKeyPressed(int scancode);
void SetScriptedKey(int scancode, bool down);

// The program's main window: the first top-level window still open.
Window MainWindow();

// Test support: forget every window and queued message.
void ResetWindows();

}  // namespace plat
