// label: game
// Stage 2 on the harness: what it carries over from stage 1, the talk keys,
// the warning with its camera flight and skips, the two ways out (the flame
// demo after a clear, the high scores after a game-over exit), the magma
// rocks' timeline, collisions and draws, and the boss's entrance, damage
// windows, phases and turning bullets.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "EnemyBullet.h"
#include "Game3D.h"
#include "GameHarness.h"
#include "GameState.h"
#include "KestMath.h"
#include "KestSoundFixtures.h"
#include "MagmaRocks.h"
#include "Player.h"
#include "PlayerShot.h"
#include "SceneDrawQueries.h"
#include "SceneFade.h"
#include "Score.h"
#include "SoundTable.h"
#include "Stage.h"
#include "Stage2.h"
#include "Stage2Boss.h"
#include "Stage2Talk.h"
#include "Stage2Timeline.h"
#include "StageDialogue.h"
#include "Sword.h"
#include "platform/gpu/PlatGpuShot.h"

namespace {

class Stage2Test : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        SceneNo = SCENE_STAGE2;
        CharaNo = 0;
        Credits = 3;
        for (i32& p : MapPoint) p = 1;
        // What stage 1 left: stage 2 keeps it.
        Player.lives = 5;
        Player.bombs = 3;
        std::filesystem::create_directories(Folder() + "/ed");
        // The sounds the checks listen for, in their stage slots.
        for (const char* name : {"Rumble.wav", "Warning.wav", "Refrect.wav", "Alert.wav", "Magma.wav", "MagmaBreak.wav",
                                 "Stage2BossDeath.wav"})
            WriteDataFile(std::string("sound/") + name, KestMakeWavClip(200));
        WriteDataFile("sound/Boss.ogg", KestMakeOggClip(2000));
        WriteDataFile("sound/Stage2.ogg", KestMakeOggClip(2000));
    }
    void WritePicture(const std::string& name, u32 width, u32 height, u32 colour = 0xFF808080)
    {
        std::vector<u32> pixels(size_t(width) * height, colour);
        WriteDataFile("texture/" + name, "");
        ASSERT_TRUE(plat::GpuWritePng(Folder() + "/data/texture/" + name, pixels.data(), width, height));
    }
    // The buttons of `mask` pushed in one frame, released in the next.
    void PushMask(u32 mask)
    {
        HoldPad(mask);
        Step();
        HoldPad(0);
        Step();
    }
    void Push(u32 bit) { PushMask(PadBit(bit)); }
    // The entry and the 120 frames before the talk keys work.
    void RunToTalkKeys()
    {
        Step(91);
        ASSERT_EQ(bDemo, 1);
        Step(kTalkDelay);
    }
    // Free play with the scroll at `scroll`, the fade-in over.
    void FreePlayAt(f32 scroll)
    {
        Step(61);
        bEntry = bDemo = 0;
        ScrollValue = scroll;
    }
    // The fight in `phase`, after the boss sequence.
    void Fight(i32 phase)
    {
        FreePlayAt(7501.0f);
        bScrollStop = 1;
        BossSequenceFrames = kStage2SeqFight;
        Stage2BossPhase = phase;
        Player.lives = 8;
    }
    bool Started(const std::string& file) const
    {
        for (const GameSound& s : Sounds())
            if (s.file == file) return true;
        return false;
    }
    size_t StartedCount(const std::string& file) const
    {
        size_t n = 0;
        for (const GameSound& s : Sounds()) n += s.file == file;
        return n;
    }
};

// Score, extend counter, lives, bombs and power go on from stage 1; the
// combo starts from nothing.
TEST_F(Stage2Test, CarriesTheRunOverFromStage1)
{
    Score = {1234, 56, 0};
    ExtendCounter = 777;
    Combo = ComboPeak = 40;
    Player.lives = 2;
    Player.bombs = 1;
    Player.power = 2;
    Boot([&] {
        EXPECT_EQ(Score.low, 1234);
        EXPECT_EQ(Score.middle, 56);
        EXPECT_EQ(ExtendCounter, 777);
        EXPECT_EQ(Combo, 0);
        EXPECT_EQ(Player.lives, 2);
        EXPECT_EQ(Player.bombs, 1);
        EXPECT_EQ(Player.power, 2);
        EXPECT_EQ(Player.y, 490.0f);
        EXPECT_EQ(bEntry, 1);
        EXPECT_EQ(Stage_Fade()->counter, 0);  // drawn in the switch frame under an empty square
    });
}

