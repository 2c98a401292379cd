#include "platform/window/PlatMessageBox.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/os/PlatText.h"

namespace plat {
namespace {

std::mutex g_mutex;
std::vector<MessageBoxRecord> g_records;
std::deque<int> g_answers;
bool g_forcedAuto = false;
MessageBoxScreen g_screen = nullptr;

// KEST_MSGBOX=closed: boxes are answered at once as if closed by their
// window's close button (a run that says no to every question).
bool AnswerClosed()
{
    const char* mode = std::getenv("KEST_MSGBOX");
    return mode && std::strcmp(mode, "closed") == 0;
}

bool AutoMode()
{
    if (g_screen) return false;
    if (g_forcedAuto || IsHeadlessWindows() || AnswerClosed()) return true;
    const char* mode = std::getenv("KEST_MSGBOX");
    if (mode && std::strcmp(mode, "auto") == 0) return true;
    // Without a display nobody could answer.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return true;
    return !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
}

int DefaultAnswer(std::uint32_t type)
{
    switch (type & 0xF) {
        case kBoxYesNo:
        case kBoxYesNoCancel:
            return kAnswerYes;
        default:
            return kAnswerOk;
    }
}

struct Button {
    int answer;
    const char* label;  // UTF-8
    Uint32 flags;
};

// Any byte past ASCII in Shift-JIS text is a Japanese character (a
// half-width kana or a two-byte character).
bool IsJapanese(const char* sjis)
{
    for (const char* p = sjis; *p; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80) return true;
    }
    return false;
}

// The buttons of a box type, labelled in the language of its text.
std::vector<Button> Buttons(std::uint32_t type, const char* sjisText)
{
    const bool japanese = IsJapanese(sjisText);
    const char* ok = "OK";
    // Narrow literals are Shift-JIS here: the labels are written as UTF-8.
    const auto utf8 = [](const char8_t* text) { return reinterpret_cast<const char*>(text); };
    const char* cancel = japanese ? utf8(u8"キャンセル") : "Cancel";
    const char* yes = japanese ? utf8(u8"はい") : "Yes";
    const char* no = japanese ? utf8(u8"いいえ") : "No";
    constexpr Uint32 kEnter = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    constexpr Uint32 kEscape = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    switch (type & 0xF) {
        case kBoxOkCancel:
            return {{kAnswerOk, ok, kEnter}, {kAnswerCancel, cancel, kEscape}};
        case kBoxYesNoCancel:
            return {{kAnswerYes, yes, kEnter}, {kAnswerNo, no, 0}, {kAnswerCancel, cancel, kEscape}};
        case kBoxYesNo:
            return {{kAnswerYes, yes, kEnter}, {kAnswerNo, no, kEscape}};
        default:
            return {{kAnswerOk, ok, kEnter | kEscape}};
    }
}

// The answer of a box closed by its window's close button (or by Escape):
// the button Escape stands for, its cancel or "no", or OK when OK is all
// it has.
int ClosedAnswer(const std::vector<Button>& buttons)
{
    for (const Button& b : buttons) {
        if (b.flags & SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT) return b.answer;
    }
    return buttons.back().answer;
}

// SDL's box: the pressed button's answer, kBoxClosed when the box was
// closed without one, kBoxNotShown when it could not be shown.
int SystemScreen(const SDL_MessageBoxData& data)
{
    int answer = 0;
    if (SDL_ShowMessageBox(&data, &answer) != 0) return kBoxNotShown;
    return answer < 0 ? kBoxClosed : answer;
}

int ShowOnScreen(Window owner, const std::string& text, const std::string& caption, std::uint32_t type,
                 const std::vector<Button>& labels, MessageBoxScreen screen)
{
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (const Button& b : labels) buttons.push_back({b.flags, b.answer, b.label});
    SDL_MessageBoxData data{};
    data.flags = (type & kBoxIconError) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    data.window = static_cast<SDL_Window*>(GetSystemWindow(owner));
    data.title = caption.c_str();
    data.message = text.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    const int answer = (screen ? screen : SystemScreen)(data);
    if (answer == kBoxClosed) return ClosedAnswer(labels);
    // A box nobody saw is answered as it would be without a display.
    if (answer <= 0) return DefaultAnswer(type);
    return answer;
}

}  // namespace

int MessageBox(Window owner, const char* sjisText, const char* sjisCaption, std::uint32_t type)
{
    const std::vector<Button> buttons = Buttons(type, sjisText);
    const std::string text = Cp932ToUtf8(sjisText);
    const std::string caption = Cp932ToUtf8(sjisCaption);
    int answer;
    bool automatic;
    MessageBoxScreen screen;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        automatic = AutoMode();
        screen = g_screen;
        answer = automatic && AnswerClosed() ? ClosedAnswer(buttons) : DefaultAnswer(type);
        if (automatic && !g_answers.empty()) {
            answer = g_answers.front();
            g_answers.pop_front();
        }
    }
    if (automatic) {
        std::fprintf(stderr, "[message box 0x%02X] %s: %s\n", type, caption.c_str(), text.c_str());
    } else {
        answer = ShowOnScreen(owner, text, caption, type, buttons, screen);
    }
    std::vector<std::string> labels;
    for (const Button& b : buttons) labels.emplace_back(b.label);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_records.push_back({owner, sjisCaption, sjisText, type, answer, std::move(labels)});
    return answer;
}

void SetMessageBoxAuto(bool on)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_forcedAuto = on;
}

void SetMessageBoxScreen(MessageBoxScreen screen)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_screen = screen;
}

void QueueMessageBoxAnswer(int answer)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_answers.push_back(answer);
}

std::vector<MessageBoxRecord> RecordedMessageBoxes()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_records;
}

void ClearRecordedMessageBoxes()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_records.clear();
    g_answers.clear();
}

}  // namespace plat
