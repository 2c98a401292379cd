// label: game
// Hit tests and damage, one table: each test with its damage, combo and
// score rule, at the strict circle border and the inclusive box border;
// then the player's one life per frame, and a held shot's combo step on a
// boss part before or after its score.
#include <gtest/gtest.h>

#include <functional>

#include "Bomb.h"
#include "BossPart.h"
#include "Hit.h"
#include "PlayFixture.h"
#include "PlayerShot.h"
#include "Weapon.h"

namespace {

class HitTest : public PlayFixture {
protected:
    void SetUp() override
    {
        PlayFixture::SetUp();
        Effect_SetKind(EffectKinds, 1, 0, 0, 256, 256, 4);
        Effect_SetKind(EffectKinds, 2, 0, 178, 128, 128, 4);
        for (i32 p = 0; p < kEffectPoolCount; ++p) Effect_InitPool(EffectPools[p], p, kEffectPoolSize, 0xFFFFFFFF, 0);
    }
};

// One enemy of pool 0 with a circle of radius 10 at (cx, cy).
Enemy& Target(f32 cx, f32 cy, i32 hitPoints)
{
    Enemy& e = EnemyPools[0][0];
    EnemyPools[0][0].poolSize = 1;
    e.active = 1;
    e.x = cx - 10.0f;
    e.y = cy - 10.0f;
    e.hitPoints = e.lastHitPoints = hitPoints;
    e.hitCircle = {cx, cy, 10.0f};
    return e;
}

Enemy g_midBoss;
Enemy& MidBoss(f32 cx, f32 cy, i32 hitPoints, i32 last)
{
    g_midBoss = {};
    g_midBoss.x = cx - 16.0f;
    g_midBoss.y = cy - 28.0f;
    g_midBoss.hitPoints = hitPoints;
    g_midBoss.lastHitPoints = last;
    g_midBoss.hitCircle = {cx, cy, 20.0f};
    return g_midBoss;
}

BombRecord BombAt(f32 cx, f32 cy, f32 r)
{
    BombRecord b = {};
    b.hitCircle = {cx, cy, r};
    return b;
}

SwordRecord SwordAt()
{
    SwordRecord s = {};
    s.hitCircle = {200.0f, 200.0f, 30.0f};
    s.hitBox = {100.0f, 150.0f, 240.0f, 220.0f};
    return s;
}

FlameRecord FlameAt(f32 cx, f32 cy, i32 holdCount)
{
    FlameRecord f = {};
    f.holdCount = holdCount;
    for (HitCircle& c : f.hitCircles) c = {cx, cy, 20.0f};
    return f;
}

struct Case {
    const char* name;
    i32 chara;
    std::function<i32()> run;  // the test; returns the struck target's hit points
    i32 hitPoints, combo, keepAlive, score;
};

// A bomb of radius 50 at (100, 100): circles meet when their centres are
// strictly closer than the sum of the radii.
const Case kCases[] = {
    {"bomb kills an enemy", 0,
     [] {
         auto b = BombAt(100, 100, 50);
         Hit_BombVsEnemies(&b, EnemyPools[0]);
         return EnemyPools[0][0].hitPoints;
     },
     -1, 0, 0, 0},
    {"character 2's bomb: combo 7, no keep-alive", 2,
     [] {
         Target(100, 100, 9);
         auto b = BombAt(100, 100, 50);
         Hit_BombVsEnemies(&b, EnemyPools[0]);
         return EnemyPools[0][0].hitPoints;
     },
     -1, 7, 0, 0},
    {"character 2's bomb on a dying enemy", 2,
     [] {
         Target(100, 100, -5);
         auto b = BombAt(100, 100, 50);
         Hit_BombVsEnemies(&b, EnemyPools[0]);
         return EnemyPools[0][0].hitPoints;
     },
     -1, 7, 0, 0},
    {"circles that only touch", 0,
     [] {
         Target(160, 100, 9);
         auto b = BombAt(100, 100, 50);
         Hit_BombVsEnemies(&b, EnemyPools[0]);
         return EnemyPools[0][0].hitPoints;
     },
     9, 0, 0, 0},
    {"enemy at y 470 survives the bomb", 0,
     [] {
         Enemy& e = Target(300, 480, 9);
         e.y = 470.0f;
         auto b = BombAt(300, 480, 50);
         Hit_BombVsEnemies(&b, EnemyPools[0]);
         return e.hitPoints;
     },
     9, 0, 0, 0},
    {"enemy just above y 470", 0,
     [] {
         Enemy& e = Target(300, 480, 9);
         e.y = 469.9f;
         auto b = BombAt(300, 480, 50);
         Hit_BombVsEnemies(&b, EnemyPools[0]);
         return e.hitPoints;
     },
     -1, 0, 0, 0},
    {"character 0's bomb spares the mid boss", 0,
     [] {
         auto b = BombAt(100, 100, 50);
         Hit_BombVsMidBoss(&b, &MidBoss(100, 100, 600, 600));
         return g_midBoss.hitPoints;
     },
     600, 0, 0, 0},
    {"the rain takes 1 from the mid boss", 1,
     [] {
         auto b = BombAt(100, 100, 50);
         Hit_BombVsMidBoss(&b, &MidBoss(100, 100, 600, 600));
         return g_midBoss.hitPoints;
     },
     599, 0, 0, 0},
    {"the strike takes 80 and gives 7 combo", 2,
     [] {
         auto b = BombAt(100, 100, 50);
         Hit_BombVsMidBoss(&b, &MidBoss(100, 100, 600, 600));
         return g_midBoss.hitPoints;
     },
     520, 7, 0, 0},

    // The sword: its circle, then its box, each 30 and a kill step of 3.
    {"sword: both shapes, no kill", 0,
     [] {
         Target(200, 200, 70);
         auto s = SwordAt();
         Hit_SwordVsEnemies(&s, EnemyPools[0]);
         return EnemyPools[0][0].hitPoints;
     },
     10, 0, 0, 0},
    {"sword: the box kills", 0,
     [] {
         Target(200, 200, 50);
         auto s = SwordAt();
         Hit_SwordVsEnemies(&s, EnemyPools[0]);
         return EnemyPools[0][0].hitPoints;
     },
     -10, 3, 1, 0},
    {"sword: two kill steps", 0,
     [] {
         Target(200, 200, 10);
         auto s = SwordAt();
         Hit_SwordVsEnemies(&s, EnemyPools[0]);
         return EnemyPools[0][0].hitPoints;
     },
     -50, 6, 1, 0},
    {"sword: a dying enemy still gives combo", 0,
     [] {
         Target(200, 200, -5);
         auto s = SwordAt();
         Hit_SwordVsEnemies(&s, EnemyPools[0]);
         return EnemyPools[0][0].hitPoints;
     },
     -65, 6, 1, 0},
    {"sword: only the box, circle at its border", 0,
     [] {
         Target(250, 200, 50);
         auto s = SwordAt();
         Hit_SwordVsEnemies(&s, EnemyPools[0]);
         return EnemyPools[0][0].hitPoints;
     },
     20, 0, 0, 0},
    // Each strike that took more than 1 since the last check: combo + 3 and
    // (combo + 1) x 100: 400, then 700.
    {"sword on the mid boss", 0,
     [] {
         auto s = SwordAt();
         Hit_SwordVsMidBoss(&s, &MidBoss(200, 200, 600, 600));
         return g_midBoss.hitPoints;
     },
     540, 6, 0, 1100},
    {"sword on a beaten mid boss", 0,
     [] {
         auto s = SwordAt();
         Hit_SwordVsMidBoss(&s, &MidBoss(200, 200, -1, 0));
         return g_midBoss.hitPoints;
     },
     -1, 0, 0, 0},

    // The flame held 25 frames: segments 1 to 3 live, 1 each, kill step 2.
    {"flame kills with its second segment", 0,
     [] {
         Target(300, 300, 1);
         auto f = FlameAt(300, 300, 25);
         Hit_FlameVsEnemies(&f, EnemyPools[0]);
         return EnemyPools[0][0].hitPoints;
     },
     -1, 2, 1, 0},
    {"flame with no hold", 0,
     [] {
         Target(300, 300, 5);
         auto f = FlameAt(300, 300, 0);
         Hit_FlameVsEnemies(&f, EnemyPools[0]);
         return EnemyPools[0][0].hitPoints;
     },
     5, 0, 0, 0},
    // 599 (no rise: 100), 598 (600 > 599: combo 1, 200), 597 (598 = 598: 200).
    {"flame on the mid boss", 0,
     [] {
         auto f = FlameAt(300, 300, 25);
         Hit_FlameVsMidBoss(&f, &MidBoss(300, 300, 600, 600));
         return g_midBoss.hitPoints;
     },
     597, 1, 0, 500},
};

TEST_F(HitTest, DamageComboAndScoreOfEachTest)
{
    EnemyImageTable[0] = {0, 0, 20, 20, 0};
    Boot([&] {
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            Enemy_ClearAll();
            EnemyImageTable[0] = {0, 0, 20, 20, 0};
            Target(100, 100, 9);
            Combo = ComboKeepAlive = ComboPeak = bComboFlash = BestCombo = 0;
            Score = {0, 0, 0};
            ExtendCounter = 0;
            CharaNo = c.chara;
            EXPECT_EQ(c.run(), c.hitPoints);
            EXPECT_EQ(Combo, c.combo);
            EXPECT_EQ(ComboKeepAlive, c.keepAlive);
            EXPECT_EQ(Score.low, c.score);
            EXPECT_EQ(ExtendCounter, c.score);
        }
    });
}