// Button 4 turns the opening talk to its last line + 1 and closes it;
// button 5 jumps there at once. Both in the same frame: the skip takes the
// place of the frame's turn, so the talk ends on the same line and the
// final talk (opened by the tally's confirm, the line kept) starts at its
// first line. Per character.
TEST_F(Stage2Test, OpeningTalkClosesAtItsEndLine)
{
    for (i32 chara = 0; chara < 3; ++chara) {
        SCOPED_TRACE(chara);
        CharaNo = chara;
        SceneNo = SCENE_STAGE2;
        Boot([&] {
            RunToTalkKeys();
            const i32 end = Stage2Talk_OpeningEnd(chara);
            for (i32 k = 1; k < end; ++k) {
                Push(GAME_BUTTON_SHOT);
                EXPECT_EQ(strNo, k);
                EXPECT_EQ(bDemo, 1);
            }
            EXPECT_EQ(ScrollValue, 0.0f);
            Push(GAME_BUTTON_SHOT);
            EXPECT_EQ(strNo, end);
            EXPECT_EQ(bDemo, 0);
            EXPECT_EQ(ScrollValue, 2.0f);  // free play from the closing frame on
        });
        SceneNo = SCENE_STAGE2;
        Boot([&] {
            RunToTalkKeys();
            Push(GAME_BUTTON_BOMB);
            EXPECT_EQ(strNo, Stage2Talk_OpeningEnd(chara));
            EXPECT_EQ(bDemo, 0);
        });
        SceneNo = SCENE_STAGE2;
        Boot([&] {
            RunToTalkKeys();
            PushMask(PadBit(GAME_BUTTON_BOMB) | PadBit(GAME_BUTTON_SHOT));
            EXPECT_EQ(strNo, Stage2Talk_OpeningEnd(chara));
            EXPECT_EQ(bDemo, 0);
            Fight(STAGE2BOSS_DYING);
            Stage2BossHead.hitPoints = -1;
            bTally = 1;
            TallyFrames = 400;
            Push(GAME_BUTTON_SHOT);
            ASSERT_EQ(bDemo, 1);  // the final talk
            EXPECT_EQ(strNo, Stage2Talk_OpeningEnd(chara));
        });
    }
}

// The scroll stops at 7501 and the warning starts with its sounds; the
// camera flies its keyframes and the warning ends after 1300 frames.
TEST_F(Stage2Test, WarningFliesTheCameraRoundTheBoss)
{
    Boot([&] {
        FreePlayAt(7500.0f);
        Step();
        EXPECT_EQ(ScrollValue, 7501.0f);
        EXPECT_EQ(bWarning, 1);
        EXPECT_EQ(bScrollStop, 1);
        EXPECT_EQ(BossSequenceFrames, 1);
        EXPECT_TRUE(Started("Rumble.wav"));
        EXPECT_TRUE(Started("Warning.wav"));
        struct Key {
            i32 frame;
            f32 x, y, z;
        };
        // The camera moves before the frame counts on: a keyframe shows in
        // the frame after the count reached it.
        for (const Key k : {Key{501, 4, 4, -2}, Key{601, -4, 4, -2}, Key{701, 0, 6, -3}, Key{1000, 0, 6, -3}}) {
            Step(static_cast<u32>(k.frame + 1 - BossSequenceFrames));
            ASSERT_EQ(BossSequenceFrames, k.frame + 1);
            EXPECT_FLOAT_EQ(CameraEye.x, k.x) << k.frame;
            EXPECT_FLOAT_EQ(CameraEye.y, k.y) << k.frame;
            EXPECT_FLOAT_EQ(CameraEye.z, k.z) << k.frame;
            EXPECT_FLOAT_EQ(CameraTarget.y, 4.0f);
        }
        Step(150);  // half the turn: the eye has gone round behind the boss
        EXPECT_GT(CameraEye.z, 2.0f);
        EXPECT_NEAR(std::hypot(CameraEye.x, CameraEye.z), 3.0f, 0.01f);
        Step(kStage2SeqEnd - BossSequenceFrames);
        EXPECT_EQ(bWarning, 1);
        Step();
        EXPECT_EQ(BossSequenceFrames, 1301);
        EXPECT_EQ(bWarning, 0);
        Step();
        EXPECT_EQ(CameraEye.z, -7.0f);
        EXPECT_EQ(Stage2BossPhase, STAGE2BOSS_BODY_OPEN);
        EXPECT_EQ(ScrollValue, 7501.0f);
    });
}

