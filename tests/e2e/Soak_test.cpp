// label: e2e
// The soak's short form, run under the sanitizers too: the first 5,000
// frames of the random run (GameSoak), with F1 every few hundred frames and
// a device loss every 1,000. Its first lap, a reckless one, goes from the
// title through the prologue, the character select and the story into
// stage 1, loses its lives, takes one continue and refuses the next, and
// runs out through the high-score table to the title again. The program
// ends with exit code 0, the heap's report at shutdown names no leak and
// no broken guard word, and the heap holds as much on the second title as
// on the first.
#include <gtest/gtest.h>

#include "GameSoak.h"

namespace {

class SoakTest : public GameSoak {};

TEST_F(SoakTest, FiveThousandFramesOfRandomPlayWithFaults)
{
    const SoakFigures f = Soak(5000, 1);
    SCOPED_TRACE(Describe(f));
    EXPECT_EQ(f.exitCode, 0);
    EXPECT_EQ(f.frames, 5000u);
    EXPECT_EQ(f.hang, "");
    EXPECT_TRUE(f.heapReported);
    for (const std::string& line : f.leaks) ADD_FAILURE() << line;
    EXPECT_EQ(f.guardFailures, 0u);

    for (i32 scene : {SCENE_PROLOGUE, SCENE_CHARA_SELECT, SCENE_DEMO, SCENE_STAGE1, SCENE_HIGH_SCORE, SCENE_TITLE})
        EXPECT_GE(f.entered[scene], 1u) << "scene " << scene;
    EXPECT_GE(f.hits, 2u);
    EXPECT_GE(f.continued, 1u);
    EXPECT_GE(f.refused, 1u);
    EXPECT_EQ(f.deviceLosses, 4u);
    EXPECT_GE(f.screenSwitches, 8u);
    ASSERT_GE(f.titleHeap.size(), 2u);
    EXPECT_EQ(f.titleHeap[1], f.titleHeap[0]);
}

}  // namespace
