// The game shell: the game's side of the contract with the engine.
#pragma once

#include "KestGame.h"

// The 3D set-up the game makes once at start and again in every stage.
void Game_Setup3D();
// The default mapping of keys and buttons onto the pad bits.
void Game_SetupKeys();