// The skip before frame 500 starts the boss music and puts the boss in
// place; after 500 the music already plays and the body sits lower.
TEST_F(Stage2Test, SkippingTheSequenceKeepsOrStartsTheMusic)
{
    struct Case {
        i32 frame;
        bool music;
        f32 body;
    };
    for (const Case c : {Case{300, true, 4.5f}, Case{700, false, 4.0f}}) {
        SCOPED_TRACE(c.frame);
        SceneNo = SCENE_STAGE2;
        Boot([&] {
            FreePlayAt(7500.0f);
            Step();
            Step(static_cast<u32>(c.frame - BossSequenceFrames));
            HoldPad(PadBit(GAME_BUTTON_BOMB));
            Step();
            EXPECT_EQ(Started("Boss.ogg"), c.music);
            // The same frame's free play counts on and ends the warning; the
            // head still had one step down to make.
            EXPECT_EQ(BossSequenceFrames, 1302);
            EXPECT_EQ(bWarning, 0);
            EXPECT_FLOAT_EQ(Stage2BossHead.height, 5.5f - 0.08f);
            EXPECT_FLOAT_EQ(Stage2BossBody.height, c.body);
            EXPECT_FLOAT_EQ(Stage2BossRHand.height, 5.2f);
            EXPECT_EQ(Stage2BossPhase, STAGE2BOSS_BODY_OPEN);
            HoldPad(0);
        });
    }
}

// The final talk's last line fades out to the flame demo with map point 1
// closed and the score recorded; a game-over exit goes to the high scores.
TEST_F(Stage2Test, TheClearLeadsToTheFlameDemoAndTheExitToTheScores)
{
    Score = {0, 9000, 0};  // 90,000,000: above every default entry
    Boot([&] {
        Fight(STAGE2BOSS_DYING);
        Stage2BossHead.hitPoints = -1;
        strNo = Stage2Talk_OpeningEnd(0);
        bDemo = 1;
        DemoDelay = kTalkDelay;
        Push(GAME_BUTTON_SHOT);
        Push(GAME_BUTTON_SHOT);
        EXPECT_EQ(strNo, Stage2Talk_LineCount(0));
        EXPECT_EQ(Stage_Fade()->state, SCENE_FADE_OUT);
        Step(60);
        EXPECT_EQ(SceneNo, SCENE_WEAPON_DEMO);
        EXPECT_EQ(WeaponDemoNo, 1);
        EXPECT_EQ(MapPoint[0], 0);
        EXPECT_EQ(MapPoint[1], 1);
        std::ifstream in(Folder() + "/ed/Score.dat", std::ios::binary);
        i32 first[4] = {};
        in.read(reinterpret_cast<char*>(first), sizeof first);
        EXPECT_EQ(first[1], 9000);  // recorded at the top
        EXPECT_EQ(first[3], 0);     // with its character
    });
    SceneNo = SCENE_STAGE2;
    WeaponDemoNo = 0;
    for (i32& p : MapPoint) p = 1;
    Boot([&] {
        Fight(STAGE2BOSS_DYING);
        Stage2BossHead.hitPoints = -1;  // beaten, but the run ends by the exit
        bGameOverExit = 1;
        ExitFrames = 500;
        Step(62);
        EXPECT_EQ(SceneNo, SCENE_HIGH_SCORE);
        EXPECT_EQ(WeaponDemoNo, 0);
        EXPECT_EQ(MapPoint[0], 1);
    });
}

// ---- Magma rocks -------------------------------------------------------

