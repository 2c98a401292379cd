/*
 * Reads the keyboard, joysticks and mouse through SDL2, or from a set of fakes while g_fake is on.
 * A keyboard or joystick handle is a heap-allocated Device with an acquired flag: DeviceAcquire
 * has to succeed before a state read can, and a read that finds the focus gone clears the flag, so
 * the caller must acquire again. Key state goes from SDL scancodes through a code table into the
 * engine's key bytes, and buffered key events come from comparing those bytes with the ones kept
 * in the device. The fakes and the joystick subsystem flag are globals that all handles share.
 */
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
    {SDL_SCANCODE_ESCAPE, kScanEscape},
    {SDL_SCANCODE_1, kScanDigit1},
    {SDL_SCANCODE_2, kScanDigit2},
    {SDL_SCANCODE_3, kScanDigit3},
    {SDL_SCANCODE_4, kScanDigit4},
    {SDL_SCANCODE_5, kScanDigit5},
    {SDL_SCANCODE_6, kScanDigit6},
    {SDL_SCANCODE_7, kScanDigit7},
    {SDL_SCANCODE_8, kScanDigit8},
    {SDL_SCANCODE_9, kScanDigit9},
    {SDL_SCANCODE_0, kScanDigit0},
    {SDL_SCANCODE_MINUS, kScanMinus},
    {SDL_SCANCODE_EQUALS, kScanEquals},
    {SDL_SCANCODE_BACKSPACE, kScanBackspace},
    {SDL_SCANCODE_TAB, kScanTab},
    {SDL_SCANCODE_Q, kScanQ},
    {SDL_SCANCODE_W, kScanW},
    {SDL_SCANCODE_E, kScanE},
    {SDL_SCANCODE_R, kScanR},
    {SDL_SCANCODE_T, kScanT},
    {SDL_SCANCODE_Y, kScanY},
    {SDL_SCANCODE_U, kScanU},
    {SDL_SCANCODE_I, kScanI},
    {SDL_SCANCODE_O, kScanO},
    {SDL_SCANCODE_P, kScanP},
    {SDL_SCANCODE_LEFTBRACKET, kScanLeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, kScanRightBracket},
    {SDL_SCANCODE_RETURN, kScanReturn},
    {SDL_SCANCODE_LCTRL, kScanLeftControl},
    {SDL_SCANCODE_A, kScanA},
    {SDL_SCANCODE_S, kScanS},
    {SDL_SCANCODE_D, kScanD},
    {SDL_SCANCODE_F, kScanF},
    {SDL_SCANCODE_G, kScanG},
    {SDL_SCANCODE_H, kScanH},
    {SDL_SCANCODE_J, kScanJ},
    {SDL_SCANCODE_K, kScanK},
    {SDL_SCANCODE_L, kScanL},
    {SDL_SCANCODE_SEMICOLON, kScanSemicolon},
    {SDL_SCANCODE_APOSTROPHE, kScanApostrophe},
    {SDL_SCANCODE_GRAVE, kScanGrave},
    {SDL_SCANCODE_LSHIFT, kScanLeftShift},
    {SDL_SCANCODE_BACKSLASH, kScanBackslash},
    {SDL_SCANCODE_NONUSHASH, kScanBackslash},
    {SDL_SCANCODE_Z, kScanZ},
    {SDL_SCANCODE_X, kScanX},
    {SDL_SCANCODE_C, kScanC},
    {SDL_SCANCODE_V, kScanV},
    {SDL_SCANCODE_B, kScanB},
    {SDL_SCANCODE_N, kScanN},
    {SDL_SCANCODE_M, kScanM},
    {SDL_SCANCODE_COMMA, kScanComma},
    {SDL_SCANCODE_PERIOD, kScanPeriod},
    {SDL_SCANCODE_SLASH, kScanSlash},
    {SDL_SCANCODE_RSHIFT, kScanRightShift},
    {SDL_SCANCODE_KP_MULTIPLY, kScanNumpadMultiply},
    {SDL_SCANCODE_LALT, kScanLeftAlt},
    {SDL_SCANCODE_SPACE, kScanSpace},
    {SDL_SCANCODE_CAPSLOCK, kScanCapsLock},
    {SDL_SCANCODE_F1, kScanF1},
    {SDL_SCANCODE_F2, kScanF2},
    {SDL_SCANCODE_F3, kScanF3},
    {SDL_SCANCODE_F4, kScanF4},
    {SDL_SCANCODE_F5, kScanF5},
    {SDL_SCANCODE_F6, kScanF6},
    {SDL_SCANCODE_F7, kScanF7},
    {SDL_SCANCODE_F8, kScanF8},
    {SDL_SCANCODE_F9, kScanF9},
    {SDL_SCANCODE_F10, kScanF10},
    {SDL_SCANCODE_NUMLOCKCLEAR, kScanNumLock},
    {SDL_SCANCODE_SCROLLLOCK, kScanScrollLock},
    {SDL_SCANCODE_KP_7, kScanNumpad7},
    {SDL_SCANCODE_KP_8, kScanNumpad8},
    {SDL_SCANCODE_KP_9, kScanNumpad9},
    {SDL_SCANCODE_KP_MINUS, kScanNumpadMinus},
    {SDL_SCANCODE_KP_4, kScanNumpad4},
    {SDL_SCANCODE_KP_5, kScanNumpad5},
    {SDL_SCANCODE_KP_6, kScanNumpad6},
    {SDL_SCANCODE_KP_PLUS, kScanNumpadPlus},
    {SDL_SCANCODE_KP_1, kScanNumpad1},
    {SDL_SCANCODE_KP_2, kScanNumpad2},
    {SDL_SCANCODE_KP_3, kScanNumpad3},
    {SDL_SCANCODE_KP_0, kScanNumpad0},
    {SDL_SCANCODE_KP_PERIOD, kScanNumpadPeriod},
    {SDL_SCANCODE_NONUSBACKSLASH, kScanNonUsBackslash},
    {SDL_SCANCODE_F11, kScanF11},
    {SDL_SCANCODE_F12, kScanF12},
    {SDL_SCANCODE_F13, kScanF13},
    {SDL_SCANCODE_F14, kScanF14},
    {SDL_SCANCODE_F15, kScanF15},
    {SDL_SCANCODE_INTERNATIONAL2, kScanInternational2},
    {SDL_SCANCODE_INTERNATIONAL1, kScanInternational1},
    {SDL_SCANCODE_INTERNATIONAL4, kScanInternational4},
    {SDL_SCANCODE_INTERNATIONAL5, kScanInternational5},
    {SDL_SCANCODE_INTERNATIONAL3, kScanInternational3},
    {SDL_SCANCODE_KP_EQUALS, kScanNumpadEquals},
    {SDL_SCANCODE_KP_ENTER, kScanNumpadEnter},
    {SDL_SCANCODE_RCTRL, kScanRightControl},
    {SDL_SCANCODE_KP_DIVIDE, kScanNumpadDivide},
    {SDL_SCANCODE_PRINTSCREEN, kScanPrintScreen},
    {SDL_SCANCODE_RALT, kScanRightAlt},
    {SDL_SCANCODE_PAUSE, kScanPause},
    {SDL_SCANCODE_HOME, kScanHome},
    {SDL_SCANCODE_UP, kScanUp},
    {SDL_SCANCODE_PAGEUP, kScanPageUp},
    {SDL_SCANCODE_LEFT, kScanLeft},
    {SDL_SCANCODE_RIGHT, kScanRight},
    {SDL_SCANCODE_END, kScanEnd},
    {SDL_SCANCODE_DOWN, kScanDown},
    {SDL_SCANCODE_PAGEDOWN, kScanPageDown},
    {SDL_SCANCODE_INSERT, kScanInsert},
    {SDL_SCANCODE_DELETE, kScanDelete},
    {SDL_SCANCODE_LGUI, kScanLeftGui},
    {SDL_SCANCODE_RGUI, kScanRightGui},
    {SDL_SCANCODE_APPLICATION, kScanApplication},
};

