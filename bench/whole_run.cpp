// The whole game's frame times: the scripted run of the e2e tests (the
// title, the prologue, the character select, the story, stage 1 with its
// mid boss and boss, the sword demo, the stage select, the story, stage 2
// with its boss, the flame demo, the closing picture and the high-score
// table) played by the game harness on the built data set, on the gl
// device under SDL's offscreen driver (Mesa's software GL when headless),
// with the sound mixed by SDL's dummy output as in the program.
//
// The clock is real, but frames are not paced: the engine's frame sync
// sees exactly one 60 Hz period gone at each frame and never waits, so
// each frame's time is its work alone (message pump, move, draw, present).
// The boot runs on the virtual clock, so the run's random seed, and with
// it the run, is the same every time. Frames are counted under the scene
// that draws them: a scene's first frame holds the switch (the old scene's
// release and its own init, its loading included), reported apart.
//
//     taskset -c 0,1 build/bench_whole_run [gl|null] [--frames FILE] [--fragments] [--places] [--threads N]
//
// Each visit and each scene get their median, 99th percentile and worst
// frame, and the count of frames over the 60 Hz budget.
// --fragments counts the fragments the gl device shades in each frame and
// gives each scene's median, 99th percentile and largest count in screens
// of 640 x 480; the count waits for every frame's rasterising, so the
// times of such a run are not the program's.
// --frames writes every frame's scene, wall and CPU time (ms), the clock
// at its start (s, CLOCK_MONOTONIC, to find it in a profile) and the main
// thread's page faults during it, the screens of 640 x 480 its draws
// shaded (0 without --fragments), the C heap's use at its end (MiB) and
// the whole process's page faults during it, one a line.
// --threads N writes, for the run's first N frames, each thread's page
// faults in that frame by the thread's name (/proc/self/task), so that a
// frame's faults on the other threads (the warm-up worker's, a picture's
// decoder, the rasteriser's) show beside the main thread's.
// --places says where each scene's resident memory lay at its peak (the
// C heap, the engine heap, thread arenas, generated code, libraries),
// read from /proc/self/smaps whenever the resident memory grew by a MiB.
//
// The gl device keeps the combinations of states its draws compiled to in
// the list "gl_states" beside this tool (KEST_GL_STATES names others;
// empty, none) and makes them all at its start, as the program does when
// given a list: the first run after a build learns them, and its frames
// include the driver's first-use code generation; later runs show play
// without it. The report says which it was. A player's first run reads the
// list shipped with the game and keeps nothing: KEST_GL_STATES=$PWD/game/gl_states:
#include <gtest/gtest.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <filesystem>

#include "GameState.h"
#include "KestMemory.h"
#include "KestResidentMemory.h"
#include "KestSystem.h"
#include "ScriptedRun.h"
#include "platform/gpu/PlatGpuFragments.h"
#include "platform/gpu/gl/PlatGpuGlWarmUp.h"
#include "platform/os/PlatClock.h"
#include "platform/sound/PlatSound.h"

namespace {

const char* const kSceneNames[SCENE_COUNT] = {"title",        "-",       "prologue",       "character select",
                                              "stage select", "story",   "weapon demo",    "high scores",
                                              "stage 1",      "stage 2", "closing picture"};

// Where a process's resident memory lies, from /proc/self/smaps, in kB:
// the main C heap, the engine heap's block, the other anonymous memory
// (thread arenas, stacks, the driver's buffers) apart from the code made
// at run time (executable anonymous maps), and the mapped files: the code
// generator's library, the driver's and every other.
enum Where { kHeap, kEngine, kAnon, kMadeCode, kCodeLib, kDriverLib, kFiles, kWhereCount };
const char* const kWhereNames[kWhereCount] = {"heap", "engine", "anon", "jit", "llvm", "driver", "files"};
using Places = std::array<std::uint64_t, kWhereCount>;

Where WhereOf(const std::string& line, std::uintptr_t from, std::uintptr_t to)
{
    const auto* block = KestMemory::GetBlock();
    const auto engine = block ? reinterpret_cast<std::uintptr_t>(block->osBlock) : 0;
    if (engine >= from && engine < to) return kEngine;
    const std::size_t slash = line.find('/');
    if (slash == std::string::npos) {
        if (line.find("[heap]") != std::string::npos) return kHeap;
        return line.find(" r-xp ") != std::string::npos || line.find(" rwxp ") != std::string::npos ? kMadeCode : kAnon;
    }
    const std::string path = line.substr(slash);
    if (path.find("libLLVM") != std::string::npos) return kCodeLib;
    if (path.find("dri") != std::string::npos || path.find("gallium") != std::string::npos) return kDriverLib;
    return kFiles;
}

Places ResidentPlaces()
{
    Places places{};
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    Where where = kFiles;
    while (std::getline(smaps, line)) {
        unsigned long from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find(':') > line.find(' ')) {
            where = WhereOf(line, from, to);
        } else if (line.rfind("Rss:", 0) == 0) {
            places[where] += std::strtoull(line.c_str() + 4, nullptr, 10);
        }
    }
    return places;
}

