// The soak: the whole game for a long run of frames on the virtual clock,
// played by a seeded random pad script that still presses through every
// menu, so that a run goes from the title through the stages to the
// high-score table and back to the title many times; F1 switches the
// screen mode every few hundred frames and the device is lost every 1,000
// frames. Laps take turns. A reckless lap plays the stages at random,
// mostly walking into the nearest bullet, each credit on its last life: it
// loses lives, takes its first continue, mostly refuses the later ones and
// runs out to the high scores. Two guided laps follow (the scripted stage
// players, kept alive but for one stretch of stage 1 that ends in a
// continue); they reach stage 2 and its boss, the ending and the table.
// Every fourth title waits untouched until it shows the high scores by
// itself. Every other scene gets random chords of arrows and buttons; the
// title's menu and the continue prompt are pushed through one push at a
// time, from what they show, so that the menu's exit row is never chosen.
//
// What the run met and what its memory did is kept in SoakFigures: the
// resident memory of the process (and of it the engine heap's pages), the
// engine heap in use and the null device's record, sampled every 500
// frames, and on the first frame of every title the engine heap and the
// C++ allocator in use, the resident memory and the gl device's objects.
#pragma once

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Continue.h"
#include "EnemyBullet.h"
#include "KestKeys.h"
#include "KestMemory.h"
#include "KestResidentMemory.h"
#include "ScriptedRun.h"
#include "Stage2Boss.h"
#include "Title.h"
#include "platform/gpu/PlatGpu.h"
#include "platform/gpu/gl/PlatGpuGlResources.h"
#include "platform/gpu/null/PlatGpuNull.h"
#include "platform/window/PlatMessageBox.h"
#include "platform/window/PlatWindow.h"

struct SoakSample {
    u32 frame = 0;
    u64 residentKb = 0;      // the process's resident memory
    u64 heapResidentKb = 0;  // of it, the engine heap's pages
    u32 heapUsed = 0;        // bytes of the engine heap in use
    size_t gpuCalls = 0;     // lines of the null device's record
};

struct SoakFigures {
    u32 frames = 0;
    i32 exitCode = -1;
    u32 entered[SCENE_COUNT] = {};  // how often each scene was switched to
    u32 laps = 0;                   // titles after the first
    u32 hits = 0;                   // lives lost
    u32 prompts = 0, continued = 0, refused = 0;
    u32 stage2Bosses = 0;  // stage 2's warnings, each the start of its boss
    u32 screenSwitches = 0, deviceLosses = 0;
    u32 keyConfigs = 0;     // openings of the title's key-configuration panel
    u32 guardFailures = 0;  // heap checks that found a guard word broken
    u32 longestStay = 0;    // the most frames of one visit to one scene
    i32 longestScene = -1;
    std::vector<SoakSample> samples;
    u64 heapBlockKb = 0;              // the engine heap's whole block
    std::vector<u32> titleHeap;       // the engine heap in use on each title's first frame
    std::vector<size_t> titleMalloc;  // the C++ allocator's bytes in use then
    std::vector<plat::gl::GlLiveObjects> titleGl;  // the gl device's objects alive then
    // The lowest figures over each visit of the title: its first frames
    // still hold memory of the scenes before it, which goes within a few
    // hundred frames; what a title keeps is what the run keeps.
    std::vector<size_t> titleLowMalloc;  // the C++ allocator's bytes in use
    std::vector<u64> titleLowRestKb;     // the resident memory beside the engine heap's pages
    std::vector<std::string> leaks;   // the heap's leak and guard lines from the log
    bool heapReported = false;        // the heap's report at shutdown was written
    std::string hang;                 // the game's state when a scene hung
};

class GameSoak : public ScriptedRun {
protected:
    // A scene visit longer than this counts as a hang and ends the run.
    static constexpr u32 kMostFramesInAScene = 20000;
    static constexpr u32 kDeviceLossEvery = 1000;
    static constexpr u32 kSampleEvery = 500;
    static constexpr u32 kShortestLap = 100;  // no lap from title to title is shorter

