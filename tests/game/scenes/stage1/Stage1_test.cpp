// label: game
// Stage 1 on the harness: the order of one frame's steps in each play
// state, the entry and the opening talk (advance, skip, the 120 frames
// without text), the talk's font sprite, the wiring of the spawn rows to
// their pools, game over, the exit and the revival, the draw layers, and a
// release that leaves every table clean for the next start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Continue.h"
#include "Enemy.h"
#include "EnemyBullet.h"
#include "Flame.h"
#include "GameHarness.h"
#include "GameKeys.h"
#include "GameState.h"
#include "KestBytes.h"
#include "KestDebug.h"
#include "KestInput.h"
#include "KestXFixtures.h"
#include "Player.h"
#include "PlayerShot.h"
#include "Scene.h"
#include "SceneFade.h"
#include "Score.h"
#include "Stage.h"
#include "Stage1.h"
#include "Stage1Boss.h"
#include "Stage1MidBoss.h"
#include "Stage1Portraits.h"
#include "Stage1Talk.h"
#include "Stage1Timeline.h"
#include "Stage1Wiring.h"
#include "StageDialogue.h"
#include "StageRunner.h"
#include "TalkLimits.h"
#include "platform/gpu/PlatGpuShot.h"
#include "platform/window/PlatWindow.h"

namespace {

std::vector<std::string> g_trace;

void Trace(const char* step)
{
    g_trace.push_back(step);
}

bool Near(f32 a, f32 b)
{
    return std::fabs(a - b) < 0.75f;
}

std::string Le32(i32 v)
{
    std::string s(4, '\0');
    KestWriteU32LE(reinterpret_cast<u8*>(s.data()), static_cast<u32>(v));
    return s;
}

// A spawn file whose row r holds `counts[r]` enemies, enemy i at x 200 and
// scroll value 200 + 10 i.
std::string SpawnFile(const std::vector<i32>& counts)
{
    std::string out;
    for (i32 count : counts) {
        for (i32 i = 0; i < kEnemyPoolSize; ++i) out += Le32(200);
        for (i32 i = 0; i < kEnemyPoolSize; ++i) out += Le32(200 + 10 * i);
        out += Le32(count);
    }
    return out;
}

// Kinds 0-3: 32 x 32 frames, 4 of them, one row each.
std::string ImageFile()
{
    std::string out;
    for (i32 k = 0; k < 4; ++k) out += Le32(0) + Le32(32 * k) + Le32(32) + Le32(32) + Le32(4);
    return out;
}

class Stage1Test : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        g_trace.clear();
        SceneNo = SCENE_STAGE1;
        CharaNo = 0;
        Credits = 3;
        std::filesystem::create_directories(Folder() + "/ed");
    }
    void TearDown() override
    {
        StageRunner_SetTrace(nullptr);
        GameHarness::TearDown();
    }

    void WriteStageFiles(const std::vector<i32>& counts)
    {
        std::ofstream(Folder() + "/ed/Stage1.emd", std::ios::binary) << SpawnFile(counts);
        std::ofstream(Folder() + "/ed/Stage1.ei", std::ios::binary) << ImageFile();
    }
    void WritePicture(const std::string& name, u32 width, u32 height)
    {
        std::vector<u32> pixels(size_t(width) * height, 0xFF808080);
        WriteDataFile("texture/" + name, "");
        ASSERT_TRUE(plat::GpuWritePng(Folder() + "/data/texture/" + name, pixels.data(), width, height));
    }
    // Runs the entry up to the frame the opening talk opens.
    void RunEntry()
    {
        Step(91);
        ASSERT_EQ(bEntry, 0);
        ASSERT_EQ(bDemo, 1);
    }
    // A push of `bit` seen by the next frame.
    void Push(u32 bit)
    {
        HoldPad(PadBit(bit));
        Step();
        HoldPad(0);
        Step();
    }
    void PushTogether(u32 a, u32 b)
    {
        HoldPad(PadBit(a) | PadBit(b));
        Step();
        HoldPad(0);
        Step();
    }
    std::vector<std::string> TraceOneFrame()
    {
        g_trace.clear();
        StageRunner_SetTrace(Trace);
        Step();
        StageRunner_SetTrace(nullptr);
        return g_trace;
    }
    // The draws from one named texture in the last frame.
    size_t DrawsOf(const std::string& texture) const
    {
        size_t n = 0;
        for (const GameDraw& d : Draws()) n += d.texture == texture;
        return n;
    }
    // The dialogue window's draws in the last frame (the HUD draws from the
    // same sheet).
    size_t WindowDraws() const
    {
        size_t n = 0;
        for (const GameDraw& d : Draws())
            n += d.texture == "Inter.png" && Near(d.source.y, 103.0f) && Near(d.source.w, 460.0f);
        return n;
    }
};

