// The HTML log. Lines end in CR LF, as the log's readers expect; every
// line feed of an entry is written as CR LF here, since the C library
// does no text-mode translation on this system.
#include "KestLog.h"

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

// One entry: opening part, text, closing part and flush, then the console
// mirror, all under the log lock.
void WriteEntry(const char* open, const char* close, u16 attribute, const char* format, va_list args)
{
    if (!g_system || !g_system->logFile) return;
    plat::CriticalSectionGuard guard(&g_system->logLock);
    std::FILE* file = g_system->logFile;
    if (!file) return;
    const std::string text = Format(format, args);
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

void KestLog::Open()
{
    KestSystemBlock& sys = *g_system;
    if (sys.logFileName[0] == 0 || sys.logFile) return;
    KestSystemCore::ResetCurrentDirectory();
    const std::string path = plat::ToOsPath(sys.logFileName);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        // The run goes on without its log; the person who asked for it is told.
        std::fprintf(stderr, "log: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
        return;
    }
    plat::InitCriticalSection(&sys.logLock);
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
    if (!sys.logFile) return;
    {
        plat::CriticalSectionGuard guard(&sys.logLock);
        WriteText(sys.logFile, "</BODY>\n</HTML>\n");
        std::fflush(sys.logFile);
        std::fclose(sys.logFile);
        sys.logFile = nullptr;
    }
    if (sys.consoleMirror) KestConsole::Close();
    plat::DeleteCriticalSection(&sys.logLock);
}

bool KestLog::IsOpen()
{
    return g_system && g_system->logFile;
}

#define KEST_LOG_WRITER(Name, open, close, attribute)     \
    void KestLog::Name(const char* format, ...)           \
    {                                                     \
        if (!g_system || !g_system->logFile) return;      \
        va_list args;                                     \
        va_start(args, format);                           \
        WriteEntry(open, close, attribute, format, args); \
        va_end(args);                                     \
    }

KEST_LOG_WRITER(WriteHeading, kHeadingOpen, kHeadingClose, kAttributeHeading)
KEST_LOG_WRITER(WriteBlue, "<B><FONT color=\"BLUE\">", "</FONT></B>", kAttributeBlue)
KEST_LOG_WRITER(WriteRed, "<B><FONT color=\"RED\">", "</FONT></B>", kAttributeRed)
KEST_LOG_WRITER(WriteGreen, "<B><FONT color=\"GREEN\">", "</FONT></B>", kAttributeGreen)
KEST_LOG_WRITER(WriteBold, "<B>", "</B>", 0)
KEST_LOG_WRITER(Write, "", "", 0)

#undef KEST_LOG_WRITER

void KestLog::NewLine()
{
    if (!g_system || !g_system->logFile) return;
    plat::CriticalSectionGuard guard(&g_system->logLock);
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
