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

// The engine's scan codes (the set-1 keyboard numbering), by key.
enum : std::uint8_t {
    kScanEscape = 0x01,
    kScanDigit1 = 0x02,
    kScanDigit2 = 0x03,
    kScanDigit3 = 0x04,
    kScanDigit4 = 0x05,
    kScanDigit5 = 0x06,
    kScanDigit6 = 0x07,
    kScanDigit7 = 0x08,
    kScanDigit8 = 0x09,
    kScanDigit9 = 0x0A,
    kScanDigit0 = 0x0B,
    kScanMinus = 0x0C,
    kScanEquals = 0x0D,
    kScanBackspace = 0x0E,
    kScanTab = 0x0F,
    kScanQ = 0x10,
    kScanW = 0x11,
    kScanE = 0x12,
    kScanR = 0x13,
    kScanT = 0x14,
    kScanY = 0x15,
    kScanU = 0x16,
    kScanI = 0x17,
    kScanO = 0x18,
    kScanP = 0x19,
    kScanLeftBracket = 0x1A,
    kScanRightBracket = 0x1B,
    kScanReturn = 0x1C,
    kScanLeftControl = 0x1D,
    kScanA = 0x1E,
    kScanS = 0x1F,
    kScanD = 0x20,
    kScanF = 0x21,
    kScanG = 0x22,
    kScanH = 0x23,
    kScanJ = 0x24,
    kScanK = 0x25,
    kScanL = 0x26,
    kScanSemicolon = 0x27,
    kScanApostrophe = 0x28,
    kScanGrave = 0x29,
    kScanLeftShift = 0x2A,
    kScanBackslash = 0x2B,
    kScanZ = 0x2C,
    kScanX = 0x2D,
    kScanC = 0x2E,
    kScanV = 0x2F,
    kScanB = 0x30,
    kScanN = 0x31,
    kScanM = 0x32,
    kScanComma = 0x33,
    kScanPeriod = 0x34,
    kScanSlash = 0x35,
    kScanRightShift = 0x36,
    kScanNumpadMultiply = 0x37,
    kScanLeftAlt = 0x38,
    kScanSpace = 0x39,
    kScanCapsLock = 0x3A,
    kScanF1 = 0x3B,
    kScanF2 = 0x3C,
    kScanF3 = 0x3D,
    kScanF4 = 0x3E,
    kScanF5 = 0x3F,
    kScanF6 = 0x40,
    kScanF7 = 0x41,
    kScanF8 = 0x42,
    kScanF9 = 0x43,
    kScanF10 = 0x44,
    kScanNumLock = 0x45,
    kScanScrollLock = 0x46,
    kScanNumpad7 = 0x47,
    kScanNumpad8 = 0x48,
    kScanNumpad9 = 0x49,
    kScanNumpadMinus = 0x4A,
    kScanNumpad4 = 0x4B,
    kScanNumpad5 = 0x4C,
    kScanNumpad6 = 0x4D,
    kScanNumpadPlus = 0x4E,
    kScanNumpad1 = 0x4F,
    kScanNumpad2 = 0x50,
    kScanNumpad3 = 0x51,
    kScanNumpad0 = 0x52,
    kScanNumpadPeriod = 0x53,
    kScanNonUsBackslash = 0x56,
    kScanF11 = 0x57,
    kScanF12 = 0x58,
    kScanF13 = 0x64,
    kScanF14 = 0x65,
    kScanF15 = 0x66,
    kScanInternational2 = 0x70,
    kScanInternational1 = 0x73,
    kScanInternational4 = 0x79,
    kScanInternational5 = 0x7B,
    kScanInternational3 = 0x7D,
    kScanNumpadEquals = 0x8D,
    kScanNumpadEnter = 0x9C,
    kScanRightControl = 0x9D,
    kScanNumpadDivide = 0xB5,
    kScanPrintScreen = 0xB7,
    kScanRightAlt = 0xB8,
    kScanPause = 0xC5,
    kScanHome = 0xC7,
    kScanUp = 0xC8,
    kScanPageUp = 0xC9,
    kScanLeft = 0xCB,
    kScanRight = 0xCD,
    kScanEnd = 0xCF,
    kScanDown = 0xD0,
    kScanPageDown = 0xD1,
    kScanInsert = 0xD2,
    kScanDelete = 0xD3,
    kScanLeftGui = 0xDB,
    kScanRightGui = 0xDC,
    kScanApplication = 0xDD,
};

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
