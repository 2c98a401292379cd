// Scene 4: the stage select. A map with four points, one per MapPoint flag,
// between the stage's side panels over still tiles, to its own music; the
// cursor moves over the open points, and point 1 (or point 3 once point 1
// is closed) is confirmed as StageNo for the story demo that follows.
#pragma once

#include "KestTypes.h"

inline constexpr i32 STAGE_SELECT_POINTS = 4;

// Scene 4 for the dispatcher.
void StageSelect_Init();
void StageSelect_Move();
void StageSelect_Draw();
void StageSelect_Release();
// Steps of the move and parts of the draw; `slot` is the SceneTextures
// slot of the map picture.
void StageSelect_UpdateInput();
void StageSelect_UpdateFade();
void StageSelect_DrawPoints(i32 slot);
void StageSelect_DrawStageName(i32 slot);
