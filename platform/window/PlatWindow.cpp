#include "platform/window/PlatWindow.h"

#include <SDL2/SDL.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>

#include "platform/os/PlatClock.h"
#include "platform/os/PlatPumpHook.h"
#include "platform/os/PlatSystemInfo.h"
#include "platform/os/PlatText.h"
#include "platform/window/PlatFullScreen.h"
#include "platform/window/PlatKeys.h"
#include "platform/window/PlatScript.h"
#include "platform/window/PlatWindowPaint.h"

namespace plat {
namespace {

// Frame sizes this part reports; a captioned window's system window is the
// outer size less these, so that its client area is what the engine asked.
constexpr int kEdge = 2;
constexpr int kFixedFrame = 3;
constexpr int kBorder = 1;
constexpr int kCaption = 19;
constexpr int kMenu = 19;
constexpr int kHeadlessScreenWidth = 1024;
constexpr int kHeadlessScreenHeight = 768;

struct WindowObject {
    bool listBox = false;
    bool pictureWindow = false;
    std::unique_ptr<WindowPicture> picture;  // what a picture window shows
    WindowProc proc = nullptr;
    Window parent = nullptr;
    SDL_Window* sdl = nullptr;
    WindowState state;
    std::vector<std::string> lines;
    int topLine = 0;
    bool destroying = false;
    // What a top-level window shows of its own: its client area, drawn
    // here (text, its own list or its child lists over the black of the
    // class background) and put on the system window's surface.
    Canvas canvas;
    PaintFont font;
    bool paintsClient = false;   // it shows a list or a picture: repainted when due, shown again when uncovered
    bool dirty = false;          // its lists changed since it was last painted
    bool fullScreenDue = false;  // restyled full screen: the display mode is set at the next pump
};

// Windows are touched by the main thread only; the queue by any thread.
std::set<WindowObject*> g_windows;
std::vector<WindowObject*> g_topLevel;  // creation order
std::mutex g_queueMutex;
std::condition_variable g_queueChanged;
std::deque<Message> g_queue;
std::vector<std::string> g_calls;
int g_cursorCount = 0;
bool g_headless = false;
bool g_sdlVideo = false;
bool g_scriptedKeys[SDL_NUM_SCANCODES] = {};
// The program is active while one of its windows has the keyboard focus:
// moving the focus between its own windows does not deactivate it.
bool g_focusChanged = false;
bool g_programFocused = false;
// Where the system's text editing goes; set once by the input method's
// part, as the program starts, and kept across ResetWindows.
TextEditingReceiver g_textEditing = nullptr;

WindowObject* Find(Window window)
{
    auto* object = static_cast<WindowObject*>(window);
    return g_windows.count(object) ? object : nullptr;
}

// The top-level window whose client area shows a window's drawing.
WindowObject* Host(WindowObject* object)
{
    WindowObject* parent = Find(object->parent);
    return parent ? parent : object;
}

// The rectangle a child (a list box, a picture window) takes in its host's
// client area; a top-level list box's is its whole client area.
PaintRect ListArea(const WindowObject& list)
{
    if (!list.parent) return {0, 0, list.state.clientWidth, list.state.clientHeight};
    return {list.state.x, list.state.y, list.state.x + list.state.width, list.state.y + list.state.height};
}

Canvas& ClientCanvas(WindowObject& object)
{
    object.canvas.Resize(object.state.clientWidth, object.state.clientHeight);
    return object.canvas;
}

// A picture stretched over the area, pixel by nearest pixel.
void PaintPicture(Canvas& canvas, PaintRect area, const WindowPicture& picture)
{
    int width = 0, height = 0, pitch = 0;
    const std::uint8_t* surface = picture.Pixels(&width, &height, &pitch);
    const int areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
    if (!surface || width <= 0 || height <= 0 || areaWidth <= 0 || areaHeight <= 0) return;
    for (int y = std::max(area.top, 0); y < std::min(area.bottom, canvas.height); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            surface + static_cast<std::ptrdiff_t>((y - area.top) * height / areaHeight) * pitch);
        std::uint32_t* out = canvas.pixels.data() + static_cast<std::size_t>(y) * canvas.width;
        for (int x = std::max(area.left, 0); x < std::min(area.right, canvas.width); ++x)
            out[x] = row[(x - area.left) * width / areaWidth] & 0xFFFFFF;
    }
}

// Paints a host's lists: its own, or its children's over the background.
void PaintHost(WindowObject& host)
{
    host.dirty = false;
    Canvas& canvas = ClientCanvas(host);
    if (host.listBox) {
        PaintList(canvas, ListArea(host), host.lines, host.topLine, host.font.Get());
        return;
    }
    canvas.Fill({0, 0, canvas.width, canvas.height}, 0x000000);
    for (WindowObject* w : g_windows) {
        if (w->parent != &host || !w->state.visible) continue;
        if (w->listBox) PaintList(canvas, ListArea(*w), w->lines, w->topLine, host.font.Get());
        if (w->picture) PaintPicture(canvas, ListArea(*w), *w->picture);
    }
}

void ChildChanged(WindowObject& child)
{
    WindowObject* host = Host(&child);
    host->paintsClient = true;
    host->dirty = true;
}

void PaintDueWindows()
{
    // A picture that changes (a playing movie's) is painted again.
    for (WindowObject* w : g_windows) {
        if (w->picture && w->picture->Advance()) ChildChanged(*w);
    }
    for (WindowObject* w : g_windows) {
        if (!w->dirty) continue;
        PaintHost(*w);
        PresentCanvas(w->sdl, w->canvas);
    }
}

// A video driver that shows nothing, which SDL falls back to when it finds
// no display.
bool IsHeadlessDriver(const char* driver)
{
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// A terminal that closes sends its program SIGHUP, which would end the game
// at once, without its clean end (a run's scores still waiting for the
// table's lock among what is lost). It is taken as SDL takes SIGINT and
// SIGTERM: as the main window's close, at the next pump. A hang-up the
// starter chose to ignore (nohup) stays ignored.
volatile sig_atomic_t g_hungUp = 0;

void OnHangUp(int)
{
    g_hungUp = 1;
}

void CatchHangUp()
{
    struct sigaction old {};
    if (sigaction(SIGHUP, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) return;
    struct sigaction hangUp {};
    hangUp.sa_handler = OnHangUp;
    sigemptyset(&hangUp.sa_mask);
    hangUp.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &hangUp, nullptr);
}

bool StartVideo()
{
    if (g_sdlVideo) return true;
    // The input method's composition comes whole, with its cursor or the
    // clause being converted, rather than in pieces of 32 bytes.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "window: %s\n", SDL_GetError());
        return false;
    }
    // Headless video only when it was asked for: a fallback would run the
    // game in a window nobody can see, for ever.
    const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if ((!chosen || !chosen[0]) && IsHeadlessDriver(SDL_GetCurrentVideoDriver())) {
        static bool said = false;
        if (!said) {
            std::fprintf(stderr,
                         "window: no display could be opened to show the game on; start it from a desktop session, "
                         "or set SDL_VIDEODRIVER=offscreen to run it without a display\n");
        }
        said = true;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // A window's surface is plain memory put on the screen by the system,
    // never a texture of the render API: the device's own context is the
    // only one on the main window.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    CatchHangUp();
    g_sdlVideo = true;
    return true;
}

// The client size of an outer rectangle with this style.
void ClientSize(std::uint32_t style, int width, int height, int* clientWidth, int* clientHeight)
{
    if (style & kStyleCaption) {
        width -= kEdge + kFixedFrame + kBorder;
        height -= kEdge + kFixedFrame + kBorder + kCaption;
    }
    *clientWidth = std::max(width, 1);
    *clientHeight = std::max(height, 1);
}

void ApplyGeometry(WindowObject& object)
{
    WindowState& s = object.state;
    ClientSize(s.style, s.width, s.height, &s.clientWidth, &s.clientHeight);
    if (!object.sdl) return;
    // Full screen waits for the next pump: the engine gives the style, the
    // size and the place one after the other, and a display mode chosen
    // for the size before the new one came would switch the screen twice.
    object.fullScreenDue = !(s.style & kStyleCaption) && !(s.style & kStyleChild);
    if (!object.fullScreenDue) {
        SetSystemWindowFullScreen(object.sdl, false, 0, 0);
        SDL_SetWindowBordered(object.sdl, SDL_TRUE);
        SDL_SetWindowSize(object.sdl, s.clientWidth, s.clientHeight);
        const int frameX = (s.style & kStyleCaption) ? kEdge + kFixedFrame + kBorder : 0;
        const int frameY = (s.style & kStyleCaption) ? frameX + kCaption : 0;
        SDL_SetWindowPosition(object.sdl, s.x + frameX, s.y + frameY);
    }
}

// The record keeps the newest calls: past kKeptCalls its older half goes,
// so that a program switching its screen mode for hours keeps its memory
// flat.
constexpr std::size_t kKeptCalls = 1024;

void Record(std::string call)
{
    if (g_calls.size() >= kKeptCalls)
        g_calls.erase(g_calls.begin(), g_calls.begin() + static_cast<std::ptrdiff_t>(g_calls.size() - kKeptCalls / 2));
    g_calls.push_back(std::move(call));
}

void Enqueue(const Message& message)
{
    {
        std::lock_guard<std::mutex> lock(g_queueMutex);
        g_queue.push_back(message);
    }
    g_queueChanged.notify_all();
}

Message MakeMessage(Window window, std::uint32_t id, std::uint64_t wParam, std::int64_t lParam)
{
    Message m{};
    m.window = window;
    m.message = id;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = MilliClock();
    return m;
}

WindowObject* FromSdl(std::uint32_t windowId)
{
    SDL_Window* sdl = SDL_GetWindowFromID(windowId);
    for (WindowObject* object : g_windows) {
        if (object->sdl && object->sdl == sdl) return object;
    }
    return static_cast<WindowObject*>(MainWindow());
}

std::int64_t MouseParam(int x, int y)
{
    return static_cast<std::int64_t>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) |
                                     static_cast<std::uint32_t>(x & 0xFFFF));
}

