// The game shell: the game's side of the contract with the engine.
#pragma once

#include "KestGame.h"
#include "KestTypes.h"
#include "KestVector3.h"

// The depth surface and the one camera of the 3D set-up (KEST_NONE before
// it), and where the camera stands and looks; the stages move them.
extern KestHandle GameDepthSurface;
extern KestHandle GameCamera;
extern KestVector3 CameraEye;
extern KestVector3 CameraTarget;

// The 3D set-up the game makes once at start and again in every stage.
void Game_Setup3D();
// The default mapping of keys and buttons onto the pad bits.
void Game_SetupKeys();
