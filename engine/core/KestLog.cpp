// The HTML log. Lines end in CR LF, as the log's readers expect; every
// line feed of an entry is written as CR LF here, since the C library
// does no text-mode translation on this system.
//
// Beside the file, the log's lines can be mirrored to standard error in
// UTF-8 while the engine runs (KEST_LOG=-), so that a developer sees why a
// picture, a sound or a model was refused without opening a file. Entries
// gather into a line that goes out whole at the log's line break, under the
// log lock, so lines of different threads never mix.
#include "KestLog.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "KestConsole.h"
#include "KestSystemCore.h"
#include "platform/os/PlatPath.h"
#include "platform/os/PlatText.h"

namespace {

constexpr u32 kConsoleBufferSize = 1024;

// Standard error mirror: asked for before the log opens, on while it is open.
bool g_stderrWanted = false;
std::atomic<bool> g_stderrOn{false};
std::string g_stderrLine;          // the line being gathered (Shift-JIS), under the log lock
bool g_stderrColours = false;      // a terminal gets the levels' colours
constexpr std::size_t kStderrLineLimit = 1u << 16;  // a longer line goes out in parts

enum class Level { Heading, Blue, Red, Green, Bold, Plain };

// Console colours of the levels; 0 leaves the attribute alone.
constexpr u16 kAttributeHeading = 0x70;
constexpr u16 kAttributeBlue = 0x17;
constexpr u16 kAttributeRed = 0x47;
constexpr u16 kAttributeGreen = 0x27;
constexpr u16 kAttributeDefault = 0x07;

const char* const kHead[] = {
    "<HTML>",
    "<HEAD>",
    "<META http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">",
    nullptr,  // the title line
    "<STYLE type=\"text/css\">",
    "<!--",
    "BODY{",
    "  font-size : 12px;",
    "  font-family : \"ＭＳ ゴシック\";",
    "}",
    "-->",
    "</STYLE>",
    "</HEAD>",
    "<BODY bgcolor=\"#ffffff\" text=\"#000000\" link=\"#444444\" vlink=\"#444444\" alink=\"#444444\">",
};

const char* const kHeadingOpen =
    "<TABLE width=\"100%\" bgcolor=\"#000000\">\n"
    "  <TBODY>\n"
    "    <TR>\n"
    "      <TD align=\"center\">\n"
    "        <B>\n"
    "          <FONT color=\"WHITE\">";
const char* const kHeadingClose =
    "</FONT>\n"
    "        </B>\n"
    "      </TD>\n"
    "    </TR>\n"
    "  </TBODY>\n"
    "</TABLE>\n";

// Writes text to the log file with every LF as CR LF.
void WriteText(std::FILE* file, const char* text, std::size_t length)
{
    const char* start = text;
    const char* end = text + length;
    for (const char* p = text; p < end; ++p) {
        if (*p != '\n') continue;
        std::fwrite(start, 1, static_cast<std::size_t>(p - start), file);
        std::fwrite("\r\n", 1, 2, file);
        start = p + 1;
    }
    std::fwrite(start, 1, static_cast<std::size_t>(end - start), file);
}

void WriteText(std::FILE* file, const char* text)
{
    WriteText(file, text, std::char_traits<char>::length(text));
}

std::string Format(const char* format, va_list args)
{
    char small[kConsoleBufferSize];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return {};
    if (static_cast<u32>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, args);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

// Under the log lock: the gathered line to standard error in UTF-8.
void EndStderrLine()
{
    std::string line = plat::Cp932ToUtf8(g_stderrLine);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    g_stderrLine.clear();
}

// Under the log lock: one entry added to the line. A heading stands on a
// line of its own, as the file's table does, and an operation's name (a
// blue entry) begins a line: several creations logged without a break
// between them are read one to a line.
void MirrorToStderr(Level level, const std::string& text)
{
    static const char* const kColours[] = {"\x1b[7m", "\x1b[34m", "\x1b[31m", "\x1b[32m", "\x1b[1m", ""};
    if (level == Level::Blue && !g_stderrLine.empty()) EndStderrLine();
    if (level == Level::Heading) {
        if (!g_stderrLine.empty()) EndStderrLine();
        g_stderrLine = "== " + text + " ==";
    } else {
        const char* colour = g_stderrColours ? kColours[static_cast<int>(level)] : "";
        g_stderrLine += colour;
        g_stderrLine += text;
        if (*colour) g_stderrLine += "\x1b[0m";
    }
    if (g_stderrLine.size() > kStderrLineLimit) EndStderrLine();
}

bool Active()
{
    return g_system && (g_system->logFile || g_stderrOn);
}

// One entry: opening part, text, closing part and flush, then the console
// mirror, all under the log lock.
void WriteEntry(Level level, const char* open, const char* close, u16 attribute, const char* format, va_list args)
{
    if (!Active()) return;
    plat::CriticalSectionGuard guard(&g_system->logLock);
    if (!Active()) return;
    const std::string text = Format(format, args);
    if (g_stderrOn) MirrorToStderr(level, text);
    std::FILE* file = g_system->logFile;
    if (!file) return;
    WriteText(file, open);
    WriteText(file, text.data(), text.size());
    WriteText(file, close);
    std::fflush(file);
    if (g_system->consoleMirror) {
        // The console takes at most 1023 bytes of an entry.
        const std::string shown = text.substr(0, kConsoleBufferSize - 1);
        if (attribute) KestConsole::SetColor(attribute);
        KestConsole::Write(shown.c_str());
        if (attribute) KestConsole::SetColor(kAttributeDefault);
    }
}

}  // namespace

void KestLog::SetLogFile(const char* name)
{
    KestSystemCore::ResetCurrentDirectory();
    std::snprintf(g_system->logFileName, sizeof g_system->logFileName, "%s.html", name);
    plat::DeleteFile(g_system->logFileName);
}

void KestLog::EnableConsole()
{
    g_system->consoleMirror = 1;
}

void KestLog::EnableStderr()
{
    g_stderrWanted = true;
}

void KestLog::Open()
{
    KestSystemBlock& sys = *g_system;
    if (sys.logFile || g_stderrOn) return;
    if (sys.logFileName[0] == 0 && !g_stderrWanted) return;
    std::FILE* file = nullptr;
    if (sys.logFileName[0] != 0) {
        KestSystemCore::ResetCurrentDirectory();
        const std::string path = plat::ToOsPath(sys.logFileName);
        file = std::fopen(path.c_str(), "wb");
        if (!file) {
            // The run goes on without its log; the person who asked for it is told.
            std::fprintf(stderr, "log: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
            if (!g_stderrWanted) return;
        }
    }
    plat::InitCriticalSection(&sys.logLock);
    if (g_stderrWanted) {
        g_stderrLine.clear();
        g_stderrColours = isatty(STDERR_FILENO) != 0;
        g_stderrOn = true;
    }
    if (!file) return;
    for (const char* line : kHead) {
        if (line) {
            WriteText(file, line);
        } else {
            WriteText(file, "<TITLE>");
            WriteText(file, sys.title);
            WriteText(file, "</TITLE>");
        }
        WriteText(file, "\n");
    }
    std::fflush(file);
    sys.logFile = file;
    if (sys.consoleMirror) KestConsole::Open();
}

void KestLog::Close()
{
    KestSystemBlock& sys = *g_system;
    if (!sys.logFile && !g_stderrOn) return;
    const bool hadFile = sys.logFile != nullptr;
    {
        plat::CriticalSectionGuard guard(&sys.logLock);
        if (g_stderrOn) {
            if (!g_stderrLine.empty()) EndStderrLine();
            g_stderrOn = false;
        }
        if (hadFile) {
            WriteText(sys.logFile, "</BODY>\n</HTML>\n");
            std::fflush(sys.logFile);
            std::fclose(sys.logFile);
            sys.logFile = nullptr;
        }
    }
    g_stderrWanted = false;
    if (hadFile && sys.consoleMirror) KestConsole::Close();
    plat::DeleteCriticalSection(&sys.logLock);
}

bool KestLog::IsOpen()
{
    return Active();
}

#define KEST_LOG_WRITER(Name, level, open, close, attribute)     \
    void KestLog::Name(const char* format, ...)                  \
    {                                                            \
        if (!Active()) return;                                   \
        va_list args;                                            \
        va_start(args, format);                                  \
        WriteEntry(level, open, close, attribute, format, args); \
        va_end(args);                                            \
    }

KEST_LOG_WRITER(WriteHeading, Level::Heading, kHeadingOpen, kHeadingClose, kAttributeHeading)
KEST_LOG_WRITER(WriteBlue, Level::Blue, "<B><FONT color=\"BLUE\">", "</FONT></B>", kAttributeBlue)
KEST_LOG_WRITER(WriteRed, Level::Red, "<B><FONT color=\"RED\">", "</FONT></B>", kAttributeRed)
KEST_LOG_WRITER(WriteGreen, Level::Green, "<B><FONT color=\"GREEN\">", "</FONT></B>", kAttributeGreen)
KEST_LOG_WRITER(WriteBold, Level::Bold, "<B>", "</B>", 0)
KEST_LOG_WRITER(Write, Level::Plain, "", "", 0)

#undef KEST_LOG_WRITER

void KestLog::NewLine()
{
    if (!Active()) return;
    plat::CriticalSectionGuard guard(&g_system->logLock);
    if (!Active()) return;
    if (g_stderrOn) EndStderrLine();
    if (!g_system->logFile) return;
    WriteText(g_system->logFile, "<BR>\n");
    std::fflush(g_system->logFile);
    if (g_system->consoleMirror) KestConsole::Write("\n");
}

void KestLog::WriteFailure(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    if (IsOpen()) {
        WriteRed("%s", text.c_str());
        NewLine();
    } else {
        std::fprintf(stderr, "%s\n", plat::Cp932ToUtf8(text).c_str());
    }
}
