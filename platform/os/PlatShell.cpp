/*
 * Reaches the desktop by running other programs as child processes. FindProgram turns a bare name
 * into a full path; SpawnProgram starts a program and leaves it running, while RunAndRead collects
 * the output and waits for the end. The dialogs build argument lists for zenity and pass them to
 * RunDialog, which takes a queued answer before it shows anything. The wallpaper is set by
 * gsettings through RunAndRead, and ShellOpen hands xdg-open to SpawnProgram. User values and
 * queued answers live in process memory under one mutex.
 */
#include "platform/os/PlatShell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

extern char** environ;

namespace plat {
namespace {

// Guards both g_userValues and g_answers. It is held just for the access itself, not while a
// dialog or child process runs.
std::mutex g_lock;
std::map<std::string, std::string> g_userValues;
std::deque<std::string> g_answers;

// Builds the null-terminated array that posix_spawn expects, with the program's path as argv[0].
// The pointers lead into the caller's strings, so both parameters must outlive the vector and stay
// unchanged while it is used.
std::vector<char*> ArgumentVector(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// True means an answer was queued, even an empty one; RunDialog needs that difference to tell a
// queued cancel from an empty queue.
bool TakeAnswer(std::string* answer)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_answers.empty()) return false;
    *answer = g_answers.front();
    g_answers.pop_front();
    return true;
}

// A dialog through the helper; false when cancelled or not shown.
bool RunDialog(const std::vector<std::string>& arguments, std::string* answer)
{
    // The queue comes before the desktop check, so queued answers work on a machine with no
    // display. An empty one ends here as a cancel and does not fall through to a real dialog.
    if (TakeAnswer(answer)) return !answer->empty();
    if (!HasDesktop() || FindProgram("zenity").empty()) return false;
    std::string output;
    // Zenity exits with a status other than 0 when the user cancels, and a failed start gives -1;
    // both count as no answer.
    if (RunAndRead("zenity", arguments, &output) != 0) return false;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    *answer = output;
    return !answer->empty();
}

std::vector<std::string> FilterArguments(const std::vector<FileFilter>& filters)
{
    std::vector<std::string> out;
    for (const FileFilter& f : filters) {
        // Works on a copy, since zenity wants the patterns separated by spaces: "Images" with
        // "*.bmp;*.png" becomes "--file-filter=Images | *.bmp *.png".
        std::string patterns = f.patterns;
        for (char& c : patterns) {
            if (c == ';') c = ' ';
        }
        out.push_back("--file-filter=" + f.description + " | " + patterns);
    }
    return out;
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    // An unset or relative HOME counts as unknown, so callers get an absolute path or an empty
    // text.
    return home && home[0] == '/' ? home : "";
}

}  // namespace

