// Free functions over the operating system offered to applications.
// Paths are Shift-JIS engine paths in caller buffers of
// KEST_UTILITY_PATH_SIZE bytes.
#pragma once

#include "KestTypes.h"

inline constexpr u32 KEST_UTILITY_PATH_SIZE = 256;

// Rebuilds a path with the spelling each component has on disk. A path
// without a backslash comes back unchanged; components that do not exist
// (and a trailing backslash) are left out.
void ExpandLongPathName(const char* path, char* out);

// The last path separator of a Shift-JIS path ('\\', and '/' when asked),
// skipping trail bytes of two-byte characters; null when there is none.
const char* PathFindLastSeparator(const char* path, bool slashToo);

// Folders.
void GetWindowsFolder(char* out);
bool GetDesktopFolder(char* out);

// Files by name.
bool FileExists(const char* path);
u32 GetFileSizeByName(const char* path);
bool RemoveFile(const char* path);
bool CopyFileReplace(const char* source, const char* destination);
bool CreateDirectories(const char* path);

// Programs, documents and the desktop.
bool RunProgram(const char* folder, const char* program);
bool ShellOpen(const char* path);
bool CreateShortcut(const char* shortcutFile, const char* description, const char* target);
bool SetWallpaper(const char* imagePath, u32 style, bool doNotApply);
bool GetCDROMDrive(const char* volumeLabel, char* root);

// The common dialogs (owned by the main window); false when cancelled.
bool SelectFolderDialog(char* out);
bool OpenFileDialog(char* out, const char* title, const char* filter, const char* defaultExtension);
bool SaveFileDialog(char* out, const char* title, const char* filter, const char* defaultExtension);
bool ChooseColourDialog(u32* red, u32* green, u32* blue);
// Does nothing: no input method of this system has a status window a
// program can open or close.
void ShowImeStatusWindow(bool show);

// Memory, time and calendar.
void GetMemoryStatus(u32* total, u32* available);
void GetLocalTimeParts(u32* year, u32* month, u32* dayOfWeek, u32* day, u32* hour, u32* minute, u32* second,
                       u32* milliseconds);
u32 GetDaysInMonth(u32 year, u32 month);
u32 GetFirstWeekday(u32 year, u32 month);

// Key state: 0 free, 1 released, 2 pushed, 3 held.
u32 UpdateKeyState(u32* state, u32 virtualKey);
// Test seam: the key state UpdateKeyState reads (null: the keyboard's).
void SetKeyStateSource(bool (*isDown)(u32 virtualKey));

// Byte order.
void SwapByteOrder(void* value, u32 size);
void HostToNetworkOrder(void* value, u32 size);
void NetworkToHostOrder(void* value, u32 size);