// System events into messages for the window they belong to.
void TranslateEvent(const SDL_Event& e)
{
    switch (e.type) {
        case SDL_QUIT:
            if (Window main = MainWindow()) Enqueue(MakeMessage(main, kMsgClose, 0, 0));
            break;
        case SDL_WINDOWEVENT: {
            WindowObject* w = FromSdl(e.window.windowID);
            if (!w) break;
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    Enqueue(MakeMessage(w, kMsgClose, 0, 0));
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    g_focusChanged = true;
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                    if (w->paintsClient) PresentCanvas(w->sdl, w->canvas);
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    // A list window's sizing border: the list fills the new client area.
                    if (w->listBox && !w->parent) {
                        w->state.width += e.window.data1 - w->state.clientWidth;
                        w->state.height += e.window.data2 - w->state.clientHeight;
                        w->state.clientWidth = e.window.data1;
                        w->state.clientHeight = e.window.data2;
                        w->dirty = true;
                    }
                    break;
                default:
                    break;
            }
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            WindowObject* w = FromSdl(e.key.windowID);
            const int vk = VirtualKeyFromScancode(e.key.keysym.scancode);
            if (!w || vk == 0) break;
            const bool down = e.type == SDL_KEYDOWN;
            // lParam: repeat count 1, bit 30 = held before, bits 30-31 set on release.
            std::int64_t lParam = 1;
            if (e.key.repeat) lParam |= 1ll << 30;
            if (!down) lParam |= 3ll << 30;
            Enqueue(MakeMessage(w, down ? kMsgKeyDown : kMsgKeyUp, static_cast<std::uint64_t>(vk), lParam));
            break;
        }
        case SDL_TEXTINPUT: {
            WindowObject* w = FromSdl(e.text.windowID);
            if (!w) break;
            for (unsigned char c : Utf8ToCp932(e.text.text)) Enqueue(MakeMessage(w, kMsgChar, c, 1));
            break;
        }
        case SDL_TEXTEDITING:
            DeliverTextEditing(e.edit.text, e.edit.start, e.edit.length);
            break;
        case SDL_TEXTEDITING_EXT:
            DeliverTextEditing(e.editExt.text, e.editExt.start, e.editExt.length);
            SDL_free(e.editExt.text);
            break;
        case SDL_MOUSEWHEEL: {
            WindowObject* w = FromSdl(e.wheel.windowID);
            if (!w) break;
            const auto delta = static_cast<std::uint16_t>(static_cast<std::int16_t>(e.wheel.y * kWheelDelta));
            Enqueue(MakeMessage(w, kMsgMouseWheel, std::uint64_t(delta) << 16, 0));
            break;
        }
        case SDL_MOUSEMOTION: {
            WindowObject* w = FromSdl(e.motion.windowID);
            if (w) Enqueue(MakeMessage(w, kMsgMouseMove, 0, MouseParam(e.motion.x, e.motion.y)));
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            WindowObject* w = FromSdl(e.button.windowID);
            if (!w) break;
            int base;
            if (e.button.button == SDL_BUTTON_LEFT)
                base = kMsgLeftButtonDown;
            else if (e.button.button == SDL_BUTTON_RIGHT)
                base = kMsgRightButtonDown;
            else if (e.button.button == SDL_BUTTON_MIDDLE)
                base = kMsgMiddleButtonDown;
            else
                break;
            // down, up, double click follow each other in the numbering.
            int id = base;
            if (e.type == SDL_MOUSEBUTTONUP)
                id = base + 1;
            else if (e.button.clicks == 2)
                id = base + 2;
            Enqueue(MakeMessage(w, static_cast<std::uint32_t>(id), 0, MouseParam(e.button.x, e.button.y)));
            break;
        }
        default:
            break;
    }
}

