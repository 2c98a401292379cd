// Keys: SDL scancodes, the virtual-key numbers of the engine's key
// messages, and the names the input script uses ("Escape", "F1", "Z").
#pragma once

#include <string>

namespace plat {

// Virtual-key numbers. Letters and digits are their upper-case ASCII codes;
// F1-F12 and the keypad digits run on from kVkF1 and kVkNumpad0.
enum : int {
    kVkBackspace = 0x08,
    kVkTab = 0x09,
    kVkReturn = 0x0D,
    kVkShift = 0x10,
    kVkControl = 0x11,
    kVkAlt = 0x12,
    kVkPause = 0x13,
    kVkCapsLock = 0x14,
    kVkEscape = 0x1B,
    kVkSpace = 0x20,
    kVkPageUp = 0x21,
    kVkPageDown = 0x22,
    kVkEnd = 0x23,
    kVkHome = 0x24,
    kVkLeft = 0x25,
    kVkUp = 0x26,
    kVkRight = 0x27,
    kVkDown = 0x28,
    kVkInsert = 0x2D,
    kVkDelete = 0x2E,
    kVkNumpad0 = 0x60,
    kVkNumpadMultiply = 0x6A,
    kVkNumpadPlus = 0x6B,
    kVkNumpadMinus = 0x6D,
    kVkNumpadPeriod = 0x6E,
    kVkNumpadDivide = 0x6F,
    kVkF1 = 0x70,
    kVkSemicolon = 0xBA,
    kVkEquals = 0xBB,
    kVkComma = 0xBC,
    kVkMinus = 0xBD,
    kVkPeriod = 0xBE,
    kVkSlash = 0xBF,
    kVkGrave = 0xC0,
    kVkLeftBracket = 0xDB,
    kVkBackslash = 0xDC,
    kVkRightBracket = 0xDD,
    kVkApostrophe = 0xDE,
};

// The virtual key of an SDL scancode; 0 for a key without one.
int VirtualKeyFromScancode(int scancode);
// The SDL scancode of a key name (case-insensitive); -1 when unknown.
int ScancodeFromName(const std::string& name);

}  // namespace plat
