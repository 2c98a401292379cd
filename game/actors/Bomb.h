// Bombs: button 5 spends one, and each character's bomb runs its own
// course. Character 0 spreads a shrinking field that then stays and
// destroys for six or nine seconds; character 1 calls down a screen-wide
// rain that strikes once and wears the mid boss down; character 2 swings a
// 3D model into one part of the screen and strikes there 170 frames later.
#pragma once

#include "HitShapes.h"
#include "KestTypes.h"

struct Enemy;

struct BombRecord {
    i32 timer;  // frames since the bomb started
    i32 anim;
    i32 spin;  // character 0: turn of the two rotating layers
    i32 active;
    KestRect field;  // character 0: x, y, w, h of the field
    f32 sourceX, sourceY;
    HitCircle hitCircle;
};

// Character 1's rain: two sets of ten objects falling down and to the left.
inline constexpr i32 kBombRainObjects = 10;
struct BombRainObject {
    f32 x, y;
    f32 speedX, speedY;
};
struct BombRainSet {
    BombRainObject objects[kBombRainObjects];
    KestRect source;
    KestRect destination;
};

// What the bombs take from a mid boss or a boss part: character 1's rain
// 1 hit point on each of its rain frames, character 2's strike 80 at its
// frame 170.
inline constexpr i32 kBombRainDamage = 1;
inline constexpr i32 kBombStrikeFrame = 170;
inline constexpr i32 kBombStrikeDamage = 80;
// Whether `timer` is one of the 20 frames of character 1's rain that strike.
bool Bomb_RainFrame(i32 timer);

extern BombRecord Bomb;
extern BombRainSet BombRainLarge;
extern BombRainSet BombRainSmall;
// Character 2's model ("Chara3Bomb.x"), its swing in degrees and its place.
extern KestHandle BombModel;
extern i32 BombModelAngle;
extern f32 BombModelX;
extern f32 BombModelZ;

// A stage's init: the bomb reset and the model loaded, out of sight; its
// release frees the model. The mid boss the bombs strike (null: none).
void Bomb_Init();
void Bomb_Release();
void Bomb_SetMidBoss(Enemy* midBoss);

// One frame of the current character's bomb: the start on button 5, the
// course, its hit tests, the end.
void Chara1Bomb_Move(BombRecord* bomb);
void Chara2Bomb_Move(BombRecord* bomb);
void Chara3Bomb_Move(BombRecord* bomb);
// Its drawing from the character's bomb sheet; nothing while inactive.
void Chara1Bomb_Draw(BombRecord* bomb, i32 slot);
void Chara2Bomb_Draw(BombRecord* bomb, i32 slot);
void Chara3Bomb_Draw(BombRecord* bomb, i32 slot);