// A combo step raises the peak with the flash and the best only above them.
TEST_F(HitTest, ComboStepRaisesPeakAndBest)
{
    Boot([&] {
        Combo = 3;
        ComboPeak = 8;
        BestCombo = 12;
        Hit_ComboStep(7);
        EXPECT_EQ(Combo, 10);
        EXPECT_EQ(ComboPeak, 10);
        EXPECT_EQ(bComboFlash, 1);
        EXPECT_EQ(BestCombo, 12);
        bComboFlash = 0;
        Hit_KillStep(3);
        EXPECT_EQ(ComboKeepAlive, 1);
        EXPECT_EQ(BestCombo, 13);
    });
}

// The bomb removes bullets above y 470 inside its circle; the flame only
// bullets of kind 0.
TEST_F(HitTest, BombAndFlameRemoveBullets)
{
    Boot([&] {
        struct Shot {
            f32 x, y;
            i32 kind;
            bool bombGone, flameGone;
        };
        const Shot shots[] = {
            {300, 300, 0, true, true},    {300, 300, 1, true, false},  {300, 470, 0, false, true},
            {300, 469.5f, 0, true, true}, {355, 300, 0, false, false},
        };
        auto fill = [&] {
            Bullet_InitPool(BulletPools[0], 0, kBulletPoolSize, 0xFFFFFFFF, 0);
            for (size_t i = 0; i < std::size(shots); ++i) {
                EnemyBullet& b = BulletPools[0][i];
                b.active = 1;
                b.kind = shots[i].kind;
                b.x = shots[i].x - 5.0f;
                b.y = shots[i].y;
                b.hitCircle = {shots[i].x, shots[i].y, 5.0f};
            }
        };
        fill();
        const BombRecord bomb = BombAt(300, 400, 100);
        Hit_BombVsBullets(&bomb, BulletPools[0]);
        for (size_t i = 0; i < std::size(shots); ++i)
            EXPECT_EQ(BulletPools[0][i].active, shots[i].bombGone ? 0 : 1) << i;
        fill();
        const FlameRecord flame = FlameAt(300, 300, 5);
        const FlameRecord far = FlameAt(300, 470, 5);
        Hit_FlameVsBullets(&flame, BulletPools[0]);
        Hit_FlameVsBullets(&far, BulletPools[0]);
        for (size_t i = 0; i < std::size(shots); ++i)
            EXPECT_EQ(BulletPools[0][i].active, shots[i].flameGone ? 0 : 1) << i;
    });
}

