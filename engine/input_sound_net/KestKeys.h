// The key vocabulary of the engine: the virtual keys of the window's key
// messages (what the game's message hook reads) and the scan codes of the
// keyboard state (what KestInput::GetKeyData and the pad's key mapping
// take). The numbers are the platform layer's, which keeps the documented
// values; letters and digits of the virtual keys are their upper-case ASCII
// codes ('A', '7').
#pragma once

#include "KestTypes.h"
#include "platform/input/PlatInput.h"
#include "platform/window/PlatKeys.h"

namespace KestVK {
// Many of these names also exist in KestScan under a different numbering, and both sets are plain
// u32, so the compiler accepts one where the other is meant. Compare these with the key of a
// window message; pass the KestScan ones to KestInput::GetKeyData and SetKeyboardButton.
inline constexpr u32 Backspace = plat::kVkBackspace;
inline constexpr u32 Tab = plat::kVkTab;
inline constexpr u32 Return = plat::kVkReturn;
// Shift, Control and Alt have one code each with no side. Code that must tell left from right
// needs the separate names in KestScan.
inline constexpr u32 Shift = plat::kVkShift;
inline constexpr u32 Control = plat::kVkControl;
inline constexpr u32 Alt = plat::kVkAlt;
inline constexpr u32 Pause = plat::kVkPause;
inline constexpr u32 CapsLock = plat::kVkCapsLock;
inline constexpr u32 Escape = plat::kVkEscape;
inline constexpr u32 Space = plat::kVkSpace;
inline constexpr u32 PageUp = plat::kVkPageUp;
inline constexpr u32 PageDown = plat::kVkPageDown;
inline constexpr u32 End = plat::kVkEnd;
inline constexpr u32 Home = plat::kVkHome;
inline constexpr u32 Left = plat::kVkLeft;
inline constexpr u32 Up = plat::kVkUp;
inline constexpr u32 Right = plat::kVkRight;
inline constexpr u32 Down = plat::kVkDown;
inline constexpr u32 Insert = plat::kVkInsert;
inline constexpr u32 Delete = plat::kVkDelete;
// The first keypad digit stands for all ten: the documented virtual keys number them in a row, so
// keypad 7 is Numpad0 + 7. The same sum is wrong with KestScan::Numpad0.
inline constexpr u32 Numpad0 = plat::kVkNumpad0;
inline constexpr u32 NumpadMultiply = plat::kVkNumpadMultiply;
inline constexpr u32 NumpadPlus = plat::kVkNumpadPlus;
inline constexpr u32 NumpadMinus = plat::kVkNumpadMinus;
inline constexpr u32 NumpadPeriod = plat::kVkNumpadPeriod;
inline constexpr u32 NumpadDivide = plat::kVkNumpadDivide;
// The function keys also run in a row from here, so F5 is F1 + 4.
inline constexpr u32 F1 = plat::kVkF1;
// Unlike letters and digits, the punctuation keys are not their ASCII codes: comparing a message's
// key with ';' does not find Semicolon.
inline constexpr u32 Semicolon = plat::kVkSemicolon;
inline constexpr u32 Equals = plat::kVkEquals;
inline constexpr u32 Comma = plat::kVkComma;
inline constexpr u32 Minus = plat::kVkMinus;
inline constexpr u32 Period = plat::kVkPeriod;
inline constexpr u32 Slash = plat::kVkSlash;
inline constexpr u32 Grave = plat::kVkGrave;
inline constexpr u32 LeftBracket = plat::kVkLeftBracket;
inline constexpr u32 Backslash = plat::kVkBackslash;
inline constexpr u32 RightBracket = plat::kVkRightBracket;
inline constexpr u32 Apostrophe = plat::kVkApostrophe;
}  // namespace KestVK

