// The engine's system class: its work area, configuration and the process.
#pragma once

#include "KestSystemBlock.h"
#include "KestTypes.h"

class KestSystem {
public:
    // Work area. Reserve takes it from the OS zero-filled and points g_system
    // at its system block; Release frees it. WriteDefaults writes the values
    // the configuration starts from (title, screen, slot counts, folder).
    static bool ReserveWorkArea();
    static void ReleaseWorkArea();
    static void WriteDefaults(KestOsHandle instance);

    // Configuration setters (the game's configuration callback).
    static void SetTitle(const char* text);
    static void SetScreenSize(i32 width, i32 height, bool windowed);
    static void SetVirtualScreenSize(i32 screenWidth, i32 screenHeight, i32 virtualWidth, i32 virtualHeight);
    static void EnableVirtualScreen(bool on);
    static void SetUseFlags(u32 flags);
    static void SetMenuName(const char* text);
    static void ShowMouseCursor();
    static void ShowFrameRate();
    static void AllowMultipleInstances();
    static void SetWorkMemory(u32 size, bool debug);
    static void SetUserInitCallback(void (*callback)());

    // Getters.
    static KestOsHandle GetInstanceHandle();
    static KestOsHandle GetWindowHandle();
    static void GetTitle(char* buffer);
    static void GetScreenInfo(i32* width, i32* height, bool* windowed);
    static void GetVirtualScreenSize(i32* width, i32* height);

    // Makes the program's folder the current directory.
    static void ResetCurrentDirectory();

    // The run: the engine main, its two boot phases and the shutdown.
    static int Main(KestOsHandle instance, int argc, char** argv);
    static int RunFromMain(int argc, char** argv);
    static bool Boot();
    static bool Start();
    static void Shutdown();
    // A modal box owned by the main window; the text is formatted into 1024
    // bytes. Returns the button chosen (1 OK, 2 Cancel, 6 Yes, 7 No).
    static i32 MessageBox(u32 type, const char* caption, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    static void* AllocFromOS(u32 size);
    static void FreeToOS(void*& block);

    // The main window, the window procedure and the message pump.
    static bool RegisterWindowClass();
    static bool CreateMainWindow();
    static i64 WindowProc(KestOsHandle window, u32 message, u64 wParam, i64 lParam);
    static bool PumpMessages(bool force);
    static bool PollMessages();
    static void Exit();
    static void ToggleScreenMode();
    static void ChangeScreenSize(i32 width, i32 height, bool switchMode);
    static void ApplyWindowStyle();
    static void CenterWindow(KestOsHandle window, KestOsHandle reference);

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

    // Boot status lines, the main list box and the movie window.
    static void ShowBootMessages(bool on);
    static void BootMessage(const char* text);
    static void ClearListBox();
    static void PrintListBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void PlayMovie(const char* fileName);

    // The game the engine runs (KestGame.h; null: none).
    static void SetGameHooks(const struct KestGameHooks* hooks);
    // Test seam: the clock and sleep of the frame timer (null: the system's).
    static void SetTimerSource(i64 (*readClock)(), void (*sleep)(u32 ms));
};

// The engine's version banner, the default title.
extern const char* const KEST_VERSION_BANNER;