    // Plays `frames` frames from program start with the random script of
    // `seed`; the program then ends along its normal path. The whole run,
    // its shutdown and its log are in the figures.
    SoakFigures Soak(u32 frames, u32 seed)
    {
        figures_ = SoakFigures{};
        // Room for every figure up front: the run's own records do not
        // grow while it measures the memory.
        figures_.samples.reserve(frames / kSampleEvery + 1);
        figures_.titleHeap.reserve(frames / kShortestLap + 1);
        figures_.titleMalloc.reserve(frames / kShortestLap + 1);
        figures_.titleGl.reserve(frames / kShortestLap + 1);
        figures_.titleLowMalloc.reserve(frames / kShortestLap + 1);
        figures_.titleLowRestKb.reserve(frames / kShortestLap + 1);
        random_.seed(seed);
        SceneNo = SCENE_TITLE;
        plat::QueueMessageBoxAnswer(plat::kAnswerNo);
        figures_.exitCode = Boot([&] {
            StartLap();
            for (u32 i = 0; i < frames; ++i) {
                if (!SoakFrame()) break;
                if (figures_.longestStay > kMostFramesInAScene) {
                    figures_.hang = StateLine();
                    break;
                }
            }
            // The end of the run as a player ends it: the window closed, and
            // the program ends within a few seconds' frames.
            plat::PostMessage(plat::MainWindow(), plat::kMsgClose, 0, 0);
            u32 closing = 0;
            while (Step()) {
                if (++closing == 600) {
                    figures_.hang = "the program did not end after its window closed";
                    break;
                }
            }
        });
        ReadHeapReport();
        return figures_;
    }

    // The resident memory of this process, in kilobytes.
    static u64 ResidentKb() { return KestResidentKb(); }

    // The resident part of the engine heap's block, in kilobytes. The heap
    // takes its whole block from the system at once; a page of it becomes
    // resident when an allocation first reaches it, so the heap's share of
    // the resident memory grows until its roving first fit has been round
    // the block, and stays at most the block's size.
    static u64 HeapResidentKb()
    {
        const KestMemoryBlock* block = KestMemory::GetBlock();
        if (!block || !block->area) return 0;
        const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block->area) & ~(page - 1);
        const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(block->area) + block->heapSize;
        std::vector<unsigned char> pages((end - start + page - 1) / page);
        if (mincore(reinterpret_cast<void*>(start), end - start, pages.data()) != 0) return 0;
        u64 resident = 0;
        for (unsigned char p : pages) resident += p & 1;
        return resident * page / 1024;
    }

    // The figures as lines for a report.
    static std::string Describe(const SoakFigures& f)
    {
        static const char* const kNames[SCENE_COUNT] = {"title", "-", "prologue", "character select", "stage select",
                                                         "story", "weapon demo", "high scores", "stage 1", "stage 2",
                                                         "ending"};
        std::string out;
        char line[256];
        std::snprintf(line, sizeof line,
                      "%u frames, exit code %d, %u laps; %u lives lost, %u continue prompts (%u taken, %u refused), "
                      "%u stage-2 bosses, %u key configurations; %u screen switches, %u device losses; longest scene visit "
                      "%u frames (%s)\n",
                      f.frames, f.exitCode, f.laps, f.hits, f.prompts, f.continued, f.refused, f.stage2Bosses,
                      f.keyConfigs, f.screenSwitches, f.deviceLosses, f.longestStay,
                      f.longestScene >= 0 ? kNames[f.longestScene] : "-");
        out += line;
        if (!f.hang.empty()) out += "hung: " + f.hang + "\n";
        out += "scenes entered:";
        for (i32 n = 0; n < SCENE_COUNT; ++n) {
            if (n == SCENE_NONE) continue;
            std::snprintf(line, sizeof line, " %s %u%s", kNames[n], f.entered[n], n + 1 < SCENE_COUNT ? "," : "\n");
            out += line;
        }
        return out;
    }