// Activation goes to every top-level window when the focus has gone to
// or come from another program.
void ReportActivation()
{
    if (!g_focusChanged) return;
    g_focusChanged = false;
    SDL_Window* keyboard = SDL_GetKeyboardFocus();
    const WindowObject* focus = keyboard ? FromSdl(SDL_GetWindowID(keyboard)) : nullptr;
    const bool focused = focus && focus->sdl == keyboard;
    if (focused == g_programFocused) return;
    g_programFocused = focused;
    for (WindowObject* w : g_topLevel) Enqueue(MakeMessage(w, kMsgActivateApp, focused ? 1 : 0, 0));
}

// Full screen for the windows restyled so since the last pump, at the
// size they have now.
void ApplyDueFullScreen()
{
    for (WindowObject* w : g_windows) {
        if (!w->fullScreenDue || !w->sdl) continue;
        w->fullScreenDue = false;
        SetSystemWindowFullScreen(w->sdl, true, w->state.clientWidth, w->state.clientHeight);
    }
}

void PumpSystemEvents()
{
    ApplyDueFullScreen();
    DeliverScriptedEvents();
    // The parts beneath the windows report through the queue too (sockets
    // under event selection).
    RunPumpHooks(PostMessage);
    if (g_hungUp) {
        g_hungUp = 0;
        if (Window main = MainWindow()) Enqueue(MakeMessage(main, kMsgClose, 0, 0));
    }
    if (g_sdlVideo) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) TranslateEvent(e);
        ReportActivation();
    }
    PaintDueWindows();
}

