// Scene 10: the closing picture. After the last weapon demo a still picture
// with its closing words stands, silent, for a while or until button 4 is
// held, and the high-score table follows.
#pragma once

#include "KestTypes.h"

// Scene 10 for the dispatcher.
void Ending_Init();
void Ending_Move();
void Ending_Draw();
void Ending_Release();
// Steps of the move.
void Ending_UpdateInput();
void Ending_UpdateFade();
