#include "platform/window/PlatScript.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/os/PlatClock.h"
#include "platform/os/PlatPath.h"
#include "platform/os/PlatText.h"
#include "platform/window/PlatKeys.h"
#include "platform/window/PlatWindow.h"

namespace plat {
namespace {

enum class Action { Down, Up, Text, Edit, Activate, Close };

struct Event {
    std::uint32_t frame;
    Action action;
    int scancode;
    std::string text;  // Shift-JIS for Text, UTF-8 for Edit
    int value;         // for Activate; the start for Edit
    int length;        // for Edit
};

std::once_flag g_environmentRead;
std::uint32_t g_frames = 0;
std::uint32_t g_frameLimit = 0;
bool g_limitPosted = false;
std::vector<Event> g_events;
std::size_t g_next = 0;
std::int64_t g_firstTick = 0;

// One line into an event; false when the line holds words but no event.
bool ParseLine(std::string line, std::vector<Event>* events)
{
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    long long frame;
    if (!(words >> frame)) {
        std::string any;
        return !(std::istringstream(line) >> any);  // blank lines are fine
    }
    std::string verb, argument;
    if (frame < 0 || !(words >> verb)) return false;
    Event e{static_cast<std::uint32_t>(frame), Action::Close, -1, {}, 0, 0};
    if (verb == "close") {
        e.action = Action::Close;
    } else if (verb == "down" || verb == "up" || verb == "press") {
        e.action = verb == "up" ? Action::Up : Action::Down;
        if (!(words >> argument)) return false;
        e.scancode = ScancodeFromName(argument);
        if (e.scancode < 0) return false;
        if (verb == "press") {
            // Down for one frame: a key down and up in one pump would reach
            // the window's messages but never the keyboard's state, which
            // the frame reads after the pump.
            events->push_back(e);
            e.frame += 1;
            e.action = Action::Up;
        }
    } else if (verb == "text") {
        e.action = Action::Text;
        std::getline(words >> std::ws, argument);
        if (argument.empty()) return false;
        e.text = Utf8ToCp932(argument);
    } else if (verb == "edit") {
        // The composition as the system reports it; no text ends it.
        e.action = Action::Edit;
        if (!(words >> e.value >> e.length)) return false;
        std::getline(words >> std::ws, e.text);
    } else if (verb == "activate") {
        e.action = Action::Activate;
        if (!(words >> e.value) || (e.value != 0 && e.value != 1)) return false;
    } else {
        return false;
    }
    events->push_back(std::move(e));
    return true;
}

bool ParseScript(const std::string& text, std::vector<Event>* events, int* errorLine)
{
    // A file saved by a Windows editor: a UTF-8 byte-order mark before the
    // first line and a carriage return ending each, which are not part of
    // a line's words or of a text event's characters.
    const bool marked = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    std::istringstream in(marked ? text.substr(3) : text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ++number;
        if (!ParseLine(line, events)) {
            if (errorLine) *errorLine = number;
            return false;
        }
    }
    // Events run in frame order; those of one frame in the order written.
    std::stable_sort(events->begin(), events->end(), [](const Event& a, const Event& b) { return a.frame < b.frame; });
    return true;
}

// The script file's bytes, or what keeps it from being read. It is opened
// without blocking and read only when it is a regular file, so that a FIFO
// or a device named by mistake cannot hold the start, and never past the
// bound, so that a file growing while it is read cannot either.
bool ReadScriptFile(const std::string& path, std::string* text, std::string* problem)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *problem = "cannot read " + path;
        return false;
    }
    const std::string tooLarge = path + " is larger than " + std::to_string(kMaxScriptBytes) + " bytes; not read";
    struct stat st {};
    bool ok = false;
    if (fstat(fd, &st) != 0) {
        *problem = "cannot read " + path;
    } else if (!S_ISREG(st.st_mode)) {
        *problem = path + " is not a regular file; not read";
    } else if (static_cast<std::uint64_t>(st.st_size) > kMaxScriptBytes) {
        *problem = tooLarge;
    } else {
        text->clear();
        char buffer[65536];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                *problem = "cannot read " + path;
                break;
            }
            if (n == 0) {
                ok = true;
                break;
            }
            if (text->size() + static_cast<std::size_t>(n) > kMaxScriptBytes) {
                *problem = tooLarge;
                break;
            }
            text->append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    return ok;
}

