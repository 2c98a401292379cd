// The soak: the whole game for 100,000 frames (about 28 minutes of play)
// on the virtual clock and the null device, with the built data set
// beside this tool, played by a seeded random pad script through every
// scene (GameSoak: menus, guided and reckless laps, lives lost, continues
// taken and refused), F1 every few hundred frames and a device loss every
// 1,000 frames. It prints what the run met, the resident memory, the
// engine heap in use and the null device's record every 5,000 frames, and
// how the resident memory moved after the first minute of play; it fails
// (exit code 1) when the program did not end with exit code 0, the heap's
// report at shutdown names a leak or a broken guard word, a scene hung,
// or the resident memory grew after the first minute (on the gl device,
// also when a title after the first lap finds more resident memory beside
// the engine heap, more of the allocator's bytes in use or more GL
// objects alive than the end of the first lap did).
//
// "gl" first plays the same run on the gl device (SDL's offscreen driver,
// Mesa's software GL when headless): its resident memory, the driver's
// included, must stay as flat after the first minute as on the null device.
//
// Its draws' combinations of states are made at the device's start from
// the list "gl_states" beside this tool (KEST_GL_STATES names another;
// empty, none), as the program does when given a list; a run without one
// learns them as it meets them.
//
//     build/bench_soak [gl] [FRAMES [SEED]]   (default: null 100000 1)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "GameSoak.h"

