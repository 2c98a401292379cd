// label: game
// The boss runner. On a table of three phases: each frame runs the current
// phase's move; in the frame its end holds, the next phase's entry runs
// after it and that phase's first move in the next frame; the last phase
// lasts; a number outside the table does nothing. On a boss of one part,
// on the harness: the death that ends the fight's last phase, the dying
// and its tally, the order of the touch and the weapons, and the flash.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "Bomb.h"
#include "Boss.h"
#include "BossPart.h"
#include "GameHarness.h"
#include "GameState.h"
#include "Hit.h"
#include "Player.h"
#include "PlayerShot.h"
#include "Sword.h"

namespace {

std::string g_log;
bool g_end = false;

const BossPhase kPhases[] = {
    {"first", nullptr, [] { g_log += "m0 "; }, [] { return g_end; }},
    {"second", [] { g_log += "e1 "; }, [] { g_log += "m1 "; }, [] { return g_end; }},
    {"last", [] { g_log += "e2 "; }, [] { g_log += "m2 "; }, nullptr},
};

TEST(BossRunner, EachPhaseRunsUntilItsEndThenTheNextBeginsInTheSameFrame)
{
    struct Frame {
        bool end;
        const char* log;
        i32 phaseAfter;
    };
    const Frame frames[] = {
        {false, "m0 ", 0}, {true, "m0 e1 ", 1}, {false, "m1 ", 1}, {true, "m1 e2 ", 2}, {true, "m2 ", 2},
    };
    i32 phase = 0;
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.log);
        g_log.clear();
        g_end = f.end;
        Boss_Run(kPhases, &phase);
        EXPECT_EQ(g_log, f.log);
        EXPECT_EQ(phase, f.phaseAfter);
    }
    for (i32 outside : {-1, 3}) {
        g_log.clear();
        phase = outside;
        Boss_Run(kPhases, &phase);
        EXPECT_EQ(g_log, "");
        EXPECT_EQ(phase, outside);
    }
}

// ---- The runner's own rules on a boss of one part -------------------------

// A boss of one part with two fighting phases, each frame's calls logged.
BossPart g_part;
bool g_sunk = false;
bool g_touchFirst = false;
bool g_engaged = true;
i32 g_phase = 0;
i32 g_guardSaw = 0;
i32 g_flashes = 0;

const BossPhase kFight[] = {
    {"first", nullptr, [] { g_log += "m0 "; }, [] { return g_end; }},
    {"last", [] { g_log += "e1 "; }, [] { g_log += "m1 "; }, nullptr},
};

bool PartTarget(BossTarget* out)
{
    *out = {.hurt = &g_part,
            .alsoHurt = nullptr,
            .comboCheck = &g_part,
            .sparksAt = &g_part,
            .rect = g_part.hitRects[0],
            .swordRect = g_part.hitRects[0],
            .swordFirst = false,
            .swordNeedsActive = true,
            .comboBeforeScore = false};
    return true;
}

BossDescription OneBoss()
{
    return {.fight = kFight,
            .fightPhases = 2,
            .phase = &g_phase,
            .dead = [] { return g_part.hitPoints < 0; },
            .dies = [] { g_log += "d "; },
            .dying = [] { g_log += "x "; },
            .sunk = [] { return g_sunk; },
            .engaged = [] { return g_engaged; },
            .target = PartTarget,
            .guard = [] { g_guardSaw = g_part.hitPoints; },
            .solid = [](const HitBox& player) { return Hit_Touch(player, g_part.hitRects[0]); },
            .touchFirst = g_touchFirst,
            .drawFlash = [](i32) { ++g_flashes; }};
}

class BossRunnerTest : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        Reset();
    }
    // The part, the player and the weapons as each case starts.
    static void Reset()
    {
        g_part = BossPart{};
        g_part.hitRects[0] = {100.0f, 100.0f, 200.0f, 200.0f};
        g_sunk = g_end = g_touchFirst = false;
        g_engaged = true;
        g_phase = g_guardSaw = g_flashes = 0;
        for (PlayerShot& s : MainShots) s = PlayerShot{};
        for (PlayerShot& s : HeldShots) s = PlayerShot{};
        PlayerSword = SwordRecord{};
        Bomb = BombRecord{};
        Player = PlayerRecord{};
        Player.lives = 3;
        Player.hitBox = {140.0f, 140.0f, 150.0f, 150.0f};
        bWarning = bTally = 0;
        TallyFrames = 0;
    }
};

