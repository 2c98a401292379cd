// label: game
// The stage runner's tables on the harness: each stage's models load in
// the order of its init and go back in the order of its release; each
// stage's sound slots hold the files every stage shares (the character's
// own by CharaNo) and the stage's own; each stage's debug watch prints its
// own lines in its order; a step that ends the scene is the frame's last.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bomb.h"
#include "GameHarness.h"
#include "GameState.h"
#include "KestDebug.h"
#include "KestSound.h"
#include "KestSoundFixtures.h"
#include "KestXFixtures.h"
#include "Scene.h"
#include "SoundTable.h"
#include "Stage.h"
#include "Stage1.h"
#include "Stage1Boss.h"
#include "Stage1Internal.h"
#include "Stage2.h"
#include "Stage2Boss.h"
#include "StageRunner.h"
#include "platform/window/PlatWindow.h"

namespace {

// Checks the stage runner's tables by running them on the game harness and reading back what they
// leave: log lines, handles in the global tables, debug lines and a trace of steps. A test sets
// the globals first, as SceneNo picks what Boot starts, and does its checks in the lambda given to
// Boot, when the scene's init has already run. The model and watch tests boot the two stages
// themselves; the sound and step tests boot SCENE_NONE and hand a table straight to the runner's
// functions.
class StageRunnerTest : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        CharaNo = 0;
        Credits = 3;
    }
    void WriteSound(const std::string& name)
    {
        // The length test comes first because name.size() - 4 would wrap round for a shorter name.
        // Names without the ending get a WAV clip.
        const bool ogg = name.size() > 4 && name.compare(name.size() - 4, 4, ".ogg") == 0;
        WriteDataFile("sound/" + name, ogg ? KestMakeOggClip(2000) : KestMakeWavClip(500));
    }
};

// A model of a stage: its file and where its handle is kept.
struct ModelAt {
    const char* file;
    // A pointer, because the case tables are built before Boot: the handle has to be read after
    // the init has filled it and again after the release.
    KestHandle* handle;
};
struct ModelCase {
    i32 scene;
    std::vector<ModelAt> loaded;  // in the order the init loads them
    std::vector<const char*> released;
};

TEST_F(StageRunnerTest, ModelsLoadInTheOrderOfTheInitAndGoBackInTheOrderOfTheRelease)
{
    const ModelCase cases[] = {
        {SCENE_STAGE1,
         {{"Chara3Bomb.x", &BombModel},
          {"Stage1BossBody.x", &Stage1BossBody.model},
          {"Stage1BossRArm.x", &Stage1BossRArm.model},
          {"Stage1BossLArm.x", &Stage1BossLArm.model},
          {"Stage1Ground.x", &CurrentStage.ground},
          {"Warning.x", &CurrentStage.warning},
          {"Stage1Jewel.x", &Stage1.jewel}},
         {"Stage1Ground.x", "Stage1BossBody.x", "Stage1BossRArm.x", "Stage1BossLArm.x", "Warning.x", "Stage1Jewel.x",
          "Chara3Bomb.x"}},
        {SCENE_STAGE2,
         {{"Chara3Bomb.x", &BombModel},
          {"Warning.x", &CurrentStage.warning},
          {"Stage2Ground.x", &CurrentStage.ground},
          {"Stage2BossHead.x", &Stage2BossHead.model},
          {"Stage2BossBody.x", &Stage2BossBody.model},
          {"Stage2BossRArm.x", &Stage2BossRArm.model},
          {"Stage2BossLArm.x", &Stage2BossLArm.model},
          {"Stage2BossRHand.x", &Stage2BossRHand.model},
          {"Stage2BossLHand.x", &Stage2BossLHand.model}},
         {"Stage2Ground.x", "Warning.x", "Stage2BossHead.x", "Stage2BossBody.x", "Stage2BossRArm.x", "Stage2BossLArm.x",
          "Stage2BossRHand.x", "Stage2BossLHand.x", "Chara3Bomb.x"}},
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.scene);
        // Every model is the same cube; the test tells them apart by file name and handle.
        for (const ModelAt& m : c.loaded) WriteDataFile(std::string("model/") + m.file, KestXCube(1.0f, 0xFF00FF00));
        SceneNo = c.scene;
        Boot([&] {
            const std::string log = Log();
            size_t last = 0;
            std::vector<std::pair<std::string, KestHandle>> handles;
            for (const ModelAt& m : c.loaded) {
                // The brackets and spaces are part of the search, so a name is matched whole and
                // not as the tail of a longer one.
                const size_t at = log.find(std::string("[ ") + m.file + " ]");
                ASSERT_NE(at, std::string::npos) << m.file;
                EXPECT_LT(last, at) << m.file;
                last = at;
                ASSERT_NE(*m.handle, KEST_NONE) << m.file;
                // Copied now, since the release sets the stage's own handles back to KEST_NONE and
                // its log lines give only numbers.
                handles.push_back({m.file, *m.handle});
            }
            // The release is searched for in the text logged from here on, so nothing written
            // during the init can match.
            const size_t releaseStart = Log().size();
            Scene_Release();
            const std::string released = Log().substr(releaseStart);
            last = 0;
            for (const char* file : c.released) {
                KestHandle h = KEST_NONE;
                for (const auto& [name, handle] : handles)
                    if (name == file) h = handle;
                // The closing bracket keeps No.1 from matching No.12.
                const size_t at = released.find("KestModel::Release</FONT></B> : [ No." + std::to_string(h) + " ]");
                ASSERT_NE(at, std::string::npos) << file;
                EXPECT_LT(last, at) << file;
                last = at;
            }
            for (const ModelAt& m : c.loaded) EXPECT_EQ(*m.handle, KEST_NONE) << m.file;
            // Loads the models again after the release by hand, so that Boot gets back a scene
            // that is initialised.
            Scene_Init();
        });
    }
}

