// The game's table of scenes: every scene by its SceneId, which the shell
// hands to the dispatcher at the start.
#pragma once

#include "Scene.h"

// A number without a scene has an empty row.
extern const SceneFunctions GameScenes[];