// A device refers to its fake by index in g_fakeJoysticks and not by pointer, because the vector
// may move its elements when another one is added.
struct FakeJoystick {
    std::string name;
    int axes = 0, buttons = 0, povs = 0;
    std::int32_t min = -32768, max = 32767;
    bool failing = false;
    JoystickState state{};
};

// What an InputDevice handle points to. A fake joystick has fakeIndex set, a real one has joystick
// set, and a keyboard leaves both at their defaults, so JoystickRead fails on a keyboard handle.
struct Device {
    enum class Kind { Keyboard, Joystick } kind;
    bool acquired = false;
    int fakeIndex = -1;                              // fake joystick
    SDL_Joystick* joystick = nullptr;                // real joystick
    std::array<std::uint8_t, kKeyCount> lastKeys{};  // keyboard: state of the last event read
    // Counts the key changes seen through this handle, including those that found no room, so the
    // first change gets number 1.
    std::uint32_t sequence = 0;
};

bool g_fake = false;
bool g_fakeFocus = true;
bool g_fakeRefused = false;
bool g_fakeKeys[SDL_NUM_SCANCODES] = {};
std::vector<FakeJoystick> g_fakeJoysticks;
int g_fakeMouseX = 0, g_fakeMouseY = 0;
bool g_fakeMouseButtons[3] = {};
// True while a successful SDL_InitSubSystem for joysticks is held here, so that InputClose gives
// back exactly that one.
bool g_joystickSystem = false;

