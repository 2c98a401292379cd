// What the engine calls of the game: its configuration callback, its main
// function and its window-message hook. The game defines these three.
#pragma once

#include "KestTypes.h"
#include "KestWindowMessages.h"

bool Game_Configure();
int Game_Main(int argc, char** argv);
bool Game_MessageHook(u32 message, u64 wParam, i64 lParam);

// The three as the engine reaches them (tests hand it a game of their own).
struct KestGameHooks {
    bool (*configure)();
    int (*main)(int argc, char** argv);
    bool (*messageHook)(u32 message, u64 wParam, i64 lParam);
};

// The game's own three functions, as the program's entry hands them to
// the engine (KestSystem::SetGameHooks) before it calls KestSystem::Main.
inline const KestGameHooks* KestGame_Own()
{
    static const KestGameHooks hooks{Game_Configure, Game_Main, Game_MessageHook};
    return &hooks;
}

// The hooks in force; without a game the configuration fails.
const KestGameHooks& KestGame_Hooks();
