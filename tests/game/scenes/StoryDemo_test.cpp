// label: game
// The story demo through the real frame loop: the voice of each line in
// every table, what button 5 stops, the portraits, and where the story
// goes next by the stage number, also past its last part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "GameState.h"
#include "KestSound.h"
#include "KestSoundFixtures.h"
#include "Scene.h"
#include "SceneDrawQueries.h"
#include "SoundTable.h"

namespace {

// Runs the story demo with StoryNo as the part and CharaNo as the character, turns its lines with
// one button, skips with another, and reads the voices, portraits and fade square back from the
// harness. The first line speaks without a push; each push of kNext moves one row on, and the
// empty row after the last line starts the fade-out, at whose end StageNo decides the next scene.
// Most tests let 59 or 60 frames pass first, because buttons do nothing during the fade-in.
constexpr u32 kNext = PadBit(GAME_BUTTON_SHOT);
constexpr u32 kSkip = PadBit(GAME_BUTTON_BOMB);
// Alpha of the fade square in the first frame of the fade-out.
constexpr int kFirstOutAlpha = 8;

// The stages are not this test's: empty scenes in their place.
const SceneFunctions kNoStage{};

// Characters count from 1 here but from 0 in CharaNo: Voice(1, 2) is "Chara1Scenario02.wav".
std::string Voice(int chara, int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "Chara%dScenario%02d.wav", chara, n);
    return name;
}

class StoryDemoTest : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        SceneNo = SCENE_DEMO;
        StageNo = 0;
        // Voice files per character over the three parts: 4 + 2 + 2, 3 + 3 + 3 and 3 + 2 + 3
        // lines.
        const int voices[3] = {8, 9, 8};
        // The clips are long because the skip test needs a voice that is still sounding when the
        // button comes.
        for (int c = 0; c < 3; ++c)
            for (int n = 1; n <= voices[c]; ++n) WriteDataFile("sound/" + Voice(c + 1, n), KestMakeWavClip(4 * 22050));
        for (const char* name : {"Chara1_1.png", "Chara1_2.png", "Chara1_4.png", "Chara2_3.png"})
            WriteTestPicture(Folder() + "/data/texture/" + name);
        Scene_Override(SCENE_STAGE1, &kNoStage);
        Scene_Override(SCENE_STAGE2, &kNoStage);
    }
    void Push(u32 mask)
    {
        HoldPad(mask);
        Step();
        HoldPad(0);
        Step();
    }
    // Every sound started since the boot, in order, whereas Sounds() holds those of the latest
    // frame.
    std::vector<std::string> Started() const
    {
        std::vector<std::string> files;
        for (const GameSound& s : SoundLog()) files.push_back(s.file);
        return files;
    }
    // Sees only a change of SceneNo, so a demo that follows a demo goes unnoticed; the last test
    // counts inits for that reason.
    bool StepUntilLeft(u32 most)
    {
        for (u32 i = 0; i < most; ++i) {
            Step();
            if (SceneNo != SCENE_DEMO) return true;
        }
        return false;
    }
};