// One slot to look at after a whole sound table has been loaded for one character.
struct SoundCase {
    const StageSoundFile* sounds;
    i32 count;
    i32 chara;
    const char* array;
    i32 slot;
    const char* file;
};

// Any name but "effect" and "voice" falls through to the music slots.
KestHandle SlotOf(const std::string& array, i32 slot)
{
    if (array == "effect") return SoundTable.effects[slot];
    if (array == "voice") return SoundTable.voices[slot];
    return SoundTable.music[slot];
}

TEST_F(StageRunnerTest, EachStageLoadsTheSharedSoundsAndItsOwnIntoTheirSlots)
{
    // Character 0 takes the Chara1 files, 1 the Chara2 and 2 the Chara3. Effect slot 23 belongs to
    // the stage: BossLaser.wav in stage 1, Alert.wav in stage 2.
    const SoundCase cases[] = {
        {Stage1Sounds, kStage1SoundCount, 0, "voice", 4, "Chara1StageClear.wav"},
        {Stage1Sounds, kStage1SoundCount, 1, "effect", 0, "Chara2Shot1.wav"},
        {Stage1Sounds, kStage1SoundCount, 0, "effect", 21, "BossBurst2.wav"},
        {Stage1Sounds, kStage1SoundCount, 0, "effect", 22, "Stage1BossDeath.wav"},
        {Stage1Sounds, kStage1SoundCount, 2, "effect", 23, "BossLaser.wav"},
        {Stage1Sounds, kStage1SoundCount, 0, "music", 0, "Stage1.ogg"},
        {Stage2Sounds, kStage2SoundCount, 2, "effect", 2, "Chara3BombSE.wav"},
        {Stage2Sounds, kStage2SoundCount, 0, "effect", 23, "Alert.wav"},
        {Stage2Sounds, kStage2SoundCount, 0, "effect", 27, "BossName2.wav"},
        {Stage2Sounds, kStage2SoundCount, 1, "music", 1, "Boss.ogg"},
    };
    for (const SoundCase& c : cases) WriteSound(c.file);
    // No stage is booted, so the slots checked below are filled by the direct call to
    // Stage_LoadSounds.
    SceneNo = SCENE_NONE;
    Boot([&] {
        for (const SoundCase& c : cases) {
            SCOPED_TRACE(c.file);
            // Must be set before the load, which picks the character's files by it.
            CharaNo = c.chara;
            Stage_LoadSounds(c.sounds, c.count);
            const KestSoundSlot* slot = KestSound::GetSlot(SlotOf(c.array, c.slot));
            ASSERT_NE(slot, nullptr);
            EXPECT_STREQ(slot->name, c.file);
            // Each case loads a full table into the same slots, so the last one's sounds are given
            // back first.
            ReleaseSceneSounds();
        }
    });
}

