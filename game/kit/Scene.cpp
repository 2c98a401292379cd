/*
 * Runs the current scene by looking up its row afresh from SceneNo on each call, an override
 * before the table, and skips a function that is null.
 */
#include "Scene.h"

#include "GameState.h"

namespace {

const SceneFunctions* s_scenes = nullptr;
const SceneFunctions* s_override[SCENE_COUNT] = {};
u32 s_inits = 0;

const SceneFunctions* Current()
{
    if (SceneNo < 0 || SceneNo >= SCENE_COUNT) return nullptr;
    if (s_override[SceneNo]) return s_override[SceneNo];
    return s_scenes ? &s_scenes[SceneNo] : nullptr;
}

}  // namespace

void Scene_Init()
{
    // Counts even when no init is found, so a switch to the same number shows in the count too.
    ++s_inits;
    if (const SceneFunctions* scene = Current(); scene && scene->init) scene->init();
}

void Scene_Move()
{
    if (const SceneFunctions* scene = Current(); scene && scene->move) scene->move();
}

void Scene_Draw()
{
    if (const SceneFunctions* scene = Current(); scene && scene->draw) scene->draw();
}

void Scene_Release()
{
    if (const SceneFunctions* scene = Current(); scene && scene->release) scene->release();
}

void Scene_Switch(i32 next)
{
    // The release must come before the new number, or Current() would find the next scene's
    // release.
    Scene_Release();
    SceneNo = next;
    Scene_Init();
}

void Scene_SetTable(const SceneFunctions* scenes)
{
    s_scenes = scenes;
}

void Scene_Override(i32 number, const SceneFunctions* functions)
{
    if (number >= 0 && number < SCENE_COUNT) s_override[number] = functions;
}

u32 Scene_InitCount()
{
    return s_inits;
}
