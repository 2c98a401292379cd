#include "platform/input/PlatInput.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/os/PlatClock.h"
#include "platform/window/PlatWindow.h"

namespace plat {

namespace {

struct ScanCode {
    SDL_Scancode scancode;
    std::uint8_t code;
};

// SDL scancode -> the engine's scan code (the set-1 keyboard numbering).
const ScanCode kScanCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64},
    {SDL_SCANCODE_F14, 0x65},
    {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
    {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},
};

struct FakeJoystick {
    std::string name;
    int axes = 0, buttons = 0, povs = 0;
    std::int32_t min = -32768, max = 32767;
    bool failing = false;
    JoystickState state{};
};

struct Device {
    enum class Kind { Keyboard, Joystick } kind;
    bool acquired = false;
    int fakeIndex = -1;                              // fake joystick
    SDL_Joystick* joystick = nullptr;                // real joystick
    std::array<std::uint8_t, kKeyCount> lastKeys{};  // keyboard: state of the last event read
    std::uint32_t sequence = 0;
};

bool g_fake = false;
bool g_fakeFocus = true;
bool g_fakeRefused = false;
bool g_fakeKeys[SDL_NUM_SCANCODES] = {};
std::vector<FakeJoystick> g_fakeJoysticks;
int g_fakeMouseX = 0, g_fakeMouseY = 0;
bool g_fakeMouseButtons[3] = {};
bool g_joystickSystem = false;

std::array<std::uint8_t, SDL_NUM_SCANCODES> BuildCodeTable()
{
    std::array<std::uint8_t, SDL_NUM_SCANCODES> table{};
    for (const ScanCode& k : kScanCodes) table[k.scancode] = k.code;
    return table;
}

const std::array<std::uint8_t, SDL_NUM_SCANCODES>& CodeTable()
{
    static const auto table = BuildCodeTable();
    return table;
}

bool VideoRunning()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

bool HasFocus()
{
    if (g_fake) return g_fakeFocus;
    // Without a system window (headless runs), or on a video driver that
    // never hands out the focus, the program counts as in front.
    if (!VideoRunning()) return true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return true;
    return SDL_GetKeyboardFocus() != nullptr;
}

bool ScancodeDown(int scancode)
{
    if (g_fake) return g_fakeKeys[scancode];
    // The window layer's key state holds real and scripted keys alike.
    return IsKeyPressed(scancode);
}

void ReadKeyBytes(std::uint8_t keys[kKeyCount])
{
    std::memset(keys, 0, kKeyCount);
    const auto& table = CodeTable();
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
        if (table[s] && ScancodeDown(s)) keys[table[s]] = 0x80;
    }
}

Device* AsDevice(InputDevice device)
{
    return static_cast<Device*>(device);
}

FakeJoystick* FakeOf(const Device* d)
{
    if (!d || d->fakeIndex < 0 || d->fakeIndex >= static_cast<int>(g_fakeJoysticks.size())) return nullptr;
    return &g_fakeJoysticks[d->fakeIndex];
}

bool StartJoysticks()
{
    if (!g_joystickSystem) g_joystickSystem = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    return g_joystickSystem;
}

// Hundredths of a degree clockwise from up, as the hat points.
std::uint32_t PovOfHat(Uint8 hat)
{
    switch (hat) {
        case SDL_HAT_UP:
            return 0;
        case SDL_HAT_RIGHTUP:
            return 4500;
        case SDL_HAT_RIGHT:
            return 9000;
        case SDL_HAT_RIGHTDOWN:
            return 13500;
        case SDL_HAT_DOWN:
            return 18000;
        case SDL_HAT_LEFTDOWN:
            return 22500;
        case SDL_HAT_LEFT:
            return 27000;
        case SDL_HAT_LEFTUP:
            return 31500;
        default:
            return kPovCentred;
    }
}

void ReadRealJoystick(SDL_Joystick* js, JoystickState* state)
{
    *state = JoystickState{};
    const int axes = SDL_JoystickNumAxes(js);
    for (int a = 0; a < axes && a < 8; ++a) {
        const std::int32_t v = SDL_JoystickGetAxis(js, a);
        if (a < 6)
            state->axis[a] = v;
        else
            state->slider[a - 6] = v;
    }
    for (int p = 0; p < kJoystickPovs; ++p) {
        state->pov[p] = p < SDL_JoystickNumHats(js) ? PovOfHat(SDL_JoystickGetHat(js, p)) : kPovCentred;
    }
    const int buttons = std::min(SDL_JoystickNumButtons(js), kJoystickButtons);
    for (int b = 0; b < buttons; ++b) state->button[b] = SDL_JoystickGetButton(js, b) ? 0x80 : 0;
}

}  // namespace