bool TakeMessage(Message* out)
{
    std::lock_guard<std::mutex> lock(g_queueMutex);
    if (g_queue.empty()) return false;
    *out = g_queue.front();
    g_queue.pop_front();
    return true;
}

std::int64_t ListBoxProc(Window window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    return DefWindowProc(window, message, wParam, lParam);
}

}  // namespace

void SetHeadlessWindows(bool on)
{
    g_headless = on;
}

bool IsHeadlessWindows()
{
    return g_headless;
}

Window CreateWindow(const WindowDesc& desc)
{
    auto* object = new WindowObject;
    object->listBox = std::strcmp(desc.className, "LISTBOX") == 0;
    object->proc = desc.proc ? desc.proc : (object->listBox ? ListBoxProc : DefWindowProc);
    object->parent = desc.parent;
    object->state.style = desc.style;
    object->state.x = desc.x;
    object->state.y = desc.y;
    object->state.width = desc.width;
    object->state.height = desc.height;
    object->state.caption = desc.caption;
    object->state.visible = (desc.style & kStyleVisible) != 0;
    ClientSize(desc.style, desc.width, desc.height, &object->state.clientWidth, &object->state.clientHeight);

    // A child list box is drawn in its parent's client area; a top-level
    // one is a system window of its own, shown by its surface, which its
    // sizing border can resize.
    const bool systemWindow = !g_headless && !(desc.style & kStyleChild);
    if (systemWindow) {
        if (!StartVideo()) {
            delete object;
            return nullptr;
        }
        const std::string title = Cp932ToUtf8(desc.caption);
        const Uint32 flags =
            object->listBox ? ((desc.style & kStyleSizeBorder) ? SDL_WINDOW_RESIZABLE : 0) : SDL_WINDOW_OPENGL;
        object->sdl =
            SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, object->state.clientWidth,
                             object->state.clientHeight, flags | SDL_WINDOW_HIDDEN);
        if (!object->sdl) {
            std::fprintf(stderr, "window: %s\n", SDL_GetError());
            delete object;
            return nullptr;
        }
        ApplyGeometry(*object);
        SDL_ShowCursor(g_cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    }
    g_windows.insert(object);
    if (!object->listBox && !(desc.style & kStyleChild)) g_topLevel.push_back(object);
    if (object->listBox) ChildChanged(*object);
    object->proc(object, kMsgCreate, 0, 0);
    if (!Find(object)) return nullptr;  // destroyed while being created
    if (object->state.visible) ShowWindow(object);
    return object;
}