// Stage 2 names "BossName2.wav" in two slots: each can play on its own.
TEST_F(StageRunnerTest, AFileInTwoSlotsIsLoadedTwice)
{
    WriteSound("BossName2.wav");
    SceneNo = SCENE_NONE;
    Boot([&] {
        Stage_LoadSounds(Stage2Sounds);
        EXPECT_NE(SoundTable.effects[SE_BOSS_NAME2], KEST_NONE);
        EXPECT_NE(SoundTable.effects[STAGE2_SE_BOSS_NAME], KEST_NONE);
        // Means something only together with the two checks above: with one slot empty the handles
        // would differ as well.
        EXPECT_NE(SoundTable.effects[SE_BOSS_NAME2], SoundTable.effects[STAGE2_SE_BOSS_NAME]);
        ReleaseSceneSounds();
    });
}

// The watch's labels by stage, each line's text up to its value.
TEST_F(StageRunnerTest, EachStageWatchPrintsItsOwnLinesInItsOrder)
{
    struct WatchCase {
        i32 scene;
        std::vector<std::string> labels;
    };
    // A label is compared as the start of its line. The two of stage 2 that end in 0.000000
    // therefore pin the value too.
    const WatchCase cases[] = {
        {SCENE_STAGE1,
         {"スクロール値:", "地面のＺ:", "自キャラＸ：", "自キャラＹ：",
          "ボスカウント:", "strNo　:", "bDemo　:", "DemoDelay　:", "Angle:", "Dir:", "Energy:"}},
        {SCENE_STAGE2,
         {"スクロール値:", "地面のＺ:", "地面のX:0.000000", "地面のY:0.000000", "自キャラＸ：", "自キャラＹ：",
          "コンボ:", "コンボカウント:", "コンボフラグ:"}},
    };
    for (const WatchCase& c : cases) {
        SCOPED_TRACE(c.scene);
        SceneNo = c.scene;
        Boot([&] {
            ASSERT_TRUE(KestDebug::OpenWindow());
            Step();
            const std::vector<std::string> lines = DebugLines();
            // The lines are already copied, and closing comes before the ASSERT, which would leave
            // the lambda with the window still open.
            KestDebug::CloseWindow();
            // A missing or extra line fails here, which also keeps the index into the labels below
            // in range.
            ASSERT_EQ(lines.size(), c.labels.size());
            for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.labels[i], 0), 0u) << i;
        });
    }
}

// Once a step has switched the scene, no later step of the frame runs:
// the stage's objects are no longer its own. A frame without a switch runs
// every step.
std::vector<std::string> g_ran;
// Read by the fade step when it runs, so one static table of lambdas without captures serves both
// passes.
bool g_switch = false;

TEST_F(StageRunnerTest, AStepThatEndsTheSceneIsTheFramesLast)
{
    // A step's return value decides whether the trace names it, not whether the frame goes on:
    // with g_switch false the fade returns false and is left out of the expected list, yet "after"
    // still runs.
    static const StageStep kSteps[] = {
        {"before", [] { return true; }},
        {"fade",
         [] {
             if (g_switch) Scene_Switch(SCENE_NONE);
             return g_switch;
         }},
        {"after", [] { return true; }},
    };
    SceneNo = SCENE_NONE;
    Boot([&] {
        StageRunner_SetTrace([](const char* step) { g_ran.push_back(step); });
        // The scene is SCENE_NONE before and after the switch, so the runner has to notice the
        // switch itself and not a changed number.
        for (const bool ends : {false, true}) {
            SCOPED_TRACE(ends ? "the fade ends the scene" : "the fade runs on");
            g_ran.clear();
            g_switch = ends;
            StageRunner_Move(kSteps);
            const std::vector<std::string> expected =
                ends ? std::vector<std::string>{"before", "fade"} : std::vector<std::string>{"before", "after"};
            EXPECT_EQ(g_ran, expected);
        }
        // The trace outlives the call to StageRunner_Move, so it is taken off before the lambda
        // ends.
        StageRunner_SetTrace(nullptr);
    });
}

}  // namespace
