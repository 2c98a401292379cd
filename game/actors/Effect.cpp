// Effect pools, spawners and drawing, and the mid boss's death explosion.
#include "Effect.h"

#include <algorithm>
#include <cstring>

#include "BossPart.h"
#include "Enemy.h"
#include "GameColours.h"
#include "GameState.h"
#include "Hit.h"
#include "KestTexture.h"
#include "Score.h"
#include "SoundTable.h"

// Runs short animations from four fixed pools and draws the mid boss's death explosion.
// Effect_InitPool gives the records their kind, colour and pool size; after that a spawner claims
// a free record through Take, and Effect_DrawPool advances it, draws it and frees it when its
// frames are over. A pool must be filled before anything can spawn in it, because the loops take
// their length from its first record. Some spawners also flash the enemy or score the hit, but
// only if a record was free. The mid boss's explosion uses no pool and runs on her own death
// counter.
EffectKind EffectKinds[kEffectKindRows];
Effect EffectPools[kEffectPoolCount][kEffectPoolSize];

namespace {

constexpr f32 kParked = -1000.0f;
constexpr KestColor kHitFlash = 0xFF323232;
// Frames that lie past this x in the picture continue one row down.
constexpr i32 kRowWidth = 512;
constexpr i32 kBossScoreBase = 200;

// The mid boss's death explosion: a shrinking burst, then a growing ring.
constexpr KestColor kDeathExplosionColour = 0x32FFFFFF;
constexpr i32 kShrinkLast = 11;
constexpr i32 kGrowLast = 31;

// The size is read back from record 0, where Effect_InitPool stored it. A zeroed pool therefore
// counts as empty, and the clamp keeps the loops inside the array.
i32 PoolCount(const Effect* pool)
{
    return std::clamp(pool[0].poolSize, 0, kEffectPoolSize);
}

// The first free record of the pool, centred on the point; null when the
// pool is full.
Effect* Take(Effect* pool, const EffectKind* kinds, f32 cx, f32 cy)
{
    const i32 count = PoolCount(pool);
    for (i32 i = 0; i < count; ++i) {
        Effect& e = pool[i];
        if (e.active) continue;
        // The kind stays with the record from Effect_InitPool on, so a spawner cannot choose it
        // here. The tick is not reset either: Effect_DrawPool leaves it at 0 when an animation
        // ends.
        const EffectKind& k = kinds[e.kind];
        e.active = 1;
        // The half is an integer one, so a picture 33 wide starts 16 left of the point.
        e.x = cx - static_cast<f32>(k.width / 2);
        e.y = cy - static_cast<f32>(k.height / 2);
        return &e;
    }
    return nullptr;
}

f32 EnemyCentreX(const Enemy& e, const EnemyImageEntry* images)
{
    return e.x + static_cast<f32>(images[e.kind].w / 2);
}
f32 EnemyCentreY(const Enemy& e, const EnemyImageEntry* images)
{
    return e.y + static_cast<f32>(images[e.kind].h / 2);
}

// The spark's flash: the first spark after the hit points changed darkens
// the enemy for a frame and records the new value.
void Flash(Enemy* enemy)
{
    // lastHitPoints keeps several sparks on the same hit from each darkening the enemy; only a
    // further change of the hit points does it again.
    if (enemy->lastHitPoints == enemy->hitPoints) return;
    enemy->colour = kHitFlash;
    enemy->lastHitPoints = enemy->hitPoints;
}

void SpawnAtEnemy(Effect* pool, const EffectKind* kinds, Enemy* enemy, const EnemyImageEntry* images)
{
    // With the pool full there is no flash and lastHitPoints keeps its old value, so a later spark
    // can still flash for this hit.
    if (Take(pool, kinds, EnemyCentreX(*enemy, images), EnemyCentreY(*enemy, images))) Flash(enemy);
}

void SpawnAtPart(Effect* pool, const EffectKind* kinds, const BossPart* part, bool* taken)
{
    // Only the part's first hit rectangle places the spark, even if the part has others. The
    // centre is worked out in floats: edges 10 and 21 give 15.5.
    const HitBox& r = part->hitRects[0];
    *taken = Take(pool, kinds, (r.right - r.left) / 2.0f + r.left, (r.bottom - r.top) / 2.0f + r.top) != nullptr;
}

void DrawSquare(KestHandle texture, f32 cx, f32 cy, i32 side, const KestRect& source)
{
    const f32 half = static_cast<f32>(side / 2);
    const KestRect destination = {cx - half, cy - half, static_cast<f32>(side), static_cast<f32>(side)};
    KestTexture::Blt(texture, &destination, &source, kDeathExplosionColour);
}

}  // namespace

void Effect_SetKind(EffectKind* table, i32 row, i32 x, i32 y, i32 width, i32 height, i32 frames)
{
    // A row outside the table is ignored, while Effect_InitPool clamps its kind instead.
    if (row < 0 || row >= kEffectKindRows) return;
    table[row] = {x, y, width, height, frames};
}

void Effect_InitPool(Effect* pool, i32 kind, i32 count, KestColor colour, i32 parameter)
{
    count = std::clamp(count, 0, kEffectPoolSize);
    // Drawing and spawning index the kind table with this value unchecked, so it has to be a valid
    // row from here on.
    kind = std::clamp(kind, 0, kEffectKindRows - 1);
    for (i32 i = 0; i < count; ++i) {
        Effect& e = pool[i];
        e.x = e.y = kParked;
        e.active = 0;
        e.tick = 0;
        e.colour = colour;
        e.parameter = parameter;
        e.kind = kind;
        e.poolSize = count;
    }
}