bool DestroyWindow(Window window)
{
    WindowObject* object = Find(window);
    if (!object || object->destroying) return false;
    object->destroying = true;
    // Children go first, as the system does.
    std::vector<WindowObject*> children;
    for (WindowObject* w : g_windows) {
        if (w->parent == window) children.push_back(w);
    }
    for (WindowObject* child : children) DestroyWindow(child);
    object->proc(window, kMsgDestroy, 0, 0);
    if (WindowObject* host = Find(object->parent); host && (object->listBox || object->pictureWindow)) {
        // Without lists or pictures left the host's client area is the device's
        // again: an uncovered window is no longer given the drawn pixels.
        host->dirty = true;
        host->paintsClient = std::any_of(g_windows.begin(), g_windows.end(), [&](const WindowObject* w) {
            return w != object && w->parent == host && (w->listBox || w->pictureWindow);
        });
    }
    if (object->sdl) SDL_DestroyWindow(object->sdl);
    g_windows.erase(object);
    g_topLevel.erase(std::remove(g_topLevel.begin(), g_topLevel.end(), object), g_topLevel.end());
    delete object;
    return true;
}

bool IsWindow(Window window)
{
    return Find(window) != nullptr;
}

void ShowWindow(Window window)
{
    WindowObject* object = Find(window);
    if (!object) return;
    object->state.visible = true;
    if (object->listBox) ChildChanged(*object);
    if (object->sdl) SDL_ShowWindow(object->sdl);
    if (!object->listBox && !(object->state.style & kStyleChild)) PostMessage(window, kMsgActivateApp, 1, 0);
}

std::int64_t DefWindowProc(Window window, std::uint32_t message, std::uint64_t, std::int64_t)
{
    if (message == kMsgClose) DestroyWindow(window);
    return 0;
}

bool PostMessage(Window window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    if (!window) return false;
    Enqueue(MakeMessage(window, message, wParam, lParam));
    return true;
}

void PostQuitMessage(int exitCode)
{
    Enqueue(MakeMessage(nullptr, kMsgQuit, static_cast<std::uint64_t>(static_cast<std::int64_t>(exitCode)), 0));
}

std::int64_t SendMessage(Window window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    WindowObject* object = Find(window);
    return object ? object->proc(window, message, wParam, lParam) : 0;
}

bool PeekMessage(Message* out)
{
    PumpSystemEvents();
    return TakeMessage(out);
}

int GetMessage(Message* out)
{
    for (;;) {
        PumpSystemEvents();
        if (TakeMessage(out)) return out->message == kMsgQuit ? 0 : 1;
        std::unique_lock<std::mutex> lock(g_queueMutex);
        g_queueChanged.wait_for(lock, std::chrono::milliseconds(5), [] { return !g_queue.empty(); });
    }
}

void TranslateMessage(const Message&)
{
    // Character messages come from the system's text input already.
}

std::int64_t DispatchMessage(const Message& message)
{
    return SendMessage(message.window, message.message, message.wParam, message.lParam);
}