int KeyCodeFromScancode(int scancode)
{
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    return CodeTable()[scancode];
}

bool InputOpen()
{
    if (g_fake) return !g_fakeRefused;
    return true;
}

void InputClose()
{
    if (g_joystickSystem) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    g_joystickSystem = false;
}

InputDevice KeyboardOpen()
{
    auto* d = new Device{Device::Kind::Keyboard};
    // Keys already down when the keyboard opens are not reported as changes.
    ReadKeyBytes(d->lastKeys.data());
    return d;
}

void KeyboardClose(InputDevice keyboard)
{
    delete AsDevice(keyboard);
}

int KeyboardKeyCount(InputDevice)
{
    return static_cast<int>(std::size(kScanCodes));
}

bool DeviceAcquire(InputDevice device)
{
    Device* d = AsDevice(device);
    if (!d) return false;
    d->acquired = HasFocus();
    return d->acquired;
}

void DeviceUnacquire(InputDevice device)
{
    if (Device* d = AsDevice(device)) d->acquired = false;
}

bool KeyboardRead(InputDevice keyboard, std::uint8_t keys[kKeyCount])
{
    Device* d = AsDevice(keyboard);
    if (!d || !d->acquired || !HasFocus()) {
        if (d) d->acquired = false;
        return false;
    }
    ReadKeyBytes(keys);
    return true;
}

bool KeyboardReadEvents(InputDevice keyboard, KeyEvent* events, std::uint32_t* count)
{
    Device* d = AsDevice(keyboard);
    const std::uint32_t room = *count;
    *count = 0;
    if (!d || !d->acquired || !HasFocus()) {
        if (d) d->acquired = false;
        return false;
    }
    std::uint8_t now[kKeyCount];
    ReadKeyBytes(now);
    const std::uint32_t time = MilliClock();
    for (int code = 0; code < kKeyCount; ++code) {
        if (now[code] == d->lastKeys[code]) continue;
        d->lastKeys[code] = now[code];
        ++d->sequence;
        if (*count < room)
            events[(*count)++] = KeyEvent{static_cast<std::uint32_t>(code), now[code], time, d->sequence, 0};
    }
    return true;
}

int JoystickMaximum()
{
    return kMaxJoysticks;
}

int JoystickAttachedCount()
{
    if (g_fake) return static_cast<int>(g_fakeJoysticks.size());
    if (!StartJoysticks()) return 0;
    return std::min(SDL_NumJoysticks(), kMaxJoysticks);
}

InputDevice JoystickOpen(int index)
{
    if (index < 0 || index >= JoystickAttachedCount()) return nullptr;
    auto* d = new Device{Device::Kind::Joystick};
    if (g_fake) {
        d->fakeIndex = index;
        return d;
    }
    d->joystick = SDL_JoystickOpen(index);
    if (!d->joystick) {
        delete d;
        return nullptr;
    }
    return d;
}

void JoystickClose(InputDevice joystick)
{
    Device* d = AsDevice(joystick);
    if (!d) return;
    if (d->joystick) SDL_JoystickClose(d->joystick);
    delete d;
}

bool JoystickCapsOf(InputDevice joystick, JoystickCaps* caps)
{
    Device* d = AsDevice(joystick);
    if (!d) return false;
    if (const FakeJoystick* f = FakeOf(d)) {
        caps->axes = f->axes;
        caps->buttons = f->buttons;
        caps->povs = f->povs;
        caps->name = f->name;
    } else if (d->joystick) {
        caps->axes = SDL_JoystickNumAxes(d->joystick);
        caps->buttons = SDL_JoystickNumButtons(d->joystick);
        caps->povs = SDL_JoystickNumHats(d->joystick);
        const char* name = SDL_JoystickName(d->joystick);
        caps->name = name ? name : "";
    } else {
        return false;
    }
    // SDL keeps the state current itself; every read polls.
    caps->polled = true;
    caps->forceFeedback = false;
    return true;
}

bool EnumJoystickObjects(InputDevice joystick, bool (*visit)(JoystickObject kind, int index, void* context),
                         void* context)
{
    JoystickCaps caps;
    if (!JoystickCapsOf(joystick, &caps)) return false;
    static const JoystickObject kAxes[] = {JoystickObject::X,         JoystickObject::Y,
                                           JoystickObject::Z,         JoystickObject::RotationX,
                                           JoystickObject::RotationY, JoystickObject::RotationZ};
    for (int a = 0; a < caps.axes && a < 8; ++a) {
        if (!visit(a < 6 ? kAxes[a] : JoystickObject::Slider, a, context)) return true;
    }
    for (int p = 0; p < caps.povs && p < kJoystickPovs; ++p) {
        if (!visit(JoystickObject::Pov, p, context)) return true;
    }
    return true;
}

