// label: game
// The closing picture through the real frame loop: how long it stands,
// what counts as holding button 4, that it is silent, and its pictures.
#include <gtest/gtest.h>

#include <map>

#include "GameHarness.h"
#include "GameState.h"
#include "Scene.h"
#include "SceneDrawQueries.h"
#include "SoundTable.h"

namespace {

constexpr u32 kHold = PadBit(GAME_BUTTON_SHOT);
const SceneFunctions kNoScene{};

class EndingTest : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        SceneNo = SCENE_ENDING;
        for (const char* name : {"Word.png", "PrologueBack1.png"}) WriteTestPicture(Folder() + "/data/texture/" + name);
        Scene_Override(SCENE_HIGH_SCORE, &kNoScene);
    }
};

TEST_F(EndingTest, ItStandsFiveHundredFramesOrUntilButtonFourIsHeld)
{
    struct Case {
        const char* what;
        std::map<u32, u32> pads;  // from frame: the pad bits
        u32 fadeOutMove;
    };
    const Case cases[] = {
        {"without input, the first move past 500 frames", {}, 502},
        {"a one-frame tap is not held", {{100, kHold}, {101, 0}}, 502},
        {"two frames down are", {{100, kHold}, {102, 0}}, 101},
        {"held from before: the first move after the fade-in", {{1, kHold}}, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneNo = SCENE_ENDING;
        ScriptPads(c.pads);
        Boot([&] {
            EXPECT_TRUE(SoundLog().empty());
            for (KestHandle h : SoundTable.music) EXPECT_EQ(h, KEST_NONE);
            u32 out = 0;
            while (out == 0 && Frame() < 600) {
                ASSERT_TRUE(Step());
                if (Frame() > 60 && FadeSquareAlpha(Draws()) == 0) out = Frame();
            }
            EXPECT_EQ(out, c.fadeOutMove);
            Step(58);
            EXPECT_EQ(SceneNo, SCENE_ENDING);
            Step();  // the 60th frame of the fade-out
            EXPECT_EQ(SceneNo, SCENE_HIGH_SCORE);
        });
    }
}

TEST_F(EndingTest, ThePictureThenTheWordsThenTheSquare)
{
    Boot([&] {
        Step(70);
        ASSERT_EQ(Draws().size(), 2u);  // the square is empty while the picture stands
        EXPECT_EQ(Draws()[0].texture, "PrologueBack1.png");
        EXPECT_EQ(Draws()[0].position.w, 640.0f);
        EXPECT_EQ(Draws()[1].texture, "Word.png");
        EXPECT_EQ(Draws()[1].position.x, 63.5f);
        EXPECT_EQ(Draws()[1].position.w, 512.0f);
    });
}

}  // namespace