int ShowCursor(bool show)
{
    g_cursorCount += show ? 1 : -1;
    if (g_sdlVideo) SDL_ShowCursor(g_cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return g_cursorCount;
}

int CursorCount()
{
    return g_cursorCount;
}

void SetWindowText(Window window, const char* sjis)
{
    WindowObject* object = Find(window);
    if (!object) return;
    object->state.caption = sjis;
    if (object->sdl) SDL_SetWindowTitle(object->sdl, Cp932ToUtf8(sjis).c_str());
}

std::string GetWindowText(Window window)
{
    WindowObject* object = Find(window);
    return object ? object->state.caption : std::string();
}

void SetWindowStyle(Window window, std::uint32_t style)
{
    WindowObject* object = Find(window);
    if (!object) return;
    char text[48];
    std::snprintf(text, sizeof text, "SetWindowStyle 0x%08X", style);
    Record(text);
    object->state.style = style;
    if (style & kStyleVisible) object->state.visible = true;
    ApplyGeometry(*object);
}

void SetWindowSize(Window window, int width, int height)
{
    WindowObject* object = Find(window);
    if (!object) return;
    Record("SetWindowSize " + std::to_string(width) + "x" + std::to_string(height));
    object->state.width = width;
    object->state.height = height;
    ApplyGeometry(*object);
}

void SetWindowPosition(Window window, int x, int y)
{
    WindowObject* object = Find(window);
    if (!object) return;
    Record("SetWindowPosition " + std::to_string(x) + "," + std::to_string(y));
    object->state.x = x;
    object->state.y = y;
    ApplyGeometry(*object);
}

void RaiseWindow(Window window)
{
    WindowObject* object = Find(window);
    if (!object) return;
    Record("RaiseWindow");
    if (object->sdl) SDL_RaiseWindow(object->sdl);
}

WindowState GetWindowState(Window window)
{
    WindowObject* object = Find(window);
    return object ? object->state : WindowState{};
}

std::vector<std::string> WindowCalls()
{
    return g_calls;
}

void ClearWindowCalls()
{
    g_calls.clear();
}

void* GetSystemWindow(Window window)
{
    WindowObject* object = Find(window);
    return object ? object->sdl : nullptr;
}

int SystemMetric(Metric index)
{
    int width, height;
    switch (index) {
        case kMetricScreenWidth:
            PrimaryDisplaySize(&width, &height);
            return width;
        case kMetricScreenHeight:
            PrimaryDisplaySize(&width, &height);
            return height;
        case kMetricCaptionHeight:
            return kCaption;
        case kMetricBorderWidth:
        case kMetricBorderHeight:
            return kBorder;
        case kMetricFixedFrameWidth:
        case kMetricFixedFrameHeight:
            return kFixedFrame;
        case kMetricMenuHeight:
            return kMenu;
        case kMetricEdgeWidth:
        case kMetricEdgeHeight:
            return kEdge;
        case kMetricCleanBoot:
            return 0;
    }
    return 0;
}

void PrimaryDisplaySize(int* width, int* height)
{
    *width = kHeadlessScreenWidth;
    *height = kHeadlessScreenHeight;
    if (g_headless || !StartVideo()) return;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        *width = mode.w;
        *height = mode.h;
    }
}

// The system report, in the part beneath this one, measures the screen
// through this part: the measure is handed over as the program loads.
namespace {
[[maybe_unused]] const bool g_displaySizeHandedOver = (SetDisplaySizeSource(PrimaryDisplaySize), true);
}  // namespace

void FillWindowBlack(Window window)
{
    WindowObject* object = Find(window);
    if (!object) return;
    Record("FillBlack");
    Canvas& canvas = ClientCanvas(*object);
    canvas.Fill({0, 0, canvas.width, canvas.height}, 0x000000);
}

void DrawWindowText(Window window, int x, int y, std::uint32_t rgb, const char* sjis)
{
    WindowObject* object = Find(window);
    if (!object) return;
    char head[48];
    std::snprintf(head, sizeof head, "DrawText %d,%d 0x%06X ", x, y, rgb & 0xFFFFFF);
    Record(head + std::string(sjis));
    Canvas& canvas = ClientCanvas(*object);
    PaintText(canvas, {0, 0, canvas.width, canvas.height}, x, y, rgb, sjis, object->font.Get());
}

