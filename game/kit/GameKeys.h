// The game's mapping of keyboard keys and joystick buttons onto the pad
// bits: made at the start, and changed by the title's key configuration.
#pragma once

#include "KestTypes.h"

// The default mapping of keys and buttons onto the pad bits.
void Game_SetupKeys();
// Puts joystick buttons b4..b7 on pad bits 4-7 of pad 0; the keys stay.
void Game_SetPadButtons(u32 b4, u32 b5, u32 b6, u32 b7);
// The joystick button (0-9) that pad bit `bit` (4-7) is read from now.
u32 Game_PadButton(u32 bit);
// That button as the key configuration numbers it for the player, "１" to
// "１０", for the texts that name it.
const char* Game_PadButtonName(u32 bit);