// Rock 0 (trigger 4800): the alerts start at 4759 and again at 4760, five
// sounds each; the rock is placed at 4799 and 4800, falls 5 a frame and is
// gone 143 frames after the second placement.
TEST_F(Stage2Test, RockZeroFollowsItsTimeline)
{
    Boot([&] {
        FreePlayAt(4757.0f);
        Step();
        EXPECT_EQ(ScrollValue, 4758.0f);
        EXPECT_EQ(StartedCount("Alert.wav"), 0u);
        for (f32 s : {4759.0f, 4760.0f}) {
            Step();
            ASSERT_EQ(ScrollValue, s);
            EXPECT_EQ(StartedCount("Alert.wav"), 5u);
            EXPECT_EQ(MagmaAlerts[4].active, 1);
            EXPECT_FLOAT_EQ(MagmaAlerts[0].x, 80.0f + 50.0f - 60.0f);
        }
        Step();
        EXPECT_EQ(StartedCount("Alert.wav"), 0u);
        Step(37);
        ASSERT_EQ(ScrollValue, 4798.0f);
        EXPECT_EQ(MagmaRocks[0].active, 0);
        Step();  // 4799: placed; the alert in its 40th frame
        EXPECT_EQ(MagmaRocks[0].active, 1);
        EXPECT_TRUE(Started("Magma.wav"));
        EXPECT_EQ(MagmaAlerts[0].active, 1);
        Step();  // 4800: placed again, fallen once; the alert's 41st and last frame
        EXPECT_FLOAT_EQ(MagmaRocks[0].y, -110.0f + 5.0f);
        EXPECT_FLOAT_EQ(MagmaRocks[0].x, 80.0f);
        EXPECT_FLOAT_EQ(MagmaRocks[0].hitCircle.radius, 30.0f);
        EXPECT_EQ(MagmaAlerts[0].active, 0);
        // Below 600 after 143 falls, the first in the frame of placement.
        Step(141);
        EXPECT_EQ(MagmaRocks[0].active, 1);
        Step();
        EXPECT_EQ(MagmaRocks[0].active, 0);
    });
}

// Shots vanish on a live rock with sound 15 and leave it whole; a dying
// rock lets them through and hurts nobody. The sword cuts the small rocks
// only.
TEST_F(Stage2Test, RocksSwallowShotsAndOnlySmallOnesYieldToTheSword)
{
    Boot([&] {
        FreePlayAt(100.0f);
        MagmaRock& rock = MagmaRocks[3];
        auto place = [&](MagmaRock& r, f32 x, f32 y) {
            r.active = 1;
            r.x = x;
            r.y = y;
            r.hitCircle = {x + r.bodyWidth / 2, y + r.bodyHeight / 2, (r.bodyWidth + r.bodyHeight) / 4 - 20};
        };
        place(rock, 200.0f, 100.0f);
        MainShots[0] = PlayerShot{};
        MainShots[0].active = 1;
        MainShots[0].hitCircle = {250.0f, 150.0f, 10.0f};
        MagmaRock_BlockShots(MainShots, MagmaRocks);
        EXPECT_EQ(MainShots[0].active, 0);
        EXPECT_EQ(rock.hitPoints, 10);

        rock.hitPoints = -5;  // dying
        MainShots[0].active = 1;
        MagmaRock_BlockShots(MainShots, MagmaRocks);
        EXPECT_EQ(MainShots[0].active, 1);
        Player.hitFlag = 0;
        Player.lives = 3;
        Player.hitBox = {240.0f, 140.0f, 260.0f, 160.0f};
        MagmaRock_HitPlayer(&Player, MagmaRocks);
        EXPECT_EQ(Player.lives, 3);
        rock.hitPoints = 10;
        MagmaRock_HitPlayer(&Player, MagmaRocks);
        EXPECT_EQ(Player.lives, 2);
        EXPECT_EQ(Player.hitFlag, 1);

        SwordRecord sword{};
        sword.active = 1;
        sword.swingFrame = 7;
        sword.hitCircle = {250.0f, 150.0f, 40.0f};
        sword.hitBox = {-10.0f, -10.0f, -5.0f, -5.0f};
        MagmaRock& large = MagmaRocks[23];
        place(large, 200.0f, 100.0f);
        MagmaRock_HitSword(&sword, MagmaRocks, kMagmaSmallRocks);
        EXPECT_EQ(rock.hitPoints, -30);
        EXPECT_EQ(large.hitPoints, 10);
        sword.swingFrame = 6;
        MagmaRocks[4].hitPoints = 10;
        place(MagmaRocks[4], 200.0f, 100.0f);
        MagmaRock_HitSword(&sword, MagmaRocks, kMagmaSmallRocks);
        EXPECT_EQ(MagmaRocks[4].hitPoints, 10);  // only the strike frame cuts
    });
}

