// The desktop side of the system: starting programs, opening documents,
// the user's folders, shortcuts, the wallpaper and the common dialogs.
//
// Programs are started with posix_spawn and an argument vector: no shell
// ever sees a path or a name. Where the machine has no desktop (no display,
// no helper program), the desktop services answer as a system without them:
// no dialog (cancelled), no shortcut, no wallpaper change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Starts `program` (an OS path) with `arguments` (argv[1..]) in `folder`
// (an OS path; empty: the current one); true when the process started.
bool SpawnProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder);
// Runs a program found on PATH and collects what it writes on its standard
// output; its exit status, or -1 when it could not be started.
int RunAndRead(const std::string& name, const std::vector<std::string>& arguments, std::string* output);
// The full path of a program on PATH; empty when there is none.
std::string FindProgram(const std::string& name);

// Whether a graphical session is there to show things in (a display).
bool HasDesktop();
// The user's desktop folder (OS path, XDG location); empty when unknown.
std::string DesktopFolder();

// Opens a document or folder (OS path) with the desktop's handler
// (xdg-open); false when there is none or it could not be started.
bool ShellOpen(const std::string& path);

// Writes a desktop link file at `linkPath` (OS path) pointing at `target`.
bool WriteDesktopLink(const std::string& linkPath, const std::string& description, const std::string& target);

// The wallpaper: the desktop's background set to the image (OS path) in a
// style (0 centred, 1 tiled, 2 stretched). False without a desktop that
// offers it.
bool ApplyWallpaper(const std::string& image, int style);

// The user's settings the engine writes (its registry values), kept for the
// run: key and value name, text.
void SetUserValue(const std::string& key, const std::string& name, const std::string& value);
bool GetUserValue(const std::string& key, const std::string& name, std::string* value);
void ClearUserValues();

// The common dialogs, shown by the desktop's dialog helper (zenity). Each
// answers false when cancelled or when no desktop can show it. Paths are OS
// paths; filters are (description, patterns ";"-separated) pairs.
struct FileFilter {
    std::string description;
    std::string patterns;
};
bool OpenFileDialog(const std::string& title, const std::vector<FileFilter>& filters, std::string* path);
bool SaveFileDialog(const std::string& title, const std::vector<FileFilter>& filters, std::string* path);
bool SelectFolderDialog(const std::string& title, std::string* folder);
bool ChooseColourDialog(std::uint32_t* red, std::uint32_t* green, std::uint32_t* blue);

// Test seam: the dialogs answer from this queue first (an empty answer
// means cancelled) instead of showing anything.
void PushDialogAnswer(const std::string& answer);
void ClearDialogAnswers();

}  // namespace plat
