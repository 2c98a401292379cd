// Headless video for the gl device's tests: SDL's offscreen driver,
// started once for the process with the GL library kept loaded, so that
// the driver's own allocations stay attributed to it until exit.
#pragma once

#include <SDL2/SDL.h>

#include <cstdlib>

inline bool StartTestVideo()
{
    static const bool started = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        return SDL_GL_LoadLibrary(nullptr) == 0;
    }();
    return started;
}

// A hidden OpenGL window of `width` x `height` on the headless video, or
// null (SDL_GetError says why).
inline SDL_Window* OpenTestWindow(const char* title, int width, int height)
{
    if (!StartTestVideo()) return nullptr;
    return SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
}