// One visit of a scene: its frames' wall and CPU times in seconds, the
// first one being the switch into it.
struct Visit {
    i32 scene = -1;
    std::vector<double> frames, cpu, starts;
    std::vector<long> faults, processFaults;  // the main thread's and all threads'
    std::vector<double> screens;       // every frame's fragments, in screens
    std::vector<std::size_t> heapUse;  // the C heap's bytes handed out at each frame's end
    std::vector<double> fragments;     // per presented frame after the switch, in screens
    std::uint64_t residentPeakKb = 0, residentLastKb = 0;
    std::size_t heapInUse = 0, heapHeld = 0;  // the C heap's at the visit's last frame
    Places peakPlaces{};                      // where the resident memory lay at the peak
    std::uint64_t placesAtKb = 0;             // the resident memory when they were read
};

// The places are read again when the resident memory passed the last
// reading by this much (reading them costs a few ms).
constexpr std::uint64_t kPlacesStepKb = 1024;

std::vector<Visit> s_visits;
std::string s_device = "gl";
std::string s_framesFile;
bool s_countFragments = false;
bool s_places = false;
constexpr double kScreen = 640.0 * 480.0;
std::string s_states;  // what the gl device's state list held at the start

// The engine's frame clock while the run is timed: one period later at
// every frame, never slept on.
i64 s_paced = 0;
i64 PacedClock()
{
    return s_paced;
}
void NoSleep(u32) {}

double Seconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The main thread's (or the whole process's) page faults so far.
long Faults(int who = RUSAGE_THREAD)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Every thread's page faults so far, by thread id, with its name.
struct ThreadFaults {
    long id = 0, faults = 0;
    std::string name;
};
std::vector<ThreadFaults> EveryThreadsFaults()
{
    std::vector<ThreadFaults> threads;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // pid (name) state ppid pgrp session tty tpgid flags minflt cminflt majflt
        const std::size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        unsigned long minflt = 0, majflt = 0;
        if (std::sscanf(text.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %lu %*u %lu", &minflt, &majflt) != 2)
            continue;
        threads.push_back({std::atol(text.c_str()), long(minflt + majflt), text.substr(open + 1, close - open - 1)});
    }
    return threads;
}

// The first frames' page faults by thread (--threads): one line a frame.
int s_threadFrames = 0;
std::vector<ThreadFaults> s_threadsBefore;
std::vector<std::string> s_threadLines;
void NoteThreadFaults()
{
    std::vector<ThreadFaults> now = EveryThreadsFaults();
    std::string line = "  frame " + std::to_string(s_threadLines.size()) + ":";
    for (const ThreadFaults& t : now) {
        long before = 0;
        for (const ThreadFaults& b : s_threadsBefore)
            if (b.id == t.id) before = b.faults;
        if (t.faults > before) line += " " + t.name + "/" + std::to_string(t.id) + " " + std::to_string(t.faults - before);
    }
    s_threadLines.push_back(line);
    s_threadsBefore = std::move(now);
}

class WholeRunBench : public ScriptedRun {
protected:
    void SetUp() override
    {
        ScriptedRun::SetUp();
        plat::SetManualSink(false);  // the program's own sound output
    }
    void TearDown() override
    {
        KestSystem::SetTimerSource(nullptr, nullptr);
        ScriptedRun::TearDown();
    }
    bool RunFrame() override
    {
        if (!paced_) {
            paced_ = true;
            s_paced = KestSystem::GetSystemTime();
            plat::SetVirtualClock(false);
            KestSystem::SetTimerSource(PacedClock, NoSleep);
        }
        s_paced += KestSystem::GetTimerFrequency() / 60;
        const bool byThread = int(s_threadLines.size()) < s_threadFrames;
        if (byThread && s_threadsBefore.empty()) s_threadsBefore = EveryThreadsFaults();
        const long faultsBefore = Faults(), processFaultsBefore = Faults(RUSAGE_SELF);
        const double start = Seconds(CLOCK_MONOTONIC);
        const double cpuStart = Seconds(CLOCK_THREAD_CPUTIME_ID);
        const bool running = Step();
        const double cpu = Seconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
        const double time = Seconds(CLOCK_MONOTONIC) - start;
        std::uint32_t presented = 0;
        const std::uint64_t fragments = plat::GpuTakeFrameFragments(&presented);
        const bool switched = s_visits.empty() || s_visits.back().scene != SceneNo;
        if (switched) {
            s_visits.emplace_back();
            s_visits.back().scene = SceneNo;
        }
        Visit& visit = s_visits.back();
        if (presented > 0 && !switched) visit.fragments.push_back(static_cast<double>(fragments) / kScreen / presented);
        visit.frames.push_back(time);
        visit.cpu.push_back(cpu);
        visit.starts.push_back(start);
        visit.faults.push_back(Faults() - faultsBefore);
        visit.processFaults.push_back(Faults(RUSAGE_SELF) - processFaultsBefore);
        if (byThread) NoteThreadFaults();
        visit.screens.push_back(static_cast<double>(fragments) / kScreen);
        visit.residentLastKb = KestResidentKb();
        visit.residentPeakKb = std::max(visit.residentPeakKb, visit.residentLastKb);
        if (s_places && visit.residentLastKb >= visit.placesAtKb + kPlacesStepKb) {
            visit.peakPlaces = ResidentPlaces();
            visit.placesAtKb = visit.residentLastKb;
        }
        const struct mallinfo2 heap = mallinfo2();
        visit.heapInUse = heap.uordblks + heap.hblkhd;
        visit.heapHeld = heap.arena + heap.hblkhd;
        visit.heapUse.push_back(visit.heapInUse);
        return running;
    }
    bool paced_ = false;
};

TEST_F(WholeRunBench, TheWholeGame)
{
    if (s_device == "gl") UseGl();
    plat::SetGpuFragmentCounting(s_countFragments);
    RecordDraws(false);
    StartWholeRun();
    Boot([&] { PlayWholeRun(); });
}

// The value that `share` of the frames do not exceed (nearest rank).
double Percentile(std::vector<double> v, double share)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t rank = static_cast<size_t>(share * static_cast<double>(v.size()) + 0.999999);
    return v[std::min(v.size(), std::max<size_t>(rank, 1)) - 1];
}

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The figures of a visit's frames after its first.
struct Figures {
    double median = 0, p99 = 0, worst = 0, fps = 0;
    size_t worstAt = 0, over = 0;
};

constexpr double kFrameBudget = 1.0 / 60.0;

Figures Steady(const std::vector<double>& frames)
{
    Figures f;
    const std::vector<double> steady(frames.begin() + 1, frames.end());
    double sum = 0;
    for (size_t i = 0; i < steady.size(); ++i) {
        sum += steady[i];
        if (steady[i] > f.worst) {
            f.worst = steady[i];
            f.worstAt = i + 1;
        }
    }
    f.median = Median(steady);
    f.p99 = Percentile(steady, 0.99);
    f.over =
        static_cast<size_t>(std::count_if(steady.begin(), steady.end(), [](double t) { return t > kFrameBudget; }));
    f.fps = steady.empty() ? 0.0 : static_cast<double>(steady.size()) / std::max(sum, 1e-9);
    return f;
}

// Every scene's fragments per frame over all its visits.
void ReportFragments()
{
    std::vector<double> byScene[SCENE_COUNT];
    for (const Visit& v : s_visits) {
        if (v.scene >= 0 && v.scene < SCENE_COUNT)
            byScene[v.scene].insert(byScene[v.scene].end(), v.fragments.begin(), v.fragments.end());
    }
    std::printf(
        "fragments shaded per frame after the switch, in 640 x 480 screens (frame times above include\n"
        "the count's wait for each frame):\n");
    std::printf("  %-16s %6s %8s %8s %8s\n", "scene", "frames", "median", "p99", "max");
    for (i32 scene = 0; scene < SCENE_COUNT; ++scene) {
        const std::vector<double>& f = byScene[scene];
        if (f.empty()) continue;
        std::printf("  %-16s %6zu %8.2f %8.2f %8.2f\n", kSceneNames[scene], f.size(), Median(f), Percentile(f, 0.99),
                    *std::max_element(f.begin(), f.end()));
    }
}

