// label: e2e
// The whole game in one scripted run on the null device with the built
// data set: the title, the prologue, the character select, the story,
// stage 1 played through (the harness keeps the player alive), the sword
// demo, the stage select, the story again, stage 2 to its boss's defeat,
// the flame demo, the closing picture and the high-score table, where the
// run's score lands at its rank in "ed/Score.dat"; and the same run on the
// gl device, whose every combination of states the list shipped with the
// game holds.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "GameReference.h"
#include "HighScore.h"
#include "ScriptedRun.h"
#include "Score.h"
#include "platform/gpu/gl/PlatGpuGlWarmUp.h"

namespace {

class WholeRunTest : public ScriptedRun {
protected:
    bool RunFrame() override
    {
        const bool running = Step();
        if (scenes_.empty() || scenes_.back() != SceneNo) scenes_.push_back(SceneNo);
        return running;
    }
    std::vector<i32> scenes_;
};

void WriteTable(const std::string& path, const std::vector<HighScoreEntry>& rows)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(rows.data()), static_cast<std::streamsize>(rows.size() * sizeof rows[0]));
}

TEST_F(WholeRunTest, TheWholeGameFromTheTitleToTheHighScoreTable)
{
    // Two scores no run reaches above, three small ones below: the run's
    // score is the table's third row.
    WriteTable(Folder() + "/ed/Score.dat",
               {{0, 0, 9, 2}, {0, 0, 8, 1}, {10, 0, 0, 0}, {5, 0, 0, 1}, {1, 0, 0, 2}});
    StartWholeRun();
    Boot([&] {
        scenes_.push_back(SceneNo);
        PlayWholeRun();
    });
    const std::vector<i32> scenes = {SCENE_TITLE,       SCENE_PROLOGUE,   SCENE_CHARA_SELECT, SCENE_DEMO,
                                     SCENE_STAGE1,      SCENE_WEAPON_DEMO, SCENE_STAGE_SELECT, SCENE_DEMO,
                                     SCENE_STAGE2,      SCENE_WEAPON_DEMO, SCENE_ENDING,      SCENE_HIGH_SCORE};
    EXPECT_EQ(scenes_, scenes);
    std::ifstream in(Folder() + "/ed/Score.dat", std::ios::binary);
    HighScoreEntry rows[HIGH_SCORE_ENTRIES] = {};
    in.read(reinterpret_cast<char*>(rows), sizeof rows);
    EXPECT_EQ(rows[0].high, 9);
    EXPECT_EQ(rows[1].high, 8);
    // The run's score as the table keeps it: each part below 10000.
    ScoreValue s = Score;
    s.middle += s.low / 10000;
    s.low %= 10000;
    s.high += s.middle / 10000;
    s.middle %= 10000;
    EXPECT_EQ(rows[2].low, s.low);
    EXPECT_EQ(rows[2].middle, s.middle);
    EXPECT_EQ(rows[2].high, s.high);
    EXPECT_EQ(rows[2].character, 0);
    EXPECT_GT(rows[2].low + rows[2].middle + rows[2].high, 10);
    EXPECT_EQ(rows[3].low, 10);  // the old third row moved down
    EXPECT_EQ(rows[4].low, 5);
}

// The combinations a list holds, as bytes, in the order met.
std::vector<std::string> StatesOf(const std::string& path)
{
    plat::gl::GlWarmStates states;
    std::string error;
    EXPECT_TRUE(states.Load(path, &error)) << path << ": " << error;
    std::vector<std::string> bytes;
    for (const auto& s : states.All()) bytes.emplace_back(reinterpret_cast<const char*>(&s), sizeof s);
    return bytes;
}

// play.sh hands the program the list shipped in game/gl_states before its
// own, so that a player's first run makes every combination at the start
// instead of in the middle of play. A change that draws with a new one
// fails here until the list is learned again (the README says how). The
// gl device runs with KEST_GL_STATES_ONLY: it sets and records every
// draw's states but rasterises nothing, which the next test holds to what
// drawing records.
TEST_F(WholeRunTest, TheShippedStateListHoldsEveryCombinationTheRunDrawsWith)
{
    const std::string shipped = TestSourcePath("../game/gl_states");
    ASSERT_TRUE(std::filesystem::is_regular_file(shipped)) << shipped;
    const std::vector<std::string> kept = StatesOf(shipped);
    ASSERT_FALSE(kept.empty());
    // The device writes what it met beyond the lists to the last one.
    const std::string learned = Folder() + "/learned_states";
    setenv("KEST_GL_STATES", (shipped + ":" + learned).c_str(), 1);
    setenv("KEST_GL_STATES_ONLY", "1", 1);
    UseGl();
    RecordDraws(false);
    StartWholeRun();
    Boot([&] { PlayWholeRun(); });
    unsetenv("KEST_GL_STATES_ONLY");
    unsetenv("KEST_GL_STATES");
    EXPECT_EQ(scenes_.back(), SCENE_HIGH_SCORE);
    const std::vector<std::string> met = StatesOf(learned);  // none written: nothing new met
    EXPECT_TRUE(met.empty()) << met.size() - kept.size()
                             << " combination(s) the shipped list lacks; learn it again with "
                                "KEST_GL_STATES=$PWD/game/gl_states KEST_GL_STATES_ONLY=1 build/bench_whole_run gl";
}

// The same start of the game drawn and only recorded: both learn the same
// combinations in the same order.
TEST_F(WholeRunTest, RecordingStatesOnlyLearnsWhatDrawingLearns)
{
    UseGl();
    RecordDraws(false);
    std::vector<std::string> learned[2];
    for (int statesOnly = 0; statesOnly < 2; ++statesOnly) {
        const std::string list = Folder() + "/learned_" + std::to_string(statesOnly);
        setenv("KEST_GL_STATES", list.c_str(), 1);
        if (statesOnly) setenv("KEST_GL_STATES_ONLY", "1", 1);
        StartWholeRun();
        Boot([&] {
            PlayToStage1();
            // Far enough into the stage for its enemies, their shots and the bomb.
            RunStage1Until([] { return false; }, 1500);
            EXPECT_EQ(SceneNo, SCENE_STAGE1);
        });
        unsetenv("KEST_GL_STATES_ONLY");
        unsetenv("KEST_GL_STATES");
        learned[statesOnly] = StatesOf(list);
    }
    EXPECT_GT(learned[0].size(), 10u);
    EXPECT_EQ(learned[1], learned[0]) << learned[0].size() << " drawn, " << learned[1].size() << " recorded only";
}

}  // namespace
