// The console window: formatted text with colours and a cursor position.
// The log mirrors every entry into it when the console mirror is on.
// Everything but Initialize, Finalize and Open does nothing while closed.
#pragma once

#include "KestTypes.h"

class KestConsole {
public:
    static bool Initialize();
    static void Finalize();
    static void Open();
    static void Close();
    static bool IsOpen();
    static void Clear();
    static void Locate(u16 x, u16 y);
    static void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void PrintAt(u16 x, u16 y, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Writes the text as it is (never as a format).
    static void Write(const char* text);
    // Low nibble foreground, high nibble background (bit 0 blue, 1 green, 2 red, 3 bright).
    static void SetColor(u16 attribute);
    static void HideCursor();
    static void ShowCursor();
};