// Only the fight's last phase ends at the death; the dying's entry runs in
// that frame after the phase's move, the dying every frame after, and the
// tally starts once the boss has sunk.
TEST_F(BossRunnerTest, TheLastPhaseEndsAtTheDeathAndTheDyingEndsInTheTally)
{
    struct Frame {
        bool end, sunk;
        const char* log;
        i32 phaseAfter;
        i32 tally;
    };
    const Frame frames[] = {
        {false, false, "m0 ", 0, 0}, {true, false, "m0 e1 ", 1, 0}, {false, false, "m1 d ", 2, 0},
        {false, false, "x ", 2, 0},  {false, true, "x ", 2, 1},
    };
    Boot([&] {
        g_part.hitPoints = -1;  // dead from the start: the first phase ends by its own end
        const BossDescription boss = OneBoss();
        for (const Frame& f : frames) {
            SCOPED_TRACE(f.log);
            g_log.clear();
            g_end = f.end;
            g_sunk = f.sunk;
            Boss_Update(boss);
            EXPECT_EQ(g_log, f.log);
            EXPECT_EQ(g_phase, f.phaseAfter);
            EXPECT_EQ(bTally, f.tally);
        }
        for (i32 outside : {-1, 3}) {
            g_log.clear();
            g_phase = outside;
            Boss_Update(boss);
            EXPECT_EQ(g_log, "");
        }
    });
}

// The weapons, then the guard; the player's touch costs a life while the
// boss lives, no warning runs and no hit state runs: before the weapons a
// killing shot still lets the touch hurt, after them it spares the player.
TEST_F(BossRunnerTest, TheTouchComesBeforeOrAfterTheWeaponsAndOnlyWhileTheBossLives)
{
    struct Case {
        const char* what;
        bool touchFirst, engaged, warning, hitFlag;
        i32 hitPoints;
        i32 hitPointsAfter, livesAfter;
    };
    const Case cases[] = {
        {"touch first, the shot kills", true, true, false, false, 1, -1, 2},
        {"touch after, the shot kills", false, true, false, false, 1, -1, 3},
        {"touch after, it lives", false, true, false, false, 5, 3, 2},
        {"in a hit state", false, true, false, true, 5, 3, 3},
        {"in the warning", true, true, true, false, 5, 3, 3},
        {"not engaged", true, false, false, false, 5, 5, 3},
    };
    Boot([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Reset();
            g_touchFirst = c.touchFirst;
            g_engaged = c.engaged;
            bWarning = c.warning;
            Player.hitFlag = c.hitFlag;
            g_part.hitPoints = g_part.lastHitPoints = c.hitPoints;
            MainShots[0].active = 1;
            MainShots[0].damage = 2;
            MainShots[0].hitCircle = {150.0f, 150.0f, 5.0f};
            Boss_HitTests(OneBoss());
            EXPECT_EQ(g_part.hitPoints, c.hitPointsAfter);
            EXPECT_EQ(Player.lives, c.livesAfter);
            EXPECT_EQ(MainShots[0].active, c.engaged ? 0 : 1);
            EXPECT_EQ(g_guardSaw, c.engaged ? c.hitPointsAfter : 0);  // after the weapons
        }
    });
}

TEST_F(BossRunnerTest, TheFlashIsDrawnOnlyOnceTheBossIsDead)
{
    Boot([&] {
        for (const auto& [hitPoints, flashes] : {std::pair{0, 0}, std::pair{-1, 1}}) {
            g_part.hitPoints = hitPoints;
            g_flashes = 0;
            Boss_DrawFlash(OneBoss(), 0);
            EXPECT_EQ(g_flashes, flashes) << hitPoints;
        }
    });
}

}  // namespace
