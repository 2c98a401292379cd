// label: game
// The character select through the real frame loop: the portrait's slides
// and when the input is read, the wrap from the last heroine to the first
// and back, and the pick with its voice and its long fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "GameState.h"
#include "KestSound.h"
#include "KestSoundFixtures.h"
#include "SceneDrawQueries.h"
#include "SoundTable.h"

namespace {

constexpr u32 kLeft = PadBit(2);
constexpr u32 kRight = PadBit(3);
constexpr u32 kPick = PadBit(GAME_BUTTON_SHOT);
const char* const kPortraits[] = {"Chara1_1.png", "Chara2_1.png", "Chara3_1.png"};
// The portrait rests at x 340; the immediate drawer shifts it half a pixel.
constexpr f32 kRestX = 339.5f;
constexpr u32 kToRest = 59 + 31;  // the fade-in, then the first slide-in

class CharaSelectTest : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        SceneNo = SCENE_CHARA_SELECT;
        for (const char* name :
             {"Cursor.wav", "Decide.wav", "Chara1Select.wav", "Chara2Select.wav", "Chara3Select.wav"})
            WriteDataFile(std::string("sound/") + name, KestMakeWavClip(4 * 22050));
        WriteDataFile("sound/CharaSelect.ogg", KestMakeOggClip(44100));
        for (const char* name : kPortraits) WriteTestPicture(Folder() + "/data/texture/" + name);
    }
    void Push(u32 mask)
    {
        HoldPad(mask);
        Step();
        HoldPad(0);
        Step();
    }
    // The heroine whose portrait the frame shows, and where.
    int Shown(f32* x) const
    {
        for (int k = 0; k < 3; ++k) {
            const std::vector<GameDraw> d = DrawsOf(Draws(), kPortraits[k]);
            if (d.empty()) continue;
            *x = d[0].position.x;
            return k;
        }
        return -1;
    }
    long Count(const char* file) const
    {
        return std::count_if(SoundLog().begin(), SoundLog().end(), [&](const GameSound& s) { return s.file == file; });
    }
};

TEST_F(CharaSelectTest, LeftAndRightSlideToTheNeighbourAndWrapAround)
{
    struct Case {
        const char* what;
        std::vector<u32> pushes;
        int shown;
    };
    const Case cases[] = {
        {"right shows the second", {kRight}, 1},
        {"left from the first shows the third", {kLeft}, 2},
        {"right from the third shows the first again", {kLeft, kRight}, 0},
        {"three times right comes round", {kRight, kRight, kRight}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneNo = SCENE_CHARA_SELECT;
        Boot([&] {
            f32 x = 0;
            Step(kToRest - 1);
            EXPECT_EQ(Shown(&x), 0);
            EXPECT_GT(x, kRestX);
            Step();
            EXPECT_EQ(Shown(&x), 0);
            EXPECT_EQ(x, kRestX);
            int from = 0;
            for (u32 push : c.pushes) {
                Push(push);  // read in the move that finished the slide
                // 32 moves out (the change on the last), 32 in.
                Step(30);
                EXPECT_EQ(Shown(&x), from);
                Step();
                EXPECT_NE(Shown(&x), from);
                EXPECT_EQ(x, 659.5f);
                from = CharaNo;
                Step(32);
                EXPECT_EQ(Shown(&x), from);
                EXPECT_EQ(x, kRestX);
            }
            EXPECT_EQ(CharaNo, c.shown);
            EXPECT_EQ(Count("Cursor.wav"), static_cast<long>(c.pushes.size()));
        });
    }
}

TEST_F(CharaSelectTest, ThePickFadesOutOverItsCurveWithTheHeroinesVoice)
{
    Boot([&] {
        Step(kToRest);
        const KestHandle music = SoundTable.music[0];
        EXPECT_TRUE(KestSound::IsPlaying(music));
        // Right and the pick in one frame: the pick is the heroine shown,
        // and the portrait stays where it stood.
        HoldPad(kRight | kPick);
        Step();
        HoldPad(0);
        EXPECT_EQ(CharaNo, 0);
        EXPECT_EQ(Count("Cursor.wav"), 1);
        EXPECT_EQ(Count("Chara1Select.wav"), 1);
        EXPECT_EQ(Count("Decide.wav"), 1);
        EXPECT_FALSE(KestSound::IsPlaying(music));
        EXPECT_EQ(FadeSquareAlpha(Draws()), 2);  // the 180-frame curve at counter 2
        Step(176);
        f32 x = 0;
        EXPECT_EQ(Shown(&x), 0);
        EXPECT_EQ(x, kRestX);
        EXPECT_TRUE(KestSound::IsPlaying(SoundTable.voices[0]));
        EXPECT_EQ(SceneNo, SCENE_CHARA_SELECT);
        Step();  // the 178th frame of the fade-out
        EXPECT_EQ(SceneNo, SCENE_DEMO);
        EXPECT_EQ(CharaNo, 0);
    });
}

TEST_F(CharaSelectTest, NothingIsReadWhileThePortraitSlides)
{
    Boot([&] {
        Step(59 + 10);  // the fade-in, and ten moves of the slide-in
        Push(kPick);
        Push(kRight);
        Step(30);
        EXPECT_EQ(Count("Chara1Select.wav"), 0);
        EXPECT_EQ(Count("Cursor.wav"), 0);
        EXPECT_EQ(FadeSquareAlpha(Draws()), -1);
        f32 x = 0;
        EXPECT_EQ(Shown(&x), 0);
        EXPECT_EQ(x, kRestX);
    });
}

}  // namespace