// Scancodes missing from kScanCodes keep 0, which means no engine code. Two scancodes can share a
// code: SDL_SCANCODE_BACKSLASH and SDL_SCANCODE_NONUSHASH both map to 0x2B.
std::array<std::uint8_t, SDL_NUM_SCANCODES> BuildCodeTable()
{
    std::array<std::uint8_t, SDL_NUM_SCANCODES> table{};
    for (const ScanCode& k : kScanCodes) table[k.scancode] = k.code;
    return table;
}

const std::array<std::uint8_t, SDL_NUM_SCANCODES>& CodeTable()
{
    // Built on the first call and kept, so that a keyboard read costs one lookup per scancode and
    // no search through kScanCodes.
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
    // SDL returns a window here only when one of the program's own windows has the keyboard, so
    // any of them counts as focus.
    return SDL_GetKeyboardFocus() != nullptr;
}

// Does no range check: the scancode must lie in 0 to SDL_NUM_SCANCODES - 1, as it does in the loop
// of ReadKeyBytes.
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
        // Bytes are set but not cleared in the loop, so when two scancodes share a code, holding
        // either one reports it as down. Scancodes without a code are skipped, which keeps byte 0
        // at zero.
        if (table[s] && ScancodeDown(s)) keys[table[s]] = 0x80;
    }
}

Device* AsDevice(InputDevice device)
{
    return static_cast<Device*>(device);
}

// Gives null for keyboards and real joysticks (index -1), and also for a handle whose fake was
// removed by ResetFakeInput. The pointer is good only until g_fakeJoysticks changes.
FakeJoystick* FakeOf(const Device* d)
{
    if (!d || d->fakeIndex < 0 || d->fakeIndex >= static_cast<int>(g_fakeJoysticks.size())) return nullptr;
    return &g_fakeJoysticks[d->fakeIndex];
}

bool StartJoysticks()
{
    // A start that failed is tried again on the next call. One that succeeded is not repeated,
    // because SDL counts the starts and InputClose undoes just one.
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
        // The centred hat ends up here, as does any combination that is not one of the eight
        // directions.
        default:
            return kPovCentred;
    }
}

