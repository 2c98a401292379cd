// Full screen for a system window (see PlatFullScreen.h).
#include "platform/window/PlatFullScreen.h"

#include <SDL2/SDL.h>

#include <cstdint>

namespace plat {

int ChooseFullScreenMode(const std::vector<DisplayModeSize>& modes, int width, int height)
{
    int chosen = -1;
    std::int64_t chosenArea = 0;
    for (int i = 0; i < static_cast<int>(modes.size()); ++i) {
        const DisplayModeSize& m = modes[static_cast<std::size_t>(i)];
        if (m.width < width || m.height < height) continue;
        const std::int64_t area = std::int64_t(m.width) * m.height;
        if (chosen < 0 || area < chosenArea) {
            chosen = i;
            chosenArea = area;
        }
    }
    return chosen;
}

namespace {

// The display mode full screen takes on the window's display.
bool FullScreenMode(SDL_Window* window, int width, int height, SDL_DisplayMode* mode)
{
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0) return false;
    std::vector<SDL_DisplayMode> modes;
    std::vector<DisplayModeSize> sizes;
    for (int i = 0, count = SDL_GetNumDisplayModes(display); i < count; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(display, i, &m) != 0) continue;
        modes.push_back(m);
        sizes.push_back({m.w, m.h});
    }
    const int chosen = ChooseFullScreenMode(sizes, width, height);
    if (chosen >= 0) {
        *mode = modes[static_cast<std::size_t>(chosen)];
        return true;
    }
    return SDL_GetDesktopDisplayMode(display, mode) == 0;
}

bool InModeFullScreen(SDL_Window* window, const SDL_DisplayMode& mode)
{
    SDL_DisplayMode current;
    return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN &&
           SDL_GetWindowDisplayMode(window, &current) == 0 && current.w == mode.w && current.h == mode.h;
}

bool Refused(const char* what)
{
    SDL_Log("window: %s: %s", what, SDL_GetError());
    return false;
}

}  // namespace

bool SetSystemWindowFullScreen(void* systemWindow, bool on, int width, int height)
{
    auto* window = static_cast<SDL_Window*>(systemWindow);
    if (!window) return false;
    if (!on) return SDL_SetWindowFullscreen(window, 0) == 0 || Refused("leaving full screen");
    SDL_DisplayMode mode;
    if (!FullScreenMode(window, width, height, &mode)) return Refused("no display mode for full screen");
    if (InModeFullScreen(window, mode)) return true;
    if (SDL_SetWindowDisplayMode(window, &mode) != 0) return Refused("full-screen display mode");
    // A window manager makes a window asking for full screen cover the
    // display; without one the request goes unanswered and the window
    // would keep its size and place. It is put over the display first, at
    // the size the mode will have, which a window manager then takes over.
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)) {
        SDL_Rect bounds;
        const int display = SDL_GetWindowDisplayIndex(window);
        if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) bounds = {0, 0, 0, 0};
        SDL_SetWindowBordered(window, SDL_FALSE);
        SDL_SetWindowSize(window, mode.w, mode.h);
        SDL_SetWindowPosition(window, bounds.x, bounds.y);
    }
    return SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0 || Refused("full screen");
}

}  // namespace plat
