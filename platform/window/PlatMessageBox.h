// Message boxes. Every box is recorded (owner, caption, text, type, the
// answer and its buttons' labels, which are Japanese for a text with
// Japanese characters and English otherwise). A box is shown on the screen only where one can be seen; under
// KEST_MSGBOX=auto, in headless mode and without a display it is answered
// at once instead (a queued answer, else the default button) and printed
// on standard error, so no run ever waits for a person.
#pragma once

#include <SDL2/SDL_messagebox.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/PlatBoxTypes.h"
#include "platform/window/PlatWindow.h"

namespace plat {

struct MessageBoxRecord {
    Window owner;
    std::string caption;  // Shift-JIS
    std::string text;     // Shift-JIS
    std::uint32_t type;
    int answer;
    std::vector<std::string> buttons;  // the labels, UTF-8, left to right
};

// Shows (or answers) a box; returns the answer.
int MessageBox(Window owner, const char* sjisText, const char* sjisCaption, std::uint32_t type);

// What shows a box on the screen: the pressed button's answer, or one of
// these two. A box closed by its window's close button is answered as its
// cancel or "no" button would be (OK when it has only that); a box that
// could not be shown gets its default button.
inline constexpr int kBoxClosed = -1;
inline constexpr int kBoxNotShown = -2;
using MessageBoxScreen = int (*)(const SDL_MessageBoxData& box);

// Test seams. A screen set here (null: the system's) shows every box, also
// where boxes are otherwise answered at once.
void SetMessageBoxAuto(bool on);
void SetMessageBoxScreen(MessageBoxScreen screen);
void QueueMessageBoxAnswer(int answer);
std::vector<MessageBoxRecord> RecordedMessageBoxes();
void ClearRecordedMessageBoxes();

}  // namespace plat
