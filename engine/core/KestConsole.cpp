/*
 * Passes text, cursor and colour calls to the platform console while s_open is set, and drops them
 * otherwise. Open and Close alone change that flag, and the printing calls share one bounded
 * formatter.
 */
#include "KestConsole.h"

#include <cstdarg>
#include <cstdio>

#include "KestLog.h"
#include "platform/os/PlatConsole.h"

namespace {

constexpr u32 kBufferSize = 1024;

// Process-wide, outside the work area: the console may outlive the log.
u8 s_open = 0;

void PrintFormatted(const char* format, va_list args)
{
    // Longer text is cut at 1023 bytes plus the terminator.
    char text[kBufferSize];
    std::vsnprintf(text, sizeof text, format, args);
    plat::ConsoleWrite(text);
}

}  // namespace

bool KestConsole::Initialize()
{
    // Only logs; the window stays closed until Open is called.
    KestLog::WriteHeading("KestConsoleクラスの初期化");
    KestLog::NewLine();
    return true;
}

void KestConsole::Finalize()
{
    KestLog::WriteHeading("KestConsoleクラスの解放");
    KestLog::NewLine();
    // Closing comes after the heading, so a mirrored log entry can still appear in the window.
    Close();
}

void KestConsole::Open()
{
    if (s_open) return;
    // A failed open leaves the flag at 0, so output stays off and Open can be tried again.
    s_open = plat::ConsoleOpen() ? 1 : 0;
}

void KestConsole::Close()
{
    if (!s_open) return;
    s_open = 0;
    plat::ConsoleClose();
}

bool KestConsole::IsOpen()
{
    return s_open != 0;
}

void KestConsole::Clear()
{
    if (s_open) plat::ConsoleClear();
}

void KestConsole::Locate(u16 x, u16 y)
{
    if (s_open) plat::ConsoleLocate(x, y);
}

void KestConsole::Print(const char* format, ...)
{
    if (!s_open) return;
    va_list args;
    va_start(args, format);
    PrintFormatted(format, args);
    va_end(args);
}

void KestConsole::PrintAt(u16 x, u16 y, const char* format, ...)
{
    if (!s_open) return;
    plat::ConsoleLocate(x, y);
    va_list args;
    va_start(args, format);
    PrintFormatted(format, args);
    va_end(args);
}

void KestConsole::Write(const char* text)
{
    // Bypasses the format buffer, so percent signs stay literal and the 1023-byte cut does not
    // apply.
    if (s_open) plat::ConsoleWrite(text);
}

void KestConsole::SetColor(u16 attribute)
{
    if (s_open) plat::ConsoleSetAttribute(attribute);
}

void KestConsole::HideCursor()
{
    if (s_open) plat::ConsoleShowCursor(false);
}

void KestConsole::ShowCursor()
{
    if (s_open) plat::ConsoleShowCursor(true);
}