TEST_F(StoryDemoTest, EachLineIsSpokenByItsVoiceAndTheLastOneLeadsToTheStage)
{
    struct Case {
        i32 story, chara;
        std::vector<std::string> voices;  // line by line
    };
    // Voice numbers run on from part to part: the first character speaks 1 to 4, then 5 and 6,
    // then 7 and 8.
    const Case cases[] = {
        {0, 0, {Voice(1, 1), Voice(1, 2), Voice(1, 3), Voice(1, 4)}},
        {0, 1, {Voice(2, 1), Voice(2, 2), Voice(2, 3)}},
        {0, 2, {Voice(3, 1), Voice(3, 2), Voice(3, 3)}},
        {1, 0, {Voice(1, 5), Voice(1, 6)}},
        {1, 1, {Voice(2, 4), Voice(2, 5), Voice(2, 6)}},
        {1, 2, {Voice(3, 4), Voice(3, 5)}},
        {2, 0, {Voice(1, 7), Voice(1, 8)}},
        {2, 1, {Voice(2, 7), Voice(2, 8), Voice(2, 9)}},
        {2, 2, {Voice(3, 6), Voice(3, 7), Voice(3, 8)}},
        {3, 0, {}},  // past the story: nothing to say, it fades out at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "part " << c.story << ", character " << c.chara);
        SceneNo = SCENE_DEMO;
        StoryNo = c.story;
        CharaNo = c.chara;
        Boot([&] {
            Step(59);  // the fade-in
            if (c.voices.empty()) {
                Step();
                EXPECT_EQ(FadeSquareAlpha(Draws()), kFirstOutAlpha);
            }
            // With four voices, pushes 1 to 3 start voices 2 to 4 and push 4 reaches the empty
            // row.
            for (size_t line = 1; line <= c.voices.size(); ++line) {
                HoldPad(kNext);
                // One step instead of Push, whose second step would replace the sounds and draws
                // of the frame being checked.
                Step();
                HoldPad(0);
                if (line < c.voices.size()) {
                    EXPECT_EQ(Sounds().size(), 1u);
                    EXPECT_EQ(FadeSquareAlpha(Draws()), -1);
                } else {
                    EXPECT_TRUE(Sounds().empty());  // the empty row: the fade-out
                    EXPECT_EQ(FadeSquareAlpha(Draws()), kFirstOutAlpha);
                }
                Step();
            }
            // The whole list is compared, so a voice started twice or out of turn fails as well.
            EXPECT_EQ(Started(), c.voices);
            ASSERT_TRUE(StepUntilLeft(60));
            EXPECT_EQ(SceneNo, SCENE_STAGE1);
            // The part moves on by one but stops at 3, the value past the last part.
            EXPECT_EQ(StoryNo, std::min(c.story + 1, 3));
        });
    }
}

