#include "KestConsole.h"

#include <cstdio>
#include <string>

#include "platform/os/PlatText.h"

namespace {

bool g_open = false;

// Console colour numbers (blue is bit 0, red bit 2) to ANSI colour numbers.
int AnsiColour(int console)
{
    static const int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kMap[console & 7];
}

}  // namespace

bool KestConsole::Open()
{
    g_open = true;
    return true;
}

void KestConsole::Close()
{
    g_open = false;
}

void KestConsole::SetAttribute(u16 attribute)
{
    if (!g_open) return;
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x0F;
    std::fprintf(stdout, "\x1b[%d;%d%sm", 30 + AnsiColour(fg), 40 + AnsiColour(bg), (fg & 8) ? ";1" : "");
}

void KestConsole::Print(const char* text)
{
    if (!g_open) return;
    const std::string utf8 = plat::Cp932ToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}
