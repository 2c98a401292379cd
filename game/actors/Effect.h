// Effects: explosions and hit sparks that play once at a place and vanish.
// Each of four fixed pools shows one kind of animation from the stage's
// effect kind table; spawners start an effect (and for some flash the hit
// enemy or score the hit), the pool's draw advances and ends them.
#pragma once

#include "HitShapes.h"
#include "KestTypes.h"

struct Enemy;
struct EnemyImageEntry;
struct BossPart;

inline constexpr i32 kEffectKindRows = 100;
inline constexpr i32 kEffectPoolCount = 4;
inline constexpr i32 kEffectPoolSize = 50;

// The four pools in their fixed order.
enum EffectPoolId : i32 {
    EFFECT_POOL_EXPLOSION = 0,       // kind 0, started at dying enemies
    EFFECT_POOL_SPARK = 1,           // kind 1, shot hits
    EFFECT_POOL_SWORD_SPARK = 2,     // kind 2, sword hits and boss-part scores
    EFFECT_POOL_BOSS_EXPLOSION = 3,  // kind 3, the bosses' explosions
};

// Where an animation lies in its texture and how large it is (also its
// size on screen); frames lie left to right, 0 means a still picture.
struct EffectKind {
    i32 x, y, width, height, frames;
};

struct Effect {
    i32 tick;
    i32 poolSize;
    i32 kind;  // row of the kind table
    i32 parameter;
    i32 active;
    f32 x, y;  // top-left corner
    KestColor colour;
};

extern EffectKind EffectKinds[kEffectKindRows];
extern Effect EffectPools[kEffectPoolCount][kEffectPoolSize];

void Effect_SetKind(EffectKind* table, i32 row, i32 x, i32 y, i32 width, i32 height, i32 frames);
// Fills the first `count` records: inactive at (-1000, -1000), tick 0.
void Effect_InitPool(Effect* pool, i32 kind, i32 count, KestColor colour, i32 parameter);
// Advances and draws every active effect from a SceneTextures slot; `speed`
// is the number of ticks each animation frame is shown.
void Effect_DrawPool(Effect* pool, const EffectKind* kinds, i32 slot, i32 speed);

// An explosion (and sound effect 4) at every enemy of the pool in its first
// death frame.
void Effect_SpawnAtDeadEnemies(Effect* pool, const EffectKind* kinds, const Enemy* enemies,
                               const EnemyImageEntry* images);
// A spark at a hit enemy; an enemy whose hit points changed since the last
// check flashes dark for a frame. The sword's spark only at a living enemy.
void Effect_SpawnAtEnemy(Effect* pool, const EffectKind* kinds, Enemy* enemy, const EnemyImageEntry* images);
void Effect_SpawnAtEnemySword(Effect* pool, const EffectKind* kinds, Enemy* enemy, const EnemyImageEntry* images);
// A spark on the mid boss while she lives.
void Effect_SpawnAtMidBoss(Effect* pool, const EffectKind* kinds, const Enemy* midBoss);
void Effect_SpawnAtMidBossSword(Effect* pool, const EffectKind* kinds, const Enemy* midBoss);
// A spark at the centre of a boss part's hit rectangle; the scoring one
// also raises the combo and scores the hit while the part lives.
void Effect_SpawnAtRect(Effect* pool, const EffectKind* kinds, const BossPart* part);
void Effect_SpawnAtBossScore(Effect* pool, const EffectKind* kinds, BossPart* part);

// The mid boss's death explosion; this draw advances her death counter.
void MidBoss_DrawDeathExplosion(Enemy* midBoss, i32 slot);

// Zero-fills the pools and the kind table.
void Effect_ClearAll();
