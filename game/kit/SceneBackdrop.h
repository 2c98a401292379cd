// The tiled backdrop: a grid of one 96 x 64 tile of "Inter.png" behind the
// character select, the story demo, the high scores and the weapon demo,
// drifting up and to the left; the stage select shows it standing still.
#pragma once

#include "KestTypes.h"
#include "KestVector2.h"

// The drift, shared by every scene that shows the backdrop: 0, 0 at
// program start and never reset, so it carries on from scene to scene.
extern KestVector2 TileScroll;

// The backdrop's sprite with the scene's "Inter.png" texture on stage 0;
// -1 when it cannot be made.
KestHandle SceneBackdrop_Create(KestHandle interTexture);
void SceneBackdrop_Release(KestHandle* sprite);
// Each move: the drift goes on, and the 8 x 9 grid is laid out again in
// light grey at it.
void SceneBackdrop_Move(KestHandle sprite);
// The stage select's grid instead: 6 x 8 tiles in white, no drift.
void SceneBackdrop_MoveStill(KestHandle sprite);
// The draw; `stretch` first lays the tile over the whole screen (the
// character select and the story demo).
void SceneBackdrop_Draw(KestHandle sprite, KestHandle interTexture, bool stretch);
