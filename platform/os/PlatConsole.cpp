/*
 * Turns console calls into UTF-8 text and ANSI escape sequences and passes them through one sink
 * function, Emit. Output goes to the capture string if one is set, otherwise to the descriptor
 * ConsoleOpen took; with neither, it is dropped. The functions that touch the shared sinks or
 * descriptor hold one mutex while they do.
 */
#include "platform/os/PlatConsole.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "platform/os/PlatText.h"

namespace plat {
namespace {

std::mutex g_mutex;
int g_fd = -1;
bool g_ownFd = false;
std::string* g_consoleSink = nullptr;
std::string* g_debugSink = nullptr;

// The caller holds g_mutex; locking it again here would deadlock. A terminal may take only part of
// the bytes, hence the loop; a failed write drops the rest.
void Emit(const std::string& bytes)
{
    if (g_consoleSink) {
        g_consoleSink->append(bytes);
        return;
    }
    if (g_fd < 0) return;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(g_fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// Console colour numbers (blue is bit 0, red bit 2) to ANSI colour numbers.
int AnsiColour(int console)
{
    // Red is 4 on the console and 1 in ANSI. The mask drops the bright bit, so 12 also gives 1.
    static const int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kMap[console & 7];
}

}  // namespace

bool ConsoleOpen()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_consoleSink) return true;
    if (g_fd >= 0) return true;
    if (isatty(STDOUT_FILENO)) {
        g_fd = STDOUT_FILENO;
        g_ownFd = false;
    } else {
        // With standard output redirected, the controlling terminal is still reachable by this
        // name.
        g_fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
        g_ownFd = g_fd >= 0;
    }
    return g_fd >= 0;
}

void ConsoleClose()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Standard output is only borrowed, so it stays open.
    if (g_ownFd && g_fd >= 0) close(g_fd);
    g_fd = -1;
    g_ownFd = false;
}

void ConsoleWrite(const char* sjis)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Emit(Cp932ToUtf8(sjis));
}

void ConsoleSetAttribute(std::uint16_t attribute)
{
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x0F;
    char text[32];
    // The leading 0 clears earlier bold. Attribute 0x1C has foreground 12 and background 1, giving
    // "0;31;44;1".
    std::snprintf(text, sizeof text, "\x1b[0;%d;%d%sm", 30 + AnsiColour(fg), 40 + AnsiColour(bg), (fg & 8) ? ";1" : "");
    std::lock_guard<std::mutex> lock(g_mutex);
    Emit(text);
}

void ConsoleLocate(std::uint16_t x, std::uint16_t y)
{
    char text[32];
    // Terminals count from 1 and take the row first: x 4, y 2 becomes "3;5".
    std::snprintf(text, sizeof text, "\x1b[%u;%uH", unsigned(y) + 1, unsigned(x) + 1);
    std::lock_guard<std::mutex> lock(g_mutex);
    Emit(text);
}

void ConsoleClear()
{
    // Save the cursor, blank the screen, restore the cursor.
    std::lock_guard<std::mutex> lock(g_mutex);
    // A hex escape swallows following hex digits, so the literals are split before 7 and 8.
    Emit(
        "\x1b"
        "7\x1b[2J\x1b"
        "8");
}

void ConsoleShowCursor(bool visible)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Emit(visible ? "\x1b[?25h" : "\x1b[?25l");
}

void DebugOutput(const char* sjis)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::string text = Cp932ToUtf8(sjis);
    if (g_debugSink) {
        g_debugSink->append(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void CaptureConsole(std::string* sink)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_consoleSink = sink;
}

void CaptureDebugOutput(std::string* sink)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_debugSink = sink;
}

}  // namespace plat