// The player's hit box (315, 322)-(317, 326): the first enemy or bullet in
// pool order touching it (its border counts) costs one life and ends it;
// in the same frame the next test does nothing, nor while the hit state
// runs or without lives.
TEST_F(HitTest, PlayerLosesOneLifePerFrame)
{
    Boot([&] {
        auto reset = [] {
            Enemy_ClearAll();
            Bullet_InitPool(BulletPools[0], 0, kBulletPoolSize, 0xFFFFFFFF, 0);
            Player.x = 300.0f;
            Player.y = 300.0f;
            Player.hitBox = {315.0f, 322.0f, 317.0f, 326.0f};
            Player.lives = 3;
            Player.hitFlag = 0;
            for (i32 i = 0; i < 3; ++i) EnemyPools[0][i].poolSize = 3;
            // A dying enemy first, then two touching ones: the first at the
            // box's border exactly.
            for (i32 i = 0; i < 3; ++i) {
                Enemy& e = EnemyPools[0][i];
                e.active = 1;
                e.hitPoints = i == 0 ? -1 : 5;
                e.hitCircle = {i == 1 ? 307.0f : 316.0f, 324.0f, 8.0f};
            }
            EnemyBullet& b = BulletPools[0][0];
            b.active = 1;
            b.hitCircle = {316.0f, 324.0f, 4.0f};
        };
        reset();
        Hit_PlayerVsEnemies(&Player, EnemyPools[0]);
        Hit_PlayerVsBullets(&Player, BulletPools[0]);
        EXPECT_EQ(Player.lives, 2);
        EXPECT_EQ(Player.hitFlag, 1);
        EXPECT_EQ(EnemyPools[0][0].hitPoints, -1);
        EXPECT_EQ(EnemyPools[0][1].hitPoints, -1);
        EXPECT_EQ(EnemyPools[0][2].hitPoints, 5);
        EXPECT_EQ(BulletPools[0][0].active, 1);

        reset();
        Hit_PlayerVsBullets(&Player, BulletPools[0]);
        EXPECT_EQ(Player.lives, 2);
        EXPECT_EQ(BulletPools[0][0].active, 0);

        reset();
        Player.lives = 0;
        Hit_PlayerVsEnemies(&Player, EnemyPools[0]);
        Hit_PlayerVsBullets(&Player, BulletPools[0]);
        EXPECT_EQ(Player.lives, 0);
        EXPECT_EQ(Player.hitFlag, 0);
        EXPECT_EQ(EnemyPools[0][1].hitPoints, 5);

        // Just off the border: 307.0 - 8 reaches 315; 306.9 does not.
        reset();
        EnemyPools[0][1].hitCircle.x = 306.9f;
        EnemyPools[0][2].active = 0;
        BulletPools[0][0].active = 0;
        Hit_PlayerVsEnemies(&Player, EnemyPools[0]);
        EXPECT_EQ(Player.lives, 3);
    });
}