bool LoadScriptFile(const std::string& path, std::string* problem)
{
    std::string text;
    std::string why;
    int line = 0;
    std::vector<Event> events;
    const bool read = ReadScriptFile(path, &text, &why);
    if (read && ParseScript(text, &events, &line)) {
        g_events = std::move(events);
        g_next = 0;
        return true;
    }
    if (read) why = path + ":" + std::to_string(line) + ": cannot read this line";
    if (problem) *problem = why;
    return false;
}

void ReadEnvironment()
{
    if (const char* frames = std::getenv("KEST_FRAMES")) {
        const long n = std::strtol(frames, nullptr, 10);
        if (n > 0) g_frameLimit = static_cast<std::uint32_t>(n);
    }
    if (const char* variable = std::getenv("KEST_INPUT")) {
        std::string problem;
        if (!LoadScriptFile(FromStartFolder(variable), &problem))
            std::fprintf(stderr, "KEST_INPUT: %s\n", problem.c_str());
    }
}

void EnsureEnvironment()
{
    std::call_once(g_environmentRead, ReadEnvironment);
}

void Deliver(const Event& e)
{
    const Window main = MainWindow();
    if (!main) return;
    const auto key = [&](bool down) {
        const int vk = VirtualKeyFromScancode(e.scancode);
        SetScriptedKey(e.scancode, down);
        if (vk)
            PostMessage(main, down ? kMsgKeyDown : kMsgKeyUp, static_cast<std::uint64_t>(vk), down ? 1 : 0xC0000001);
    };
    switch (e.action) {
        case Action::Down:
            key(true);
            break;
        case Action::Up:
            key(false);
            break;
        case Action::Text:
            for (unsigned char c : e.text) PostMessage(main, kMsgChar, c, 1);
            break;
        case Action::Edit:
            DeliverTextEditing(e.text.c_str(), e.value, e.length);
            break;
        case Action::Activate:
            PostMessage(main, kMsgActivateApp, static_cast<std::uint64_t>(e.value), 0);
            break;
        case Action::Close:
            PostMessage(main, kMsgClose, 0, 0);
            break;
    }
}

}  // namespace

void FrameTick()
{
    EnsureEnvironment();
    ++g_frames;
    if (g_frames == 1) g_firstTick = QueryCounter();
    if (g_frameLimit != 0 && g_frames >= g_frameLimit && !g_limitPosted) {
        if (const Window main = MainWindow()) {
            PostMessage(main, kMsgClose, 0, 0);
            g_limitPosted = true;
            // The run's pace, for whoever checks it.
            const double periods = g_frames > 1 ? g_frames - 1 : 1;
            const double ms = static_cast<double>(QueryCounter() - g_firstTick) * 1000.0 /
                              static_cast<double>(CounterFrequency()) / periods;
            std::fprintf(stderr, "KEST_FRAMES: %u frames, %.3f ms a frame\n", g_frames, ms);
        }
    }
}

void IdleTick()
{
    FrameTick();
}

void SetFrameLimit(std::uint32_t frames)
{
    EnsureEnvironment();
    g_frameLimit = frames;
    g_limitPosted = false;
}

bool LoadInputScript(const std::string& text, int* errorLine)
{
    EnsureEnvironment();
    std::vector<Event> events;
    if (!ParseScript(text, &events, errorLine)) return false;
    g_events = std::move(events);
    g_next = 0;
    return true;
}

bool LoadInputScriptFile(const std::string& path, std::string* problem)
{
    EnsureEnvironment();
    return LoadScriptFile(path, problem);
}

void ResetScript()
{
    EnsureEnvironment();
    g_frames = 0;
    g_frameLimit = 0;
    g_limitPosted = false;
    g_events.clear();
    g_next = 0;
}

std::string ScriptedLogName()
{
    const char* name = std::getenv("KEST_LOG");
    return name && *name && !ScriptedLogToStderr() ? Utf8ToCp932(FromStartFolder(name)) : std::string();
}

bool ScriptedLogToStderr()
{
    const char* name = std::getenv("KEST_LOG");
    return name && std::strcmp(name, "-") == 0;
}

void DeliverScriptedEvents()
{
    EnsureEnvironment();
    while (g_next < g_events.size() && g_events[g_next].frame <= g_frames && MainWindow()) {
        Deliver(g_events[g_next]);
        ++g_next;
    }
}

}  // namespace plat
