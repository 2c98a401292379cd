// System utilities: the common dialogs and the input method's status window.
#include <cstring>
#include <string>
#include <vector>

#include "KestSystemCore.h"
#include "KestUtility.h"
#include "platform/os/PlatPath.h"
#include "platform/os/PlatShell.h"
#include "platform/os/PlatText.h"

namespace {

// A filter as the dialogs take it: pairs of description and patterns, each
// zero-terminated, ended by an empty text.
std::vector<plat::FileFilter> ParseFilter(const char* filter)
{
    std::vector<plat::FileFilter> out;
    if (!filter) return out;
    for (const char* p = filter; *p;) {
        const char* patterns = p + std::strlen(p) + 1;
        if (!*patterns) break;
        out.push_back({plat::Cp932ToUtf8(p), plat::Cp932ToUtf8(patterns)});
        p = patterns + std::strlen(patterns) + 1;
    }
    return out;
}

// An answer in engine form into a 256-byte buffer; false when it does not fit.
bool StoreAnswer(const std::string& osPath, const char* suffix, char* out)
{
    const std::string path = plat::ToEnginePath(osPath) + suffix;
    if (path.size() >= KEST_UTILITY_PATH_SIZE) return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

std::string Title(const char* title)
{
    return title ? plat::Cp932ToUtf8(title) : std::string();
}

}  // namespace

bool SelectFolderDialog(char* out)
{
    std::string folder;
    const bool chosen = plat::SelectFolderDialog(plat::Cp932ToUtf8("ディレクトリ指定"), &folder);
    KestSystemCore::ResetCurrentDirectory();
    if (!chosen) return false;
    if (folder.empty() || folder.back() != '/') folder += '/';
    return StoreAnswer(folder, "", out);
}

bool OpenFileDialog(char* out, const char* title, const char* filter, const char* defaultExtension)
{
    static_cast<void>(defaultExtension);  // an existing file is chosen by its full name
    std::memset(out, 0, KEST_UTILITY_PATH_SIZE);
    std::string path;
    const bool chosen = plat::OpenFileDialog(Title(title), ParseFilter(filter), &path);
    KestSystemCore::ResetCurrentDirectory();
    return chosen && StoreAnswer(path, "", out);
}

bool SaveFileDialog(char* out, const char* title, const char* filter, const char* defaultExtension)
{
    std::memset(out, 0, KEST_UTILITY_PATH_SIZE);
    std::string path;
    const bool chosen = plat::SaveFileDialog(Title(title), ParseFilter(filter), &path);
    KestSystemCore::ResetCurrentDirectory();
    if (!chosen) return false;
    // A name typed without an extension gets the default one.
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string suffix;
    if (defaultExtension && defaultExtension[0] && name.find('.') == std::string::npos)
        suffix = std::string(".") + defaultExtension;
    return StoreAnswer(path, suffix.c_str(), out);
}

bool ChooseColourDialog(u32* red, u32* green, u32* blue)
{
    if (!red || !green || !blue) return false;
    u32 r = *red > 255 ? 255 : *red, g = *green > 255 ? 255 : *green, b = *blue > 255 ? 255 : *blue;
    const bool chosen = plat::ChooseColourDialog(&r, &g, &b);
    KestSystemCore::ResetCurrentDirectory();
    if (!chosen) return false;
    *red = r;
    *green = g;
    *blue = b;
    return true;
}

void ShowImeStatusWindow(bool)
{
    // Nothing to open or close: the input methods of this system show their
    // status (on or off, the input mode) in the desktop's own panel, which
    // no program can open or close for its window.
}
