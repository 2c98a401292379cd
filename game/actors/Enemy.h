// Small enemies: the stage's spawn and image tables, the enemy record and
// its fixed pools, pool filling and drawing, and the death step every mover
// runs first.
#pragma once

#include <cstddef>

#include "HitShapes.h"
#include "KestTypes.h"

inline constexpr i32 kEnemyPoolCount = 15;
inline constexpr i32 kEnemyPoolSize = 100;
inline constexpr i32 kCarrierCount = 4;
inline constexpr i32 kEnemyTableRows = 100;

// One record of a stage's spawn file: one pool's enemies, each with its
// start x and the scroll value at which it enters. Little-endian in the file.
struct EnemySpawnRecord {
    i32 x[kEnemyPoolSize];
    i32 t[kEnemyPoolSize];
    i32 count;  // 0 to 100; becomes the pool size
};
static_assert(sizeof(EnemySpawnRecord) == 804);

// One row of a stage's image file, the row number being the enemy kind:
// frame 0's top-left corner in the enemy picture, the frame size (also the
// size on screen), and how many frames lie left to right (0: no animation).
struct EnemyImageEntry {
    i32 x, y, w, h, frames;
};
static_assert(sizeof(EnemyImageEntry) == 20);

struct Enemy {
    i32 animTick;       // frame shown is animTick / 10
    i32 hitPoints;      // below 0: dying
    i32 lastHitPoints;  // hit points when a flash or combo step was last decided
    i32 age;            // frames moved; the fire patterns reset it
    i32 stepCounter;
    i32 poolSize;
    i32 deathCounter;  // frames since the hit points fell below 0
    i32 kind;          // row of the image table
    i32 active;
    i32 parameter;
    f32 x, y;  // top-left corner of the sprite
    f32 vx, vy;
    f32 radius, angle;
    KestColor colour;
    HitCircle hitCircle;
};

extern Enemy EnemyPools[kEnemyPoolCount][kEnemyPoolSize];
extern Enemy Carriers[kCarrierCount];
// Stage 1's mid boss: one record outside the pools (empty in other stages).
extern Enemy MidBoss;
extern EnemySpawnRecord EnemySpawnTable[kEnemyTableRows];
extern EnemyImageEntry EnemyImageTable[kEnemyTableRows];

// Fills the records below the spawn record's count: inactive at
// (-1000, -1000) with the given kind, hit points, colour and parameter.
void Enemy_InitPool(Enemy* pool, const EnemySpawnRecord* spawn, i32 kind, i32 hitPoints, KestColor colour,
                    i32 parameter);
// Draws every active record with its kind's image row from a SceneTextures slot.
void Enemy_DrawPool(const Enemy* pool, const EnemyImageEntry* images, i32 slot);
// Draws every active record with one given image row, turned by its parameter
// in degrees, advancing the animation as it goes.
void Enemy_DrawPoolRotated(Enemy* pool, const EnemyImageEntry* image, i32 slot);
// The death step of one record: score on the first death frame, the fading
// colour, and the removal from frame 123 on.
void Enemy_DeathStep(Enemy* enemy);

// The number of records a pool's loops visit (its pool size, within the array).
i32 Enemy_PoolCount(const Enemy* pool);
// The source rectangle of a record's current frame in its image row.
KestRect Enemy_SourceRect(const Enemy* enemy, const EnemyImageEntry* image);
// Whether the appearance rule places a record whose spawn value is t, for
// spawn values above `lowest`.
bool Enemy_Appears(i32 t, i32 lowest);

// Zero-fills every enemy pool, the carriers and both stage tables.
void Enemy_ClearAll();

// The stage files. Reading takes at most 100 whole records and ignores a
// partial last one; rows the data does not reach keep what they hold. Spawn
// counts are clamped to 0..100 and image rows to the largest picture a row
// may describe. Both return the number of rows read.
i32 Enemy_ReadSpawnTable(const u8* data, size_t size, EnemySpawnRecord* table);
i32 Enemy_ReadImageTable(const u8* data, size_t size, EnemyImageEntry* table);
// Read the files from the program's folder; a file that cannot be opened
// shows the "読み込み不能" box and leaves its table as it is (false).
bool Enemy_LoadSpawnFile(const char* path, EnemySpawnRecord* table);
bool Enemy_LoadImageFile(const char* path, EnemyImageEntry* table);
// Clamps every image row to a picture of the given size (the enemy texture
// once loaded): the frames and their run stay inside it.
void Enemy_FitImageTable(EnemyImageEntry* table, i32 pictureWidth, i32 pictureHeight);