// A cut rock dies 19 frames after the cut; during the game-over exit the
// rocks stand still.
TEST_F(Stage2Test, ACutRockDiesNineteenFramesLater)
{
    Boot([&] {
        FreePlayAt(100.0f);
        MagmaRock& rock = MagmaRocks[5];
        rock.active = 1;
        rock.y = 100.0f;
        rock.hitPoints = -30;
        // The cut frame's own update, then 19 more.
        for (i32 f = 0; f <= 19; ++f) {
            EXPECT_EQ(rock.active, 1) << f;
            MagmaRock_Update(MagmaRocks);
        }
        EXPECT_EQ(rock.active, 0);
        MagmaRocks[6].active = 1;
        MagmaRocks[6].y = 100.0f;
        bGameOverExit = 1;
        MagmaRock_Update(MagmaRocks);
        bGameOverExit = 0;
        EXPECT_EQ(MagmaRocks[6].y, 100.0f);
    });
}

// The game-over picture lies over the field at its alpha: while it is 0
// (all of play before a game-over exit) nothing of it is drawn, from the
// exit's first counted frame on it is, over the HUD and once more among the
// last layers.
TEST_F(Stage2Test, TheGameOverPictureIsDrawnOnlyOnceItShows)
{
    WritePicture("GameOver.png", 64, 64);
    Boot([&] {
        FreePlayAt(100.0f);
        Step();
        EXPECT_EQ(GameOverAlpha, 0);
        EXPECT_TRUE(DrawsOf(Draws(), "GameOver.png").empty());
        bGameOverExit = 1;
        Step();
        EXPECT_EQ(GameOverAlpha, 1);
        const std::vector<GameDraw> shown = DrawsOf(Draws(), "GameOver.png");
        ASSERT_EQ(shown.size(), 2u);
        for (const GameDraw& d : shown) EXPECT_EQ(d.colour, 0x01FFFFFFu);
    });
}

// The large rocks' four frames: the third reads left of the picture's edge.
TEST_F(Stage2Test, LargeRockFramesWrapAtThePictureEdge)
{
    WritePicture("Magma4.png", 512, 512);
    Boot([&] {
        FreePlayAt(100.0f);
        const f32 expected[4][2] = {{0, 0}, {250, 0}, {-250, 250}, {0, 250}};
        for (i32 f = 0; f < 4; ++f) {
            MagmaRock& rock = MagmaRocks[24];
            rock.active = 1;
            rock.y = 100.0f;
            rock.tick = 5 * f - 1;  // one more in the move
            Step();
            bool found = false;
            for (const GameDraw& d : Draws())
                if (d.screen && d.position.w > 249.0f && d.position.w < 251.0f && d.blend == 1)
                    found =
                        std::fabs(d.source.x - expected[f][0]) < 1.0f && std::fabs(d.source.y - expected[f][1]) < 1.0f;
            EXPECT_TRUE(found) << f;
        }
    });
}

// ---- The boss ----------------------------------------------------------