// The steps of one frame in each play state, in the stage's fixed order.
TEST_F(Stage1Test, EachPlayStateRunsItsStepsInTheFrameOrder)
{
    using List = std::vector<std::string>;
    const List entry = {"script", "boss sounds",      "camera",      "input",      "shot hits", "boss end", "jewel",
                        "entry",  "talk delay reset", "jewel model", "player hit", "bomb",      "actors",   "fade",
                        "watch"};
    const List freePlay = {
        "script",           "boss sounds", "camera",    "player hits", "input", "shot hits", "boss end", "jewel",
        "talk delay reset", "jewel model", "free play", "player hit",  "bomb",  "actors",    "fade",     "watch"};
    const List talk = {"script", "boss sounds", "camera",     "input", "shot hits", "boss end", "jewel", "combo hold",
                       "talk",   "jewel model", "player hit", "bomb",  "actors",    "fade",     "watch"};
    const List gameOver = {"script",      "boss sounds", "camera",    "player hits", "shot hits",
                           "boss end",    "jewel",       "game over", "continue",    "talk delay reset",
                           "jewel model", "bomb",        "fade",      "watch"};
    const List warning = {"script",   "boss sounds", "camera",     "input",        "shot hits",   "warning",
                          "boss end", "jewel",       "combo hold", "warning sign", "jewel model", "player hit",
                          "bomb",     "actors",      "fade",       "watch"};
    const List exitRun = {"script",      "boss sounds", "camera", "input",      "shot hits",
                          "exit",        "boss end",    "jewel",  "exit count", "talk delay reset",
                          "jewel model", "bomb",        "actors", "fade",       "watch"};
    Boot([&] {
        EXPECT_EQ(TraceOneFrame(), entry);
        RunEntry();
        EXPECT_EQ(TraceOneFrame(), talk);
        bDemo = 0;
        EXPECT_EQ(TraceOneFrame(), freePlay);
        bWarning = 1;
        EXPECT_EQ(TraceOneFrame(), warning);
        bWarning = 0;
        Player.lives = 0;
        bGameOver = 1;  // the prompt runs from the frame before
        EXPECT_EQ(TraceOneFrame(), gameOver);
        Player.lives = 5;
        bGameOver = 0;
        bGameOverExit = 1;
        EXPECT_EQ(TraceOneFrame(), exitRun);
    });
}

TEST_F(Stage1Test, TheScrollStandsStillUntilTheFirstFrameOfFreePlay)
{
    Boot([&] {
        Step(90);
        EXPECT_EQ(Player.y, 400.0f);
        EXPECT_EQ(bEntry, 1);
        Step();  // y 400 reached: the opening talk opens
        EXPECT_EQ(DemoDelay, 1);
        Step(200);
        EXPECT_EQ(ScrollValue, 0.0f);
        EXPECT_EQ(PlayFrames, 0);
        bDemo = 0;
        Step();
        EXPECT_EQ(ScrollValue, 1.0f);
        EXPECT_EQ(GroundZ, -1.0f / 50.0f);
        bScrollStop = 1;
        Step(5);
        EXPECT_EQ(ScrollValue, 1.0f);
        EXPECT_EQ(PlayFrames, 6);
    });
}

// The opening talk of each character: button 4 does nothing in the first
// 120 frames, then turns the lines until the talk's last; button 5 skips
// straight to the first line after it.
TEST_F(Stage1Test, TheOpeningTalkAdvancesOnButton4AndSkipsOnButton5)
{
    struct Case {
        i32 chara;
        i32 lines;  // lines of the opening talk
    };
    enum class Keys { kTurns, kSkip, kSkipWithTurn };
    for (const Case c : {Case{0, 2}, Case{1, 5}, Case{2, 2}}) {
        SCOPED_TRACE(c.chara);
        for (Keys keys : {Keys::kTurns, Keys::kSkip, Keys::kSkipWithTurn}) {
            CharaNo = c.chara;
            Boot([&] {
                RunEntry();
                Push(GAME_BUTTON_SHOT);  // DemoDelay 3: too early
                EXPECT_EQ(strNo, 0);
                Step(kTalkDelay - DemoDelay);
                ASSERT_EQ(DemoDelay, kTalkDelay);
                if (keys == Keys::kSkip) {
                    Push(GAME_BUTTON_BOMB);
                } else if (keys == Keys::kSkipWithTurn) {
                    PushTogether(GAME_BUTTON_BOMB, GAME_BUTTON_SHOT);  // the skip's line, not one past it
                } else {
                    for (i32 n = 1; n < c.lines; ++n) {
                        Push(GAME_BUTTON_SHOT);
                        EXPECT_EQ(strNo, n);
                        EXPECT_EQ(bDemo, 1);
                    }
                    Push(GAME_BUTTON_SHOT);
                }
                EXPECT_EQ(strNo, c.lines);
                EXPECT_EQ(bDemo, 0);
                EXPECT_EQ(bScrollStop, 0);
                EXPECT_GT(ScrollValue, 0.0f);
                EXPECT_EQ(DemoDelay, 0);
            });
        }
    }
}

