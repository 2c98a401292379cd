// The game's 3D set-up: the depth surface and the one camera, made once at
// the start and again by every stage, which then moves the camera.
#pragma once

#include "KestTypes.h"
#include "KestVector3.h"

// The depth surface and the one camera of the 3D set-up (KEST_NONE before
// it), and where the camera stands and looks; the stages move them.
extern KestHandle GameDepthSurface;
extern KestHandle GameCamera;
extern KestVector3 CameraEye;
extern KestVector3 CameraTarget;
// Where the camera stands at rest, looking at the origin: the 3D set-up
// puts it there and each stage's boss sequence brings it back.
inline const KestVector3 kRestEye{0.0f, 10.0f, -7.0f};

// The 3D set-up the game makes once at start and again in every stage.
void Game_Setup3D();
