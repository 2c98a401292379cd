// One stage frame of the enemies and their bullets with every pool full:
// 15 enemy pools of 100 and the 4 carriers, 24 small bullet pools of 600 and
// 15 boss pools of 900, every record active and on screen. The move is the
// stage's order for them (fire patterns, each followed by its bullets'
// mover, then the enemy movers and the carriers); the draw submits every
// record. Figures: the move alone; move and draw with the game's own side
// of the draw only (no texture, so the engine drops each blit at once); and
// move and draw through the engine's blits on the null device.
#include <benchmark/benchmark.h>

#include <cstring>

#include "BulletPatterns.h"
#include "Enemy.h"
#include "EnemyBullet.h"
#include "EnemyMovers.h"
#include "GameState.h"
#include "Kest3D.h"
#include "KestMath.h"
#include "KestMemory.h"
#include "KestSimple.h"
#include "KestSystem.h"
#include "KestTexture.h"
#include "KestWorkArea.h"
#include "Player.h"
#include "platform/gpu/null/PlatGpuNull.h"

namespace {

using MoverFn = void (*)(Enemy*, const EnemySpawnRecord*, const EnemyImageEntry*);

// Every member of the mover family, one pool each (the weave twice).
const MoverFn kMovers[kEnemyPoolCount] = {
    Enemy_MoveWeave,  Enemy_MoveWeaveSlow, Enemy_MoveOrbit,    Enemy_MoveSwayCentre, Enemy_MoveDiveReturn,
    Enemy_MoveSwerve, Enemy_MoveSide,      Enemy_MoveStraight, Enemy_MoveAimedDash,  Enemy_MoveRandomDash,
    Enemy_MoveDrop,   Enemy_MoveZigzag,    Enemy_MoveArc,      Enemy_MoveHoverRise,  Enemy_MoveWeave,
};

// The snapshot every frame starts from, so that each one does the same work.
struct Snapshot {
    Enemy enemies[kEnemyPoolCount][kEnemyPoolSize];
    Enemy carriers[kCarrierCount];
    EnemyBullet bullets[kBulletPoolCount][kBulletPoolSize];
    EnemyBullet boss[kBossBulletPoolCount][kBossBulletPoolSize];
};
Snapshot g_snapshot;

void FillPools()
{
    Enemy_ClearAll();
    Bullet_ClearAll();
    Player.x = 304.0f;
    Player.y = 400.0f;
    ScrollValue = 100.0f;  // no spawn value is reached: every record is already on screen
    for (i32 k = 0; k < 5; ++k) Bullet_SetKind(BulletKinds, k, 160 + 20 * k, 118, 20, 20, k % 2 ? 4 : 0);
    for (i32 k = 0; k < 5; ++k) EnemyImageTable[k] = {0, 40 * k, 32, 40, k % 2 ? 4 : 0};
    for (i32 p = 0; p < kEnemyPoolCount; ++p) {
        EnemySpawnRecord& spawn = EnemySpawnTable[p];
        spawn.count = kEnemyPoolSize;
        for (i32 i = 0; i < kEnemyPoolSize; ++i) {
            spawn.x[i] = 70 + (i * 37) % 460;
            spawn.t[i] = 100000;
        }
        Enemy_InitPool(EnemyPools[p], &spawn, p % 5, 10, 0xFFFFFFFF, 0);
        for (i32 i = 0; i < kEnemyPoolSize; ++i) {
            Enemy& e = EnemyPools[p][i];
            e.active = 1;
            e.x = static_cast<f32>(spawn.x[i]);
            e.y = static_cast<f32>((i * 53) % 400);
            e.age = 1000;  // ready to fire, into pools that have no room
        }
    }
    for (i32 c = 0; c < kCarrierCount; ++c) {
        Enemy& e = Carriers[c];
        e = {};
        e.kind = 1;
        e.hitPoints = 10;
        e.poolSize = kCarrierCount;
        e.active = 1;
        e.x = 320.0f;
        e.y = 50.0f + 100.0f * c;
        e.colour = 0xFFFFFFFF;
    }
    for (i32 p = 0; p < kBulletPoolCount; ++p) {
        Bullet_InitPool(BulletPools[p], p % 5, kBulletPoolSize, 0xFFFFFFFF, 0);
        for (i32 i = 0; i < kBulletPoolSize; ++i) {
            EnemyBullet& b = BulletPools[p][i];
            b.active = 1;
            b.x = b.originX = static_cast<f32>(20 + (i * 31) % 600);
            b.y = b.originY = static_cast<f32>(20 + (i * 17) % 440);
            b.vx = 0.5f;
            b.vy = 1.0f;
        }
    }
    for (i32 p = 0; p < kBossBulletPoolCount; ++p) {
        Bullet_InitPool(BossBulletPools[p], p % 5, kBossBulletPoolSize, 0xFFFFFFFF, 0);
        for (i32 i = 0; i < kBossBulletPoolSize; ++i) {
            EnemyBullet& b = BossBulletPools[p][i];
            b.active = 1;
            b.x = static_cast<f32>(20 + (i * 29) % 600);
            b.y = static_cast<f32>(20 + (i * 13) % 440);
            b.vy = 1.5f;
        }
    }
    std::memcpy(g_snapshot.enemies, EnemyPools, sizeof(EnemyPools));
    std::memcpy(g_snapshot.carriers, Carriers, sizeof(Carriers));
    std::memcpy(g_snapshot.bullets, BulletPools, sizeof(BulletPools));
    std::memcpy(g_snapshot.boss, BossBulletPools, sizeof(BossBulletPools));
}

void RestorePools()
{
    std::memcpy(EnemyPools, g_snapshot.enemies, sizeof(EnemyPools));
    std::memcpy(Carriers, g_snapshot.carriers, sizeof(Carriers));
    std::memcpy(BulletPools, g_snapshot.bullets, sizeof(BulletPools));
    std::memcpy(BossBulletPools, g_snapshot.boss, sizeof(BossBulletPools));
}

// The stage's move for the actors: every pattern with its bullets' mover
// (a pattern without its own mover leaves its pool to the common one), the
// boss pools, the enemy movers and the carriers.
void MoveFrame()
{
    const EnemyImageEntry* images = EnemyImageTable;
    Bullet_FireFan5Down(EnemyPools[0], images, 150, 480);
    Bullet_MovePool(BulletPools[0], BulletKinds);
    Bullet_FireSpiral24(EnemyPools[1], images, 150, 480);
    Bullet_MoveSpiral24(BulletKinds);
    Bullet_FireFan3Down(EnemyPools[2], images, 150, 480);
    Bullet_MovePool(BulletPools[2], BulletKinds);
    Bullet_FireSpiral5(EnemyPools[3], images, 150, 480);
    Bullet_MoveSpiral5(BulletKinds);
    Bullet_FireFan3DownFast(EnemyPools[4], images, 150, 480);
    Bullet_MovePool(BulletPools[4], BulletKinds);
    Bullet_FireLob3(EnemyPools[5], images, 150, 480);
    Bullet_MoveLob3(BulletKinds);
    Bullet_FireBoomerang(EnemyPools[6], images, 150, 480);
    Bullet_MoveBoomerang(BulletKinds);
    Bullet_FireAimedSpread(EnemyPools[7], images, 150, 480);
    Bullet_MovePool(BulletPools[7], BulletKinds);
    Bullet_FireCornerCross(EnemyPools[8], images, 150, 480);
    Bullet_MovePool(BulletPools[8], BulletKinds);
    Bullet_FireAimedLine(EnemyPools[9], images, 150, 480);
    Bullet_MovePool(BulletPools[9], BulletKinds);
    Bullet_FireAimedFan(EnemyPools[10], images, 150, 480);
    Bullet_MovePool(BulletPools[10], BulletKinds);
    Bullet_FireDrift(EnemyPools[11], images, 150, 480);
    Bullet_MovePool(BulletPools[11], BulletKinds);
    Bullet_FireFountain(EnemyPools[12], images, 150);
    Bullet_MoveFountain(BulletKinds);
    Bullet_FireCornerZigzag(EnemyPools[13], images, 150, 480);
    Bullet_MoveCornerZigzag(BulletKinds);
    Bullet_FireOrbitPair(EnemyPools[14], images, 150, 480);
    Bullet_MoveOrbitPair(BulletKinds);
    Bullet_FireCornerDrop(EnemyPools[0], images, 150, 480);
    Bullet_MovePool(BulletPools[16], BulletKinds);
    Bullet_FireShowerSingle(EnemyPools[1], images, 150, 480);
    Bullet_MoveShowerSingle(BulletKinds);
    Bullet_FireShower(EnemyPools[2], images, 150, 480);
    Bullet_MoveShower(BulletKinds);
    Bullet_FireRing(EnemyPools[3], images, 150, 480);
    Bullet_MovePool(BulletPools[19], BulletKinds);
    Bullet_FireAimed9Way(EnemyPools[4], images, 150, 480);
    Bullet_MovePool(BulletPools[20], BulletKinds);
    Bullet_FireAimed3Way(EnemyPools[5], images, 150, 480);
    Bullet_MovePool(BulletPools[21], BulletKinds);
    Bullet_FireHoming(EnemyPools[6], images, 150, 480);
    Bullet_MoveHoming(BulletKinds);
    Bullet_FireAimed(EnemyPools[7], images, 150, 480);
    Bullet_MovePool(BulletPools[23], BulletKinds);
    for (i32 p = 0; p < kBossBulletPoolCount; ++p) Bullet_MovePool(BossBulletPools[p], BulletKinds);
    for (i32 p = 0; p < kEnemyPoolCount; ++p) kMovers[p](EnemyPools[p], &EnemySpawnTable[p], images);
    const f32 triggers[kCarrierCount] = {1000.0f, 2000.0f, 4000.0f, 5000.0f};
    for (i32 c = 0; c < kCarrierCount; ++c) Carrier_Move(&Carriers[c], images, triggers[c]);
}

void DrawFrame()
{
    for (i32 p = 0; p < kEnemyPoolCount; ++p) Enemy_DrawPool(EnemyPools[p], EnemyImageTable, 0);
    Enemy_DrawPool(Carriers, EnemyImageTable, 0);
    for (i32 p = 0; p < kBulletPoolCount; ++p) Bullet_DrawPool(BulletPools[p], BulletKinds, 1);
    for (i32 p = 0; p < kBossBulletPoolCount; ++p) Bullet_DrawPool(BossBulletPools[p], BulletKinds, 1);
}

// The engine on the null device, with one texture in the enemy and bullet slots.
class Engine {
public:
    Engine()
    {
        KestSystem::ReserveWorkArea();
        KestSystem::WriteDefaults(nullptr);
        KestMemory::Initialize(&g_workArea->memory);
        KestMemory::SetWorkArea(16u << 20, false);
        KestMath::Initialize(&g_workArea->math);
        plat::SetGpuBackend("null");
        KestSystem::SetScreenSize(640, 480, true);
        Kest3D::Initialize(&g_workArea->d3d);
        ok_ = Kest3D::Start(nullptr, 1) && KestTexture::Initialize(&g_workArea->texture) &&
              KestSimple::Initialize(&g_workArea->simple);
        texture_ = KestTexture::Create(512, 512, 0x80000000u | plat::kFmtA8R8G8B8);
        Kest3D::EnableAlphaBlend(1);
        Kest3D::SetBlendingType(KestBlendingType::Alpha);
    }
    ~Engine()
    {
        SceneTextures[0] = SceneTextures[1] = KEST_NONE;
        KestSimple::Finalize();
        KestTexture::Finalize();
        Kest3D::Finalize();
        KestMath::Finalize();
        KestMemory::Finalize();
        KestSystem::ReleaseWorkArea();
    }
    bool ok_ = false;
    KestHandle texture_ = KEST_NONE;
};

u64 ActiveRecords()
{
    u64 n = 0;
    for (const auto& pool : EnemyPools)
        for (const Enemy& e : pool) n += e.active;
    for (const Enemy& e : Carriers) n += e.active;
    for (const auto& pool : BulletPools)
        for (const EnemyBullet& b : pool) n += b.active;
    for (const auto& pool : BossBulletPools)
        for (const EnemyBullet& b : pool) n += b.active;
    return n;
}

void RunFrames(benchmark::State& state, bool draw)
{
    FillPools();
    state.counters["records"] = static_cast<double>(ActiveRecords());
    for (auto _ : state) {
        MoveFrame();
        if (draw) DrawFrame();
        state.PauseTiming();
        plat::NullGpuCalls().clear();  // the null device records every call
        RestorePools();
        state.ResumeTiming();
    }
}

void BM_EnemyFrameMove(benchmark::State& state)
{
    RunFrames(state, false);
}
BENCHMARK(BM_EnemyFrameMove)->Unit(benchmark::kMicrosecond);

// The draw loops with empty texture slots: the game's own share of the
// submission (rectangles, animation ticks, one call per record).
void BM_EnemyFrameMoveAndGameDraw(benchmark::State& state)
{
    SceneTextures[0] = SceneTextures[1] = KEST_NONE;
    RunFrames(state, true);
}
BENCHMARK(BM_EnemyFrameMoveAndGameDraw)->Unit(benchmark::kMicrosecond);

// Every record blitted through the engine's immediate drawer on the null device.
void BM_EnemyFrameMoveAndDrawNull(benchmark::State& state)
{
    Engine engine;
    if (!engine.ok_) state.SkipWithError("no device");
    SceneTextures[0] = SceneTextures[1] = engine.texture_;
    RunFrames(state, true);
    SceneTextures[0] = SceneTextures[1] = KEST_NONE;
}
BENCHMARK(BM_EnemyFrameMoveAndDrawNull)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
