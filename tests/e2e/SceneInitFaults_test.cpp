// label: e2e
// Every scene's init on the built data set with one of its heap
// allocations refused: whatever the refused allocation was for (a file
// image, a slot, a list node), the scene starts without it, runs its
// frames, and its release hands back all it took; nothing is released
// twice, no guard word is damaged, and the engine shuts down with nothing
// left allocated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "GameState.h"
#include "KestMemory.h"
#include "Scene.h"
#include "ScriptedRun.h"

namespace {

// The allocations the hook has seen on the thread that armed it (the
// music's streaming thread allocates at its own pace, so it is left out),
// where each was made, and the one of them it refuses (0: none), or the
// first it refuses when the heap stays full from there on.
struct FailPlan {
    std::thread::id thread;
    u32 seen = 0;
    u32 refuse = 0;
    bool onward = false;
    bool refused = false;
    std::vector<std::string> sites;
};
FailPlan s_plan;

bool Refuse(u32, const char* file, i32 line)
{
    if (std::this_thread::get_id() != s_plan.thread) return false;
    if (s_plan.refuse == 0) s_plan.sites.push_back(std::string(file ? file : "") + ":" + std::to_string(line));
    ++s_plan.seen;
    if (s_plan.refuse == 0 || s_plan.seen < s_plan.refuse) return false;
    if (s_plan.seen > s_plan.refuse && !s_plan.onward) return false;
    s_plan.refused = true;
    return true;
}

// Runs the scene's init under the hook; the allocations it made.
u32 InitRefusing(u32 refuse, bool onward = false)
{
    s_plan = {std::this_thread::get_id(), 0, refuse, onward, false, {}};
    KestMemory::SetFailHook(Refuse);
    Scene_Init();
    KestMemory::SetFailHook(nullptr);
    return s_plan.seen;
}

// Which allocations of an init to refuse, given where each was made: all
// of them in a short init; in a long one (the stages load some hundred
// files, and each model takes the same few allocations in turn) the first
// one made at each source line after each pair of lines before it, so
// that every step of every caller fails once, and the last one. The
// sanitizer build, some ten times slower, takes the first one at each
// source line alone.
#if defined(__SANITIZE_ADDRESS__)
constexpr u32 kLinesBefore = 0;
#else
constexpr u32 kLinesBefore = 2;
#endif

std::vector<u32> Choices(const std::vector<std::string>& sites)
{
    constexpr u32 kAll = 32;
    const u32 count = static_cast<u32>(sites.size());
    std::vector<u32> n;
    if (count <= kAll) {
        for (u32 i = 1; i <= count; ++i) n.push_back(i);
        return n;
    }
    std::set<std::string> steps;
    for (u32 i = 0; i < count; ++i) {
        std::string step = sites[i];
        for (u32 b = 1; b <= kLinesBefore; ++b) step += " " + (i >= b ? sites[i - b] : std::string());
        if (steps.insert(step).second) n.push_back(i + 1);
    }
    if (n.back() != count) n.push_back(count);
    return n;
}

struct SceneCase {
    const char* name;
    i32 scene;
    i32 chara;
    i32 story;
    i32 weapon;
};

const SceneCase kCases[] = {
    {"title", SCENE_TITLE, 0, 0, 0},
    {"highscores", SCENE_HIGH_SCORE, 0, 0, 0},
    {"prologue", SCENE_PROLOGUE, 0, 0, 0},
    {"charaselect", SCENE_CHARA_SELECT, 0, 0, 0},
    {"storydemo", SCENE_DEMO, 1, 0, 0},
    {"stage1", SCENE_STAGE1, 0, 0, 0},
    {"weapondemo", SCENE_WEAPON_DEMO, 0, 0, 0},
    {"stageselect", SCENE_STAGE_SELECT, 0, 1, 0},
    {"stage2", SCENE_STAGE2, 2, 2, 1},
    {"ending", SCENE_ENDING, 0, 3, 1},
};

class SceneInitFaults : public ScriptedRun, public ::testing::WithParamInterface<SceneCase> {};

u32 HeapUsed()
{
    return KestMemory::GetBlock()->used;
}

// The kinds of the objects the engine's managers still held at shutdown
// ("Texture Destroy [ No.3 ]" for each), in order.
std::vector<std::string> LeftAtShutdown(const std::string& log)
{
    static constexpr char kMark[] = " Destroy [ No.";
    std::vector<std::string> kinds;
    for (size_t at = log.find(kMark); at != std::string::npos; at = log.find(kMark, at + 1)) {
        size_t start = at;
        while (start > 0 && std::isalnum(static_cast<unsigned char>(log[start - 1]))) --start;
        kinds.push_back(log.substr(start, at - start));
    }
    return kinds;
}

TEST_P(SceneInitFaults, EachRefusedAllocationLeavesTheSceneRunningAndItsReleaseWhole)
{
    const SceneCase& c = GetParam();
    SceneNo = c.scene;
    CharaNo = c.chara;
    StoryNo = c.story;
    WeaponDemoNo = c.weapon;
    KeepPlayerAlive();
    constexpr u32 kFrames = 60;
    Boot([&] {
        Scene_Release();
        const u32 before = HeapUsed();
        const u32 count = InitRefusing(0);
        ASSERT_GT(count, 0u);
        const std::vector<u32> choices = Choices(s_plan.sites);
        ASSERT_TRUE(Step(kFrames));
        Scene_Release();
        SceneNo = c.scene;
        ASSERT_EQ(HeapUsed(), before) << "the release of a whole init";

        // Each chosen allocation refused alone, then the heap full from the
        // first allocation on and from the middle one on.
        std::vector<std::pair<u32, bool>> runs;
        for (u32 n : choices) runs.push_back({n, false});
        runs.push_back({1, true});
        if (count > 1) runs.push_back({(count + 1) / 2, true});
        for (const auto& [n, onward] : runs) {
            SCOPED_TRACE("allocation " + std::to_string(n) + (onward ? " on" : "") + " of " + std::to_string(count));
            InitRefusing(n, onward);
            EXPECT_TRUE(s_plan.refused);
            ASSERT_TRUE(Step(kFrames)) << "the program ended";
            EXPECT_EQ(SceneNo, c.scene);
            Scene_Release();
            SceneNo = c.scene;
            EXPECT_EQ(HeapUsed(), before);
            ASSERT_TRUE(KestMemory::CheckGuard());
            ASSERT_EQ(Log().find("Memory DoubleFree"), std::string::npos);
        }
        Scene_Init();
        EXPECT_TRUE(Step(kFrames));
    });
    const std::string log = Log();
    EXPECT_EQ(log.find("MemoryLeak"), std::string::npos);
    EXPECT_EQ(log.find("Memory OverAccess"), std::string::npos);
    EXPECT_EQ(log.find("Memory DoubleFree"), std::string::npos);
    // Every object a failed init made went back to its manager; only the
    // game's own camera and depth surface live until the engine ends.
    EXPECT_EQ(LeftAtShutdown(log), (std::vector<std::string>{"Camera", "Surface"}));
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneInitFaults, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SceneCase>& info) { return info.param.name; });

}  // namespace
