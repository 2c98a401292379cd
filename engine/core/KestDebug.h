// Debug output: a list window "DebugWindow" for formatted lines, and lines
// for an attached debugger.
#pragma once

#include "KestTypes.h"

struct KestDebugBlock {
    KestOsHandle window;  // none while closed
};

class KestDebug {
public:
    static bool Initialize(KestDebugBlock* block);
    static void Finalize();
    static bool OpenWindow();
    static void CloseWindow();
    // Adds a line (cut at 255 bytes) when the window is open.
    static void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void Clear();
    // The list window (none while closed).
    static KestOsHandle GetWindow();
    // A line (cut at 1023 bytes) for the debugger.
    static void OutputString(const char* format, ...) __attribute__((format(printf, 1, 2)));
};
