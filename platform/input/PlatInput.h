// Input devices on SDL2: the keyboard as 256 key bytes numbered by the
// engine's scan codes, joysticks with their axes, hat and buttons in one
// fixed 136-byte record, and the mouse.
//
// Devices answer only while the program has the focus: a read or an
// acquire without it fails, so the engine sees all keys released.
//
// Key state comes from one source, by SDL scancode: the window layer's
// key state when it is linked in (it merges real and scripted keys), else
// SDL's own keyboard state. Tests switch to fake devices, which replace
// every real one.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

inline constexpr int kKeyCount = 256;
inline constexpr int kMaxJoysticks = 16;
inline constexpr int kJoystickButtons = 16;
inline constexpr int kJoystickPovs = 4;
// The value of a centred hat.
inline constexpr std::uint32_t kPovCentred = 0xFFFFFFFFu;

// The engine's scan code (0-255) of an SDL scancode; 0 for a key without one.
int KeyCodeFromScancode(int scancode);

// One buffered key change.
struct KeyEvent {
    std::uint32_t code;  // scan code
    std::uint32_t data;  // 0x80 when the key went down, 0 when it went up
    std::uint32_t time;  // milliseconds
    std::uint32_t sequence;
    std::uintptr_t application;
};

// The joystick record, by byte offset: six axis positions (X Y Z Rx Ry
// Rz) at 0, their velocities at 24, accelerations at 48, forces at 72,
// two sliders at 96, four hats at 104 (hundredths of a degree clockwise
// from up, kPovCentred when centred), sixteen buttons at 120 (0x80 down).
struct JoystickState {
    std::int32_t axis[6];
    std::int32_t velocity[6];
    std::int32_t acceleration[6];
    std::int32_t force[6];
    std::int32_t slider[2];
    std::uint32_t pov[kJoystickPovs];
    std::uint8_t button[kJoystickButtons];
};
static_assert(sizeof(JoystickState) == 136, "the joystick record is 136 bytes");

// Kinds of joystick objects, for EnumJoystickObjects.
enum class JoystickObject { X, Y, Z, RotationX, RotationY, RotationZ, Slider, Pov };

struct JoystickCaps {
    int axes = 0, buttons = 0, povs = 0;
    bool polled = false, forceFeedback = false;
    std::string name;  // Shift-JIS
};

using InputDevice = void*;

// The input object; false when the system refuses it.
bool InputOpen();
void InputClose();

// Keyboard.
InputDevice KeyboardOpen();
void KeyboardClose(InputDevice keyboard);
int KeyboardKeyCount(InputDevice keyboard);
// Acquire fails without the focus; reads then fail until it is acquired.
bool DeviceAcquire(InputDevice device);
void DeviceUnacquire(InputDevice device);
// Key bytes by scan code, 0x80 = down.
bool KeyboardRead(InputDevice keyboard, std::uint8_t keys[kKeyCount]);
// The key changes since the previous call, up to *count (in: room, out:
// delivered); changes beyond the room are lost.
bool KeyboardReadEvents(InputDevice keyboard, KeyEvent* events, std::uint32_t* count);

// Joysticks, as many as the system reports (at most kMaxJoysticks).
int JoystickMaximum();
int JoystickAttachedCount();
InputDevice JoystickOpen(int index);
void JoystickClose(InputDevice joystick);
bool JoystickCapsOf(InputDevice joystick, JoystickCaps* caps);
// Calls `visit` for each axis and hat; it returns false to stop.
bool EnumJoystickObjects(InputDevice joystick, bool (*visit)(JoystickObject kind, int index, void* context),
                         void* context);
// The range of axis 0-5.
bool JoystickAxisRange(InputDevice joystick, int axis, std::int32_t* min, std::int32_t* max);
void JoystickPoll(InputDevice joystick);
bool JoystickRead(InputDevice joystick, JoystickState* state);

// Mouse: buttons 0 left, 1 right, 2 middle; position in the main window's client pixels.
bool MouseButtonDown(int button);
void MousePosition(int* x, int* y);

// The character message of a key that text input does not give
// (Backspace 8, Tab 9, Enter 13, Esc 27), by virtual key; 0 for others.
int ControlCharacterOfVirtualKey(int virtualKey);

// Fake devices for tests. While on, no real device is read: the keyboard
// is the fake key set (by SDL scancode), the joysticks are the fakes added.
void SetFakeInput(bool on);
void SetFakeFocus(bool focused);
void SetFakeScancode(int scancode, bool down);
// Adds a fake joystick (axis range -32768..32767); returns its index.
int AddFakeJoystick(const char* name, int axes, int buttons, int povs);
void SetFakeJoystickState(int index, const JoystickState& state);
void SetFakeJoystickFailing(int index, bool failing);
void SetFakeJoystickRange(int index, std::int32_t min, std::int32_t max);
void SetFakeMouse(int x, int y, bool left, bool right, bool middle);
void SetFakeInputRefused(bool refused);
// Forgets every fake and the keyboard's event history.
void ResetFakeInput();

}  // namespace plat
