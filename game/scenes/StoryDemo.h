// Scene 5: the story demo. Before a stage the chosen heroine speaks a few
// lines, one at a time, in the text window with her portrait above it;
// button 4 turns to the next line and its voice, button 5 skips the rest.
// At the end the story goes one part on and StageNo decides the stage.
#pragma once

#include "KestTypes.h"

// Scene 5 for the dispatcher.
void Demo_Init();
void Demo_Move();
void Demo_Draw();
void Demo_Release();
// Steps of the move.
void Demo_UpdateInput();
void Demo_UpdateFade();
