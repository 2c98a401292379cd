// label: e2e
// Every scene's init on the built data set with one of its heap
// allocations refused: whatever the refused allocation was for (a file
// image, a slot, a list node), the scene starts without it, runs its
// frames, and its release hands back all it took; nothing is released
// twice, no guard word is damaged, and the engine shuts down with nothing
// left allocated.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "GameState.h"
#include "KestMemory.h"
#include "Scene.h"
#include "ScriptedRun.h"

namespace {

// The allocations the hook has seen on the thread that armed it (the
// music's streaming thread allocates at its own pace, so it is left out),
// where each was made, and the one of them it refuses (0: none).
struct FailPlan {
    std::thread::id thread;
    u32 seen = 0;
    u32 refuse = 0;
    bool refused = false;
    std::vector<std::string> sites;
};
FailPlan s_plan;

bool Refuse(u32, const char* file, i32 line)
{
    if (std::this_thread::get_id() != s_plan.thread) return false;
    if (s_plan.refuse == 0) s_plan.sites.push_back(std::string(file ? file : "") + ":" + std::to_string(line));
    if (++s_plan.seen != s_plan.refuse) return false;
    s_plan.refused = true;
    return true;
}

// Runs the scene's init under the hook; the allocations it made.
u32 InitRefusing(u32 refuse)
{
    s_plan = {std::this_thread::get_id(), 0, refuse, false, {}};
    KestMemory::SetFailHook(Refuse);
    Scene_Init();
    KestMemory::SetFailHook(nullptr);
    return s_plan.seen;
}

// Which allocations of an init to refuse, given where each was made: all
// of them in a short init; in a long one (the stages load some hundred
// files) the first made at each source line, so that every caller's
// failure path runs once, the last one, and a few spread in between.
std::vector<u32> Choices(const std::vector<std::string>& sites)
{
    constexpr u32 kAll = 32, kSpread = 8;
    const u32 count = static_cast<u32>(sites.size());
    std::vector<u32> n;
    if (count <= kAll) {
        for (u32 i = 1; i <= count; ++i) n.push_back(i);
        return n;
    }
    for (u32 i = 0; i < count; ++i)
        if (std::find(sites.begin(), sites.begin() + i, sites[i]) == sites.begin() + i) n.push_back(i + 1);
    for (u32 k = 1; k <= kSpread; ++k) n.push_back(count * k / (kSpread + 1));
    n.push_back(count);
    std::sort(n.begin(), n.end());
    n.erase(std::unique(n.begin(), n.end()), n.end());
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

TEST_P(SceneInitFaults, EachRefusedAllocationLeavesTheSceneRunningAndItsReleaseWhole)
{
    const SceneCase& c = GetParam();
    SceneNo = c.scene;
    CharaNo = c.chara;
    StoryNo = c.story;
    WeaponDemoNo = c.weapon;
    KeepPlayerAlive();
    constexpr u32 kFrames = 20;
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

        for (u32 n : choices) {
            SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
            InitRefusing(n);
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
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneInitFaults, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SceneCase>& info) { return info.param.name; });

}  // namespace
