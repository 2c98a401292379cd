/*
 * Separators are swapped while the text is Shift-JIS, before the UTF-8 conversion going out and
 * after it coming back, so two-byte characters can be stepped over whole. Functions given an
 * engine path convert it before the system call. Relative paths follow the current folder, which
 * SetCurrentDirectory changes for the whole process.
 */
#include "platform/os/PlatPath.h"

#include <unistd.h>

#include <climits>

#include "platform/os/PlatText.h"

namespace plat {
namespace {

bool IsLead(unsigned char c)
{
    // 0xA0 to 0xDF are left out: half-width katakana there take one byte.
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFE);
}

// The current folder when it was first asked for, which is before the
// engine's first move to its own folder (SetCurrentDirectory asks first).
const std::string& StartFolder()
{
    static const std::string folder = [] {
        char buf[PATH_MAX];
        return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
    }();
    return folder;
}

}  // namespace

std::string ToOsPath(const char* enginePath)
{
    std::string slashed;
    for (const char* p = enginePath; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Bytes 83 5C 5C keep the first 5C and turn the second into '/'. A lead byte ending the
        // text is copied alone, so the terminator is not skipped.
        if (IsLead(c) && p[1]) {
            slashed += *p++;
            slashed += *p;
        } else {
            slashed += (c == '\\') ? '/' : *p;
        }
    }
    return Cp932ToUtf8(slashed);
}

std::string ToEnginePath(const std::string& osPath)
{
    const std::string sjis = Utf8ToCp932(osPath);
    std::string out;
    for (std::size_t i = 0; i < sjis.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(sjis[i]);
        if (IsLead(c) && i + 1 < sjis.size()) {
            out += sjis[i++];
            out += sjis[i];
        } else {
            out += (c == '/') ? '\\' : sjis[i];
        }
    }
    return out;
}

std::string ModuleFileName()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    // readlink writes no terminator, so the length comes from n.
    return ToEnginePath(std::string(buf, static_cast<std::size_t>(n)));
}

bool SetCurrentDirectory(const char* engineFolder)
{
    StartFolder();
    return chdir(ToOsPath(engineFolder).c_str()) == 0;
}

std::string FromStartFolder(const std::string& osPath)
{
    if (osPath.empty() || osPath[0] == '/' || StartFolder().empty()) return osPath;
    return StartFolder() + "/" + osPath;
}

bool DeleteFile(const char* enginePath)
{
    return unlink(ToOsPath(enginePath).c_str()) == 0;
}

}  // namespace plat