// Frames after a scene's first that took more page faults than this are a
// burst: memory touched for the first time in the middle of play.
constexpr long kFaultBurst = 50;

// Each scene's resident memory (its visits' peak and the last one's end)
// and the frames after its first with a burst of page faults.
void ReportMemory()
{
    std::printf("resident memory (MiB) and page-fault bursts (frames after the switch over %ld faults):\n",
                kFaultBurst);
    std::printf("  %-16s %8s %8s %8s %8s %8s %8s %8s %8s\n", "scene", "peak", "end", "heap use", "heap", "bursts",
                "faults", "all: b.", "faults");
    for (i32 scene = 0; scene < SCENE_COUNT; ++scene) {
        std::uint64_t peak = 0, end = 0;
        std::size_t inUse = 0, held = 0;
        long bursts = 0, most = 0, allBursts = 0, allMost = 0;
        bool met = false;
        for (const Visit& v : s_visits) {
            if (v.scene != scene) continue;
            met = true;
            peak = std::max(peak, v.residentPeakKb);
            end = v.residentLastKb;
            inUse = v.heapInUse;
            held = v.heapHeld;
            for (size_t i = 1; i < v.faults.size(); ++i) {
                if (v.faults[i] > kFaultBurst) ++bursts;
                most = std::max(most, v.faults[i]);
                if (v.processFaults[i] > kFaultBurst) ++allBursts;
                allMost = std::max(allMost, v.processFaults[i]);
            }
        }
        if (!met) continue;
        std::printf("  %-16s %8.1f %8.1f %8.1f %8.1f %8ld %8ld %8ld %8ld\n", kSceneNames[scene],
                    static_cast<double>(peak) / 1024.0, static_cast<double>(end) / 1024.0,
                    static_cast<double>(inUse) / 1048576.0, static_cast<double>(held) / 1048576.0, bursts, most,
                    allBursts, allMost);
    }
    std::printf(
        "  (end, heap use, heap: at the last visit's last frame; heap use: the C heap's bytes handed out, heap: what\n"
        "   it holds from the system, all arenas; bursts, faults: the main thread's frames over the line and the most in\n"
        "   one frame after the switch; all: the same for the whole process's faults, every thread's)\n");
}

// Where each scene's resident memory lay at its peak (its visits' highest).
void ReportPlaces()
{
    std::printf("resident memory at each scene's peak by place (MiB):\n  %-16s", "scene");
    for (const char* name : kWhereNames) std::printf(" %7s", name);
    std::printf("\n");
    for (i32 scene = 0; scene < SCENE_COUNT; ++scene) {
        const Visit* peak = nullptr;
        for (const Visit& v : s_visits)
            if (v.scene == scene && (!peak || v.placesAtKb > peak->placesAtKb)) peak = &v;
        if (!peak) continue;
        std::printf("  %-16s", kSceneNames[scene]);
        for (std::uint64_t kb : peak->peakPlaces) std::printf(" %7.1f", static_cast<double>(kb) / 1024.0);
        std::printf("\n");
    }
    std::printf(
        "  (heap: the main C heap; engine: the engine heap's block; anon: other anonymous memory, thread arenas\n"
        "   and stacks among it; jit: executable anonymous memory, the driver's generated code; llvm, driver,\n"
        "   files: the code generator's library, the driver's and every other mapped file)\n");
}