namespace KestScan {
// KestInputBlock::keys holds KEST_KEY_COUNT (256) bytes of key state, so a code added here must
// stay below 256. As an example of use, SetKeyboardButton(0, KestPadBit::Button1, KestScan::Z)
// ties the Z key to bit 4 of pad 0, whose mask is 1 << 4 = 16.
inline constexpr u32 Escape = plat::kScanEscape;
// The digits follow the key row, with 0 after 9. Digit1 + 4 is Digit5, but Digit0 + 5 is not, so a
// digit's value must not simply be added to Digit0.
inline constexpr u32 Digit1 = plat::kScanDigit1;
inline constexpr u32 Digit2 = plat::kScanDigit2;
inline constexpr u32 Digit3 = plat::kScanDigit3;
inline constexpr u32 Digit4 = plat::kScanDigit4;
inline constexpr u32 Digit5 = plat::kScanDigit5;
inline constexpr u32 Digit6 = plat::kScanDigit6;
inline constexpr u32 Digit7 = plat::kScanDigit7;
inline constexpr u32 Digit8 = plat::kScanDigit8;
inline constexpr u32 Digit9 = plat::kScanDigit9;
inline constexpr u32 Digit0 = plat::kScanDigit0;
inline constexpr u32 Minus = plat::kScanMinus;
inline constexpr u32 Equals = plat::kScanEquals;
inline constexpr u32 Backspace = plat::kScanBackspace;
inline constexpr u32 Tab = plat::kScanTab;
// Letters go by their place on the keyboard, row by row, not by the alphabet. KestScan::A + 1 is
// S, not B, and an ASCII letter must be looked up by name before it is used as a scan code.
inline constexpr u32 Q = plat::kScanQ;
inline constexpr u32 W = plat::kScanW;
inline constexpr u32 E = plat::kScanE;
inline constexpr u32 R = plat::kScanR;
inline constexpr u32 T = plat::kScanT;
inline constexpr u32 Y = plat::kScanY;
inline constexpr u32 U = plat::kScanU;
inline constexpr u32 I = plat::kScanI;
inline constexpr u32 O = plat::kScanO;
inline constexpr u32 P = plat::kScanP;
inline constexpr u32 LeftBracket = plat::kScanLeftBracket;
inline constexpr u32 RightBracket = plat::kScanRightBracket;
// The main Return key only. The keypad's key is NumpadEnter, with a code of its own, so a check
// that should accept both has to test both.
inline constexpr u32 Return = plat::kScanReturn;
inline constexpr u32 LeftControl = plat::kScanLeftControl;
inline constexpr u32 A = plat::kScanA;
inline constexpr u32 S = plat::kScanS;
inline constexpr u32 D = plat::kScanD;
inline constexpr u32 F = plat::kScanF;
inline constexpr u32 G = plat::kScanG;
inline constexpr u32 H = plat::kScanH;
inline constexpr u32 J = plat::kScanJ;
inline constexpr u32 K = plat::kScanK;
inline constexpr u32 L = plat::kScanL;
inline constexpr u32 Semicolon = plat::kScanSemicolon;
inline constexpr u32 Apostrophe = plat::kScanApostrophe;
inline constexpr u32 Grave = plat::kScanGrave;
// Each side of a modifier is a separate key here: "either Shift" means testing LeftShift and
// RightShift, and likewise for Control and Alt.
inline constexpr u32 LeftShift = plat::kScanLeftShift;
inline constexpr u32 Backslash = plat::kScanBackslash;
inline constexpr u32 Z = plat::kScanZ;
inline constexpr u32 X = plat::kScanX;
inline constexpr u32 C = plat::kScanC;
inline constexpr u32 V = plat::kScanV;
inline constexpr u32 B = plat::kScanB;
inline constexpr u32 N = plat::kScanN;
inline constexpr u32 M = plat::kScanM;
inline constexpr u32 Comma = plat::kScanComma;
inline constexpr u32 Period = plat::kScanPeriod;
inline constexpr u32 Slash = plat::kScanSlash;
inline constexpr u32 RightShift = plat::kScanRightShift;
inline constexpr u32 NumpadMultiply = plat::kScanNumpadMultiply;
inline constexpr u32 LeftAlt = plat::kScanLeftAlt;
inline constexpr u32 Space = plat::kScanSpace;
inline constexpr u32 CapsLock = plat::kScanCapsLock;
inline constexpr u32 F1 = plat::kScanF1;
inline constexpr u32 F2 = plat::kScanF2;
inline constexpr u32 F3 = plat::kScanF3;
inline constexpr u32 F4 = plat::kScanF4;
inline constexpr u32 F5 = plat::kScanF5;
inline constexpr u32 F6 = plat::kScanF6;
inline constexpr u32 F7 = plat::kScanF7;
inline constexpr u32 F8 = plat::kScanF8;
inline constexpr u32 F9 = plat::kScanF9;
inline constexpr u32 F10 = plat::kScanF10;
inline constexpr u32 NumLock = plat::kScanNumLock;
inline constexpr u32 ScrollLock = plat::kScanScrollLock;
// The keypad runs from its top row down, with minus and plus in between and 0 after 3, so no digit
// can be reached by adding its value to Numpad0.
inline constexpr u32 Numpad7 = plat::kScanNumpad7;
inline constexpr u32 Numpad8 = plat::kScanNumpad8;
inline constexpr u32 Numpad9 = plat::kScanNumpad9;
inline constexpr u32 NumpadMinus = plat::kScanNumpadMinus;
inline constexpr u32 Numpad4 = plat::kScanNumpad4;
inline constexpr u32 Numpad5 = plat::kScanNumpad5;
inline constexpr u32 Numpad6 = plat::kScanNumpad6;
inline constexpr u32 NumpadPlus = plat::kScanNumpadPlus;
inline constexpr u32 Numpad1 = plat::kScanNumpad1;
inline constexpr u32 Numpad2 = plat::kScanNumpad2;
inline constexpr u32 Numpad3 = plat::kScanNumpad3;
inline constexpr u32 Numpad0 = plat::kScanNumpad0;
inline constexpr u32 NumpadPeriod = plat::kScanNumpadPeriod;
inline constexpr u32 NonUsBackslash = plat::kScanNonUsBackslash;
// F11 does not continue the run from F1: F1 + 9 is F10, but F1 + 10 is NumLock. A loop over the
// function keys needs a table of these names.
inline constexpr u32 F11 = plat::kScanF11;
inline constexpr u32 F12 = plat::kScanF12;
inline constexpr u32 F13 = plat::kScanF13;
inline constexpr u32 F14 = plat::kScanF14;
inline constexpr u32 F15 = plat::kScanF15;
// These five do not follow their own numbers (2, 1, 4, 5, 3), so take each by name.
inline constexpr u32 International2 = plat::kScanInternational2;
inline constexpr u32 International1 = plat::kScanInternational1;
inline constexpr u32 International4 = plat::kScanInternational4;
inline constexpr u32 International5 = plat::kScanInternational5;
inline constexpr u32 International3 = plat::kScanInternational3;
inline constexpr u32 NumpadEquals = plat::kScanNumpadEquals;
inline constexpr u32 NumpadEnter = plat::kScanNumpadEnter;
inline constexpr u32 RightControl = plat::kScanRightControl;
inline constexpr u32 NumpadDivide = plat::kScanNumpadDivide;
inline constexpr u32 PrintScreen = plat::kScanPrintScreen;
inline constexpr u32 RightAlt = plat::kScanRightAlt;
inline constexpr u32 Pause = plat::kScanPause;
// The navigation keys have codes apart from the keypad's: a test of Up does not see Numpad8, nor a
// test of Home Numpad7.
inline constexpr u32 Home = plat::kScanHome;
inline constexpr u32 Up = plat::kScanUp;
inline constexpr u32 PageUp = plat::kScanPageUp;
inline constexpr u32 Left = plat::kScanLeft;
inline constexpr u32 Right = plat::kScanRight;
inline constexpr u32 End = plat::kScanEnd;
inline constexpr u32 Down = plat::kScanDown;
inline constexpr u32 PageDown = plat::kScanPageDown;
inline constexpr u32 Insert = plat::kScanInsert;
inline constexpr u32 Delete = plat::kScanDelete;
inline constexpr u32 LeftGui = plat::kScanLeftGui;
inline constexpr u32 RightGui = plat::kScanRightGui;
inline constexpr u32 Application = plat::kScanApplication;
}  // namespace KestScan
