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

bool AutoMode()
{
    if (g_forcedAuto || IsHeadlessWindows()) return true;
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

int ShowOnScreen(Window owner, const std::string& text, const std::string& caption, std::uint32_t type)
{
    std::vector<SDL_MessageBoxButtonData> buttons;
    const auto add = [&](int id, const char* label, Uint32 flags) { buttons.push_back({flags, id, label}); };
    switch (type & 0xF) {
        case kBoxOkCancel:
            add(kAnswerOk, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
            add(kAnswerCancel, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
            break;
        case kBoxYesNoCancel:
            add(kAnswerYes, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
            add(kAnswerNo, "No", 0);
            add(kAnswerCancel, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
            break;
        case kBoxYesNo:
            add(kAnswerYes, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
            add(kAnswerNo, "No", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
            break;
        default:
            add(kAnswerOk, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
            break;
    }
    SDL_MessageBoxData data{};
    data.flags = (type & kBoxIconError) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    data.window = static_cast<SDL_Window*>(GetSystemWindow(owner));
    data.title = caption.c_str();
    data.message = text.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    int answer = 0;
    if (SDL_ShowMessageBox(&data, &answer) != 0 || answer <= 0) return DefaultAnswer(type);
    return answer;
}

}  // namespace

int MessageBox(Window owner, const char* sjisText, const char* sjisCaption, std::uint32_t type)
{
    const std::string text = Cp932ToUtf8(sjisText);
    const std::string caption = Cp932ToUtf8(sjisCaption);
    int answer;
    bool automatic;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        automatic = AutoMode();
        answer = DefaultAnswer(type);
        if (automatic && !g_answers.empty()) {
            answer = g_answers.front();
            g_answers.pop_front();
        }
    }
    if (automatic) {
        std::fprintf(stderr, "[message box 0x%02X] %s: %s\n", type, caption.c_str(), text.c_str());
    } else {
        answer = ShowOnScreen(owner, text, caption, type);
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_records.push_back({owner, sjisCaption, sjisText, type, answer});
    return answer;
}

void SetMessageBoxAuto(bool on)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_forcedAuto = on;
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