// The head loses hit points only through the open body or, late in the
// orbit, by itself; one main shot of 2, or the sword's 30.
TEST_F(Stage2Test, TheHeadIsHurtOnlyInItsWindows)
{
    struct Case {
        i32 phase;
        i32 bodyTimer, headTimer;
        bool sword, onHead;
        i32 loss;
    };
    const Case cases[] = {
        {STAGE2BOSS_ENTRANCE, 200, 0, false, false, 0},    {STAGE2BOSS_BODY_OPEN, 89, 0, false, false, 0},
        {STAGE2BOSS_BODY_OPEN, 90, 0, false, false, 2},    {STAGE2BOSS_HANDS_APART, 100, 0, false, false, 0},
        {STAGE2BOSS_HANDS_APART, 101, 0, false, false, 2}, {STAGE2BOSS_SINKING, 200, 50, false, false, 0},
        {STAGE2BOSS_ORBIT, 0, 299, false, true, 0},        {STAGE2BOSS_ORBIT, 0, 300, false, true, 2},
        {STAGE2BOSS_HANDS_APART, 150, 0, true, false, 30}, {STAGE2BOSS_ORBIT, 0, 300, true, true, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "phase " << c.phase << " timers " << c.bodyTimer << "/" << c.headTimer
                                        << (c.sword ? " sword" : " shot"));
        SceneNo = SCENE_STAGE2;
        Boot([&] {
            Fight(c.phase);
            Stage2BossBody.stateTimer = c.bodyTimer;
            Stage2BossHead.stateTimer = c.headTimer;
            Stage2BossHead.hitPoints = 900;
            Stage2BossBody.hitRects[0] = {200.0f, 100.0f, 360.0f, 230.0f};
            Stage2BossHead.hitRects[0] = {420.0f, 60.0f, 460.0f, 120.0f};
            Stage2BossRHand.hitRects[0] = Stage2BossLHand.hitRects[0] = {0.0f, 0.0f, 1.0f, 1.0f};
            const HitBox& target = c.onHead ? Stage2BossHead.hitRects[0] : Stage2BossBody.hitRects[0];
            const f32 cx = (target.left + target.right) / 2, cy = (target.top + target.bottom) / 2;
            if (c.sword) {
                PlayerSword.active = 1;
                PlayerSword.swingFrame = 7;
                PlayerSword.hitBox = {cx - 5, cy - 5, cx + 5, cy + 5};
            } else {
                MainShots[0] = PlayerShot{};
                MainShots[0].active = 1;
                MainShots[0].damage = 2;
                MainShots[0].x = cx;
                MainShots[0].y = cy;
                MainShots[0].hitCircle = {cx, cy, 5.0f};
            }
            Step();
            EXPECT_EQ(900 - Stage2BossHead.hitPoints, c.loss);
        });
    }
}

// A hit inside the boss's own code raises the combo and the best combo,
// but neither the peak nor its flash, which only kills set.
TEST_F(Stage2Test, BossHitsRaiseTheComboButNotItsPeak)
{
    struct Case {
        bool sword;
        i32 combo;
    };
    for (const Case c : {Case{false, 1}, Case{true, 3}}) {
        SCOPED_TRACE(c.sword ? "sword" : "held shot");
        SceneNo = SCENE_STAGE2;
        Boot([&] {
            Fight(STAGE2BOSS_BODY_OPEN);
            Stage2BossBody.stateTimer = 150;
            Stage2BossHead.hitPoints = 900;
            Stage2BossBody.hitRects[0] = {200.0f, 100.0f, 360.0f, 230.0f};
            Stage2BossRHand.hitRects[0] = Stage2BossLHand.hitRects[0] = {0.0f, 0.0f, 1.0f, 1.0f};
            Combo = ComboPeak = BestCombo = bComboFlash = 0;
            if (c.sword) {
                PlayerSword.active = 1;
                PlayerSword.swingFrame = 7;
                PlayerSword.hitBox = {270, 160, 290, 170};
            } else {
                HeldShots[0] = PlayerShot{};
                HeldShots[0].active = 1;
                HeldShots[0].damage = 2;
                HeldShots[0].x = 280.0f;
                HeldShots[0].y = 165.0f;
                HeldShots[0].hitCircle = {280.0f, 165.0f, 5.0f};
            }
            Step();
            EXPECT_EQ(Combo, c.combo);
            EXPECT_EQ(BestCombo, c.combo);
            EXPECT_EQ(ComboPeak, 0);
            EXPECT_EQ(bComboFlash, 0);
        });
    }
}

// 650 opens phase 2, 100 phase 3; 400 frames of sinking, then the orbit;
// the sword's 30 on 101 in phase 2 gives 71 and phase 3 in the same frame.
TEST_F(Stage2Test, PhasesFollowTheHeadsHitPoints)
{
    Boot([&] {
        Fight(STAGE2BOSS_BODY_OPEN);
        Stage2BossHead.hitPoints = 650;
        Step();
        EXPECT_EQ(Stage2BossPhase, STAGE2BOSS_BODY_OPEN);
        Stage2BossHead.hitPoints = 649;
        Step();
        EXPECT_EQ(Stage2BossPhase, STAGE2BOSS_HANDS_APART);
        Stage2BossBody.stateTimer = 150;
        Stage2BossHead.hitPoints = 101;
        Stage2BossBody.hitRects[0] = {200.0f, 100.0f, 360.0f, 230.0f};
        PlayerSword.active = 1;
        PlayerSword.swingFrame = 7;
        PlayerSword.hitBox = {270, 160, 290, 170};
        Step();
        PlayerSword = SwordRecord{};
        EXPECT_EQ(Stage2BossHead.hitPoints, 71);
        EXPECT_EQ(Stage2BossPhase, STAGE2BOSS_SINKING);
        Step(400);  // the head's timer 1 to 400
        EXPECT_EQ(Stage2BossPhase, STAGE2BOSS_SINKING);
        Step();
        EXPECT_EQ(Stage2BossPhase, STAGE2BOSS_ORBIT);
        EXPECT_EQ(Stage2BossHead.fireAge, 200);
        Step(210);
        EXPECT_FLOAT_EQ(Stage2BossRHand.height, -5.0f + 0.2f);  // on the circle, rising
        EXPECT_NEAR(Stage2BossRHand.x, std::cos(2.0f) * 4.0f, 1e-5);
        Stage2BossHead.hitPoints = -1;
        Step();
        EXPECT_EQ(Stage2BossPhase, STAGE2BOSS_DYING);
        EXPECT_TRUE(Started("Stage2BossDeath.wav"));
    });
}

