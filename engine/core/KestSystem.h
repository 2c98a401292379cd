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
};

// The engine's version banner, the default title.
extern const char* const KEST_VERSION_BANNER;
