// The game shell: the game's side of the contract with the engine.
#pragma once

#include "KestGame.h"

// Game_Main in its three steps: the start (the table of scenes handed to
// the dispatcher, the engine's second boot phase, the Ogg driver, the 3D
// set-up, the first scene, the keys; false when the engine did not start),
// one frame after the message pump, and the end (also after a failed
// start).
bool Game_Start();
void Game_Frame();
void Game_End();
