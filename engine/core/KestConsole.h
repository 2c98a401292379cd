// The console window that mirrors the log.
#pragma once

#include "KestTypes.h"

class KestConsole {
public:
    static bool Open();
    static void Close();
    // Console text attribute: low nibble foreground, high nibble background.
    static void SetAttribute(u16 attribute);
    // Writes the text as it is (never as a format).
    static void Print(const char* text);
};
