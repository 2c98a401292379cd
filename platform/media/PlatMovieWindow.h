// Movie windows, in place of the system's media window: a child window
// that plays one movie file at a time over its rectangle of the parent's
// client area (stretched to it), its sound on a sound device when one is
// given. Times are milliseconds; the length is far ahead while it is not
// known yet. The picture follows the movie's clock at every message pump.
//
// A movie window is a picture window of the window part whose picture is
// the open movie's surface.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sound/PlatSound.h"
#include "platform/window/PlatWindow.h"

namespace plat {

Window CreateMovieWindow(Window parent);
// False when the file is no movie whose picture decodes.
bool MovieWindowOpen(Window window, const std::string& osPath, SoundDevice* sound);
void MovieWindowPlay(Window window);
std::int64_t MovieWindowLength(Window window);
std::int64_t MovieWindowPosition(Window window);
// Closes the movie; the window stays until it is destroyed.
void MovieWindowClose(Window window);

}  // namespace plat