// Character 0's talk after the mid boss's defeat, skipped with button 4
// pushed in the same frame: the talk ends on the skip's line, so the boss's
// warning still starts once the scroll passes 6750 (one line further, it
// never would, and the stage would scroll on without its boss).
TEST_F(Stage1Test, ASkipWithALineTurnStillLeadsToTheBoss)
{
    Boot([&] {
        RunEntry();
        bDemo = 0;
        strNo = 15;
        ScrollValue = 3200.0f;
        MidBoss.hitPoints = -1;
        Step();
        ASSERT_EQ(bDemo, 1);  // her defeat talk
        Step(kTalkDelay);
        PushTogether(GAME_BUTTON_BOMB, GAME_BUTTON_SHOT);
        EXPECT_EQ(strNo, 16);
        EXPECT_EQ(bDemo, 0);
        bScrollStop = 0;
        ScrollValue = 6760.0f;
        Step();
        EXPECT_EQ(bWarning, 1);
    });
}

// The window shows from the 121st frame of a talk, and not at all once the
// line is past the table; the last line of every table has a glyph for
// each of its characters (the whole table went into the font sprite).
TEST_F(Stage1Test, TheDialogueLayerShowsFromFrame121WithEveryGlyphOfItsLine)
{
    WritePicture("Inter.png", 512, 512);
    for (i32 chara = 0; chara < 3; ++chara) {
        SCOPED_TRACE(chara);
        CharaNo = chara;
        Boot([&] {
            RunEntry();
            Step(kTalkDelay - DemoDelay - 1);
            EXPECT_EQ(WindowDraws(), 0u);
            Step();
            EXPECT_EQ(DemoDelay, kTalkDelay);
            EXPECT_EQ(WindowDraws(), 1u);

            const i32 last = Stage1Talk_LineCount(chara) - 1;
            const char* row = Stage1_TalkRows()[last];
            size_t glyphs = 0;
            for (size_t i = 0; row[i]; ++i) {
                const u8 b = static_cast<u8>(row[i]);
                if (b == '\n') continue;
                if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ++i;
                ++glyphs;
            }
            // The last lines belong to the final talk, after the seal was
            // struck and the boss beaten.
            Stage1BossLArm.hitPoints = -2;
            Stage1BossBody.hitPoints = -1;
            strNo = last;
            Step();
            size_t text = 0;  // the font sprite's quads: everything but the window
            for (const GameDraw& d : Draws()) text += d.screen && d.texture != "Inter.png" && d.handle != KEST_NONE;
            EXPECT_EQ(text, glyphs);

            strNo = last + 1;
            Step();
            EXPECT_EQ(WindowDraws(), 0u);
        });
    }
}

// The sword's line names the key C and the pad button that the key
// configuration put the special weapon (bit 6) on, numbered as the
// configuration shows it, and stays inside the row and the window.
TEST_F(Stage1Test, TheSwordsLineNamesItsKeyAndPadButton)
{
    const i32 swordLines[3] = {20, 34, 24};
    Boot([&] {
        for (u32 button = 0; button < 10; ++button) {
            // Every other button elsewhere, so only bit 6's can be named.
            Game_SetPadButtons((button + 1) % 10, (button + 2) % 10, button, (button + 3) % 10);
            const std::string named = std::string("Ｃキーかパッドのボタン") +
                                      (button == 9 ? "１０" : std::string("１２３４５６７８９").substr(2 * button, 2)) +
                                      "で振るえ！";
            for (i32 chara = 0; chara < 3; ++chara) {
                SCOPED_TRACE(testing::Message() << "button " << button << ", character " << chara);
                CharaNo = chara;
                const char* row = Stage1_TalkRows()[swordLines[chara]];
                const size_t length = strnlen(row, sizeof(TalkRow));
                ASSERT_LT(length, sizeof(TalkRow));
                EXPECT_EQ(std::string(row, length), "【封印の剣】を手に入れた！\n" + named);
                EXPECT_TRUE(talk_limits::RowFitsWindow(row, 20));
            }
        }
    });
}