bool SpawnProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder)
{
    if (program.empty()) return false;
    struct stat st {};
    // Folders, missing files and files without execute permission are refused before any process
    // is created.
    if (stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(program.c_str(), X_OK) != 0) return false;
    // The child enters its folder through the spawn's own file actions.
    std::vector<char*> argv = ArgumentVector(program, arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Changing this process's own folder instead would affect all its threads, as the current
    // folder belongs to the whole process.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int result = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) return false;
    // The program runs on by itself; its end is collected so that it leaves
    // no zombie behind, without waiting for it here.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

// Appends to `output` without clearing it first; a null `output` discards the text. The result is
// also -1 when a signal ended the program, so -1 does not prove that it never ran.
int RunAndRead(const std::string& name, const std::vector<std::string>& arguments, std::string* output)
{
    const std::string program = FindProgram(name);
    if (program.empty()) return -1;
    int pipeEnds[2];
    // Close-on-exec keeps both pipe ends out of the child, and out of programs other threads start
    // meanwhile. The copy that dup2 makes as descriptor 1 lacks that flag and stays open.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
    std::vector<char*> argv = ArgumentVector(program, arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    pid_t pid = 0;
    const int result = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end before reading: while it is open, read would never
    // report the end of the output and the loop below would hang.
    close(pipeEnds[1]);
    if (result != 0) {
        close(pipeEnds[0]);
        return -1;
    }
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(pipeEnds[0], chunk, sizeof chunk);
        // A signal that interrupts the read is no end of data, so the read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // The pipe is emptied even when nobody wants the text; otherwise a talkative child would
        // block on a full pipe and not exit.
        if (output) output->append(chunk, static_cast<std::size_t>(n));
    }
    close(pipeEnds[0]);
    int status = 0;
    // Waiting comes after the pipe has run dry, since a child still blocked on writing could not
    // end.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string FindProgram(const std::string& name)
{
    // Takes bare names only; a name with a slash would step outside the folders of PATH.
    if (name.empty() || name.find('/') != std::string::npos) return "";
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // `start` may equal the size when the list ends in a colon; the last entry is then empty and
    // is passed over.
    while (start <= list.size()) {
        const std::size_t end = list.find(':', start);
        const std::string folder = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Empty and relative entries are skipped, so a program is not picked up from whatever
        // folder happens to be current.
        if (!folder.empty() && folder[0] == '/') {
            const std::string candidate = folder + "/" + name;
            struct stat st {};
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return "";
}

bool HasDesktop()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return (x && x[0]) || (wayland && wayland[0]);
}

std::string DesktopFolder()
{
    // The user-dirs file names it as XDG_DESKTOP_DIR="$HOME/...".
    const std::string home = HomeFolder();
    if (home.empty()) return "";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string dirs = (config && config[0] == '/' ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
    std::ifstream in(dirs);
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DESKTOP_DIR=\"";
        // The key must stand at the very start of the line, so a line commented out with "#" does
        // not match.
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        if (!value.empty() && value.back() == '"') value.pop_back();
        // With a home of /home/u, "$HOME/Desk" loses its first five characters and becomes
        // /home/u/Desk. A value that is still not absolute is ignored and the search goes on.
        if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
        if (!value.empty() && value[0] == '/') return value;
    }
    // Reached when the file is missing or holds no usable entry; the folder is not checked for
    // existence.
    return home + "/Desktop";
}

bool ShellOpen(const std::string& path)
{
    const std::string opener = FindProgram("xdg-open");
    if (opener.empty() || path.empty()) return false;
    // A leading dash would read as an option of the opener.
    const std::string argument = path[0] == '-' ? "./" + path : path;
    // True says that the opener started, not that it managed to open the document, as its exit
    // status is not collected here.
    return SpawnProgram(opener, {argument}, "");
}

bool WriteDesktopLink(const std::string& linkPath, const std::string& description, const std::string& target)
{
    if (linkPath.empty() || target.empty()) return false;
    // Line breaks would start new entries of the file.
    for (const std::string* s : {&description, &target}) {
        if (s->find_first_of("\r\n") != std::string::npos) return false;
    }
    // An existing file is overwritten, but O_NOFOLLOW makes the open fail when the last part of
    // the path is a symbolic link, so the link's target stays untouched.
    const int fd = open(linkPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0755);
    if (fd < 0) return false;
    const std::string text = "[Desktop Entry]\nType=Link\nName=" + description + "\nComment=" + description +
                             "\nURL=file://" + target + "\n";
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

bool ApplyWallpaper(const std::string& image, int style)
{
    if (!HasDesktop() || FindProgram("gsettings").empty() || image.empty() || image[0] != '/') return false;
    static const char* const kOptions[] = {"centered", "wallpaper", "stretched"};
    int status = RunAndRead("gsettings", {"set", "org.gnome.desktop.background", "picture-uri", "file://" + image},
                            nullptr);
    // The options are set after the image was accepted. A style outside 0 to 2 leaves the
    // desktop's present option alone and still counts as success.
    if (status == 0 && style >= 0 && style <= 2)
        status = RunAndRead("gsettings", {"set", "org.gnome.desktop.background", "picture-options", kOptions[style]},
                            nullptr);
    return status == 0;
}

void SetUserValue(const std::string& key, const std::string& name, const std::string& value)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // The zero byte keeps the two parts apart: "ab" with "c" and "a" with "bc" would otherwise
    // share one entry. A value already there is replaced.
    g_userValues[key + '\0' + name] = value;
}

bool GetUserValue(const std::string& key, const std::string& name, std::string* value)
{
    std::lock_guard<std::mutex> hold(g_lock);
    const auto it = g_userValues.find(key + '\0' + name);
    if (it == g_userValues.end()) return false;
    // A null `value` just asks whether the entry exists.
    if (value) *value = it->second;
    return true;
}

void ClearUserValues()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_userValues.clear();
}

bool OpenFileDialog(const std::string& title, const std::vector<FileFilter>& filters, std::string* path)
{
    std::vector<std::string> arguments = {"--file-selection", "--title=" + title};
    for (const std::string& f : FilterArguments(filters)) arguments.push_back(f);
    std::string answer;
    if (!RunDialog(arguments, &answer)) return false;
    struct stat st {};
    // Queued answers pass this check too, so a test must name a real file. On failure `path` keeps
    // its old content.
    if (stat(answer.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;  // the file must exist
    *path = answer;
    return true;
}

bool SaveFileDialog(const std::string& title, const std::vector<FileFilter>& filters, std::string* path)
{
    std::vector<std::string> arguments = {"--file-selection", "--save", "--confirm-overwrite", "--title=" + title};
    for (const std::string& f : FilterArguments(filters)) arguments.push_back(f);
    std::string answer;
    if (!RunDialog(arguments, &answer)) return false;
    *path = answer;
    return true;
}

bool SelectFolderDialog(const std::string& title, std::string* folder)
{
    std::string answer;
    if (!RunDialog({"--file-selection", "--directory", "--title=" + title}, &answer)) return false;
    *folder = answer;
    return true;
}

// The three values are read as the starting colour and overwritten only on success, so they must
// be set before the call.
bool ChooseColourDialog(std::uint32_t* red, std::uint32_t* green, std::uint32_t* blue)
{
    char start[64];
    std::snprintf(start, sizeof start, "--color=rgb(%u,%u,%u)", *red, *green, *blue);
    std::string answer;
    if (!RunDialog({"--color-selection", start}, &answer)) return false;
    unsigned r = 0, g = 0, b = 0;
    // Zenity may answer in either form. "rgba(10,20,30,0.5)" fails the first pattern at the "a",
    // and the second takes 10, 20 and 30 and ignores the opacity. Parts above 255 are cut to 255.
    if (std::sscanf(answer.c_str(), "rgb(%u,%u,%u)", &r, &g, &b) != 3 &&
        std::sscanf(answer.c_str(), "rgba(%u,%u,%u", &r, &g, &b) != 3)
        return false;
    *red = r > 255 ? 255 : r;
    *green = g > 255 ? 255 : g;
    *blue = b > 255 ? 255 : b;
    return true;
}

void PushDialogAnswer(const std::string& answer)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_answers.push_back(answer);
}

void ClearDialogAnswers()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_answers.clear();
}

}  // namespace plat