// Shots of radius 5 at (100, 100) against one or two enemies of radius 10
// there, or the mid boss: the damage, the spent shots, the combo of held
// shots and the mid boss's score, with the hit sound for every hit.
TEST_F(HitTest, ShotsDamageEnemiesAndTheMidBoss)
{
    struct Case {
        const char* name;
        bool held, midBoss, talk;
        i32 chara, enemies, shots, damage, hitPoints;
        i32 firstAfter, secondAfter, spent, combo, keepAlive, score;
    };
    const Case cases[] = {
        {"main shot", false, false, false, 0, 1, 1, 4, 9, 5, 0, 1, 0, 0, 0},
        {"one shot, two enemies: the first only", false, false, false, 0, 2, 1, 4, 9, 5, 9, 1, 0, 0, 0},
        {"a dying enemy takes no more shots", false, false, false, 0, 1, 3, 4, 2, -2, 0, 1, 0, 0, 0},
        {"held shot kill step", true, false, false, 0, 1, 1, 4, 2, -2, 0, 1, 1, 1, 0},
        {"a talk kills without a shot", false, false, true, 0, 2, 1, 4, 9, -1, -1, 0, 0, 0, 0},
        // (combo + 1) x 100 per hit, the combo unchanged by main shots.
        {"main shots on the mid boss", false, true, false, 0, 0, 2, 4, 600, 592, 0, 2, 0, 0, 200},
        // Each held hit takes 6 > 1: combo + 1 then 200, + 1 then 300.
        {"held shots on the mid boss", true, true, false, 0, 0, 2, 6, 600, 588, 0, 2, 2, 0, 500},
        // Character 2: + 4 each, 500 then 900.
        {"character 2's held shots on the mid boss", true, true, false, 2, 0, 2, 6, 600, 588, 0, 2, 8, 0, 1400},
    };
    Boot([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Enemy_ClearAll();
            EnemyImageTable[0] = {0, 0, 20, 20, 0};
            Combo = ComboKeepAlive = ComboPeak = bComboFlash = BestCombo = 0;
            Score = {0, 0, 0};
            ExtendCounter = 0;
            CharaNo = c.chara;
            bDemo = c.talk ? 1 : 0;
            PlayerShot* shots = c.held ? HeldShots : MainShots;
            for (i32 i = 0; i < kPlayerShotPoolSize; ++i) shots[i] = {};
            for (i32 i = 0; i < c.shots; ++i) {
                shots[10 + i].active = 1;
                shots[10 + i].damage = c.damage;
                shots[10 + i].x = shots[10 + i].y = 95.0f;
                shots[10 + i].hitCircle = {100.0f, 100.0f, 5.0f};
            }
            for (i32 i = 0; i < c.enemies; ++i) {
                Enemy& e = PlaceEnemy(EnemyPools[0], i, c.enemies, 90.0f, 90.0f, c.hitPoints);
                e.colour = 0xFF323232;  // last frame's flash
            }
            Enemy& midBoss = MidBoss(100, 100, c.hitPoints, c.hitPoints);
            if (c.midBoss) {
                (c.held ? Hit_HeldShotsVsMidBoss : Hit_ShotsVsMidBoss)(shots, &midBoss);
                EXPECT_EQ(midBoss.hitPoints, c.firstAfter);
            } else {
                (c.held ? Hit_HeldShotsVsEnemies : Hit_ShotsVsEnemies)(shots, EnemyPools[0]);
                EXPECT_EQ(EnemyPools[0][0].hitPoints, c.firstAfter);
                if (c.enemies > 1) {
                    EXPECT_EQ(EnemyPools[0][1].hitPoints, c.secondAfter);
                }
                if (c.spent > 0) {
                    EXPECT_FLOAT_EQ(shots[10].x, 1000.0f);
                }
            }
            i32 spent = 0;
            for (i32 i = 0; i < c.shots; ++i) spent += shots[10 + i].active ? 0 : 1;
            EXPECT_EQ(spent, c.spent);
            EXPECT_EQ(Combo, c.combo);
            EXPECT_EQ(ComboKeepAlive, c.keepAlive);
            EXPECT_EQ(Score.low, c.score);
            bDemo = 0;
        }
    });
}

