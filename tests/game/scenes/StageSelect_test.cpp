// label: game
// The stage select through the real frame loop: the cursor over the open
// points, which points can be confirmed and what follows, the music stream
// stopping on the choice, the blink of the points and their colours, and a
// map with every point closed.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "GameHarness.h"
#include "GameState.h"
#include "KestSound.h"
#include "KestSoundFixtures.h"
#include "Scene.h"
#include "SceneDrawQueries.h"

namespace {

// Plays the stage select as a player would, by holding pad buttons and stepping frames, and judges
// it by what comes out: the pieces of StageSelect.png drawn in the last frame, the sound log,
// SceneNo and StageNo. Open sets the points before Boot, since the cursor's first place depends on
// them. Named and PointDrawn turn screen positions back into point numbers. Arrows act in the
// frame they are pushed, the confirm button in the frame it is released.
constexpr u32 kLeft = PadBit(2);
constexpr u32 kRight = PadBit(3);
constexpr u32 kConfirm = PadBit(GAME_BUTTON_SHOT);
// Frames let pass before a test pushes its first button.
constexpr u32 kFadeIn = 60;
// Takes the story demo's place, so a choice can switch scenes without the demo running.
const SceneFunctions kNoScene{};

// Where each point's name frame and blinking point stand (half a pixel up
// and left, as the immediate drawer puts them).
constexpr f32 kFrameX[4] = {439.5f, 319.5f, 189.5f, 139.5f};
// Index 0 is point 1. The x falls as the number rises, which is why left counts up.
constexpr f32 kPointX[4] = {399.5f, 279.5f, 149.5f, 99.5f};

class StageSelectTest : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        SceneNo = SCENE_STAGE_SELECT;
        WriteTestPicture(Folder() + "/data/texture/StageSelect.png");
        WriteDataFile("sound/StageSelect.ogg", KestMakeOggClip(44100));
        Scene_Override(SCENE_DEMO, &kNoScene);
    }
    void Open(std::array<i32, 4> points)
    {
        for (int i = 0; i < 4; ++i) MapPoint[i] = points[i];
    }
    // One frame held and one released: a full press, enough for an arrow to move and for the
    // confirm button to choose.
    void Push(u32 mask)
    {
        HoldPad(mask);
        Step();
        HoldPad(0);
        Step();
    }
    std::vector<GameDraw> Map() const { return DrawsOf(Draws(), "StageSelect.png"); }
    // The point whose name the frame shows (1 to 4); 0 when none.
    int Named() const
    {
        // The name frame is known by its place and width in the picture, the point by where it is
        // drawn: x 189.5 is kFrameX[2], so point 3.
        for (const GameDraw& d : Map())
            if (d.source.y == 463.0f && d.source.w == 95.0f)
                for (int p = 0; p < 4; ++p)
                    if (d.position.x == kFrameX[p]) return p + 1;
        return 0;
    }
    // The drawn point at `point`: its colour, and the blink frame shown.
    bool PointDrawn(int point, KestColor* colour, int* frame) const
    {
        for (const GameDraw& d : Map()) {
            // The width is tested along with the x, so that only a piece the size of a point is
            // taken.
            if (d.position.x != kPointX[point - 1] || d.position.w != 49.0f) continue;
            *colour = d.colour;
            *frame = static_cast<int>((d.source.x - 95.0f) / 49.0f);
            return true;
        }
        // Colour and frame are left untouched here; callers set them to 0 first, which is also the
        // tables' value for a point not drawn.
        return false;
    }
};