private:
    enum class Lap { kGuided, kReckless };

    // The state a hang is described by.
    std::string StateLine() const
    {
        char line[320];
        std::snprintf(line, sizeof line,
                      "scene %d, lap %s, character %d, scroll %.0f, talk %d (line %d), warning %d, game over %d, "
                      "tally %d, lives %d, credits %d, player at %.0f,%.0f; mid-boss %d, stage-1 boss %d %d %d, "
                      "stage-2 boss %d %d (phase %d)",
                      SceneNo, lap_ == Lap::kGuided ? "guided" : "reckless", CharaNo, ScrollValue, bDemo, strNo,
                      bWarning, bGameOver, bTally, Player.lives, Credits, Player.x, Player.y, MidBoss.hitPoints,
                      Stage1BossBody.hitPoints, Stage1BossRArm.hitPoints, Stage1BossLArm.hitPoints,
                      Stage2BossHead.hitPoints, Stage2BossBody.hitPoints, Stage2BossPhase);
        return line;
    }

    // One frame: the faults due, the pads, the frame, what it showed.
    bool SoakFrame()
    {
        const u32 f = Frame();
        if (f > 0 && f % kDeviceLossEvery == 0) {
            plat::GpuForceDeviceLost();
            ++figures_.deviceLosses;
        }
        if (f >= nextScreenSwitch_) {
            PostKeyDown(KestVK::F1);
            ++figures_.screenSwitches;
            nextScreenSwitch_ = f + Between(200, 600);
        }
        const i32 scene = SceneNo;
        const i32 hitBefore = Player.hitFlag;
        const i32 gameOverBefore = bGameOver;
        const i32 warningBefore = bWarning;
        HoldPad(Pads());
        if (!Step()) return false;
        ++figures_.frames;
        ClearSoundLog();

        if (SceneNo != scene) {
            ++figures_.entered[SceneNo];
            stay_ = 0;
            if (SceneNo == SCENE_TITLE) {
                ++figures_.laps;
                StartLap();
            }
        }
        if (++stay_ > figures_.longestStay) {
            figures_.longestStay = stay_;
            figures_.longestScene = SceneNo;
        }
        if (SceneNo == SCENE_TITLE && stay_ == 1) {
            // The null device's record is emptied first: what it holds
            // depends on the calls of the last frames, not on what is alive.
            plat::NullGpuCalls().clear();
            figures_.titleHeap.push_back(KestMemory::GetBlock()->used);
            figures_.titleMalloc.push_back(mallinfo2().uordblks);
            figures_.titleGl.push_back(plat::gl::GlLive());
            figures_.titleLowMalloc.push_back(figures_.titleMalloc.back());
            figures_.titleLowRestKb.push_back(ResidentKb() - HeapResidentKb());
        } else if (SceneNo == SCENE_TITLE && !figures_.titleLowMalloc.empty()) {
            figures_.titleLowMalloc.back() = std::min(figures_.titleLowMalloc.back(), mallinfo2().uordblks);
            figures_.titleLowRestKb.back() = std::min(figures_.titleLowRestKb.back(), ResidentKb() - HeapResidentKb());
        }
        const bool playing = SceneNo == SCENE_STAGE1 || SceneNo == SCENE_STAGE2;
        if (playing && SceneNo == scene) {
            if (Player.hitFlag && !hitBefore) ++figures_.hits;
            if (bGameOver && !gameOverBefore && Credits >= 1) ++figures_.prompts;
            if (SceneNo == SCENE_STAGE2 && bWarning && !warningBefore) ++figures_.stage2Bosses;
        }
        if (Frame() % kSampleEvery == 0) {
            figures_.heapBlockKb = KestMemory::GetBlock()->heapSize / 1024;
            if (!KestMemory::CheckGuard()) ++figures_.guardFailures;
            figures_.samples.push_back(
                {Frame(), ResidentKb(), HeapResidentKb(), KestMemory::GetBlock()->used, plat::NullGpuCalls().size()});
        }
        return true;
    }

    void StartLap()
    {
        // A reckless lap, then two guided ones; every fourth title idles.
        lap_ = figures_.laps % 3 == 0 ? Lap::kReckless : Lap::kGuided;
        idleTitle_ = figures_.laps % 4 == 2;
        menuDwell_ = Between(30, 400);
        keyConfigOnce_ = Chance(0.3);
        dyingDone_ = false;
        promptSeen_ = false;
        KeepPlayerAlive(lap_ == Lap::kGuided);
    }

    u32 Pads()
    {
        switch (SceneNo) {
            case SCENE_TITLE:
                return TitlePads();
            case SCENE_STAGE1:
            case SCENE_STAGE2:
                return StagePads();
            default:
                return Chord();
        }
    }

    // ---- The title ------------------------------------------------------
    // One push at a time, held for two frames (the menu's arrows move on
    // the second) and let go for two. No shot is ever let go while the
    // menu's cursor may stand on the exit row: each push is chosen after
    // the cursor was seen where it needs it.
    u32 TitlePads()
    {
        const u32 phase = Frame() % 4;
        if (phase == 1) return titlePush_;
        if (phase != 0) return 0;
        if (KeyConfigShown()) {
            if (!panelShown_) ++figures_.keyConfigs;
            panelShown_ = true;
            titlePush_ = KeyConfigPads();
        } else {
            panelShown_ = false;
            titlePush_ = MenuPads();
        }
        return titlePush_;
    }
    u32 MenuPads()
    {
        const i32 row = MenuRow();
        if (idleTitle_ || row < 0 || stay_ < menuDwell_) return 0;
        const i32 target = keyConfigOnce_ ? TITLE_ROW_KEY_CONFIG : TITLE_ROW_START;
        if (row == TITLE_ROW_EXIT) return PadBit(kDown);  // wraps round to the start
        if (row != target) return PadBit(row < target ? kDown : kUp);
        if (keyConfigOnce_) keyConfigOnce_ = false;  // the panel opens on this push
        return PadBit(GAME_BUTTON_SHOT);
    }
    // The menu's cursor row as the last frame drew it; -1 while not drawn.
    i32 MenuRow() const
    {
        for (const GameDraw& d : Draws()) {
            if (d.handle != KEST_NONE || !d.screen || d.position.x != 200.0f || d.position.w != 240.0f) continue;
            return static_cast<i32>((d.position.y - 319.0f) / 39.0f + 0.5f);
        }
        return -1;
    }
    bool KeyConfigShown() const
    {
        for (const GameDraw& d : Draws())
            if (d.texture == "KeyConfig.png") return true;
        return false;
    }
    // The panel: one button or arrow at a time. A released button sets the
    // row's value and counts the row up, and closes the panel on the end
    // row; past the end row no cursor shows, and up brings the row back.
    u32 KeyConfigPads()
    {
        const i32 row = KeyConfigRow();
        if (row < 0) return PadBit(kUp);
        if (Chance(0.2)) return PadBit(Chance(0.5) ? kUp : kDown);
        return PadBit(GAME_BUTTON_SHOT + Between(0, 4));
    }
    // The panel's row as its cursor shows it: 0 to 3, 4 the end row; -1
    // without a cursor.
    i32 KeyConfigRow() const
    {
        static constexpr f32 kRowTops[] = {130.0f, 195.0f, 259.0f, 323.0f};
        for (const GameDraw& d : Draws()) {
            if (d.handle != KEST_NONE || !d.screen) continue;
            if (d.position.x == 270.0f && d.position.y == 420.0f && d.position.w == 100.0f) return 4;
            if (d.position.x != 370.0f || d.position.w != 75.0f) continue;
            for (i32 r = 0; r < 4; ++r)
                if (d.position.y == kRowTops[r]) return r;
        }
        return -1;
    }

    // ---- The stages -----------------------------------------------------
    u32 StagePads()
    {
        if (bGameOver) return ContinuePads();
        chosen_ = false;
        if (lap_ == Lap::kGuided) {
            SkipEmptyScroll();
            // One stretch of stage 1 is played for real: from the mid-boss
            // on, the next hit ends the last life and the continue prompt
            // comes; taking it keeps the run going.
            if (SceneNo == SCENE_STAGE1 && !dyingDone_ && ScrollValue > 3150.0f && !bDemo) {
                KeepPlayerAlive(false);
                if (Player.lives > 1) Player.lives = 1;
            }
            return (SceneNo == SCENE_STAGE1 ? Stage1Pads(Frame()) : Stage2Pads(Frame())) |
                   (Chance(0.01) ? PadBit(GAME_BUTTON_BOMB) : 0);
        }
        // Each credit of a reckless lap is played on its last life, so
        // that its deaths, continues and game over come soon.
        if (Player.lives > 1 && !bRevival) Player.lives = 1;
        if (bTally || bDemo) return Frame() % 2 == 0 ? PadBit(GAME_BUTTON_SHOT) : 0;
        // Fire held most of the time, the rest at random; mostly walking
        // into the nearest bullet.
        const u32 chord = Chord();
        const u32 arrows = seeking_ ? Seek() : chord & kArrows;
        return arrows | (chord & ~kArrows) | (Chance(0.8) ? PadBit(GAME_BUTTON_SHOT) : 0);
    }
    // The arrows toward the enemy bullet nearest to the player.
    static u32 Seek()
    {
        const EnemyBullet* nearest = nullptr;
        f32 best = 0.0f;
        const auto look = [&](const EnemyBullet& b) {
            if (!b.active) return;
            const f32 dx = b.x - Player.x, dy = b.y - Player.y;
            if (nearest && dx * dx + dy * dy >= best) return;
            nearest = &b;
            best = dx * dx + dy * dy;
        };
        for (const auto& pool : BulletPools)
            for (const EnemyBullet& b : pool) look(b);
        for (const auto& pool : BossBulletPools)
            for (const EnemyBullet& b : pool) look(b);
        // The sprite's centre onto the bullet.
        return nearest ? Toward(nearest->x - kPlayerWidth / 2.0f, nearest->y - kPlayerHeight / 2.0f) : 0u;
    }
    // The prompt: yes on guided laps, at random on reckless ones; the
    // cursor is moved there, then the choice pushed, once.
    u32 ContinuePads()
    {
        if (Credits < 1 || ContinueFrames < kContinueInputFrame || chosen_) return 0;
        if (!deciding_) {
            deciding_ = true;
            // A reckless lap takes its first continue, then mostly refuses.
            wantYes_ = lap_ == Lap::kGuided || !promptSeen_ || Chance(0.3);
            promptSeen_ = true;
        }
        if (Frame() % 2 != 0) return 0;
        const i32 want = wantYes_ ? 0 : 1;
        if (ContinueCursor != want) return PadBit(kRight);
        chosen_ = true;
        deciding_ = false;
        if (wantYes_) {
            ++figures_.continued;
            dyingDone_ = true;
            KeepPlayerAlive(lap_ == Lap::kGuided);
        } else {
            ++figures_.refused;
        }
        return PadBit(GAME_BUTTON_SHOT);
    }

    // ---- Random chords --------------------------------------------------
    static constexpr u32 kArrows = 0x0F;
    static constexpr u32 kButtons = 0x1F0;  // pad bits 4-8
    // A random set of arrows and buttons, held for 2 to 24 frames.
    u32 Chord()
    {
        if (Frame() >= chordUntil_) {
            chord_ = 0;
            for (u32 bit = 0; bit < 4; ++bit)
                if (Chance(0.25)) chord_ |= PadBit(bit);
            if (Chance(0.5)) chord_ |= PadBit(GAME_BUTTON_SHOT);
            if (Chance(0.08)) chord_ |= PadBit(GAME_BUTTON_BOMB);
            if (Chance(0.1)) chord_ |= PadBit(GAME_BUTTON_SPECIAL);
            if (Chance(0.03)) chord_ |= PadBit(7) | PadBit(8);
            chordUntil_ = Frame() + Between(2, 24);
            seeking_ = Chance(0.7);
        }
        return chord_;
    }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < p; }
    u32 Between(u32 low, u32 high) { return std::uniform_int_distribution<u32>(low, high)(random_); }

    void ReadHeapReport()
    {
        const std::string log = Log();
        figures_.heapReported = log.find("HEADER COUNT") != std::string::npos;
        for (const char* mark : {"MemoryLeak", "Memory OverAccess"}) {
            for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
                figures_.leaks.push_back(log.substr(at, log.find('\n', at) - at));
        }
    }

    SoakFigures figures_;
    std::mt19937 random_;
    Lap lap_ = Lap::kGuided;
    bool idleTitle_ = false, keyConfigOnce_ = false, dyingDone_ = false;
    bool panelShown_ = false;
    u32 titlePush_ = 0;
    bool deciding_ = false, wantYes_ = false, chosen_ = false, promptSeen_ = false, seeking_ = false;
    u32 menuDwell_ = 0, stay_ = 0;
    u32 chord_ = 0, chordUntil_ = 0;
    u32 nextScreenSwitch_ = 300;
};