void Report()
{
    std::printf("%s device, frames not paced, ms per frame (wall; main thread CPU):\n", s_device.c_str());
    if (s_device == "gl") std::printf("  %s\n", s_states.c_str());
    std::printf("  %-16s %6s %8s %8s %8s %6s %6s %8s %8s %8s %8s\n", "scene", "frames", "median", "p99", "worst", "at",
                "over", "fps", "first", "cpu med", "cpu max");
    double allWorst = 0, allCpuWorst = 0;
    // Every scene's steady frames over all its visits.
    std::vector<double> byScene[SCENE_COUNT];
    for (const Visit& v : s_visits) {
        const Figures wall = Steady(v.frames), cpu = Steady(v.cpu);
        allWorst = std::max(allWorst, wall.worst);
        allCpuWorst = std::max(allCpuWorst, cpu.worst);
        const bool known = v.scene >= 0 && v.scene < SCENE_COUNT;
        if (known) byScene[v.scene].insert(byScene[v.scene].end(), v.frames.begin() + 1, v.frames.end());
        const char* name = known ? kSceneNames[v.scene] : "?";
        std::printf("  %-16s %6zu %8.3f %8.3f %8.3f %6zu %6zu %8.0f %8.3f %8.3f %8.3f\n", name, v.frames.size(),
                    wall.median * 1e3, wall.p99 * 1e3, wall.worst * 1e3, wall.worstAt, wall.over, wall.fps,
                    v.frames.front() * 1e3, cpu.median * 1e3, cpu.worst * 1e3);
    }
    std::printf(
        "  (first: the scene's first frame, the switch into it, left out of the other figures;\n"
        "   p99: the 99th percentile; at: the worst frame's number within the visit;\n"
        "   over: frames over 16.7 ms; fps: frames over their summed wall time)\n");
    std::printf("per scene, every visit's frames after the switch, wall ms:\n");
    std::printf("  %-16s %6s %8s %8s %8s %6s\n", "scene", "frames", "median", "p99", "worst", "over");
    for (i32 scene = 0; scene < SCENE_COUNT; ++scene) {
        const std::vector<double>& f = byScene[scene];
        if (f.empty()) continue;
        const size_t over =
            static_cast<size_t>(std::count_if(f.begin(), f.end(), [](double t) { return t > kFrameBudget; }));
        std::printf("  %-16s %6zu %8.3f %8.3f %8.3f %6zu\n", kSceneNames[scene], f.size(), Median(f) * 1e3,
                    Percentile(f, 0.99) * 1e3, *std::max_element(f.begin(), f.end()) * 1e3, over);
    }
    std::printf("  worst frame after the switches: wall %.3f ms, main thread CPU %.3f ms (target: under 16.7 ms)\n",
                allWorst * 1e3, allCpuWorst * 1e3);
    ReportMemory();
    if (s_places) ReportPlaces();
    if (s_countFragments) ReportFragments();
    if (!s_threadLines.empty()) {
        std::printf("page faults by thread (name/id faults) in the run's first frames:\n");
        for (const std::string& line : s_threadLines) std::printf("%s\n", line.c_str());
    }
    if (!s_framesFile.empty()) {
        if (FILE* out = std::fopen(s_framesFile.c_str(), "w")) {
            for (const Visit& v : s_visits)
                for (size_t i = 0; i < v.frames.size(); ++i)
                    std::fprintf(out, "%d %.4f %.4f %.6f %ld %.4f %.2f %ld\n", v.scene, v.frames[i] * 1e3,
                                 v.cpu[i] * 1e3, v.starts[i], v.faults[i], v.screens[i],
                                 static_cast<double>(v.heapUse[i]) / 1048576.0, v.processFaults[i]);
            std::fclose(out);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            s_framesFile = argv[++i];
        } else if (std::strcmp(argv[i], "--places") == 0) {
            s_places = true;
        } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            s_threadFrames = std::max(0, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--fragments") == 0) {
            s_countFragments = true;
        } else if (std::strcmp(argv[i], "gl") == 0 || std::strcmp(argv[i], "null") == 0) {
            s_device = argv[i];
        } else {
            std::fprintf(stderr, "usage: %s [gl|null] [--frames FILE] [--fragments] [--places] [--threads N]\n",
                         argv[0]);
            return 2;
        }
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    setenv("KEST_GL_STATES", (self.parent_path() / "gl_states").c_str(), 0);
    const std::string lists = std::getenv("KEST_GL_STATES");
    plat::gl::GlWarmStates kept;
    std::string unread;
    for (const std::string& list : plat::gl::GlStateListPaths(lists)) {
        std::string why;
        if (!list.empty() && !kept.Load(list, &why)) unread += " (" + list + " not used: " + why + ")";
    }
    s_states = lists.empty() ? std::string("no state list: every combination of states is compiled at its first draw")
               : kept.All().empty()
                   ? "state list \"" + lists + "\": none yet" + unread + ", so this run learns the combinations"
                   : "state list \"" + lists + "\": " + std::to_string(kept.All().size()) +
                         " combinations made at the start" + unread;
    const int failed = RUN_ALL_TESTS();
    Report();
    return failed ? 1 : 0;
}