// Each spawn row fills its own enemy pool with its kind and hit points;
// the carriers wait with 10 hit points; an oversized count is clamped.
TEST_F(Stage1Test, TheSpawnRowsFillTheirPools)
{
    struct Wire {
        i32 pool, kind, hitPoints;
    };
    const Wire kWiring[kStage1EnemyRows] = {{7, 0, 3},   {6, 1, 12}, {9, 1, 12}, {8, 2, 20}, {11, 0, 2}, {10, 3, 8},
                                            {13, 2, 20}, {12, 0, 3}, {14, 3, 8}, {1, 2, 12}, {0, 3, 8},  {5, 0, 3}};
    std::vector<i32> counts;
    for (i32 r = 0; r < kStage1EnemyRows; ++r) counts.push_back(r + 1);
    counts[0] = 500;
    WriteStageFiles(counts);
    Boot([&] {
        for (i32 r = 0; r < kStage1EnemyRows; ++r) {
            SCOPED_TRACE(r);
            const Enemy& e = EnemyPools[kWiring[r].pool][0];
            EXPECT_EQ(e.kind, kWiring[r].kind);
            EXPECT_EQ(e.hitPoints, kWiring[r].hitPoints);
            EXPECT_EQ(e.poolSize, r == 0 ? kEnemyPoolSize : r + 1);
            EXPECT_EQ(e.active, 0);
        }
        for (i32 p : {2, 3, 4}) EXPECT_EQ(EnemyPools[p][0].poolSize, 0);
        for (const Enemy& c : Carriers) {
            EXPECT_EQ(c.hitPoints, 10);
            EXPECT_EQ(c.kind, 1);
            EXPECT_EQ(c.poolSize, kCarrierCount);
        }
        EXPECT_EQ(BulletPools[23][0].poolSize, kBulletPoolSize);
        EXPECT_EQ(BossBulletPools[STAGE1BOSS_POOL_DROP][0].colour, 0xC8FFFFFFu);
        EXPECT_EQ(BulletKinds[6].height, 28);
        EXPECT_TRUE(Boxes().empty());
    });
}

// Row 10 (straight down) enters at its scroll value and moves.
TEST_F(Stage1Test, AnEnemyEntersAtItsScrollValue)
{
    std::vector<i32> counts(kStage1EnemyRows, 0);
    counts[10] = 1;
    WriteStageFiles(counts);
    WritePicture("Enemy.png", 128, 128);
    Boot([&] {
        RunEntry();
        bDemo = 0;
        Player.hitBox = {310.0f, 420.0f, 326.0f, 440.0f};  // well away from the enemy's path
        ScrollValue = 197.0f;
        Step();
        EXPECT_EQ(EnemyPools[0][0].active, 0);
        Step();  // scroll 199: inside the window 199..200
        EXPECT_EQ(EnemyPools[0][0].active, 1);
        const f32 y = EnemyPools[0][0].y;
        Step(60);
        EXPECT_GT(EnemyPools[0][0].y, y);
        EXPECT_EQ(DrawsOf("Enemy.png"), 1u);
    });
}

TEST_F(Stage1Test, MissingStageFilesShowOneBoxEachAndLeaveTheStageEmpty)
{
    Boot([&] {
        ASSERT_EQ(Boxes().size(), 2u);
        EXPECT_NE(Boxes()[0].find(".emd"), std::string::npos);
        EXPECT_NE(Boxes()[1].find(".ei"), std::string::npos);
        for (i32 p = 0; p < kEnemyPoolCount; ++p) EXPECT_EQ(EnemyPools[p][0].poolSize, 0);
        EXPECT_EQ(Carriers[0].hitPoints, 10);
        EXPECT_EQ(Stage1BossBody.hitPoints, 1200);
        Step(100);
        EXPECT_EQ(SceneNo, SCENE_STAGE1);
    });
}

