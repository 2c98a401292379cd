// label: game
// The title through the real frame loop: the menu and its sounds, where
// each row leads, the idle time to the high scores, the key configuration
// and the pad mapping it leaves, the score file made at init and the
// screen-mode question of the first title of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "GameHarness.h"
#include "GameState.h"
#include "HighScore.h"
#include "KestInput.h"
#include "KestSoundFixtures.h"
#include "KestSystem.h"
#include "KestTexture.h"
#include "Scene.h"
#include "Title.h"
#include "platform/gpu/PlatGpuShot.h"
#include "platform/window/PlatMessageBox.h"

namespace {

constexpr u32 kUp = PadBit(0);
constexpr u32 kDown = PadBit(1);
constexpr u32 kShot = PadBit(GAME_BUTTON_SHOT);

class TitleTest : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        SceneNo = SCENE_TITLE;
        for (const char* name : {"Cursor.wav", "Decide.wav"})
            WriteDataFile(std::string("sound/") + name, KestMakeWavClip(500));
        WriteDataFile("sound/Title.ogg", KestMakeOggClip(2000));
        std::filesystem::create_directories(Ed());
    }
    std::string Ed() const { return Folder() + "/ed"; }
    std::string File() const { return Ed() + "/Score.dat"; }
    std::string ScoreFile() const
    {
        std::ifstream in(File(), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    void WritePicture(const char* name) const
    {
        std::vector<u32> picture(16 * 16, 0xFF808080);
        WriteDataFile(std::string("texture/") + name, "");
        ASSERT_TRUE(plat::GpuWritePng(Folder() + "/data/texture/" + name, picture.data(), 16, 16));
    }
    // Held for two frames (the second one repeats), released in the third.
    void Tap(u32 mask)
    {
        HoldPad(mask);
        Step(2);
        HoldPad(0);
        Step();
    }
    // Past the logo (skipped once it has faded in) to the running menu.
    void ToMenu()
    {
        Step(60);
        Tap(kShot);
        Step(120);
    }
    bool Started(const char* file) const
    {
        return std::any_of(Sounds().begin(), Sounds().end(), [&](const GameSound& s) { return s.file == file; });
    }
    bool Drawn(const char* texture) const
    {
        return std::any_of(Draws().begin(), Draws().end(), [&](const GameDraw& d) { return d.texture == texture; });
    }
};

// The logo's opaque backdrop covers the screen: nothing of the title is
// drawn under it, and all of it once the logo has gone. The first three
// frames, which the two fades together leave black, draw nothing, and the
// first waits for no picture: the logo's two are loaded in the second and
// third, the title's in the frames after them.
TEST_F(TitleTest, WhileTheLogoShowsNoneOfTheTitlesLayersIsDrawnUnderIt)
{
    const char* const logo[] = {"LogoBack.png", "Logo.png"};
    const char* const title[] = {"TitleBack1.png", "TitleBack2.png", "TitlePenta.png", "TitleWord1.png",
                                 "TitleWord2.png"};
    const char* const panel[] = {"KeyConfig.png", "Continue.png"};
    for (const char* name : logo) WritePicture(name);
    for (const char* name : title) WritePicture(name);
    for (const char* name : panel) WritePicture(name);
    const auto loaded = [](const char* name) { return KestTexture::FindByName(name) != KEST_NONE; };
    Boot([&] {
        int at = 0;
        for (int frame : {1, 3, 4, 59}) {
            Step(frame - at);
            at = frame;
            const bool black = frame <= 3;
            if (black) {
                EXPECT_TRUE(Draws().empty()) << Draws().size() << " draws under the black fade at " << frame;
            }
            for (const char* name : logo) EXPECT_EQ(Drawn(name), !black) << name << " at frame " << frame;
            for (const char* name : logo) EXPECT_EQ(loaded(name), frame > 1) << name << " at frame " << frame;
            for (const char* name : title) EXPECT_FALSE(Drawn(name)) << name << " at frame " << frame;
            // One a frame, from the second: the title's first at frame 4.
            EXPECT_EQ(loaded(title[0]), frame >= 4) << title[0] << " at frame " << frame;
        }
        for (const char* name : title) EXPECT_TRUE(loaded(name)) << name << " at frame 59";
        for (const char* name : panel) EXPECT_TRUE(loaded(name)) << name << " at frame 59";
        Tap(kShot);
        Step(120);
        for (const char* name : logo) EXPECT_FALSE(Drawn(name)) << name;
        for (const char* name : title) EXPECT_TRUE(Drawn(name)) << name;
    });
}

// A picture that fails to load is tried once: through the logo, the menu
// and the key configuration it stays missing with one line in the log,
// while the others are still drawn.
TEST_F(TitleTest, AMissingPictureIsTriedOnceAndStaysMissing)
{
    for (const char* name : {"LogoBack.png", "Logo.png", "TitleBack1.png", "TitleBack2.png", "TitleWord1.png",
                             "TitleWord2.png", "KeyConfig.png", "Continue.png"})
        WritePicture(name);
    Boot([&] {
        ToMenu();
        Step(200);
        Tap(kDown);
        Tap(kShot);
        Step(200);
        EXPECT_TRUE(Drawn("KeyConfig.png"));
        EXPECT_EQ(KestTexture::FindByName("TitlePenta.png"), KEST_NONE);
        const std::string log = Log();
        const std::string load = "TitlePenta.png";
        size_t loads = 0;
        for (size_t at = log.find(load); at != std::string::npos; at = log.find(load, at + 1)) ++loads;
        EXPECT_EQ(loads, 1u) << "loads of the missing picture in " << Frame() << " frames";
    });
}

TEST_F(TitleTest, TheMenuMovesAndEachRowLeadsWhereItSays)
{
    struct Case {
        const char* what;
        std::vector<u32> moves;
        i32 scene;  // the scene 60 frames after the confirm
        bool programEnds;
    };
    const Case cases[] = {
        {"start", {}, SCENE_PROLOGUE, false},
        {"exit, up from the top row wraps to it", {kUp}, SCENE_TITLE, true},
        {"down twice is exit too", {kDown, kDown}, SCENE_TITLE, true},
        {"down three times wraps back to start", {kDown, kDown, kDown}, SCENE_PROLOGUE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneNo = SCENE_TITLE;
        Boot([&] {
            ToMenu();
            for (size_t i = 0; i < c.moves.size(); ++i) {
                Tap(c.moves[i]);
                EXPECT_EQ(std::count_if(SoundLog().begin(), SoundLog().end(),
                                        [](const GameSound& s) { return s.file == "Cursor.wav"; }),
                          static_cast<long>(i + 1));
            }
            Tap(kShot);
            EXPECT_TRUE(Started("Decide.wav"));
            EXPECT_EQ(Step(58), true);
            EXPECT_EQ(SceneNo, SCENE_TITLE);  // the fade-out's last frame is still to come
            const bool ran = Step(3);
            EXPECT_EQ(!ran, c.programEnds);
            EXPECT_EQ(SceneNo, c.scene);
        });
    }
}

TEST_F(TitleTest, TheRowIsReadWhenTheFadeOutEnds)
{
    Boot([&] {
        ToMenu();
        Tap(kShot);  // start ...
        Tap(kDown);  // ... but on row 1 when the fade ends
        Step(120);
        EXPECT_EQ(SceneNo, SCENE_TITLE);
        EXPECT_TRUE(Step());
    });
}

TEST_F(TitleTest, IdleTimeShowsTheHighScoresAndTheyComeBack)
{
    const u32 inits = Scene_InitCount();
    Boot([&] {
        ToMenu();
        Tap(kDown);  // moving the cursor does not count as activity
        ASSERT_TRUE(StepUntil([] { return SceneNo != SCENE_TITLE; }, 2200, "the end of the title"));
        EXPECT_EQ(SceneNo, SCENE_HIGH_SCORE);
        EXPECT_EQ(Frame(), 2060u);  // 2001 idle frames, then the 60 of the fade-out
        ASSERT_TRUE(StepUntil([] { return SceneNo != SCENE_HIGH_SCORE; }, 1200, "the end of the high scores"));
        EXPECT_EQ(SceneNo, SCENE_TITLE);
        EXPECT_EQ(Frame(), 2060u + 1061u);
        EXPECT_EQ(Scene_InitCount() - inits, 3u);
    });
}

TEST_F(TitleTest, TheKeyConfigurationHoldsTheIdleCountAndSetsThePad)
{
    WritePicture("KeyConfig.png");
    WritePicture("Continue.png");
    Boot([&] {
        ToMenu();
        Tap(kDown);
        Tap(kShot);  // row 1: the configuration fades to black and back in
        EXPECT_TRUE(Started("Decide.wav"));
        Step(118);
        EXPECT_FALSE(Drawn("KeyConfig.png"));
        Step();
        EXPECT_TRUE(Drawn("KeyConfig.png"));
        // The first button released goes on row 0: joystick button 5.
        Tap(PadBit(9));
        EXPECT_EQ(TitleButtonValues[0], 5);
        EXPECT_EQ(TitleButtonValues[1], 1);
        // Its digit shows the value + 1 ("6").
        const auto digit = std::find_if(Draws().begin(), Draws().end(), [](const GameDraw& d) {
            return d.texture == "Continue.png" && d.position.y == 132.5f;
        });
        ASSERT_NE(digit, Draws().end());
        EXPECT_EQ(digit->source.x, 236.0f + 22.0f * 6);
        // Up from row 1 twice: the end row; a release there closes at once.
        Tap(kUp);
        Tap(kUp);
        Step(2500);  // open: no high scores however long it stands
        EXPECT_EQ(SceneNo, SCENE_TITLE);
        Tap(kShot);
        EXPECT_FALSE(Drawn("KeyConfig.png"));
        // The idle count starts again from the close.
        const u32 closed = Frame();
        ASSERT_TRUE(StepUntil([] { return SceneNo != SCENE_TITLE; }, 2200, "the end of the title"));
        EXPECT_EQ(SceneNo, SCENE_HIGH_SCORE);
        EXPECT_EQ(Frame(), closed + 2060);
        // Game button 4 is now joystick button 5.
        HoldPad(PadBit(9));
        Step(2);
        EXPECT_TRUE(KestInput::GetPadData(0, KestPadDataKind::Hold, GAME_BUTTON_SHOT));
    });
}

TEST(TitleAssignButton, TheReleasedButtonGoesOnTheRowAndEqualValuesArePushedApart)
{
    struct Case {
        const char* what;
        i32 row;
        u32 released;  // bit b: joystick button b
        i32 before[4], after[4];
    };
    const Case cases[] = {
        {"button 1 on row 0 pushes every row below", 0, 1u << 1, {0, 1, 2, 3}, {1, 2, 3, 4}},
        {"no release: the tests still run", 0, 0, {0, 0, 0, 0}, {0, 1, 2, 3}},
        {"row 1's order", 1, 0, {2, 2, 2, 2}, {5, 2, 3, 4}},
        {"the highest released button wins", 2, (1u << 2) | (1u << 5), {0, 1, 2, 3}, {0, 1, 5, 3}},
        {"a push to 9 wraps to 0, equal to row 1 until a later frame", 3, 1u << 8, {8, 0, 1, 2}, {0, 0, 1, 8}},
        {"the end row assigns nothing", 4, 1u << 3, {1, 1, 1, 1}, {1, 1, 1, 1}},
        {"nor does a row past it", 5, 1u << 3, {1, 1, 1, 1}, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        i32 values[4];
        std::copy(c.before, c.before + 4, values);
        Title_AssignButton(c.row, c.released, values);
        EXPECT_EQ(std::vector<i32>(values, values + 4), std::vector<i32>(c.after, c.after + 4));
    }
}

TEST_F(TitleTest, ItsInitMakesAMissingScoreFileAndResetsTheRun)
{
    StageNo = 3;
    Credits = 0;
    StoryNo = 2;
    MapPoint[1] = 0;
    Boot([&] {
        EXPECT_EQ(StageNo, 0);
        EXPECT_EQ(Credits, 3);
        EXPECT_EQ(StoryNo, 0);
        EXPECT_EQ(MapPoint[1], 1);
        std::string defaults;
        for (i32 i = 0; i < 5; ++i) {
            for (i32 v : {0, 5000 - 1000 * i, 0, (i % 3)}) KestPutU32(defaults, static_cast<u32>(v));
        }
        EXPECT_EQ(ScoreFile(), defaults);
        EXPECT_FALSE(std::filesystem::exists(File() + ".tmp"));
    });
}

TEST_F(TitleTest, AScoreFileThatIsThereIsLeftAloneEvenWhenUnreadable)
{
    const std::string kept(80, '\x07');
    std::ofstream(File(), std::ios::binary) << kept;
    Boot([&] {
        EXPECT_EQ(ScoreFile(), kept);
        EXPECT_EQ(HighScoreTable[0].middle, 0);  // opened and closed unread
    });
    std::filesystem::remove(File());
    std::filesystem::create_directory(File());  // there, but not a file to read
    Boot([&] {
        EXPECT_TRUE(std::filesystem::is_directory(File()));
        EXPECT_EQ(HighScoreTable[0].middle, 0);  // no defaults
    });
}

TEST_F(TitleTest, AFolderThatCannotBeWrittenIsReportedAtEveryTitle)
{
    std::filesystem::remove_all(Ed());  // no "ed" folder to write in
    Boot([&] {
        const auto unwritable = [&] {
            const std::vector<std::string> boxes = Boxes();
            return std::count(boxes.begin(), boxes.end(), ".dat: 書き込み不能");
        };
        EXPECT_EQ(unwritable(), 1);
        Step();
        Scene_Switch(SCENE_TITLE);
        EXPECT_EQ(unwritable(), 2);
        EXPECT_TRUE(Step());
    });
}

TEST_F(TitleTest, TheScreenModeQuestionComesOncePerRun)
{
    const std::string question =
        "スクリーンモード: ウィンドウモードでは処理が重くなる場合があります\nフルスクリーンで起動しますか？";
    const auto windowed = [] {
        i32 w = 0, h = 0;
        bool on = false;
        KestSystem::GetScreenInfo(&w, &h, &on);
        return on;
    };
    // Yes: full screen, through the engine's own switch.
    Boot([&] {
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0], question);
        EXPECT_EQ(plat::RecordedMessageBoxes()[0].type, plat::kBoxYesNo);
        // The buttons speak the question's language (UTF-8, as the box shows them).
        EXPECT_EQ(plat::RecordedMessageBoxes()[0].buttons,
                  (std::vector<std::string>{reinterpret_cast<const char*>(u8"はい"),
                                            reinterpret_cast<const char*>(u8"いいえ")}));
        EXPECT_FALSE(windowed());
        Step();
        Scene_Switch(SCENE_TITLE);
        EXPECT_EQ(Boxes().size(), 1u);  // not asked again
    });
    // No, in a new run: the window stays.
    TitleFirstRun = 1;
    plat::QueueMessageBoxAnswer(plat::kAnswerNo);
    Boot([&] {
        EXPECT_EQ(Boxes().size(), 2u);
        EXPECT_TRUE(windowed());
    });
}

}  // namespace
