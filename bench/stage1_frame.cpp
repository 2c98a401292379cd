// Stage 1's heaviest frames: the real program (its engine boot, the game's
// configuration, the built data beside this tool) runs stage 1 headless on
// the virtual clock, with the player firing and kept alive, through the
// densest stretch of its waves (scroll 5000 to 6740, the run up to the
// boss), then into the boss fight (the warning skipped), where every
// frame starts from the same full field: every record of every enemy,
// bullet, boss-bullet and effect pool the stage uses active on
// screen, with the boss out and firing into them. Each frame is timed
// whole, message pump and Game_Frame: the engine's and the game's CPU on
// the null device (thread CPU time), and the frame rate on gl (wall time
// per frame, Mesa's software GL when headless). The worst frame of the
// stretch is named by its scroll value with the enemies, bullets and shots
// it had on the field. The run "null" includes the null device's own
// recording of each call it gets (as the tests have it); "null-bare" runs
// the same null device with its recording off, so its figures are the
// engine's and the game's CPU alone.
//
//     build/bench_stage1_frame [null|null-bare|gl ...]   (default: null-bare null gl)
#include <SDL2/SDL_scancode.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Effect.h"
#include "Enemy.h"
#include "EnemyBullet.h"
#include "Game.h"
#include "GameState.h"
#include "KestGame.h"
#include "KestSystem.h"
#include "Player.h"
#include "PlayerShot.h"
#include "Stage.h"
#include "Stage1Boss.h"
#include "StageDialogue.h"
#include "platform/gpu/PlatGpu.h"
#include "platform/gpu/null/PlatGpuNull.h"
#include "platform/input/PlatInput.h"

