// Windows and their messages, on SDL2.
//
// The engine works with window messages: numbered records taken from one
// queue by a pump and handed to a window procedure. This part keeps that
// model: system events become messages with the documented numbers and
// virtual keys, messages can be posted from any thread and come out in the
// order they went in, and a window reports its activation when it is shown
// (a window without a window manager never gets the focus otherwise).
//
// Windows of the class "LISTBOX" are text lists for the engine's list-box
// outputs: a top-level one is a system window of its own, a child one is
// drawn in its parent's client area, black text on white with a vertical
// scroll bar while the lines do not all fit (no list here is ever wider
// than its window, so none shows a horizontal one). Lists, and text drawn
// straight onto a window, are drawn by this part into the window's client
// pixels with the font layer and put on the system window's surface; a
// list is repainted at the next message pump after it changed. In headless
// mode (tests) no system window is made at all; the client pixels are
// drawn all the same, and everything else works the same.
//
// The parts above the windows that show or take something through them
// hand it over here rather than being called from here: the input method
// its receiver of the system's text editing, the media part the pictures
// of its movie windows.
#pragma once

#include <cstdint>
#include <memory>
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
inline constexpr std::uint32_t kStyleSizeBorder = 0x00040000;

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
// To the top of the z-order ("RaiseWindow" in WindowCalls).
void RaiseWindow(Window window);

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
// the program starts), in the 12-pixel gothic face, the background left
// as it is. Recorded in WindowCalls as "FillBlack" and
// "DrawText x,y 0xRRGGBB <text>"; what was drawn reaches the screen at
// UpdateWindow.
void FillWindowBlack(Window window);
void DrawWindowText(Window window, int x, int y, std::uint32_t rgb, const char* sjis);
// Paints what is due of the window's client area (a list box's host's)
// and puts it on the screen now.
void UpdateWindow(Window window);
// What a top-level window's client area shows, 0x00RRGGBB row after row:
// read back from the system window's surface, or in headless mode the
// pixels drawn. False for a child window or one that has drawn nothing.
bool ReadWindowPixels(Window window, std::vector<std::uint32_t>* pixels, int* width, int* height);

// Text lists ("LISTBOX" windows).
void ListBoxAdd(Window listBox, const char* sjis);
void ListBoxReset(Window listBox);
void ListBoxScrollDown(Window listBox);
std::vector<std::string> ListBoxLines(Window listBox);
// Index of the first line in view.
int ListBoxTopLine(Window listBox);

// The system's text editing (an input method's composition: UTF-8 text,
// start and length in characters as the system gives them), handed to the
// receiver the input method's part set; the input script's editing events
// come here too. Without a receiver it goes nowhere.
using TextEditingReceiver = void (*)(const char* utf8, int start, int length);
void SetTextEditingReceiver(TextEditingReceiver receiver);
void DeliverTextEditing(const char* utf8, int start, int length);

// What a picture window shows, handed over by the part that makes it (the
// media part's movie windows). The window keeps it until another is given
// or the window goes, asks it at every message pump whether it changed,
// and then paints it stretched over the window's rectangle of its parent's
// client area, pixel by nearest pixel.
class WindowPicture {
public:
    virtual ~WindowPicture() = default;
    // Brings the picture up to date; true when it changed.
    virtual bool Advance() = 0;
    // Its pixels, 32-bit X8R8G8B8 rows `pitch` bytes apart; null while it has none.
    virtual const std::uint8_t* Pixels(int* width, int* height, int* pitch) const = 0;
};

// A child window of the class given that shows a picture, none at first.
Window CreatePictureWindow(Window parent, const char* className);
bool IsPictureWindow(Window window);
// Gives a picture window its picture (null: none; the one before goes);
// its parent's client area is painted again at the next pump. False for
// any other window.
bool SetWindowPicture(Window window, std::unique_ptr<WindowPicture> picture);
// The picture a window shows; null for none.
WindowPicture* GetWindowPicture(Window window);

// Key state as the keyboard and the input script give it, by SDL scancode.
bool IsKeyPressed(int scancode);
void SetScriptedKey(int scancode, bool down);

// The program's main window: the first top-level window still open.
Window MainWindow();

// Test support: forget every window and queued message.
void ResetWindows();

}  // namespace plat