void UpdateWindow(Window window)
{
    WindowObject* object = Find(window);
    if (!object) return;
    WindowObject* host = Host(object);
    if (host->dirty) PaintHost(*host);
    PresentCanvas(host->sdl, host->canvas);
}

bool ReadWindowPixels(Window window, std::vector<std::uint32_t>* pixels, int* width, int* height)
{
    WindowObject* object = Find(window);
    if (!object || object->parent || (object->canvas.pixels.empty() && !object->dirty)) return false;
    Canvas shown;
    if (!ReadSystemWindow(object->sdl, &shown)) {
        if (object->dirty) PaintHost(*object);
        shown = object->canvas;
    }
    *pixels = std::move(shown.pixels);
    *width = shown.width;
    *height = shown.height;
    return !pixels->empty();
}

Window CreatePictureWindow(Window parent, const char* className)
{
    if (!Find(parent)) return nullptr;
    WindowDesc desc;
    desc.className = className;
    desc.style = kStyleChild | kStyleVisible;
    desc.parent = parent;
    const Window window = CreateWindow(desc);
    if (WindowObject* object = Find(window)) object->pictureWindow = true;
    return window;
}

bool IsPictureWindow(Window window)
{
    const WindowObject* object = Find(window);
    return object && object->pictureWindow;
}

bool SetWindowPicture(Window window, std::unique_ptr<WindowPicture> picture)
{
    WindowObject* object = Find(window);
    if (!object || !object->pictureWindow) return false;
    object->picture = std::move(picture);
    ChildChanged(*object);
    return true;
}

WindowPicture* GetWindowPicture(Window window)
{
    WindowObject* object = Find(window);
    return object ? object->picture.get() : nullptr;
}

void ListBoxAdd(Window listBox, const char* sjis)
{
    WindowObject* object = Find(listBox);
    if (!object) return;
    object->lines.emplace_back(sjis);
    ChildChanged(*object);
}

void ListBoxReset(Window listBox)
{
    WindowObject* object = Find(listBox);
    if (!object) return;
    object->lines.clear();
    object->topLine = 0;
    ChildChanged(*object);
}

void ListBoxScrollDown(Window listBox)
{
    // One line down, as far as the last line comes into view.
    WindowObject* object = Find(listBox);
    if (!object) return;
    const PaintRect area = ListArea(*object);
    const int last = static_cast<int>(object->lines.size()) - ListLinesInView(area.bottom - area.top);
    if (object->topLine < last) ++object->topLine;
    ChildChanged(*object);
}

std::vector<std::string> ListBoxLines(Window listBox)
{
    WindowObject* object = Find(listBox);
    return object ? object->lines : std::vector<std::string>();
}

int ListBoxTopLine(Window listBox)
{
    WindowObject* object = Find(listBox);
    return object ? object->topLine : 0;
}

void SetTextEditingReceiver(TextEditingReceiver receiver)
{
    g_textEditing = receiver;
}

void DeliverTextEditing(const char* utf8, int start, int length)
{
    if (g_textEditing) g_textEditing(utf8, start, length);
}

bool IsKeyPressed(int scancode)
{
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return false;
    if (g_scriptedKeys[scancode]) return true;
    if (!g_sdlVideo) return false;
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    return scancode < count && keys[scancode];
}

void SetScriptedKey(int scancode, bool down)
{
    if (scancode >= 0 && scancode < SDL_NUM_SCANCODES) g_scriptedKeys[scancode] = down;
}

Window MainWindow()
{
    return g_topLevel.empty() ? nullptr : g_topLevel.front();
}

void ResetWindows()
{
    for (WindowObject* object : g_windows) {
        if (object->sdl) SDL_DestroyWindow(object->sdl);
        delete object;
    }
    g_windows.clear();
    g_topLevel.clear();
    {
        std::lock_guard<std::mutex> lock(g_queueMutex);
        g_queue.clear();
    }
    g_calls.clear();
    g_cursorCount = 0;
    g_focusChanged = g_programFocused = false;
    std::memset(g_scriptedKeys, 0, sizeof g_scriptedKeys);
}

}  // namespace plat