// Every hit plays the hit sound, and an enemy hit in a frame shows its
// dark flash after the shot tests' reset to white.
TEST_F(HitTest, ShotHitsSoundAndFlash)
{
    OnMove([] {
        Hit_ShotsVsEnemies(MainShots, EnemyPools[0]);
        Hit_ShotsVsMidBoss(MainShots, &g_midBoss);
    });
    Boot([&] {
        EnemyImageTable[0] = {0, 0, 20, 20, 0};
        Enemy& e = PlaceEnemy(EnemyPools[0], 0, 1, 90.0f, 90.0f, 9);
        MidBoss(400, 100, 600, 600);
        for (PlayerShot& shot : MainShots) shot = {};
        const HitCircle at[] = {{100, 100, 5}, {400, 100, 5}};
        for (i32 i = 0; i < 2; ++i) {
            MainShots[i].active = 1;
            MainShots[i].damage = 1;
            MainShots[i].hitCircle = at[i];
        }
        Step();
        EXPECT_EQ(FrameSounds(), (std::vector<std::string>{"EnemyDamage.wav", "EnemyDamage.wav"}));
        EXPECT_EQ(e.colour, 0xFF323232u);
        EXPECT_EQ(EffectPools[EFFECT_POOL_SPARK][0].active, 1);
        EXPECT_EQ(EffectPools[EFFECT_POOL_SPARK][1].active, 1);
        Step();
        EXPECT_TRUE(FrameSounds().empty());
        EXPECT_EQ(e.colour, 0xFFFFFFFFu);
    });
}

// A held shot on a boss part that takes 6 of its hit points raises the
// combo by 1; the boss that takes the step before the score scores the new
// combo, (1 + 1) x 100, the other the old one, (0 + 1) x 100.
TEST_F(HitTest, AHeldShotsComboStepComesBeforeOrAfterItsScore)
{
    struct Case {
        bool comboBeforeScore;
        i32 score;
    };
    Boot([&] {
        for (const Case c : {Case{true, 200}, Case{false, 100}}) {
            SCOPED_TRACE(c.comboBeforeScore ? "combo first" : "score first");
            Combo = ComboPeak = BestCombo = 0;
            Score = {0, 0, 0};
            CharaNo = 0;
            for (i32 i = 0; i < kPlayerShotPoolSize; ++i) MainShots[i] = HeldShots[i] = {};
            HeldShots[0].active = 1;
            HeldShots[0].damage = 6;
            HeldShots[0].hitCircle = {100.0f, 100.0f, 5.0f};
            BossPart part{};
            part.hitPoints = part.lastHitPoints = 600;
            const HitBox rect{80.0f, 80.0f, 120.0f, 120.0f};
            Hit_WeaponsVsBossPart({.hurt = &part,
                                   .alsoHurt = nullptr,
                                   .comboCheck = &part,
                                   .sparksAt = &part,
                                   .rect = rect,
                                   .swordRect = rect,
                                   .swordFirst = true,
                                   .swordNeedsActive = true,
                                   .comboBeforeScore = c.comboBeforeScore});
            EXPECT_EQ(part.hitPoints, 594);
            EXPECT_EQ(Combo, 1);
            EXPECT_EQ(Score.low, c.score);
        }
    });
}

}  // namespace