// Losing the last life: power 0 and the prompt's counter from 0 on the
// first frame only; the darkening's alpha follows the counter and holds
// at 255 however long the prompt runs.
TEST_F(Stage1Test, GameOverDarkensWithoutWrapping)
{
    Boot([&] {
        RunEntry();
        bDemo = 0;
        Player.power = 2;
        Player.lives = 0;
        ContinueFrames = 40;
        Step();
        EXPECT_EQ(bGameOver, 1);
        EXPECT_EQ(Player.power, 0);
        EXPECT_EQ(ContinueFrames, 1);  // reset, then the prompt's first frame
        ContinueFrames = 40;
        Step();
        EXPECT_EQ(ContinueFrames, 41);  // only the first frame resets it
        struct Case {
            i32 frames;
            KestColor colour;
        };
        for (const Case c :
             {Case{100, 0x64000000u}, Case{255, 0xFF000000u}, Case{256, 0xFF000000u}, Case{513, 0xFF000000u}}) {
            ContinueFrames = c.frames;
            Step();
            bool found = false;
            for (const GameDraw& d : Draws())
                found |= d.texture.empty() && d.position.w == 640.0f && d.colour == c.colour;
            EXPECT_TRUE(found) << c.frames;
        }
    });
}

// A death with credits shows the prompt from its 121st frame; yes costs a
// credit and revives the player, no (or no credits at all) leads to the
// exit and the high scores, and a yes after the no changes nothing.
TEST_F(Stage1Test, TheContinuePromptRevivesOrLeadsToTheExit)
{
    WritePicture("Continue.png", 512, 128);
    struct Case {
        i32 credits;
        bool yes;
        bool yesAfterNo;
    };
    for (const Case c : {Case{3, true, false}, Case{3, false, false}, Case{3, false, true}, Case{0, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.credits << (c.yes ? " yes" : " no") << (c.yesAfterNo ? " then yes" : ""));
        SceneNo = SCENE_STAGE1;
        Credits = c.credits;
        Boot([&] {
            RunEntry();
            bDemo = 0;
            Score.low = 10;
            Player.lives = 0;
            Step();
            EXPECT_EQ(bGameOver, 1);
            if (c.credits == 0) {
                EXPECT_EQ(bGameOverExit, 1);
                EXPECT_EQ(DrawsOf("Continue.png"), 0u);
            } else {
                Step(119);
                EXPECT_EQ(ContinueFrames, 120);
                EXPECT_EQ(DrawsOf("Continue.png"), 0u);
                Step();
                EXPECT_GT(DrawsOf("Continue.png"), 0u);
                if (!c.yes) Push(KestPadBit::Right);
                Push(GAME_BUTTON_SHOT);
            }
            if (c.yes) {
                EXPECT_EQ(Credits, c.credits - 1);
                EXPECT_EQ(bRevival, 1);
                Step(kRevivalFrames);
                EXPECT_EQ(bRevival, 0);
                EXPECT_EQ(bGameOver, 0);
                EXPECT_EQ(Player.lives, 5);
                EXPECT_EQ(Score.low, 11);
                EXPECT_GT(ScrollValue, 0.0f);  // play goes on
                return;
            }
            EXPECT_EQ(bGameOverExit, 1);
            EXPECT_EQ(Credits, c.credits);
            if (c.yesAfterNo) {
                Push(KestPadBit::Left);
                EXPECT_EQ(ContinueCursor, 0);
                Push(GAME_BUTTON_SHOT);
                EXPECT_EQ(Credits, c.credits);
                EXPECT_EQ(bRevival, 0);
            }
            EXPECT_EQ(Player.lives, 0);
            ASSERT_TRUE(StepUntil([] { return SceneNo != SCENE_STAGE1; }, 700, "the end of stage 1"));
            EXPECT_EQ(SceneNo, SCENE_HIGH_SCORE);
            EXPECT_EQ(Credits, c.credits);
            EXPECT_EQ(Player.lives, 0);
        });
    }
}

// The exit counts its frames and fades from 501, or from 301 on button 4,
// and its fade ends in the high-score scene.
TEST_F(Stage1Test, TheGameOverExitFadesToTheHighScores)
{
    struct Case {
        i32 pushAt;  // ExitFrames when button 4 is pushed (0: never)
        i32 fadeAt;  // ExitFrames when the fade-out has started
    };
    for (const Case c : {Case{0, 502}, Case{300, 502}, Case{301, 302}}) {
        SCOPED_TRACE(c.pushAt);
        SceneNo = SCENE_STAGE1;
        Boot([&] {
            RunEntry();
            bDemo = 0;
            bGameOverExit = 1;
            while (ExitFrames < c.fadeAt + 1 && Stage_Fade()->state != SCENE_FADE_OUT) {
                if (ExitFrames == c.pushAt) HoldPad(PadBit(GAME_BUTTON_SHOT));
                ASSERT_TRUE(Step());
                HoldPad(0);
            }
            EXPECT_EQ(Stage_Fade()->state, SCENE_FADE_OUT);
            EXPECT_EQ(ExitFrames, c.fadeAt);
            EXPECT_EQ(GameOverAlpha, 255);
            Step(60);
            EXPECT_EQ(SceneNo, SCENE_HIGH_SCORE);
        });
    }
}

// A revival restores the player for 200 frames and marks the run with 1 in
// the score's low part.
TEST_F(Stage1Test, ARevivalRestoresThePlayerAndMarksTheScore)
{
    Boot([&] {
        RunEntry();
        bDemo = 0;
        Score.low = 40;
        Player.lives = 0;
        bGameOver = 1;
        bRevival = 1;
        Step(200);
        EXPECT_EQ(bRevival, 1);
        EXPECT_EQ(Player.lives, 5);
        EXPECT_EQ(bGameOver, 0);
        Step();
        EXPECT_EQ(bRevival, 0);
        EXPECT_EQ(Score.low, 41);
    });
}

// Back to front: the ground model, the enemies, the fog, the HUD (its side
// panels first), the talk window,
// the game-over darkening, the game-over picture. In the first frame of a
// fade-out (counter 1) only the last layers show.
TEST_F(Stage1Test, TheLayersDrawFromBackToFront)
{
    WriteDataFile("model/Stage1Ground.x", KestXCube(1.0f, 0xFF00FF00));
    WritePicture("Enemy.png", 128, 128);
    WritePicture("Fog.png", 64, 64);
    WritePicture("Inter.png", 512, 512);
    WritePicture("GameOver.png", 64, 64);
    WritePicture("WallPaper.png", 256, 512);
    std::vector<i32> counts(kStage1EnemyRows, 0);
    counts[10] = 1;
    WriteStageFiles(counts);
    Boot([&] {
        RunEntry();
        bDemo = 0;
        ScrollValue = 199.0f;
        Step(2);
        bDemo = 1;
        DemoDelay = 200;
        bGameOver = 1;
        bGameOverExit = 1;
        ContinueFrames = 10;
        Step();
        std::vector<std::string> order;
        for (const GameDraw& d : Draws()) {
            std::string what = !d.screen ? "model" : d.texture.empty() ? "square" : d.texture;
            if (d.screen && d.handle != KEST_NONE && what.find('.') == std::string::npos) what = "text";
            if (order.empty() || order.back() != what) order.push_back(what);
        }
        const std::vector<std::string> expected = {"model",     "Enemy.png", "Fog.png", "WallPaper.png",
                                                   "Inter.png", "text",      "square",  "GameOver.png"};
        EXPECT_EQ(order, expected);

        Stage_StartFadeOut();
        Step();
        for (const GameDraw& d : Draws()) EXPECT_TRUE(d.screen) << d.texture;
        EXPECT_EQ(DrawsOf("Enemy.png"), 0u);
        EXPECT_EQ(DrawsOf("GameOver.png"), 1u);
    });
}

// The release empties every pool and record the stage filled, and gives
// back every slot, so that a second start begins clean.
TEST_F(Stage1Test, TheReleaseLeavesEveryTableEmpty)
{
    std::vector<i32> counts(kStage1EnemyRows, 3);
    WriteStageFiles(counts);
    WritePicture("Enemy.png", 128, 128);
    Boot([&] {
        RunEntry();
        MidBoss.hitPoints = 600;
        BulletPools[2][0].active = 1;
        Scene_Release();
        for (KestHandle h : SceneTextures) EXPECT_EQ(h, KEST_NONE);
        EXPECT_EQ(EnemyPools[7][0].poolSize, 0);
        EXPECT_EQ(EnemySpawnTable[0].count, 0);
        EXPECT_EQ(EnemyImageTable[1].w, 0);
        EXPECT_EQ(BulletPools[2][0].active, 0);
        EXPECT_EQ(BulletKinds[0].width, 0);
        EXPECT_EQ(Carriers[0].hitPoints, 0);
        EXPECT_EQ(MidBoss.hitPoints, 0);
        EXPECT_EQ(Stage1BossBody.hitPoints, 0);
        Scene_Init();
        EXPECT_EQ(EnemyPools[7][0].poolSize, 3);
        EXPECT_EQ(ScrollValue, 0.0f);
        EXPECT_EQ(strNo, 0);
        EXPECT_EQ(bEntry, 1);
        Step();
        EXPECT_EQ(Player.y, 489.0f);
    });
}

// The init loads the enemies' picture first, then the rival's and the
// character's portraits, then the other slots in the slot table's order.
TEST_F(Stage1Test, TheInitLoadsTheEnemyPictureThenThePortraitsThenTheSlots)
{
    Boot([&] {
        const std::string log = Log();
        std::vector<size_t> at;
        for (const char* name : {"Fog.png", "Enemy.png", "Ilvane_1.png", "Ilvane_7.png", "Chara1_1.png", "Chara1_5.png",
                                 "Chip1.png", "Effect.png", "Chip5.png", "WallPaper.png"}) {
            at.push_back(log.find(std::string("[ ") + name + " ]"));
            EXPECT_NE(at.back(), std::string::npos) << name;
        }
        for (size_t i = 1; i < at.size(); ++i) EXPECT_LT(at[i - 1], at[i]) << i;
    });
}

// The debug watch, once a debug window is open: its eleven lines, the
// flame's angle and direction among them.
TEST_F(Stage1Test, TheWatchPrintsItsElevenLines)
{
    Boot([&] {
        ASSERT_TRUE(KestDebug::OpenWindow());
        PlayerFlame.Angle = 3;
        PlayerFlame.Dir = 2;
        Step();
        const std::vector<std::string> lines = DebugLines();
        KestDebug::CloseWindow();
        ASSERT_EQ(lines.size(), 11u);
        EXPECT_EQ(lines[0].rfind("スクロール値:", 0), 0u);
        EXPECT_EQ(lines[5], "strNo　:0");
        EXPECT_EQ(lines[8], "Angle:3");
        EXPECT_EQ(lines[9], "Dir:2");
        EXPECT_EQ(lines[10].rfind("Energy:", 0), 0u);
    });
}

// Main and held shots strike every one of the twelve pools and the
// carriers: each meets an enemy parked on its path.
TEST_F(Stage1Test, ShotsStrikeEveryPoolAndTheCarriers)
{
    WriteStageFiles(std::vector<i32>(kStage1EnemyRows, 1));
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "main");
        Boot([&] {
            RunEntry();
            bDemo = 0;
            std::vector<Enemy*> targets;
            for (i32 r = 0; r < kStage1EnemyRows; ++r) targets.push_back(&Stage1Wiring_Pool(r)[0]);
            targets.push_back(&Carriers[0]);
            PlayerShot* shots = held ? HeldShots : MainShots;
            for (size_t i = 0; i < targets.size(); ++i) {
                Enemy& e = *targets[i];
                const f32 x = 80.0f + 30.0f * static_cast<f32>(i);
                e.active = 1;
                e.hitPoints = 30;
                e.hitCircle = {x, 100.0f, 8.0f};
                shots[i].active = 1;
                shots[i].damage = 1;
                shots[i].hitCircle = {x, 100.0f, 4.0f};
            }
            Step();
            for (size_t i = 0; i < targets.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(targets[i]->hitPoints, 29);
                EXPECT_EQ(shots[i].active, 0);
            }
        });
    }
}