TEST_F(StoryDemoTest, TheNextLineStopsTheTablesVoicesAndButtonFiveOnlySlotsZeroToSeven)
{
    struct Case {
        const char* what;
        i32 chara;
        int lines;         // lines turned before the skip
        i32 speakingSlot;  // the voice sounding at the skip
        bool playsOn;
    };
    const Case cases[] = {
        {"the second heroine's first line, slot 4, is stopped", 1, 0, 4, false},
        {"the third heroine's first line, slot 7, is stopped", 2, 0, 7, false},
        {"her second line, slot 8, plays on", 2, 1, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneNo = SCENE_DEMO;
        StoryNo = 0;
        CharaNo = c.chara;
        Boot([&] {
            Step(59);
            // The slot of the character's first line, read after the boot because the handles are
            // made by then.
            const KestHandle first = SoundTable.voices[c.chara == 1 ? 4 : 7];
            for (int i = 0; i < c.lines; ++i) Push(kNext);
            // Turning the line must already have stopped the first voice, before any skip.
            if (c.lines > 0) {
                EXPECT_FALSE(KestSound::IsPlaying(first));
            }
            const KestHandle speaking = SoundTable.voices[c.speakingSlot];
            // Without this a voice that never sounded would pass as one the skip had stopped.
            ASSERT_TRUE(KestSound::IsPlaying(speaking));
            Push(kSkip);
            EXPECT_EQ(KestSound::IsPlaying(speaking), c.playsOn);
            // The skip ends the demo in every case, also when the voice plays on.
            EXPECT_TRUE(StepUntilLeft(60));
        });
    }
}

TEST_F(StoryDemoTest, ButtonsDuringTheFadeInDoNothing)
{
    Boot([&] {
        Step(20);
        Push(kNext);
        Push(kSkip);
        // Brings the total to 64 frames, past the fade-in, so a push kept for later would show as
        // a second voice or a fade.
        Step(40);
        EXPECT_EQ(Started(), std::vector<std::string>{Voice(1, 1)});
        EXPECT_EQ(FadeSquareAlpha(Draws()), -1);
        EXPECT_EQ(SceneNo, SCENE_DEMO);
    });
}

TEST_F(StoryDemoTest, EachLineShowsItsPortrait)
{
    struct Shown {
        int line;  // the empty row is the line after the spoken ones
        const char* file;
        KestRect position, source;
    };
    const KestRect a{204.5f, 79.5f, 230.0f, 512.0f};
    // One picture holds two portraits side by side, each 230 wide; source.x tells which one is
    // drawn.
    const KestRect leftHalf{0.0f, 0.0f, 230.0f, 512.0f};
    const KestRect rightHalf{230.0f, 0.0f, 230.0f, 512.0f};
    struct Case {
        i32 story, chara;
        std::vector<Shown> lines;
    };
    const Case cases[] = {
        {0,
         0,
         {{0, "Chara1_2.png", a, leftHalf},
          {1, "Chara1_4.png", a, rightHalf},
          {2, "Chara1_2.png", a, leftHalf},
          {4, "Chara1_2.png", a, leftHalf}}},
        {0, 1, {{2, "Chara2_3.png", {159.5f, 79.5f, 320.0f, 512.0f}, {0.0f, 0.0f, 320.0f, 512.0f}}}},
        {2, 0, {{1, "Chara1_1.png", a, rightHalf}, {2, nullptr, {}, {}}}},  // the last part's empty row: none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "part " << c.story << ", character " << c.chara);
        SceneNo = SCENE_DEMO;
        StoryNo = c.story;
        CharaNo = c.chara;
        Boot([&] {
            Step(59);
            int line = 0;
            for (const Shown& s : c.lines) {
                for (; line < s.line; ++line) Push(kNext);
                Step();
                SCOPED_TRACE(s.line);
                size_t portraits = 0;
                // Counted over all four pictures, so a portrait from another picture, or a second
                // one, is noticed too.
                for (const char* name : {"Chara1_1.png", "Chara1_2.png", "Chara1_4.png", "Chara2_3.png"})
                    portraits += DrawsOf(Draws(), name).size();
                if (!s.file) {
                    EXPECT_EQ(portraits, 0u);
                    continue;
                }
                ASSERT_EQ(portraits, 1u);
                const GameDraw d = DrawsOf(Draws(), s.file).at(0);
                EXPECT_EQ(d.position.x, s.position.x);
                EXPECT_EQ(d.position.y, s.position.y);
                EXPECT_EQ(d.position.w, s.position.w);
                EXPECT_EQ(d.source.x, s.source.x);
                EXPECT_EQ(d.source.w, s.source.w);
            }
        });
    }
}

TEST_F(StoryDemoTest, TheStageNumberDecidesWhatFollows)
{
    struct Case {
        const char* what;
        i32 stage, story;
        i32 next;
        i32 storyAfter;
    };
    // Stage number 3 has no stage, so the demo follows itself, and a part already at 3 stays
    // there.
    const Case cases[] = {
        {"stage 1 after part 0", 0, 0, SCENE_STAGE1, 1},
        {"stage 2 after part 1", 1, 1, SCENE_STAGE2, 2},
        {"no stage: the story demo again, one part on", 3, 1, SCENE_DEMO, 2},
        {"no stage past the last part: again, still past it", 3, 3, SCENE_DEMO, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneNo = SCENE_DEMO;
        StageNo = c.stage;
        StoryNo = c.story;
        CharaNo = 0;
        Boot([&] {
            Step(60);
            Push(kSkip);
            // Taken after the skip, so the one init counted below is that of the next scene.
            const u32 inits = Scene_InitCount();
            // Waits on the init count because SceneNo stays SCENE_DEMO when the demo begins again;
            // the limit of 60 ends the loop if nothing follows.
            for (int i = 0; i < 60 && Scene_InitCount() == inits; ++i) Step();
            EXPECT_EQ(Scene_InitCount(), inits + 1);
            EXPECT_EQ(SceneNo, c.next);
            EXPECT_EQ(StoryNo, c.storyAfter);
            Step(200);  // a story demo begun again runs on without fault
        });
    }
}

}  // namespace
