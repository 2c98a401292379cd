// The engine's system class: its work area, configuration and the process.
// The services every layer of the engine reaches (frame timing, getters,
// the error box, the message pump, the end of the program) are the core's
// part of it, KestSystemCore; the engine user calls both through KestSystem.
#pragma once

#include "KestSystemBlock.h"
#include "KestSystemCore.h"
#include "KestTypes.h"

class KestSystem : public KestSystemCore {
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

    // Getters (the window and screen ones are the core's).
    static KestOsHandle GetInstanceHandle();
    static void GetTitle(char* buffer);
    static void GetVirtualScreenSize(i32* width, i32* height);

    // The run: the engine main, its two boot phases and the shutdown.
    static int Main(KestOsHandle instance, int argc, char** argv);
    static int RunFromMain(int argc, char** argv);
    static bool Boot();
    static bool Start();
    static void Shutdown();
    static void* AllocFromOS(u32 size);
    static void FreeToOS(void*& block);

    // The main window, the window procedure and the screen mode.
    static bool RegisterWindowClass();
    static bool CreateMainWindow();
    static i64 WindowProc(KestOsHandle window, u32 message, u64 wParam, i64 lParam);
    static void ToggleScreenMode();
    static void ChangeScreenSize(i32 width, i32 height, bool switchMode);
    static void ApplyWindowStyle();
    static void CenterWindow(KestOsHandle window, KestOsHandle reference);

    // Boot status lines, the main list box and the movie window.
    static void ShowBootMessages(bool on);
    static void BootMessage(const char* text);
    static void ClearListBox();
    static void PrintListBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void PlayMovie(const char* fileName);

    // The game the engine runs (KestGame.h; null: none).
    static void SetGameHooks(const struct KestGameHooks* hooks);
};