void ReadRealJoystick(SDL_Joystick* js, JoystickState* state)
{
    *state = JoystickState{};
    const int axes = SDL_JoystickNumAxes(js);
    // The record has room for eight axes: 0 to 5 go to axis, 6 and 7 to slider[0] and slider[1],
    // and further ones are left out.
    for (int a = 0; a < axes && a < 8; ++a) {
        const std::int32_t v = SDL_JoystickGetAxis(js, a);
        if (a < 6)
            state->axis[a] = v;
        else
            state->slider[a - 6] = v;
    }
    for (int p = 0; p < kJoystickPovs; ++p) {
        // Hats the device lacks must be set to kPovCentred, since the zero left by clearing the
        // record would read as a hat pointing up.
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

// Joysticks should be closed before this, as SDL's joystick pointers do not outlive the subsystem.
// A later JoystickAttachedCount or JoystickOpen starts it again.
void InputClose()
{
    if (g_joystickSystem) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    g_joystickSystem = false;
}

// The handle starts out unacquired, so reads fail until DeviceAcquire succeeds. The caller owns it
// and frees it with KeyboardClose.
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
    // A failed acquire also drops an earlier acquisition, so the flag follows the focus as it is
    // at this moment.
    d->acquired = HasFocus();
    return d->acquired;
}

void DeviceUnacquire(InputDevice device)
{
    if (Device* d = AsDevice(device)) d->acquired = false;
}

// Focus is checked only when a read happens: if it goes and comes back between two reads, the
// device stays acquired. On failure keys is left untouched. A read here does not use up changes
// that KeyboardReadEvents has yet to report.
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

// Finds changes by comparing the present key bytes with lastKeys. They come out in scan code order
// with one common time, and a key pressed and released between two calls leaves no event. A failed
// call keeps lastKeys, so what changed meanwhile is reported by the next successful one.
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
        // Updated before the room check, so a change that does not fit is not delivered later.
        // With room for 1 and two fresh changes, number 1 is delivered and number 2 dropped; the
        // next change gets 3, and the gap shows the loss.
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
    // The count also starts the joystick subsystem, which has to happen before SDL_JoystickOpen.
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

// The counts are the device's own and may exceed what a JoystickState holds: a real joystick with
// 20 buttons reports 20, while JoystickRead fills 16. On failure caps is not written.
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

// Returns false only when the capabilities cannot be had; a visit that stops early still gives
// true. Buttons are not visited.
bool EnumJoystickObjects(InputDevice joystick, bool (*visit)(JoystickObject kind, int index, void* context),
                         void* context)
{
    JoystickCaps caps;
    if (!JoystickCapsOf(joystick, &caps)) return false;
    static const JoystickObject kAxes[] = {JoystickObject::X,         JoystickObject::Y,
                                           JoystickObject::Z,         JoystickObject::RotationX,
                                           JoystickObject::RotationY, JoystickObject::RotationZ};
    for (int a = 0; a < caps.axes && a < 8; ++a) {
        // A slider is passed with its axis number, 6 or 7, and not its place in
        // JoystickState::slider. Hats below count from 0 again.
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
    // Sliders are refused, although EnumJoystickObjects passes them with the indices 6 and 7.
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
    // Refreshes all open joysticks at once, since SDL has no update for a single one. JoystickRead
    // takes the values of the latest update. Fakes need no poll.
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
    // An unplugged joystick keeps its handle and its acquired flag, but its reads fail. The same
    // goes for a fake marked as failing.
    if (!d->joystick || !SDL_JoystickGetAttached(d->joystick)) return false;
    ReadRealJoystick(d->joystick, state);
    return true;
}

bool MouseButtonDown(int button)
{
    if (button < 0 || button > 2) return false;
    if (g_fake) return g_fakeMouseButtons[button];
    if (!VideoRunning()) return false;
    // Listed in this interface's order of left, right, middle; SDL numbers the middle button
    // before the right one, so the index cannot be shifted into a mask directly.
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
    // Without video the position stays at 0, 0 as set above.
    if (VideoRunning()) SDL_GetMouseState(x, y);
}

int ControlCharacterOfVirtualKey(int virtualKey)
{
    // For these four keys the virtual key code equals the character code, so it is returned
    // unchanged.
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

// Switches the source only. Fakes set up earlier stay in place, and a joystick handle keeps the
// kind it was opened with, so switch before opening devices.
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
    // The fresh record is all zero, which for a hat means up, so each one is centred here.
    for (std::uint32_t& p : f.state.pov) p = kPovCentred;
    g_fakeJoysticks.push_back(f);
    return static_cast<int>(g_fakeJoysticks.size()) - 1;
}

// Replaces the whole record, hats included. A test that passes a zeroed JoystickState gets hats
// pointing up unless it sets them to kPovCentred.
void SetFakeJoystickState(int index, const JoystickState& state)
{
    if (index >= 0 && index < static_cast<int>(g_fakeJoysticks.size())) g_fakeJoysticks[index].state = state;
}

void SetFakeJoystickFailing(int index, bool failing)
{
    if (index >= 0 && index < static_cast<int>(g_fakeJoysticks.size())) g_fakeJoysticks[index].failing = failing;
}

// Changes only what JoystickAxisRange reports; axis values given to SetFakeJoystickState are not
// scaled or clamped to it.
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

// Leaves g_fake as it is, so fake input stays on if it was on. Handles to removed fakes remain
// allocated and still have to be closed, but their reads fail until a new fake takes the same
// index.
void ResetFakeInput()
{
    g_fakeFocus = true;
    g_fakeRefused = false;
    std::memset(g_fakeKeys, 0, sizeof g_fakeKeys);
    g_fakeJoysticks.clear();
    SetFakeMouse(0, 0, false, false, false);
}

}  // namespace plat
