// Fuzzes the stage's enemy files: the input is read as a spawn file and as
// an image file, from memory and through the file readers, and the tables
// are then played for a few frames (pool filling, every mover, a few fire
// patterns and their movers, the frame each record would draw). The tables
// must keep their bounds, and no record may be left active at a position
// that is not a number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "BulletPatterns.h"
#include "Enemy.h"
#include "EnemyBullet.h"
#include "EnemyMovers.h"
#include "GameState.h"
#include "KestBytes.h"
#include "KestMath.h"
#include "Player.h"
#include "Score.h"
#include "platform/window/PlatMessageBox.h"

namespace {

using MoverFn = void (*)(Enemy*, const EnemySpawnRecord*, const EnemyImageEntry*);
const MoverFn kMovers[kEnemyPoolCount] = {
    Enemy_MoveWeave,  Enemy_MoveWeaveSlow, Enemy_MoveOrbit,    Enemy_MoveSwayCentre, Enemy_MoveDiveReturn,
    Enemy_MoveSwerve, Enemy_MoveSide,      Enemy_MoveStraight, Enemy_MoveAimedDash,  Enemy_MoveRandomDash,
    Enemy_MoveDrop,   Enemy_MoveZigzag,    Enemy_MoveArc,      Enemy_MoveHoverRise,  Enemy_MoveWeave,
};

// The bullet pools of the patterns played.
const i32 kPlayedBulletPools[] = {23, 10, 1, 14, 15};

void Check(bool ok)
{
    if (!ok) __builtin_trap();
}

void CheckTables()
{
    for (const EnemySpawnRecord& r : EnemySpawnTable) Check(r.count >= 0 && r.count <= kEnemyPoolSize);
    for (const EnemyImageEntry& e : EnemyImageTable) {
        Check(e.x >= 0 && e.y >= 0 && e.w >= 0 && e.h >= 0 && e.frames >= 0);
        Check(e.x + e.w <= 4096 && e.y + e.h <= 4096);
        Check(e.w == 0 ? e.frames == 0 : e.x + static_cast<i64>(e.w) * e.frames <= 4096);
    }
}

void WriteFile(const char* path, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(path, "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

void Play(const uint8_t* data, size_t size)
{
    // The player and the picture from the first bytes, when there are any.
    Player.x = size >= 4 ? static_cast<f32>(static_cast<i16>(KestReadU32LE(data))) : 304.0f;
    Player.y = size >= 8 ? static_cast<f32>(static_cast<i16>(KestReadU32LE(data + 4))) : 400.0f;
    if (size >= 12) Enemy_FitImageTable(EnemyImageTable, data[8] * 8, data[9] * 8);
    CheckTables();

    for (i32 p = 0; p < kEnemyPoolCount; ++p) {
        Enemy_InitPool(EnemyPools[p], &EnemySpawnTable[p], p % 5, p % 3 == 0 ? -1 : 3, 0xFFFFFFFF, 0);
    }
    for (i32 c = 0; c < kCarrierCount; ++c) {
        Carriers[c] = {};
        Carriers[c].kind = 1;
        Carriers[c].hitPoints = 10;
        Carriers[c].poolSize = 4;
    }
    for (i32 frame = 0; frame < 12; ++frame) {
        // Scroll values the records enter at, so that they are placed.
        const EnemySpawnRecord& row = EnemySpawnTable[frame % kEnemyPoolCount];
        ScrollValue = static_cast<f32>(row.t[(frame * 7) % kEnemyPoolSize]);
        bDemo = frame == 9;
        bGameOverExit = frame == 10;
        bRevival = frame == 11;
        Bullet_FireAimed(EnemyPools[0], EnemyImageTable, frame, 10000);
        Bullet_MovePool(BulletPools[23], BulletKinds);
        Bullet_FireAimedFan(EnemyPools[8], EnemyImageTable, frame, 10000);
        Bullet_MovePool(BulletPools[10], BulletKinds);
        Bullet_FireSpiral24(EnemyPools[9], EnemyImageTable, frame, 10000);
        Bullet_MoveSpiral24(BulletKinds);
        Bullet_FireOrbitPair(EnemyPools[12], EnemyImageTable, frame, 10000);
        Bullet_MoveOrbitPair(BulletKinds);
        for (i32 p = 0; p < kEnemyPoolCount; ++p) kMovers[p](EnemyPools[p], &EnemySpawnTable[p], EnemyImageTable);
        for (i32 c = 0; c < kCarrierCount; ++c) Carrier_Move(&Carriers[c], EnemyImageTable, ScrollValue);
        for (i32 p = 0; p < kEnemyPoolCount; ++p) {
            const i32 count = Enemy_PoolCount(EnemyPools[p]);
            for (i32 i = 0; i < count; ++i) {
                const Enemy& e = EnemyPools[p][i];
                if (!e.active) continue;
                Check(!std::isnan(e.x) && !std::isnan(e.y));
                const KestRect source = Enemy_SourceRect(&e, &EnemyImageTable[e.kind]);
                Check(source.x >= 0.0f && source.x <= 4096.0f);
            }
        }
        for (i32 p : kPlayedBulletPools) {
            for (const EnemyBullet& b : BulletPools[p]) Check(!b.active || (!std::isnan(b.x) && !std::isnan(b.y)));
        }
    }
    bDemo = bGameOverExit = bRevival = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        plat::SetMessageBoxAuto(true);
        KestMath::SetRandomSeed(1);
        Bullet_SetKind(BulletKinds, 0, 218, 118, 20, 20, 0);
        return true;
    }();
    (void)started;
    // Every input starts a fresh stage: the score and the combo too, which
    // the stage frame would carry and reset.
    Enemy_ClearAll();
    Score = {0, 0, 0};
    ExtendCounter = 0;
    Combo = ComboPeak = ComboKeepAlive = 0;
    for (i32 p : kPlayedBulletPools) Bullet_InitPool(BulletPools[p], 0, kBulletPoolSize, 0xFFFFFFFF, 0);

    // From memory, then the same bytes through the file readers.
    Enemy_ReadSpawnTable(data, size, EnemySpawnTable);
    Enemy_ReadImageTable(data, size, EnemyImageTable);
    CheckTables();
    WriteFile("fuzz_stage.emd", data, size);
    WriteFile("fuzz_stage.ei", data, size);
    Check(Enemy_LoadSpawnFile("fuzz_stage.emd", EnemySpawnTable));
    Check(Enemy_LoadImageFile("fuzz_stage.ei", EnemyImageTable));
    Play(data, size);
    return 0;
}
