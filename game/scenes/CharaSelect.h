// Scene 3: the character select. One heroine at a time: her portrait slides
// in from the right, her name stands at the top and a few words about her
// in a box below; left and right change her, button 4 picks her (CharaNo)
// and leads, after a long fade, to the story demo.
#pragma once

#include "KestTypes.h"

// Scene 3 for the dispatcher.
void CharaSelect_Init();
void CharaSelect_Move();
void CharaSelect_Draw();
void CharaSelect_Release();
// Steps of the move.
void CharaSelect_Slide();
void CharaSelect_UpdateInput();
void CharaSelect_UpdateFade();