// The HUD's elements by what the stage is doing: the gauge from the weapon
// line on, the mid boss's bar in her fight, the boss's only once its seal
// has been struck, the tally's panel while it counts.
TEST_F(Stage1Test, TheHudShowsWhatThePlayStateCallsFor)
{
    WritePicture("Inter.png", 512, 512);
    WritePicture("Effect.png", 512, 512);
    WritePicture("Result.png", 512, 512);
    struct Case {
        const char* name;
        void (*set)();
        bool gauge, bar, tally;
    };
    const Case cases[] = {
        {"opening", [] {}, false, false, false},
        {"weapon line", [] { strNo = 20; }, true, false, false},
        {"mid boss fight",
         [] {
             strNo = 13;  // her talk is over
             bScrollStop = 1;
             ScrollValue = 3300.0f;
             MidBoss.hitPoints = 300;
         },
         false, true, false},
        {"sealed boss",
         [] {
             strNo = 16;
             BossSequenceFrames = kStage1SeqFight;  // its entrance is over
             bScrollStop = 1;
             ScrollValue = 6800.0f;
         },
         false, false, false},
        {"open boss",
         [] {
             strNo = 16;
             BossSequenceFrames = kStage1SeqFight;
             bScrollStop = 1;
             ScrollValue = 6800.0f;
             Stage1BossLArm.hitPoints = -2;  // struck, and its talk is over
         },
         false, true, false},
        {"tally",
         [] {
             bTally = 1;
             TallyFrames = 1;
         },
         false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Boot([&] {
            RunEntry();
            bDemo = 0;
            c.set();
            Step();
            bool gauge = false, bar = false;
            for (const GameDraw& d : Draws()) {
                gauge |= d.texture == "Inter.png" && Near(d.source.x, 118.0f) && Near(d.source.y, 232.0f);
                bar |= d.texture == "Effect.png" && Near(d.source.y, 436.0f);
            }
            EXPECT_EQ(gauge, c.gauge);
            EXPECT_EQ(bar, c.bar);
            EXPECT_EQ(DrawsOf("Result.png"), c.tally ? 1u : 0u);
            EXPECT_GT(DrawsOf("Inter.png"), 12u);  // the score's digits and the icons always
        });
    }
}

// The portraits under the window, per character and line: which picture,
// where, from which part of it, lit or dimmed, and in which order.
TEST_F(Stage1Test, EachTalkLineShowsItsPortraits)
{
    for (i32 k = 1; k <= 8; ++k)
        for (const char* family : {"Chara1_", "Chara2_", "Chara3_", "Ilvane_"})
            WritePicture(family + std::to_string(k) + ".png", 512, 512);
    struct Shown {
        std::string file;
        f32 x, y, w, sourceX;
        KestColor colour;
    };
    struct Case {
        i32 chara, line;
        std::vector<Shown> shown;
    };
    constexpr KestColor kLit = 0xFFFFFFFF, kDim = 0xFF646464;
    const Case cases[] = {
        {0, 0, {{"Chara1_2.png", 205, 80, 230, 230, kLit}}},
        {0, 4, {{"Ilvane_1.png", 320, 80, 230, 0, kDim}, {"Chara1_2.png", 90, 80, 230, 0, kLit}}},
        {0, 10, {{"Ilvane_4.png", 150, 80, 512, 0, kDim}, {"Chara1_1.png", 90, 80, 230, 230, kLit}}},
        {0, 20, {}},
        {1, 9, {{"Chara2_2.png", 45, 80, 320, 0, kLit}, {"Ilvane_2.png", 320, 80, 230, 230, kDim}}},
        {2, 8, {{"Ilvane_1.png", 320, 80, 230, 0, kDim}, {"Chara3_4.png", 0, 0, 512, 0, kLit}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "character " << c.chara << " line " << c.line);
        CharaNo = c.chara;
        Boot([&] {
            RunEntry();
            DemoDelay = kTalkDelay;
            strNo = c.line;
            Step();
            std::vector<const GameDraw*> portraits;
            for (const GameDraw& d : Draws())
                if (d.texture.rfind("Chara", 0) == 0 || d.texture.rfind("Ilvane", 0) == 0) portraits.push_back(&d);
            ASSERT_EQ(portraits.size(), c.shown.size());
            for (size_t i = 0; i < c.shown.size(); ++i) {
                const GameDraw& d = *portraits[i];
                const Shown& e = c.shown[i];
                EXPECT_EQ(d.texture, e.file);
                EXPECT_TRUE(Near(d.position.x, e.x - 0.5f) && Near(d.position.y, e.y - 0.5f)) << d.position.x;
                EXPECT_TRUE(Near(d.position.w, e.w) && Near(d.position.h, 512.0f));
                EXPECT_TRUE(Near(d.source.x, e.sourceX) && Near(d.source.y, 0.0f) && Near(d.source.w, e.w));
                EXPECT_EQ(d.colour, e.colour);
            }
        });
    }
}

// The closing lines of each table (shown after the boss, in the final
// talk): the rival alone, lit.
TEST(Stage1PortraitTable, TheLastLinesShowTheRivalAlone)
{
    struct Case {
        i32 chara, line, entry;
        f32 x, y, w;
    };
    for (const Case c : {Case{0, 30, 1, 205, 80, 230}, Case{1, 52, 7, 64, 80, 512}, Case{2, 36, 7, 64, 80, 512}}) {
        SCOPED_TRACE(c.chara);
        Stage1Portrait shown[2];
        ASSERT_EQ(Stage1Portraits_Of(c.chara, c.line, shown), 1);
        EXPECT_EQ(shown[0].owner, STAGE1_PORTRAIT_RIVAL);
        EXPECT_EQ(shown[0].entry, c.entry);
        EXPECT_EQ(shown[0].x, c.x);
        EXPECT_EQ(shown[0].y, c.y);
        EXPECT_EQ(shown[0].w, c.w);
        EXPECT_EQ(shown[0].colour, 0xFFFFFFFFu);
        EXPECT_EQ(Stage1Portraits_Of(c.chara, c.line + 1, shown), 0);  // past the table
    }
}

}  // namespace
