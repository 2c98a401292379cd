// Input: the keyboard, up to 16 joysticks and the mouse, read once a frame
// into state the game reads without touching a device. Each pad is a
// 20-bit mask built from one joystick and from keys, seen through four
// views (pushed, released, held, repeat); each pad can also record its
// views into tracks and play them back, and keep them in a PAD file.
#pragma once

#include "KestKeys.h"
#include "KestTypes.h"

// Pad mask bits (a bit's mask is 1 << bit): directions, then 16 buttons.
namespace KestPadBit {
enum : u32 {
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
    Button1 = 4,
    Button2 = 5,
    Button3 = 6,
    Button4 = 7,
    Button5 = 8,
    Button6 = 9,
    Button7 = 10,
    Button8 = 11,
    Button9 = 12,
    Button10 = 13,
    Button11 = 14,
    Button12 = 15,
    Button13 = 16,
    Button14 = 17,
    Button15 = 18,
    Button16 = 19,
    Count = 20,
};
}  // namespace KestPadBit

// The four views of a pad, in the order the pad keeps them. From the masks
// of this refresh and the last one: Push is set on the frame of the press
// only, Hold from the frame after it while the bit stays down (so a move
// read from Hold alone starts one frame after the press), Pull on the first
// frame the bit is up again, Repeat on the frame after the press and then
// by the pad's repeat delay and interval.
namespace KestPadDataKind {
enum : u32 {
    Push = 0,
    Pull = 1,
    Hold = 2,
    Repeat = 3,
};
}  // namespace KestPadDataKind

// A mouse button: 0 free, 1 released this frame, 2 pushed this frame, 3 held.
using KestMouseButtonState = u32;

inline constexpr u32 KEST_MAX_PADS = 16;
inline constexpr u32 KEST_KEY_COUNT = 256;
inline constexpr u32 KEST_KEY_EVENTS = 32;
inline constexpr u32 KEST_MAX_TRACKS = 256;
// What the cursor helpers give when no direction moved the cursor.
inline constexpr u32 KEST_CURSOR_NONE = 21;

// The 136-byte joystick record. After each read X and Y hold the scaled
// axes, the POVs degrees (-1 centred) and the buttons 0 or 1.
struct KestJoystickState {
    i32 x, y, z, rx, ry, rz;
    i32 velocity[6];
    i32 acceleration[6];
    i32 force[6];
    i32 slider[2];
    i32 pov[4];
    u8 button[16];
};
static_assert(sizeof(KestJoystickState) == 136, "the joystick record is 136 bytes");

struct KestMouseData {
    i32 x, y;
    i32 wheel;
    u8 downLeft, downRight, downCenter;
    u8 doubleClickLeft, doubleClickRight, doubleClickCenter;
    KestMouseButtonState stateLeft, stateRight, stateCenter;
};

// One buffered key change.
struct KestKeyEvent {
    u32 code;
    u32 data;  // 0x80: the key went down
    u32 time;
    u32 sequence;
    uintptr_t application;
};

struct KestPad {
    KestJoystickState raw;
    i32 centerX, centerY;
    i32 halfRangeX, halfRangeY;
    void* joystick;
    u8 polled;
    u8 forceFeedback;
    u32 disableMask;
    u32 view[4];  // push, pull, hold, repeat
    u32 now, previous;
    i32 repeatCount[KestPadBit::Count];
    u32 joystickMap[KestPadBit::Count];
    u32 keyMap[KestPadBit::Count];
};

// Recording and playback of one pad's views.
struct KestInputRecord {
    u8 play[KEST_MAX_TRACKS];
    u8 record[KEST_MAX_TRACKS];
    i32 frame;
    i32 frameCount;
    i32 trackCount;
    u32* tracks[KEST_MAX_TRACKS];  // frameCount x {push, pull, hold, repeat}
};

struct KestInputBlock {
    void* input;
    void* keyboard;
    u32 joystickMax;
    u32 joystickCount;
    u8 keys[KEST_KEY_COUNT];
    KestMouseData mouse;
    KestPad* pads;
    KestKeyEvent events[KEST_KEY_EVENTS];
    u32 eventRead;
    u32 eventCount;
    u8 latchLeft, latchRight, latchCenter;
    u8 keyboardAsPad;
    u32 padCount;
    i32 repeatDelay;
    i32 repeatInterval;
    KestInputRecord records[KEST_MAX_PADS];
};

class KestInput {
public:
    static bool Initialize(KestInputBlock* block);
    static void Finalize();
    static void Refresh();

    static void SetPadConfig(u32 padCount, bool keyboardAsPad, i32 repeatDelay, i32 repeatInterval);
    static void SetJoystickButton(u32 pad, u32 bit, u32 button);
    static void SetKeyboardButton(u32 pad, u32 bit, u32 keyCode);
    static bool GetPadData(u32 pad, u32 kind, u32 bit);
    static void SetPadData(u32 pad, u32 kind, u32 mask);
    static void SetPadDisableMask(u32 pad, u32 mask);
    static bool GetJoystickData(u32 pad, KestJoystickState* out);

    static bool GetKeyData(u32 keyCode);
    static u32 RefreshKeyboard();
    static void RefreshKeyEvents();
    static void ClearKeyEvents();
    static bool GetKeyEvent(u32* keyCode);

    static void RefreshMouse();
    static void GetMouseData(KestMouseData* out);
    // Forwards of the window procedure; nothing while the class is not started.
    static void AddMouseWheel(i16 delta);
    static void SetDoubleClickLeft();
    static void SetDoubleClickRight();
    static void SetDoubleClickCenter();

    // Cursor movement on the pad's repeat view: the direction bit that
    // moved it, or KEST_CURSOR_NONE.
    static u32 CursorUpDownLoop(u32 pad, i32* cursor, i32 count);
    static u32 CursorLeftRightLoop(u32 pad, i32* cursor, i32 count);
    static u32 CursorUpDown(u32 pad, i32* cursor, i32 count);
    static u32 CursorLeftRight(u32 pad, i32* cursor, i32 count);

    // Recording (KestInputRecord.cpp).
    static void SetupRecord(u32 pad, u32 trackCount, u32 frameCount);
    static void StartRecord(u32 pad, u32 track, bool rewind);
    static void StopRecord(u32 pad, u32 track);
    static void StartPlay(u32 pad, u32 track, bool rewind);
    static void StopPlay(u32 pad, u32 track);
    static void SaveRecord(u32 pad, const char* fileName);
    static void LoadRecord(u32 pad, const char* fileName);

private:
    static KestInputBlock* Block();
    // The recording step of one pad's update.
    static void RefreshRecord(u32 pad);
    // Frees every track buffer of every pad.
    static void FreeRecords();
    static void InitKeyboard();
    static void InitJoysticks();
    static void RefreshJoysticks();
    static void RefreshPads();
};