namespace {

constexpr f32 kFirstScroll = 5000.0f;
constexpr f32 kLastScroll = 6740.0f;  // the warning comes after 6750
constexpr i32 kSettleFrames = 120;    // entry done, the pools filling before timing
// The first heroine's first talk line after the mid boss's talks: no talk
// opens on the way to the boss, whose warning then starts.
constexpr i32 kAfterMidBossLine = 16;
constexpr i32 kFightSettleFrames = 60;  // the boss's fight under way before the full field
constexpr i32 kFullFrames = 300;

struct Field {
    i32 enemies = 0, bullets = 0, shots = 0, effects = 0;
};

struct Timing {
    std::vector<double> cpu, wall;
    double worst = 0;
    f32 worstScroll = 0;
    Field worstField;
    // The frame with the most on the field, and its own figures.
    Field busiest;
    f32 busiestScroll = 0;
    double busiestCpu = 0, busiestWall = 0;
    // The boss fight's full-field frames.
    std::vector<double> fullCpu, fullWall;
    Field fullField;
};

Timing s_timing;

double Seconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Field CountField()
{
    Field f;
    for (const auto& pool : EnemyPools)
        for (const Enemy& e : pool) f.enemies += e.active;
    for (const Enemy& e : Carriers) f.enemies += e.active;
    for (const auto& pool : BulletPools)
        for (const EnemyBullet& b : pool) f.bullets += b.active;
    for (const auto& pool : BossBulletPools)
        for (const EnemyBullet& b : pool) f.bullets += b.active;
    for (const PlayerShot& s : MainShots) f.shots += s.active;
    for (const PlayerShot& s : HeldShots) f.shots += s.active;
    for (const auto& pool : EffectPools)
        for (const Effect& e : pool) f.effects += e.active;
    return f;
}

// The records a pool's loops visit: its first record's pool size.
template <typename Record, size_t N>
i32 Visited(const Record (&pool)[N])
{
    return std::clamp(pool[0].poolSize, 0, static_cast<i32>(N));
}

// Every record the stage's loops visit made active, spread over the screen
// (enemies above the player, bullets drifting down); the shots are the
// player's own fire.
void FillField()
{
    for (auto& pool : EnemyPools) {
        for (i32 i = 0; i < Visited(pool); ++i) {
            Enemy& e = pool[i];
            e.active = 1;
            e.hitPoints = std::max(e.hitPoints, 1);
            e.deathCounter = 0;
            e.x = static_cast<f32>(40 + (i * 37) % 540);
            e.y = static_cast<f32>(20 + (i * 53) % 300);
        }
    }
    const auto fillBullets = [](EnemyBullet* pool, i32 count, f32 vy) {
        for (i32 i = 0; i < count; ++i) {
            EnemyBullet& b = pool[i];
            b.active = 1;
            b.age = 0;
            b.x = b.originX = static_cast<f32>(20 + (i * 31) % 600);
            b.y = b.originY = static_cast<f32>(20 + (i * 17) % 440);
            b.vx = 0.25f;
            b.vy = vy;
        }
    };
    for (auto& pool : BulletPools) fillBullets(pool, Visited(pool), 1.0f);
    for (auto& pool : BossBulletPools) fillBullets(pool, Visited(pool), 1.5f);
    for (auto& pool : EffectPools) {
        for (i32 i = 0; i < Visited(pool); ++i) {
            Effect& e = pool[i];
            e.active = 1;
            e.tick = i % 8;
            e.x = static_cast<f32>(30 + (i * 41) % 560);
            e.y = static_cast<f32>(30 + (i * 23) % 400);
        }
    }
}

// The field every full-field frame starts from.
struct FieldSnapshot {
    Enemy enemies[kEnemyPoolCount][kEnemyPoolSize];
    EnemyBullet bullets[kBulletPoolCount][kBulletPoolSize];
    EnemyBullet boss[kBossBulletPoolCount][kBossBulletPoolSize];
    Effect effects[kEffectPoolCount][kEffectPoolSize];
    PlayerShot mainShots[kPlayerShotPoolSize], heldShots[kPlayerShotPoolSize];
};

void Save(FieldSnapshot* s)
{
    std::memcpy(s->enemies, EnemyPools, sizeof EnemyPools);
    std::memcpy(s->bullets, BulletPools, sizeof BulletPools);
    std::memcpy(s->boss, BossBulletPools, sizeof BossBulletPools);
    std::memcpy(s->effects, EffectPools, sizeof EffectPools);
    std::memcpy(s->mainShots, MainShots, sizeof MainShots);
    std::memcpy(s->heldShots, HeldShots, sizeof HeldShots);
}

void Restore(const FieldSnapshot& s)
{
    std::memcpy(EnemyPools, s.enemies, sizeof EnemyPools);
    std::memcpy(BulletPools, s.bullets, sizeof BulletPools);
    std::memcpy(BossBulletPools, s.boss, sizeof BossBulletPools);
    std::memcpy(EffectPools, s.effects, sizeof EffectPools);
    std::memcpy(MainShots, s.mainShots, sizeof MainShots);
    std::memcpy(HeldShots, s.heldShots, sizeof HeldShots);
}

// The engine's frame clock: one 60 Hz period later at every frame, so
// that the frame sync never waits (nor spins on the virtual clock) and
// each frame's figures are its work alone.
i64 s_paced = 0;
i64 PacedClock()
{
    return s_paced;
}
void NoSleep(u32) {}

// One frame as the program's loop runs it; false once the program ends.
bool Frame()
{
    s_paced += KestSystem::GetTimerFrequency() / 60;
    if (!KestSystem::PumpMessages(false)) return false;
    Game_Frame();
    return true;
}

// The player fires, stays where the waves aim and cannot lose the run.
void KeepPlaying()
{
    Player.lives = 5;
    bDemo = 0;
}

// One full-field frame, timed (a function of its own, so that a profiler
// can count it alone: valgrind --tool=callgrind
// --toggle-collect='*TimeFullFieldFrame*').
__attribute__((noinline)) bool TimeFullFieldFrame()
{
    const double cpu0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
    const double wall0 = Seconds(CLOCK_MONOTONIC);
    if (!Frame()) return false;
    s_timing.fullCpu.push_back(Seconds(CLOCK_THREAD_CPUTIME_ID) - cpu0);
    s_timing.fullWall.push_back(Seconds(CLOCK_MONOTONIC) - wall0);
    return true;
}

int RunStage(int, char**)
{
    if (!Game_Start()) {
        Game_End();
        return 1;
    }
    plat::SetFakeScancode(SDL_SCANCODE_Z, true);
    for (i32 f = 0; f < kSettleFrames && Frame(); ++f) {
        if (!bEntry) KeepPlaying();
    }
    strNo = kAfterMidBossLine;
    ScrollValue = kFirstScroll;
    const bool null = std::strcmp(plat::GpuBackendName(), "null") == 0;
    while (ScrollValue < kLastScroll) {
        KeepPlaying();
        // The null device records every call for the tests; emptied between
        // frames, so that its growing record does not count as the frame's.
        if (null) plat::NullGpuCalls().clear();
        const double cpu0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
        const double wall0 = Seconds(CLOCK_MONOTONIC);
        if (!Frame()) break;
        const double cpu = Seconds(CLOCK_THREAD_CPUTIME_ID) - cpu0;
        s_timing.cpu.push_back(cpu);
        s_timing.wall.push_back(Seconds(CLOCK_MONOTONIC) - wall0);
        const Field field = CountField();
        if (cpu > s_timing.worst) {
            s_timing.worst = cpu;
            s_timing.worstScroll = ScrollValue;
            s_timing.worstField = field;
        }
        if (field.enemies + field.bullets > s_timing.busiest.enemies + s_timing.busiest.bullets) {
            s_timing.busiest = field;
            s_timing.busiestScroll = ScrollValue;
            s_timing.busiestCpu = cpu;
            s_timing.busiestWall = s_timing.wall.back();
        }
    }
    // On into the boss's warning, skipped, and its fight.
    for (i32 f = 0; f < 600 && !bWarning && Frame(); ++f) KeepPlaying();
    plat::SetFakeScancode(SDL_SCANCODE_X, true);
    Frame();
    plat::SetFakeScancode(SDL_SCANCODE_X, false);
    for (i32 f = 0; f < kFightSettleFrames && Frame(); ++f) KeepPlaying();
    if (bWarning || Stage1BossBody.hitPoints < 0) {
        std::fprintf(stderr, "the boss fight did not start (warning %d)\n", bWarning);
    } else {
        FillField();
        static FieldSnapshot snapshot;
        Save(&snapshot);
        s_timing.fullField = CountField();
        for (i32 f = 0; f < kFullFrames; ++f) {
            KeepPlaying();
            Restore(snapshot);
            if (null) plat::NullGpuCalls().clear();
            if (!TimeFullFieldFrame()) break;
        }
    }
    plat::SetFakeScancode(SDL_SCANCODE_Z, false);
    Game_End();
    return 0;
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

double Mean(const std::vector<double>& v)
{
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

bool Run(const char* run)
{
    const bool bare = std::strcmp(run, "null-bare") == 0;
    const char* device = bare ? "null" : run;
    plat::NullGpu().record = !bare;
    s_timing = Timing{};
    GameState_Reset();
    PlayState_Reset();
    SceneNo = SCENE_STAGE1;
    CharaNo = 0;
    Credits = 3;
    plat::SetGpuBackend(device);
    static const KestGameHooks kHooks{Game_Configure, RunStage, Game_MessageHook};
    KestSystem::SetGameHooks(&kHooks);
    s_paced = 0;
    KestSystem::SetTimerSource(PacedClock, NoSleep);
    char name[] = "orvellis";
    char* argv[] = {name, nullptr};
    const int code = KestSystem::Main(nullptr, 1, argv);
    KestSystem::SetGameHooks(nullptr);
    KestSystem::SetTimerSource(nullptr, nullptr);
    plat::NullGpu().record = true;
    if (s_timing.cpu.empty()) {
        std::fprintf(stderr, "%s: the stage did not run (exit code %d)\n", run, code);
        return false;
    }
    const Timing& t = s_timing;
    std::printf("%s%s: %zu frames of scroll %.0f..%.0f\n", run,
                bare                            ? " (no call recorded)"
                : std::strcmp(run, "null") == 0 ? " (every call recorded)"
                                                : "",
                t.cpu.size(), kFirstScroll, kLastScroll);
    std::printf(
        "  CPU per frame: mean %.3f ms, median %.3f ms, 99th percentile %.3f ms, worst %.3f ms at scroll %.0f"
        " (%d enemies, %d bullets, %d shots)\n",
        Mean(t.cpu) * 1e3, Percentile(t.cpu, 0.5) * 1e3, Percentile(t.cpu, 0.99) * 1e3, t.worst * 1e3, t.worstScroll,
        t.worstField.enemies, t.worstField.bullets, t.worstField.shots);
    const double wallMean = Mean(t.wall), wallP99 = Percentile(t.wall, 0.99);
    std::printf(
        "  wall per frame: mean %.3f ms (%.0f frames per second), 99th percentile %.3f ms (%.0f frames per "
        "second)\n",
        wallMean * 1e3, 1.0 / std::max(wallMean, 1e-9), wallP99 * 1e3, 1.0 / std::max(wallP99, 1e-9));
    std::printf("  busiest frame, scroll %.0f (%d enemies, %d bullets, %d shots): CPU %.3f ms, wall %.3f ms\n",
                t.busiestScroll, t.busiest.enemies, t.busiest.bullets, t.busiest.shots, t.busiestCpu * 1e3,
                t.busiestWall * 1e3);
    if (!t.fullCpu.empty()) {
        const Field& f = t.fullField;
        std::printf("  boss fight, full field (%d enemies, %d bullets, %d shots, %d effects), %zu frames:\n", f.enemies,
                    f.bullets, f.shots, f.effects, t.fullCpu.size());
        std::printf(
            "    CPU per frame: mean %.3f ms, median %.3f ms, worst %.3f ms; wall per frame: mean %.3f ms"
            " (%.0f frames per second)\n",
            Mean(t.fullCpu) * 1e3, Percentile(t.fullCpu, 0.5) * 1e3, Percentile(t.fullCpu, 1.0) * 1e3,
            Mean(t.fullWall) * 1e3, 1.0 / std::max(Mean(t.fullWall), 1e-9));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("KEST_CLOCK", "virtual", 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("KEST_MSGBOX", "auto", 0);
    // A lock folder of its own: a copy of the game running beside the
    // benchmark is no second instance of this run.
    char lockFolder[] = "/tmp/orvellis-bench-XXXXXX";
    if (mkdtemp(lockFolder)) setenv("XDG_RUNTIME_DIR", lockFolder, 1);
    plat::SetFakeInput(true);
    plat::SetFakeFocus(true);
    std::vector<const char*> devices;
    for (int i = 1; i < argc; ++i) devices.push_back(argv[i]);
    if (devices.empty()) devices = {"null-bare", "null", "gl"};
    bool ok = true;
    for (const char* d : devices) ok &= Run(d);
    rmdir(lockFolder);
    return ok ? 0 : 1;
}
