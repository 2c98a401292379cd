// label: game
// The prologue through the real frame loop: when the roll ends by itself at
// either speed, button 5's skip and when it is heard, the music, and the
// first frame of the scenes that leave it out.
#include <gtest/gtest.h>

#include "GameHarness.h"
#include "GameState.h"
#include "KestSound.h"
#include "KestSoundFixtures.h"
#include "Scene.h"
#include "SceneDrawQueries.h"
#include "SoundTable.h"

namespace {

constexpr u32 kFast = PadBit(GAME_BUTTON_SHOT);
constexpr u32 kSkip = PadBit(GAME_BUTTON_BOMB);
constexpr int kFirstOutAlpha = 8;  // the fade-out's square at counter 2

class PrologueTest : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        SceneNo = SCENE_PROLOGUE;
        WriteDataFile("sound/Prologue.ogg", KestMakeOggClip(44100));
        WriteTestPicture(Folder() + "/data/texture/PrologueBack1.png");
    }
    // Steps until the fade-out's first square shows; the moves it took.
    u32 MovesToFadeOut(u32 most)
    {
        for (u32 n = 1; n <= most; ++n) {
            Step();
            if (FadeSquareAlpha(Draws()) == kFirstOutAlpha && Frame() > 60) return n;
        }
        return 0;
    }
};

TEST_F(PrologueTest, TheRollEndsOnceTheFirstRowHasPassedItsWindow)
{
    struct Case {
        const char* what;
        u32 pads;
        u32 framesInWindow;  // the fade-out starts again on each of them
    };
    const Case cases[] = {
        {"at the normal speed the first row stays in the window for six moves", 0, 6},
        {"held fast, three pixels a move, it lands in the window once", kFast, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneNo = SCENE_PROLOGUE;
        Boot([&] {
            HoldPad(c.pads);
            const u32 first = MovesToFadeOut(2000);
            ASSERT_GT(first, 0u);
            if (c.pads == 0) {
                EXPECT_EQ(first, 1922u);
            }
            for (u32 i = 1; i < c.framesInWindow; ++i) {
                Step();
                EXPECT_EQ(FadeSquareAlpha(Draws()), kFirstOutAlpha) << "restarted on move " << first + i;
            }
            // The switch on the 58th move of the fade-out after the last restart.
            Step(56);
            EXPECT_EQ(SceneNo, SCENE_PROLOGUE);
            Step();
            EXPECT_EQ(SceneNo, SCENE_CHARA_SELECT);
            if (c.pads == 0) {
                EXPECT_EQ(Frame(), 1922u + 62u);
            }
        });
    }
}

TEST_F(PrologueTest, ButtonFiveSkipsOnlyWhileTheRollIsRead)
{
    Boot([&] {
        const KestHandle music = SoundTable.music[0];
        ASSERT_NE(music, KEST_NONE);
        EXPECT_TRUE(KestSound::IsPlaying(music));
        // During the fade-in (moves 1 to 59) button 5 does nothing.
        Step(30);
        HoldPad(kSkip);
        Step();
        HoldPad(0);
        Step(28);
        EXPECT_NE(FadeSquareAlpha(Draws()), kFirstOutAlpha);
        Step();  // move 60: the roll is read from here
        HoldPad(kSkip);
        Step();
        HoldPad(0);
        EXPECT_EQ(FadeSquareAlpha(Draws()), kFirstOutAlpha);
        EXPECT_FALSE(KestSound::IsPlaying(music));
        // Pushed again during the fade-out it does not restart it.
        Step(20);
        HoldPad(kSkip);
        Step();
        HoldPad(0);
        EXPECT_EQ(FadeSquareAlpha(Draws()), 97);  // counter 23 of the first fade-out
        Step(35);
        EXPECT_EQ(SceneNo, SCENE_PROLOGUE);
        Step();
        EXPECT_EQ(SceneNo, SCENE_CHARA_SELECT);
    });
}

// The three scenes whose fade starts at 1 show no picture in the frame of
// the switch into them (the character select's portrait waits off screen,
// the square is still empty); their next frame shows the scene under a
// square of alpha 250.
TEST_F(PrologueTest, TheScenesEnteredAtCounterOneLeaveTheirFirstFrameOut)
{
    for (const char* name : {"Inter.png", "WallPaper.png", "Chara1_1.png", "Chara1_2.png"})
        WriteTestPicture(Folder() + "/data/texture/" + name);
    static i32 s_next = SCENE_PROLOGUE;
    static const SceneFunctions kLeaving{nullptr, [] { Scene_Switch(s_next); }, nullptr, nullptr};
    for (i32 scene : {SCENE_PROLOGUE, SCENE_CHARA_SELECT, SCENE_DEMO}) {
        SCOPED_TRACE(scene);
        s_next = scene;
        SceneNo = SCENE_NONE;
        Scene_Override(SCENE_NONE, &kLeaving);
        Boot([&] {
            Step();
            ASSERT_EQ(SceneNo, scene);
            EXPECT_FALSE(AnyPictureOnScreen(Draws()));
            EXPECT_EQ(FadeSquareAlpha(Draws()), -1);
            Step();
            EXPECT_TRUE(AnyPictureOnScreen(Draws()));
            EXPECT_EQ(FadeSquareAlpha(Draws()), 250);
        });
    }
}

}  // namespace