// The spread scatters each component of records 1 to 6 by 0, 0.2 or 0.4
// from the aimed base, each a third of the time: one plain draw modulo 3.
TEST_F(Stage2Test, TheSpreadScattersByThreeEvenSteps)
{
    Boot([&] {
        EnemyBullet* pool = BossBulletPools[STAGE2BOSS_POOL_SPREAD];
        BossPart part{};
        part.hitRects[0] = {300.0f, 50.0f, 340.0f, 110.0f};
        Player.x = 320.0f;
        Player.y = 400.0f;
        KestMath::SetRandomSeed(7);
        i32 steps[3] = {0, 0, 0};
        for (i32 burst = 0; burst < 200; ++burst) {
            for (i32 i = 0; i < 7; ++i) pool[i].active = 0;
            part.fireAge = 150;
            Stage2Boss_FireSpread7(&part, pool, 150, 480);
            ASSERT_EQ(pool[6].active, 1);
            for (i32 s = 1; s < 7; ++s) {
                const f32 sign = s % 2 == 1 ? 1.0f : -1.0f;
                for (const f32 offset : {pool[s].vx - pool[0].vx, pool[s].vy - pool[0].vy}) {
                    const i32 step = static_cast<i32>(std::lround(sign * offset / 0.2f));
                    ASSERT_TRUE(step >= 0 && step <= 2) << offset;
                    ++steps[step];
                }
            }
        }
        // 2400 components: each step near 800 (the product of two draws
        // would give 0 for more than half of them).
        for (const i32 n : steps) {
            EXPECT_GT(n, 700);
            EXPECT_LT(n, 900);
        }
    });
}

// A turning bullet turns once, at the player's height, towards the
// screen's centre at speed 2; a revival clears the other pools but not it.
TEST_F(Stage2Test, TurningBulletsTurnOnceAndOutliveARevival)
{
    Boot([&] {
        Fight(STAGE2BOSS_HANDS_APART);
        EnemyBullet* turning = BossBulletPools[STAGE2BOSS_POOL_TURNING];
        EnemyBullet* fan = BossBulletPools[STAGE2BOSS_POOL_FAN];
        Player.x = 400.0f;
        Player.y = 300.0f;
        EnemyBullet& b = turning[0];
        b.active = 1;
        b.x = 200.0f;
        b.y = 290.0f;
        b.vx = 0.0f;
        b.vy = 4.0f;
        b.age = 0;
        for (i32 i = 0; i < 3; ++i) Stage2Boss_MoveTurning(turning, BulletKinds);  // to 302
        EXPECT_EQ(b.vy, 4.0f);
        Stage2Boss_MoveTurning(turning, BulletKinds);  // past the player's height
        EXPECT_EQ(b.vy, 0.0f);
        EXPECT_EQ(b.vx, 2.0f);
        b.x = 500.0f;  // now past the player moving right: turned already, so no second turn
        Stage2Boss_MoveTurning(turning, BulletKinds);
        EXPECT_EQ(b.vx, 2.0f);

        fan[0].active = 1;
        fan[0].x = fan[0].y = 100.0f;
        b.x = 300.0f;
        bRevival = 1;
        Stage2Boss_MoveBullets(fan, BulletKinds);
        Stage2Boss_MoveTurning(turning, BulletKinds);
        bRevival = 0;
        EXPECT_EQ(fan[0].active, 0);
        EXPECT_EQ(b.active, 1);
    });
}

