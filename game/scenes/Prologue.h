// Scene 2: the prologue. The story text rolls up over a picture, under a
// veil drawn over it, to its own music; it ends when the text has rolled
// out, or at once on button 5, and leads to the character select.
#pragma once

#include "KestTypes.h"

// The roll's speeds: normal, and while button 4 is held.
inline constexpr f32 PROLOGUE_SPEED = 0.5f;
inline constexpr f32 PROLOGUE_FAST_SPEED = 3.0f;

// Scene 2 for the dispatcher.
void Prologue_Init();
void Prologue_Move();
void Prologue_Draw();
void Prologue_Release();
// Steps of the move.
void Prologue_UpdateInput();
void Prologue_UpdateFade();
