// Full screen for a system window, as a player expects it: the display
// switches to a mode of the frame's size, or the smallest one that holds
// it, and the window covers the whole of that mode. The desktop mode comes
// back when the window leaves full screen, is minimised or goes (SDL puts
// it back in each of those, and when the video part closes).
#pragma once

#include <vector>

namespace plat {

// One display mode as the choice sees it.
struct DisplayModeSize {
    int width = 0, height = 0;
};

// The index in `modes` of the mode a full screen of a width x height frame
// takes: the smallest by area that holds the frame (a mode of its exact
// size when there is one); of modes of one area the first listed (SDL lists
// a size's highest refresh rate first). -1 when none holds it: the desktop
// mode stays and the frame is shrunk into it.
int ChooseFullScreenMode(const std::vector<DisplayModeSize>& modes, int width, int height);

// Puts a system window (an SDL_Window*) into full screen for a frame of
// width x height, or back into a window (its size and place are then the
// caller's to give). Asking again for what the window already is changes
// nothing. The window is put over the display borderless before full
// screen is asked, so that it covers the mode whether a window manager
// answers the request or, when none runs, nobody does. False, with SDL's
// reason logged, when the system refuses.
bool SetSystemWindowFullScreen(void* systemWindow, bool on, int width, int height);

}  // namespace plat
