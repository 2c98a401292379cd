// Small read-outs of a frame's draws for the scene tests: the fade square's
// alpha, the draws from one picture, and test pictures for the data folder.
#pragma once

#include <string>
#include <vector>

#include "GameDrawRecorder.h"

// The alpha of the frame's fade square (the untextured quad over the whole
// screen); -1 when none was drawn.
int FadeSquareAlpha(const std::vector<GameDraw>& draws);

// The draws of the frame from the picture `texture`, in order.
std::vector<GameDraw> DrawsOf(const std::vector<GameDraw>& draws, const std::string& texture);

// Whether any draw of the frame shows a picture on the 640 x 480 screen.
bool AnyPictureOnScreen(const std::vector<GameDraw>& draws);

// A 16 x 16 grey PNG at `path` (inside the data folder's texture folder).
void WriteTestPicture(const std::string& path);
