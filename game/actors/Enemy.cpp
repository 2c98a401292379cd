// Enemy pools: filling, drawing and the death step.
#include "Enemy.h"

#include <algorithm>
#include <cstring>

#include "GameState.h"
#include "KestTexture.h"
#include "Score.h"

// Holds the enemy records and stage tables, fills and draws the pools, and takes a dying enemy
// through its fade to removal. Enemy_InitPool parks a pool's records as inactive and stores the
// pool size in them, which the draw loops read back through Enemy_PoolCount. Once a record is
// active it is drawn, and Enemy_DeathStep has to run on it once a frame, since the death counter
// it advances times the score, the fade and the removal.
Enemy EnemyPools[kEnemyPoolCount][kEnemyPoolSize];
Enemy Carriers[kCarrierCount];
Enemy MidBoss;
EnemySpawnRecord EnemySpawnTable[kEnemyTableRows];
EnemyImageEntry EnemyImageTable[kEnemyTableRows];

namespace {

constexpr f32 kParked = -1000.0f;
constexpr i32 kTicksPerFrame = 10;

// The death step: the first frame scores, the record fades in an orange-red
// for 122 frames and is removed from frame 123 on.
constexpr i32 kDeathScoreFrame = 1;
constexpr i32 kDeathKeepAliveFrame = 122;
constexpr i32 kDeathFadeFrames = 122;
constexpr i32 kDeathScoreBase = 100;
// The top byte is empty because Enemy_DeathStep puts the fading alpha there.
constexpr KestColor kDeathTint = 0xFF4200;

void DrawRecord(const Enemy& enemy, const EnemyImageEntry& image, KestHandle texture)
{
    const KestRect source = Enemy_SourceRect(&enemy, &image);
    const KestRect destination = {enemy.x, enemy.y, static_cast<f32>(image.w), static_cast<f32>(image.h)};
    KestTexture::Blt(texture, &destination, &source, enemy.colour);
}

}  // namespace

i32 Enemy_PoolCount(const Enemy* pool)
{
    return std::clamp(pool[0].poolSize, 0, kEnemyPoolSize);
}

KestRect Enemy_SourceRect(const Enemy* enemy, const EnemyImageEntry* image)
{
    // Tick 25 shows frame 2, two widths to the right of the row's first picture.
    const i32 frame = enemy->animTick < 1 ? 0 : enemy->animTick / kTicksPerFrame;
    return {static_cast<f32>(image->x + image->w * frame), static_cast<f32>(image->y), static_cast<f32>(image->w),
            static_cast<f32>(image->h)};
}

bool Enemy_Appears(i32 t, i32 lowest)
{
    const f32 at = static_cast<f32>(t);
    // Both edges count, so t = 500 appears while the scroll value is from 499 to 500. The window
    // is one unit wide, and a scroll that jumps over it misses the enemy.
    return at - 1.0f <= ScrollValue && ScrollValue <= at && at > static_cast<f32>(lowest);
}

void Enemy_InitPool(Enemy* pool, const EnemySpawnRecord* spawn, i32 kind, i32 hitPoints, KestColor colour,
                    i32 parameter)
{
    const i32 count = std::clamp(spawn->count, 0, kEnemyPoolSize);
    for (i32 i = 0; i < count; ++i) {
        Enemy& e = pool[i];
        e.x = e.y = kParked;
        e.vx = e.vy = e.radius = e.angle = 0.0f;
        e.active = 0;
        // Both values start equal, so the first spark flashes the enemy only if its hit points
        // have really changed.
        e.hitPoints = e.lastHitPoints = hitPoints;
        e.age = 0;
        e.animTick = 0;
        e.colour = colour;
        e.parameter = parameter;
        e.kind = kind;
        e.deathCounter = 0;
        e.poolSize = count;
    }
}

void Enemy_DrawPool(const Enemy* pool, const EnemyImageEntry* images, i32 slot)
{
    const KestHandle texture = SceneTexture(slot);
    const i32 count = Enemy_PoolCount(pool);
    for (i32 i = 0; i < count; ++i) {
        const Enemy& e = pool[i];
        // This draw leaves animTick alone, so whatever moves the enemies has to advance it; the
        // rotated draw does that itself.
        if (e.active) DrawRecord(e, images[e.kind], texture);
    }
}

void Enemy_DrawPoolRotated(Enemy* pool, const EnemyImageEntry* image, i32 slot)
{
    const KestHandle texture = SceneTexture(slot);
    const i32 count = Enemy_PoolCount(pool);
    for (i32 i = 0; i < count; ++i) {
        Enemy& e = pool[i];
        if (!e.active) continue;
        // The animation loops: with 3 frames the tick goes back to 0 on reaching 30. The one image
        // row serves the whole pool, whatever the records' kinds.
        if (image->frames > 0 && ++e.animTick >= image->frames * kTicksPerFrame) e.animTick = 0;
        const KestRect source = Enemy_SourceRect(&e, image);
        const KestRect destination = {e.x, e.y, static_cast<f32>(image->w), static_cast<f32>(image->h)};
        // The angle in engine units, worked out unsigned as the draw always has.
        const u32 angle = (static_cast<u32>(e.parameter) * 65536u) / 360u;
        // A parameter of 90 arrives here as 16384, a quarter of 65536.
        KestTexture::BltRotate(texture, &destination, &source, e.colour, static_cast<i32>(angle));
    }
}

void Enemy_DeathStep(Enemy* enemy)
{
    // This stands before the hit point test, so living enemies also pull ComboPeak down to a
    // fallen Combo.
    if (Combo < ComboPeak) ComboPeak = Combo;
    if (enemy->hitPoints >= 0) return;

    const i32 frame = ++enemy->deathCounter;
    if (frame == kDeathScoreFrame) Score_GainCombo(kDeathScoreBase);
    if (frame == kDeathKeepAliveFrame) --ComboKeepAlive;
    if (frame >= 1 && frame <= kDeathFadeFrames) {
        // The alpha runs from 253 on frame 1 to 11 on frame 122, so it never drops below zero
        // during the fade.
        enemy->colour = (static_cast<u32>(255 - 2 * frame) << 24) | kDeathTint;
        return;
    }
    // Parking the record as well as clearing its flag keeps its position far from the play area.
    enemy->x = enemy->y = kParked;
    enemy->active = 0;
}

void Enemy_ClearAll()
{
    // The pool sizes become 0 too, so the loops visit nothing until Enemy_InitPool runs. MidBoss
    // is not touched here.
    std::memset(EnemyPools, 0, sizeof(EnemyPools));
    std::memset(Carriers, 0, sizeof(Carriers));
    std::memset(EnemySpawnTable, 0, sizeof(EnemySpawnTable));
    std::memset(EnemyImageTable, 0, sizeof(EnemyImageTable));
}
