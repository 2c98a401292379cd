// Which portrait each line of stage 2's talks shows under the window: one
// per line, per character.
#pragma once

#include "KestTypes.h"

// Draws the portrait of talk line `line` from the stage's portrait handles.
void Stage2Portraits_Draw(i32 line);