void Effect_DrawPool(Effect* pool, const EffectKind* kinds, i32 slot, i32 speed)
{
    const KestHandle texture = SceneTexture(slot);
    // The tick is divided by the speed below, so 0 must not get through.
    speed = std::max(speed, 1);
    const i32 count = PoolCount(pool);
    for (i32 i = 0; i < count; ++i) {
        Effect& e = pool[i];
        if (!e.active) continue;
        const EffectKind& k = kinds[e.kind];
        // The tick rises before the test, and the record is freed without a last draw. With 4
        // frames at speed 3 the end comes at tick 11, so ticks 1 to 10 are drawn, the last frame
        // at 9 and 10. A kind with 0 frames never ends here and stays on screen as a still
        // picture.
        if (k.frames > 0 && ++e.tick >= k.frames * speed - 1) {
            e.tick = 0;
            e.active = 0;
            continue;
        }
        KestRect source = {static_cast<f32>(k.x), static_cast<f32>(k.y), static_cast<f32>(k.width),
                           static_cast<f32>(k.height)};
        if (e.tick >= 1) {
            const i32 frame = e.tick / speed;
            source.x = static_cast<f32>(k.x + k.width * frame);
            if (k.width * frame > kRowWidth) source.y = static_cast<f32>(k.y + k.height);
        }
        const KestRect destination = {e.x, e.y, static_cast<f32>(k.width), static_cast<f32>(k.height)};
        KestTexture::Blt(texture, &destination, &source, e.colour);
    }
}

void Effect_SpawnAtDeadEnemies(Effect* pool, const EffectKind* kinds, const Enemy* enemies,
                               const EnemyImageEntry* images)
{
    const i32 count = Enemy_PoolCount(enemies);
    for (i32 i = 0; i < count; ++i) {
        const Enemy& e = enemies[i];
        // Enemy_DeathStep raises the counter from 0 to 1 in the first death frame, so this must
        // run after that step and before the next one. Otherwise the enemy gets no explosion.
        if (!e.active || e.hitPoints >= 0 || e.deathCounter != 1) continue;
        // The sound belongs to the explosion: when no record is free, both are left out.
        if (Take(pool, kinds, EnemyCentreX(e, images), EnemyCentreY(e, images))) PlaySe(SE_BURST);
    }
}

void Effect_SpawnAtEnemy(Effect* pool, const EffectKind* kinds, Enemy* enemy, const EnemyImageEntry* images)
{
    SpawnAtEnemy(pool, kinds, enemy, images);
}

void Effect_SpawnAtEnemySword(Effect* pool, const EffectKind* kinds, Enemy* enemy, const EnemyImageEntry* images)
{
    if (enemy->hitPoints >= 0 && enemy->active) SpawnAtEnemy(pool, kinds, enemy, images);
}

void Effect_SpawnAtMidBoss(Effect* pool, const EffectKind* kinds, const Enemy* midBoss)
{
    // The spark sits at a fixed offset from her corner, with no image row involved, and she is not
    // flashed.
    if (midBoss->hitPoints >= 0) Take(pool, kinds, midBoss->x + 16.0f, midBoss->y + 28.0f);
}

void Effect_SpawnAtMidBossSword(Effect* pool, const EffectKind* kinds, const Enemy* midBoss)
{
    Effect_SpawnAtMidBoss(pool, kinds, midBoss);
}

void Effect_SpawnAtRect(Effect* pool, const EffectKind* kinds, const BossPart* part)
{
    bool taken = false;
    SpawnAtPart(pool, kinds, part, &taken);
}

void Effect_SpawnAtBossScore(Effect* pool, const EffectKind* kinds, BossPart* part)
{
    if (part->hitPoints < 0) return;
    bool taken = false;
    SpawnAtPart(pool, kinds, part, &taken);
    // A full pool costs the hit its combo step and its score as well as its spark.
    if (!taken) return;
    Hit_BossPartCombo(part, 1);
    Score_GainCombo(kBossScoreBase);
}

void MidBoss_DrawDeathExplosion(Enemy* midBoss, i32 slot)
{
    if (midBoss->hitPoints >= 0) return;
    const KestHandle texture = SceneTexture(slot);
    // Each call moves the explosion on by one, so it must be drawn exactly once a frame or its
    // speed changes.
    const i32 c = ++midBoss->deathCounter;
    const f32 cx = midBoss->x + 16.0f;
    if (c >= 1 && c <= kShrinkLast) {
        // Each picture lasts up to three counts: count 1 takes x 128 and count 11 takes x 368.
        // Meanwhile the square shrinks from 1150 to 650.
        const KestRect source = {static_cast<f32>((c / 3) * 80 + 128), 392.0f, 80.0f, 80.0f};
        DrawSquare(texture, cx, midBoss->y + 100.0f, 1200 - 50 * c, source);
    } else if (c > kShrinkLast && c <= kGrowLast) {
        // The ring starts at side 1 on count 12 and reaches 951 on count 31. Later counts draw
        // nothing.
        const KestRect source = {0.0f, 392.0f, 128.0f, 80.0f};
        DrawSquare(texture, cx, midBoss->y + 150.0f, 50 * c - 599, source);
    }
}

void Effect_ClearAll()
{
    std::memset(EffectPools, 0, sizeof(EffectPools));
    std::memset(EffectKinds, 0, sizeof(EffectKinds));
}