namespace {

u32 s_frames = 100000;
u32 s_seed = 1;
bool s_gl = false;

constexpr u32 kFirstMinute = 3600;
constexpr u32 kReportEvery = 5000;
// Resident memory beside the engine heap may move by this much after the
// first minute (the allocator's high-water mark as the scenes' sizes come
// and go) and still count as flat.
constexpr u64 kFlatKb = 8192;

class SoakBench : public GameSoak {};

TEST_F(SoakBench, Run)
{
    if (s_gl) UseGl();
    std::printf("%s device\n", s_gl ? "gl" : "null");
    const SoakFigures f = Soak(s_frames, s_seed);
    std::printf("%s", Describe(f).c_str());
    std::printf("%8s %12s %16s %12s %12s %11s\n", "frame", "resident kB", "of it heap pages", "the rest", "heap in use",
                "gpu record");
    for (const SoakSample& s : f.samples)
        if (s.frame % kReportEvery == 0 || s.frame == kFirstMinute / kSampleEvery * kSampleEvery)
            std::printf("%8u %12llu %16llu %12llu %12u %11zu\n", s.frame, static_cast<unsigned long long>(s.residentKb),
                        static_cast<unsigned long long>(s.heapResidentKb),
                        static_cast<unsigned long long>(s.residentKb - s.heapResidentKb), s.heapUsed, s.gpuCalls);

    // After the first minute: the resident memory's start, lowest, highest
    // and last figures, whole and without the engine heap's own block,
    // whose pages become resident as its roving first fit first reaches
    // them and never exceed the block.
    const SoakSample* start = nullptr;
    u64 low = ~u64{0}, high = 0, restLow = ~u64{0}, restHigh = 0, heapHigh = 0;
    for (const SoakSample& s : f.samples) {
        if (s.frame < kFirstMinute) continue;
        if (!start) start = &s;
        const u64 rest = s.residentKb - s.heapResidentKb;
        low = std::min(low, s.residentKb);
        high = std::max(high, s.residentKb);
        restLow = std::min(restLow, rest);
        restHigh = std::max(restHigh, rest);
        heapHigh = std::max(heapHigh, s.heapResidentKb);
    }
    if (start) {
        const auto kb = [](u64 v) { return static_cast<unsigned long long>(v); };
        const SoakSample& last = f.samples.back();
        std::printf("resident memory from frame %u on: %llu kB there, %llu to %llu kB, %llu kB at the end\n",
                    start->frame, kb(start->residentKb), kb(low), kb(high), kb(last.residentKb));
        std::printf("  the engine heap's pages: %llu kB there, at most %llu kB (its block: %llu kB)\n",
                    kb(start->heapResidentKb), kb(heapHigh), kb(f.heapBlockKb));
        std::printf("  the rest: %llu kB there, %llu to %llu kB, %llu kB at the end\n",
                    kb(start->residentKb - start->heapResidentKb), kb(restLow), kb(restHigh),
                    kb(last.residentKb - last.heapResidentKb));
        // On the gl device a scene first met after the first minute (stage 2
        // comes in the second lap) holds its pictures' storage while it runs,
        // so there the titles' figures below are the check instead.
        if (!s_gl) {
            EXPECT_LE(restHigh, start->residentKb - start->heapResidentKb + kFlatKb)
                << "the resident memory beside the engine heap grew after the first minute";
        }
    }
    std::printf("engine heap in use at each title:");
    for (u32 used : f.titleHeap) std::printf(" %u", used);
    for (u32 used : f.titleHeap) EXPECT_EQ(used, f.titleHeap.front()) << "the engine heap grew from lap to lap";
    std::printf("\nallocator bytes in use at each title:");
    for (size_t used : f.titleMalloc) std::printf(" %zu", used);
    std::printf("\nat each title's lowest, the allocator's bytes in use:");
    for (size_t used : f.titleLowMalloc) std::printf(" %zu", used);
    std::printf("\n  and the resident kB beside the engine heap:");
    for (u64 kb : f.titleLowRestKb) std::printf(" %llu", static_cast<unsigned long long>(kb));
    std::printf("\n");
    if (s_gl) {
        std::printf("gl objects at each title (textures renderbuffers buffers queries fences):");
        for (const plat::gl::GlLiveObjects& g : f.titleGl)
            std::printf("  %ld %ld %ld %ld %ld", g.textures, g.renderbuffers, g.buffers, g.queries, g.fences);
        std::printf("\n");
    }
    // On the gl device the driver's memory counts too. The first lap makes
    // what stays for the run (the driver's code for the states met, glyphs,
    // the spare depth storage); from its end on every title finds the
    // process as the second one did: the resident memory beside the engine
    // heap, the driver's storage and the allocator's free pages included,
    // the allocator's bytes in use and the GL objects alive.
    if (s_gl && f.titleLowMalloc.size() > 1) {
        const plat::gl::GlLiveObjects& second = f.titleGl[1];
        for (size_t i = 2; i < f.titleLowMalloc.size(); ++i) {
            EXPECT_LE(f.titleLowRestKb[i], f.titleLowRestKb[1] + kFlatKb)
                << "the resident memory beside the engine heap grew from the second title to title " << i + 1;
            EXPECT_LE(f.titleLowMalloc[i], f.titleLowMalloc[1] + kFlatKb * 1024)
                << "the allocator's bytes in use grew from the second title to title " << i + 1;
            const plat::gl::GlLiveObjects& g = f.titleGl[i];
            EXPECT_EQ(g.textures, second.textures) << "textures alive at title " << i + 1;
            EXPECT_EQ(g.buffers, second.buffers) << "buffers alive at title " << i + 1;
            EXPECT_EQ(g.queries, second.queries) << "queries alive at title " << i + 1;
            // Depth storage kept for the next surface and the fences of the
            // streams' segments stay within their bounds.
            EXPECT_LE(g.renderbuffers, second.renderbuffers + 8) << "renderbuffers alive at title " << i + 1;
            EXPECT_LE(g.fences, 16) << "fences alive at title " << i + 1;
        }
    }

    EXPECT_EQ(f.exitCode, 0);
    EXPECT_EQ(f.frames, s_frames) << "the run ended early";
    EXPECT_LE(f.longestStay, kMostFramesInAScene) << "a scene hung";
    EXPECT_TRUE(f.heapReported);
    for (const std::string& line : f.leaks) ADD_FAILURE() << line;
    EXPECT_EQ(f.guardFailures, 0u);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "gl") == 0) {
        s_gl = true;
        first = 2;
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        setenv("KEST_GL_STATES", (self.parent_path() / "gl_states").c_str(), 0);
        std::printf("gl state list: %s\n", std::getenv("KEST_GL_STATES"));
    }
    if (argc > first) s_frames = static_cast<u32>(std::strtoul(argv[first], nullptr, 10));
    if (argc > first + 1) s_seed = static_cast<u32>(std::strtoul(argv[first + 1], nullptr, 10));
    return RUN_ALL_TESTS();
}
