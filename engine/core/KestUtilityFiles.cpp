// System utilities: folders, files by name, programs and the desktop.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KestSjis.h"
#include "KestUtility.h"
#include "platform/cdrom/PlatCdrom.h"
#include "platform/os/PlatFileOps.h"
#include "platform/os/PlatPath.h"
#include "platform/os/PlatShell.h"
#include "platform/os/PlatSystemInfo.h"

namespace {

constexpr u32 kDriveTypeCdrom = 5;
constexpr const char* kWallpaperKey = "Control Panel\\desktop\\";

// Copies a result into a caller's 256-byte buffer; one that does not fit
// gives the empty text.
void CopyOut(const std::string& text, char* out)
{
    // The comparison is strict because the terminating zero is copied too: 255 bytes of text fit,
    // while 256 give the empty text instead of a cut path.
    if (text.size() < KEST_UTILITY_PATH_SIZE) {
        std::memcpy(out, text.c_str(), text.size() + 1);
    } else {
        out[0] = 0;
    }
}

// In Shift-JIS the second byte of a two-byte character can equal a backslash, so the last byte
// alone does not prove a separator. The answer is yes only when the last separator found is also
// the final byte.
bool EndsInSeparator(const char* path)
{
    const std::size_t n = std::strlen(path);
    if (n == 0) return false;
    const char* last = PathFindLastSeparator(path, false);
    return last == path + n - 1;
}

}  // namespace

void GetWindowsFolder(char* out)
{
    CopyOut(plat::SystemInfo().WindowsFolder(), out);
}

bool GetDesktopFolder(char* out)
{
    const std::string folder = plat::DesktopFolder();
    CopyOut(folder.empty() ? std::string() : plat::ToEnginePath(folder), out);
    // False covers two cases: the system names no desktop folder, or its engine path is too long
    // for the buffer. In both the buffer holds the empty text.
    return out[0] != 0;
}

bool FileExists(const char* path)
{
    return path && path[0] && plat::PathMatchExists(path);
}

u32 GetFileSizeByName(const char* path)
{
    return path ? plat::FileSizeForReading(path) : 0;
}

bool RemoveFile(const char* path)
{
    return path && plat::DeleteFile(path);
}

bool CopyFileReplace(const char* source, const char* destination)
{
    return source && destination && plat::CopyFileReplace(source, destination);
}

// Builds the path byte by byte in head and creates each parent before its child. For "C:\a\b" the
// first backslash is skipped because it follows the colon, the second creates "C:\a", and the end
// of the text creates "C:\a\b". The results of the single steps are not looked at, so the return
// value does not tell whether a folder was made. The path must not be null.
bool CreateDirectories(const char* path)
{
    // At every separator that is not the first character and does not
    // follow a colon, the folder named by the text before it; then the whole.
    std::string head;
    for (const char* p = path; *p; ++p) {
        // Both bytes of a two-byte character are copied together, so a second byte equal to a
        // backslash is not taken for a separator, which would create a folder with a broken name.
        if (SjisIsLeadByte(static_cast<u8>(*p)) && p[1]) {
            head += *p++;
            head += *p;
            continue;
        }
        if (*p == '\\' && p != path && p[-1] != ':') plat::CreateFolder(head.c_str());
        head += *p;
    }
    if (!head.empty()) plat::CreateFolder(head.c_str());
    return true;
}

bool RunProgram(const char* folder, const char* program)
{
    if (!folder || !program || !program[0]) return false;
    std::string path = folder;
    // "C:\game" and "a.exe" give "C:\game\a.exe"; a folder that already ends in a separator gets
    // no second one, and an empty folder leaves the program name alone.
    if (!path.empty() && !EndsInSeparator(folder)) path += '\\';
    path += program;
    // The whole is one program path: nothing in it is taken as arguments.
    return plat::SpawnProgram(plat::ToOsPath(path.c_str()), {}, plat::ToOsPath(folder));
}

bool ShellOpen(const char* path)
{
    return path && path[0] && plat::ShellOpen(plat::ToOsPath(path));
}

bool CreateShortcut(const char* shortcutFile, const char* description, const char* target)
{
    if (!shortcutFile || !target || !plat::HasDesktop()) return false;
    return plat::WriteDesktopLink(plat::ToOsPath(shortcutFile), plat::ToOsPath(description ? description : ""),
                                  plat::ToOsPath(target));
}

bool SetWallpaper(const char* imagePath, u32 style, bool doNotApply)
{
    // Without an image nothing is stored or applied, and the call still counts as done.
    if (!imagePath) return true;
    plat::SetUserValue(kWallpaperKey, "Wallpaper", imagePath);
    // Both tables are indexed by style: 0 stores tile "0" and style "0", 1 stores "1" and "0", 2
    // stores "0" and "2". A larger style leaves the two stored values as they are and is passed on
    // as -1.
    static const char* const kTile[] = {"0", "1", "0"};
    static const char* const kStyle[] = {"0", "0", "2"};
    if (style <= 2) {
        plat::SetUserValue(kWallpaperKey, "TileWallpaper", kTile[style]);
        plat::SetUserValue(kWallpaperKey, "WallpaperStyle", kStyle[style]);
    }
    if (!doNotApply) plat::ApplyWallpaper(plat::ToOsPath(imagePath), style <= 2 ? static_cast<int>(style) : -1);
    return true;
}

// Tries the letters A to Z in order and stops at the first drive whose label equals volumeLabel
// exactly, so the lowest letter wins when two discs share a label. A null volumeLabel matches
// nothing.
bool GetCDROMDrive(const char* volumeLabel, char* root)
{
    plat::SystemInfoProvider& info = plat::SystemInfo();
    const u32 drives = info.LogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        char name[4] = {static_cast<char>('A' + letter), ':', '\\', 0};
        std::string label = "NO CDROM";
        // Bit 0 of the mask stands for A, bit 1 for B and so on. A letter the system lists must be
        // a CD drive; an unlisted one is still tried through CdDriveLabel.
        if (drives & (1u << letter)) {
            if (info.DriveType(name) != kDriveTypeCdrom) continue;
            info.VolumeLabel(name, &label);
        } else {
            // The CD drives by the letters the CD audio class gives them.
            std::string disc;
            if (!plat::CdDriveLabel(name[0], &disc)) continue;
            if (!disc.empty()) label = disc;
        }
        if (volumeLabel && label == volumeLabel) {
            // The root is three characters and a zero, such as "D:\", so the caller's buffer needs
            // at least four bytes.
            if (root) std::snprintf(root, 4, "%c:\\", 'A' + letter);
            return true;
        }
    }
    return false;
}
