// Stand-in for the shell's game state until the shell lands.
#pragma once

#include "KestTypes.h"

extern i32 CharaNo;
extern f32 ScrollValue;
extern i32 bDemo;
extern i32 bWarning;
extern i32 bGameOverExit;
extern i32 bRevival;
extern KestHandle SceneTextures[30];