TEST_F(StageSelectTest, TheCursorVisitsTheOpenPointsOnly)
{
    struct Case {
        const char* what;
        std::array<i32, 4> open;
        int start;
        u32 arrow;
        std::vector<int> visits;
    };
    // With points 1 and 3 open, left from 1 skips 2 to reach 3, then skips 4 and wraps to 1. With
    // 3 and 4 open, right from 3 skips 2 and 1 and wraps to 4.
    const Case cases[] = {
        {"left counts up round the map", {1, 1, 1, 1}, 1, kLeft, {2, 3, 4, 1}},
        {"right counts down", {1, 1, 1, 1}, 1, kRight, {4, 3, 2, 1}},
        {"closed points are passed over", {1, 0, 1, 0}, 1, kLeft, {3, 1}},
        {"the cursor starts on the first open point", {0, 0, 1, 1}, 3, kRight, {4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneNo = SCENE_STAGE_SELECT;
        Open(c.open);
        Boot([&] {
            Step(kFadeIn);
            EXPECT_EQ(Named(), c.start);
            for (int point : c.visits) {
                HoldPad(c.arrow);
                Step();
                HoldPad(0);
                EXPECT_EQ(Named(), point);
                // A frame with the pad released, so the next arrow counts as a new push.
                Step();
            }
        });
    }
}

TEST_F(StageSelectTest, OnlyPointOneOrPointThreeOnceOneIsClosedCanBeChosen)
{
    struct Case {
        const char* what;
        std::array<i32, 4> open;
        std::vector<u32> moves;
        bool chosen;
        i32 stage;
    };
    // In the last case the cursor starts on point 2, the first open one, so a single left brings
    // it to 3.
    const Case cases[] = {
        {"point 1", {1, 1, 1, 1}, {}, true, 1},
        {"point 2", {1, 1, 1, 1}, {kLeft}, false, 0},
        {"point 3 while point 1 is open", {1, 1, 1, 1}, {kLeft, kLeft}, false, 0},
        {"point 4", {1, 1, 1, 1}, {kRight}, false, 0},
        {"point 3 once point 1 is closed", {0, 1, 1, 1}, {kLeft}, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case ends in SCENE_DEMO with StageNo 1, so both are set again for each case. A
        // StageNo still 0 at the end shows that nothing was chosen.
        SceneNo = SCENE_STAGE_SELECT;
        StageNo = 0;
        Open(c.open);
        Boot([&] {
            // The music is the one sound begun by the init; the check also guards the index below.
            ASSERT_EQ(SoundLog().size(), 1u);
            EXPECT_EQ(SoundLog()[0].file, "StageSelect.ogg");
            EXPECT_TRUE(SoundLog()[0].loop);
            const KestHandle stream = SoundLog()[0].handle;
            Step(kFadeIn);
            for (u32 m : c.moves) Push(m);
            HoldPad(kConfirm);
            Step();
            HoldPad(0);
            Step();  // released: the choice
            EXPECT_EQ(KestSound::IsPlaying(stream), !c.chosen);
            // The choice starts the fade-out with its square at alpha 0 in the same frame; -1
            // stands for no square.
            EXPECT_EQ(FadeSquareAlpha(Draws()), c.chosen ? 0 : -1);
            // The scene still holds 58 frames after the choice and changes in the 59th.
            Step(58);
            EXPECT_EQ(SceneNo, SCENE_STAGE_SELECT);
            Step();
            EXPECT_EQ(SceneNo, c.chosen ? SCENE_DEMO : SCENE_STAGE_SELECT);
            EXPECT_EQ(StageNo, c.stage);
        });
    }
}

TEST_F(StageSelectTest, AnArrowInTheFrameOfTheChoiceDoesNotMoveOffIt)
{
    Boot([&] {
        Step(kFadeIn);
        HoldPad(kConfirm);
        Step();
        HoldPad(kLeft);  // button 4 released and left pushed in one frame
        Step();
        HoldPad(0);
        // Had the arrow counted, the cursor would now be on point 2.
        EXPECT_EQ(Named(), 1);
        Step(59);
        EXPECT_EQ(SceneNo, SCENE_DEMO);
        EXPECT_EQ(StageNo, 1);
    });
}

TEST_F(StageSelectTest, PointsBlinkEveryThreeDrawsInTheirColours)
{
    struct Case {
        const char* what;
        std::array<i32, 4> open;
        std::array<KestColor, 4> colours;  // 0: not drawn
    };
    // The bright point is the one that can be confirmed: 1 while it is open, otherwise 3.
    const Case cases[] = {
        {"all open: only point 1 bright", {1, 1, 1, 1}, {0xF0FFFFFF, 0xF0323232, 0xF0323232, 0xF0323232}},
        {"point 1 closed: point 3 bright", {0, 1, 1, 0}, {0, 0xF0323232, 0xF0FFFFFF, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneNo = SCENE_STAGE_SELECT;
        Open(c.open);
        Boot([&] {
            std::vector<int> frames;
            for (int i = 0; i < 30; ++i) {
                Step();
                for (int p = 1; p <= 4; ++p) {
                    KestColor colour = 0;
                    int frame = 0;
                    EXPECT_EQ(PointDrawn(p, &colour, &frame), c.colours[p - 1] != 0);
                    EXPECT_EQ(colour, c.colours[p - 1]);
                    // Point 2 is open in both cases, so its blink can be followed in each.
                    if (p == 2) frames.push_back(frame);
                }
            }
            // After the first change of frame: runs of three, 0 to 3 round.
            size_t at = 1;
            while (at < frames.size() && frames[at] == frames[at - 1]) ++at;
            // Leaves more than a full round, four blink frames of three draws, to compare. The
            // length of the first run is not checked.
            ASSERT_LT(at + 12, frames.size());
            // If the run at `at` shows frame 1, the draw nine later must show (1 + 9 / 3) % 4 = 0.
            for (size_t i = at; i < frames.size(); ++i)
                EXPECT_EQ(frames[i], (frames[at] + static_cast<int>((i - at) / 3)) % 4) << i;
        });
    }
}

TEST_F(StageSelectTest, WithEveryPointClosedNothingIsNamedOrChosen)
{
    Open({0, 0, 0, 0});
    Boot([&] {
        Step(kFadeIn);
        for (u32 m : {kLeft, kRight, kConfirm}) Push(m);
        // Longer than the 59 frames a choice takes to leave the scene.
        Step(60);
        EXPECT_EQ(SceneNo, SCENE_STAGE_SELECT);
        EXPECT_EQ(Named(), 0);
        KestColor colour = 0;
        int frame = 0;
        for (int p = 1; p <= 4; ++p) EXPECT_FALSE(PointDrawn(p, &colour, &frame));
        EXPECT_FALSE(Map().empty());  // the map itself is still there
    });
}

}  // namespace
