// The part of the engine's system class that every layer of the engine
// reaches: the frame timing and counters, the screen and window getters,
// the program's folder, the error box, the message pump and the end of the
// program. It needs nothing above the core; the system class (KestSystem.h,
// the boot, the window and the configuration) builds on it, and the engine
// user calls all of it through KestSystem.
#pragma once

#include "KestSystemBlock.h"
#include "KestTypes.h"

class KestSystemCore {
public:
    // Getters of the system block.
    static KestOsHandle GetWindowHandle();
    static void GetScreenInfo(i32* width, i32* height, bool* windowed);

    // Makes the program's folder the current directory.
    static void ResetCurrentDirectory();

    // A modal box owned by the main window; the text is formatted into 1024
    // bytes. Returns the button chosen (1 OK, 2 Cancel, 6 Yes, 7 No).
    static i32 MessageBox(u32 type, const char* caption, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // What switches the device's dialog-box mode on (1) and off (0) around
    // every box; installed by the system when it reserves the work area
    // (null: nothing to switch).
    static void SetDialogModeHook(void (*hook)(u8 on));

    // The message pump, the nested poll and the end of the program.
    static bool PumpMessages(bool force);
    static bool PollMessages();
    static void Exit();

    // Frame timing, clock and counters.
    static f32 SyncFrame(i32 rate);
    static i64 GetSystemTime();
    static i64 GetTimerFrequency();
    static bool IsHighResolutionTimer();
    static u32 GetFrameCount();
    static i32 GetTargetFrameRate();
    static f32 GetFrameTime();
    static u32 GetFPS();
    static u32 GetPPS();
    static u32 GetPPF();
    static u32 GetPPS3D();
    static u32 GetPPF3D();
    static void AddPolygonCount(u32 n);
    static void AddPolygonCount3D(u32 n);
    static f32 ScaleX(f32 x);
    static f32 ScaleY(f32 y);

    // Test seam: the clock and sleep of the frame timer (null: the system's).
    static void SetTimerSource(i64 (*readClock)(), void (*sleep)(u32 ms));
};

// The engine's version banner, the default title: its name, its version
// (KEST_VERSION_TEXT), the graphics interface it stands on, its phase and
// its build date.
extern const char* const KEST_VERSION_BANNER;
