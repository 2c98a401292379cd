// The player: one record shared by every stage, its direction, movement by
// character, walk animation, last-life aura, and the 200 frames after a hit
// with their explosion (also drawn, with the revival's count, after a
// continue).
#pragma once

#include "HitShapes.h"
#include "KestTypes.h"

struct PlayerRecord {
    i32 lives;
    i32 bombs;
    i32 hitTimer;  // frames of the current hit state, 0 to 199
    i32 power;     // shot power level 0, 1 or 2
    i32 optionMode;
    i32 hitFlag;  // 1 while a hit state runs
    f32 Energy;   // special-weapon energy 0 to 100
    f32 x, y;     // top-left corner of the 32 x 56 sprite
    KestColor colour;
    KestRect destination;
    KestRect source;
    HitBox hitBox;
};

extern PlayerRecord Player;

inline constexpr i32 kPlayerWidth = 32;
inline constexpr i32 kPlayerHeight = 56;
inline constexpr i32 kPlayerMaxStock = 8;  // lives and bombs the game raises no further
inline constexpr i32 kPlayerHitFrames = 200;

// PlayerDir: which row of the walk animation shows.
enum PlayerDirection : i32 {
    PLAYER_DIR_NONE = 0,
    PLAYER_DIR_UP = 1,
    PLAYER_DIR_DOWN = 2,
    PLAYER_DIR_RIGHT = 3,
    PLAYER_DIR_LEFT = 4,
};

extern i32 PlayerDir;
extern i32 PlayerAnimTick;
extern i32 FireHoldFrames;  // frames button 4 has been held
extern i32 AuraTick;

// A stage's init: x 304, y 490, full energy, white, no hit state, no
// direction, the walk and the fire hold from the start. `newRun` (stage 1)
// also gives 5 lives, 5 bombs and power 0; stage 2 keeps what stage 1 left.
void Player_Init(bool newRun);

// The stage input, each frame: Player_Move, then Player_ReadDirection.
// Neither reads input during the entry, the game over or the tally.
void Player_ReadDirection();
// In a stage, after Player_ReadDirection: character 2 faces the other way
// (right and left swapped) while button 4 is held.
void Player_FaceBackWhileFiring();
void Player_Move();
// The destination and the walk frame of the current direction.
void Player_Animate(PlayerRecord* player);
void Player_Draw(i32 slot);
// Character 2's aura while on its very last life.
void Player_DrawAura(i32 slot);
// The hit state, each frame but during the game over and its exit.
void Player_UpdateHit(PlayerRecord* player);
// The hit state's explosions at the player; the same two with the revival
// frames while a revival runs.
void Player_DrawHitExplosion(const PlayerRecord* player, i32 slot);
void Player_DrawReviveExplosion(const PlayerRecord* player, i32 slot);
