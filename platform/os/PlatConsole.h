// The console window of the engine: on this system the terminal the
// program runs in (ANSI escape sequences for colours and the cursor), and
// the debugger output, which goes to standard error. Text comes in as
// Shift-JIS and is shown as UTF-8. Tests can capture either stream.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// Takes the terminal; false when the program has none.
bool ConsoleOpen();
void ConsoleClose();
// Writes the bytes as they are (Shift-JIS, converted for the terminal).
void ConsoleWrite(const char* sjis);
// Console attribute: low nibble foreground, high nibble background
// (bit 0 blue, 1 green, 2 red, 3 bright).
void ConsoleSetAttribute(std::uint16_t attribute);
void ConsoleLocate(std::uint16_t x, std::uint16_t y);
// Blanks the whole screen without moving the cursor.
void ConsoleClear();
void ConsoleShowCursor(bool visible);

// Debugger output.
void DebugOutput(const char* sjis);

// Test capture: while set, console output (in UTF-8, escape sequences
// included) and debugger output go to these strings instead; a captured
// console counts as a terminal. Null switches the capture off.
void CaptureConsole(std::string* sink);
void CaptureDebugOutput(std::string* sink);

}  // namespace plat