bool JoystickAxisRange(InputDevice joystick, int axis, std::int32_t* min, std::int32_t* max)
{
    Device* d = AsDevice(joystick);
    if (!d || axis < 0 || axis >= 6) return false;
    if (const FakeJoystick* f = FakeOf(d)) {
        if (f->failing) return false;
        *min = f->min;
        *max = f->max;
        return true;
    }
    *min = -32768;
    *max = 32767;
    return d->joystick != nullptr;
}

void JoystickPoll(InputDevice joystick)
{
    Device* d = AsDevice(joystick);
    if (d && d->joystick) SDL_JoystickUpdate();
}

bool JoystickRead(InputDevice joystick, JoystickState* state)
{
    Device* d = AsDevice(joystick);
    if (!d || !d->acquired || !HasFocus()) {
        if (d) d->acquired = false;
        return false;
    }
    if (const FakeJoystick* f = FakeOf(d)) {
        if (f->failing) return false;
        *state = f->state;
        return true;
    }
    if (!d->joystick || !SDL_JoystickGetAttached(d->joystick)) return false;
    ReadRealJoystick(d->joystick, state);
    return true;
}

bool MouseButtonDown(int button)
{
    if (button < 0 || button > 2) return false;
    if (g_fake) return g_fakeMouseButtons[button];
    if (!VideoRunning()) return false;
    static const Uint32 kMasks[] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK};
    return (SDL_GetMouseState(nullptr, nullptr) & kMasks[button]) != 0;
}

void MousePosition(int* x, int* y)
{
    *x = *y = 0;
    if (g_fake) {
        *x = g_fakeMouseX;
        *y = g_fakeMouseY;
        return;
    }
    if (VideoRunning()) SDL_GetMouseState(x, y);
}

int ControlCharacterOfVirtualKey(int virtualKey)
{
    switch (virtualKey) {
        case 0x08:
        case 0x09:
        case 0x0D:
        case 0x1B:
            return virtualKey;
        default:
            return 0;
    }
}

void SetFakeInput(bool on)
{
    g_fake = on;
}

void SetFakeFocus(bool focused)
{
    g_fakeFocus = focused;
}

void SetFakeScancode(int scancode, bool down)
{
    if (scancode >= 0 && scancode < SDL_NUM_SCANCODES) g_fakeKeys[scancode] = down;
}

int AddFakeJoystick(const char* name, int axes, int buttons, int povs)
{
    FakeJoystick f;
    f.name = name;
    f.axes = axes;
    f.buttons = buttons;
    f.povs = povs;
    for (std::uint32_t& p : f.state.pov) p = kPovCentred;
    g_fakeJoysticks.push_back(f);
    return static_cast<int>(g_fakeJoysticks.size()) - 1;
}

void SetFakeJoystickState(int index, const JoystickState& state)
{
    if (index >= 0 && index < static_cast<int>(g_fakeJoysticks.size())) g_fakeJoysticks[index].state = state;
}

void SetFakeJoystickFailing(int index, bool failing)
{
    if (index >= 0 && index < static_cast<int>(g_fakeJoysticks.size())) g_fakeJoysticks[index].failing = failing;
}

void SetFakeJoystickRange(int index, std::int32_t min, std::int32_t max)
{
    if (index < 0 || index >= static_cast<int>(g_fakeJoysticks.size())) return;
    g_fakeJoysticks[index].min = min;
    g_fakeJoysticks[index].max = max;
}

void SetFakeMouse(int x, int y, bool left, bool right, bool middle)
{
    g_fakeMouseX = x;
    g_fakeMouseY = y;
    g_fakeMouseButtons[0] = left;
    g_fakeMouseButtons[1] = right;
    g_fakeMouseButtons[2] = middle;
}

void SetFakeInputRefused(bool refused)
{
    g_fakeRefused = refused;
}

void ResetFakeInput()
{
    g_fakeFocus = true;
    g_fakeRefused = false;
    std::memset(g_fakeKeys, 0, sizeof g_fakeKeys);
    g_fakeJoysticks.clear();
    SetFakeMouse(0, 0, false, false, false);
}

}  // namespace plat
