// Items: score items dropped by every small enemy and power items dropped
// by the four carriers. They rise, slow down and fall; score items are
// pulled towards the player when near; touching the player collects them.
#pragma once

#include "HitShapes.h"
#include "KestTypes.h"

struct Enemy;
struct EnemyImageEntry;

inline constexpr i32 kScoreItemCount = 200;
inline constexpr i32 kPowerItemCount = 4;

struct Item {
    i32 tick;  // 0 to 29, the animation
    i32 active;
    f32 x, y;  // top-left corner
    f32 vx, vy;
    HitCircle hitCircle;
};

extern Item ScoreItems[kScoreItemCount];
extern Item PowerItems[kPowerItemCount];

// A score item at every enemy of the pool in its first death frame.
void ScoreItem_Spawn(Item* items, const Enemy* enemies, const EnemyImageEntry* images);
// Fall, attraction and collection of all 200.
void ScoreItem_Update(Item* items);
void ScoreItem_Draw(const Item* items, i32 slot);
// Release at the carrier's first death frame, fall and collection.
void PowerItem_Update(Item* item, const Enemy* carrier, const EnemyImageEntry* images);
void PowerItem_Draw(const Item* items, i32 slot);

// Both pools inactive at (-1000, -1000), as a stage starts them.
void Item_ResetAll();