// The boss's bar shows from frame 1301 while the head lives; the death
// flash shrinks in from 101 and grows out from 200 of the parts' timers.
// A flash is drawn as the tiles of its square that reach the screen, so
// its side is told by how many pixels each texel takes (the picture is
// dim, so that no flash makes the screen white under the next).
TEST_F(Stage2Test, DeathFlashShrinksThenGrows)
{
    WritePicture("Effect4.png", 512, 512, 0xFF202020);
    Boot([&] {
        Fight(STAGE2BOSS_DYING);
        Stage2BossHead.hitPoints = -1;
        // On the screen (a flash that leaves it is not drawn), and no tally
        // yet.
        Stage2BossHead.height = Stage2BossRHand.height = Stage2BossLHand.height = 2.0f;
        struct Case {
            i32 timer;
            f32 side;
            u32 alpha;
        };
        for (const Case c : {Case{110, 900, 20}, Case{199, 10, 198}, Case{210, 200, 235}, Case{299, 1980, 57}}) {
            Stage2BossHead.stateTimer = Stage2BossRHand.stateTimer = Stage2BossLHand.stateTimer = c.timer - 1;
            Step();
            size_t flashes = 0;
            for (const GameDraw& d : Draws()) {
                const f32 texels = d.source.x < 192.0f ? 192.0f : 176.0f;  // the disc's, the ring's
                const f32 side = d.source.w > 0.0f ? d.position.w / d.source.w * texels : 0.0f;
                if (d.texture == "Effect4.png" && std::fabs(side - c.side) < 1.0f && (d.colour >> 24) == c.alpha)
                    ++flashes;
            }
            EXPECT_GE(flashes, 3u) << c.timer;  // head and both hands
        }
    });
}

// The entrance: the body rises from the sequence's 11th frame, the arms
// sink from the one after the music's, the hands from the 601st, the head
// from the 701st; the arms and hands stand 1.6 either side of the centre.
// Once the body has opened, each arm follows its hand 0.7 behind it.
TEST_F(Stage2Test, TheBossEntersPartByPartAndItsArmsFollowTheHands)
{
    struct Case {
        const char* part;
        BossPart* p;
        i32 lastStill;
        f32 start, step;
    };
    const Case cases[] = {
        {"body", &Stage2BossBody, 10, -5.0f, 0.02f},
        {"arm", &Stage2BossRArm, kStage2SeqBossMusic, 10.0f, -0.08f},
        {"hand", &Stage2BossLHand, 600, 10.0f, -0.08f},
        {"head", &Stage2BossHead, 700, 10.0f, -0.08f},
    };
    const auto update = [] {
        Stage2Boss_Update(&Stage2BossHead, &Stage2BossBody, &Stage2BossRArm, &Stage2BossLArm, &Stage2BossRHand,
                          &Stage2BossLHand);
    };
    Boot([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.part);
            Stage2Boss_StartParts();
            Stage2Boss_Init();
            BossSequenceFrames = c.lastStill;
            update();
            EXPECT_FLOAT_EQ(c.p->height, c.start);
            BossSequenceFrames = c.lastStill + 1;
            update();
            EXPECT_FLOAT_EQ(c.p->height, c.start + c.step);
        }
        EXPECT_FLOAT_EQ(Stage2BossRArm.x, -1.6f);
        EXPECT_FLOAT_EQ(Stage2BossLArm.x, 1.6f);
        EXPECT_FLOAT_EQ(Stage2BossRHand.x, -1.6f);
        EXPECT_FLOAT_EQ(Stage2BossLHand.x, 1.6f);

        Stage2BossPhase = STAGE2BOSS_BODY_OPEN;
        BossSequenceFrames = kStage2SeqFight;
        Stage2BossHead.hitPoints = 900;
        Stage2BossBody.stateTimer = 89;
        update();
        for (const auto& [arm, hand] :
             {std::pair{&Stage2BossRArm, &Stage2BossRHand}, {&Stage2BossLArm, &Stage2BossLHand}}) {
            EXPECT_FLOAT_EQ(arm->x, hand->x);
            EXPECT_FLOAT_EQ(arm->height, hand->height);
            EXPECT_FLOAT_EQ(arm->screenY, hand->screenY + 0.7f);
        }
    });
}

}  // namespace
