// The scene dispatcher: runs the current scene (SceneNo) by its four
// functions from the table of scenes the shell hands it. A number without
// a scene, or no table yet, makes every call do nothing.
#pragma once

#include "KestTypes.h"

void Scene_Init();
void Scene_Move();
void Scene_Draw();
void Scene_Release();

// The switch a scene makes at the end of its fade-out, from inside its
// move: the scene's release, SceneNo = next, the next scene's init. The
// same frame's Scene_Draw then draws the new scene before its first move.
// A scene whose switch comes with other GameState changes makes them
// between the release and the number (Scene_Release(); ...; SceneNo =
// next; Scene_Init()), or before calling this when its release does not
// read them.
void Scene_Switch(i32 next);

// How many scene inits have run: a step that may end its scene compares
// it before and after, to know whether its own objects are still its own.
u32 Scene_InitCount();

// The four functions of one scene.
struct SceneFunctions {
    void (*init)();
    void (*move)();
    void (*draw)();
    void (*release)();
};

// The table of SCENE_COUNT rows, by SceneId, that the dispatcher runs from
// now on (the game's own, GameScenes, handed in by the shell at the start).
void Scene_SetTable(const SceneFunctions* scenes);

// Test seam: runs `functions` in the place of scene `number` (null: the
// game's own scene again). Numbers outside the table are ignored.
void Scene_Override(i32 number, const SceneFunctions* functions);
