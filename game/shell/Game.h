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
// Where the camera stands at rest, looking at the origin: the 3D set-up
// puts it there and each stage's boss sequence brings it back.
inline const KestVector3 kRestEye{0.0f, 10.0f, -7.0f};

// The 3D set-up the game makes once at start and again in every stage.
void Game_Setup3D();
// The default mapping of keys and buttons onto the pad bits.
void Game_SetupKeys();
// Puts joystick buttons b4..b7 on pad bits 4-7 of pad 0; the keys stay.
void Game_SetPadButtons(u32 b4, u32 b5, u32 b6, u32 b7);
// The joystick button (0-9) that pad bit `bit` (4-7) is read from now.
u32 Game_PadButton(u32 bit);
// That button as the key configuration numbers it for the player, "１" to
// "１０", for the texts that name it.
const char* Game_PadButtonName(u32 bit);

// Game_Main in its three steps: the start (the engine's second boot
// phase, the Ogg driver, the 3D set-up, the first scene, the keys; false
// when the engine did not start), one frame after the message pump, and
// the end (also after a failed start).
bool Game_Start();
void Game_Frame();
void Game_End();
