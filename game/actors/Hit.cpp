// Hit tests of the player and its shots, the bombs and the special weapons.
#include "Hit.h"

#include <algorithm>

#include "Bomb.h"
#include "BossPart.h"
#include "Effect.h"
#include "Enemy.h"
#include "EnemyBullet.h"
#include "Flame.h"
#include "GameColours.h"
#include "GameState.h"
#include "KestMath.h"
#include "Player.h"
#include "PlayerShot.h"
#include "Score.h"
#include "SoundTable.h"
#include "Sword.h"
#include "Weapon.h"

namespace {

// Enemies and bullets at or below this line are out of a bomb's reach.
constexpr f32 kBombReachY = 470.0f;
constexpr i32 kBomberCombo = 7;
constexpr i32 kSwordCombo = 3;
constexpr i32 kFlameCombo = 2;
// Every hit on the mid boss or a boss part scores (combo + 1) x 100.
constexpr i32 kBossScoreBase = 100;

Effect* Sparks()
{
    return EffectPools[EFFECT_POOL_SPARK];
}
Effect* SwordSparks()
{
    return EffectPools[EFFECT_POOL_SWORD_SPARK];
}

// A hit on the mid boss that lowered her hit points by more than 1 since
// the last check raises the combo by n and records the new value.
void MidBossCombo(Enemy* midBoss, i32 n)
{
    // Damage adds up until the drop since the last check is at least 2. From 50 checked and 50
    // left, a 1-point flame hit gives 49 and nothing happens; the next gives 48, so the combo
    // rises and 48 becomes the checked value.
    if (midBoss->lastHitPoints <= midBoss->hitPoints + 1) return;
    Combo += n;
    midBoss->lastHitPoints = midBoss->hitPoints;
}

// Runs once for each sword shape that touches, so an enemy inside both the circle and the box is
// struck twice in one pass. A kill means below zero: 30 hit points less 30 leaves 0, and the enemy
// still lives.
void SwordStrike(Enemy* enemy)
{
    Effect_SpawnAtEnemySword(SwordSparks(), EffectKinds, enemy, EnemyImageTable);
    enemy->hitPoints -= kSwordDamage;
    if (enemy->hitPoints < 0) Hit_KillStep(kSwordCombo);
}

// Here the score is tied to the combo check, unlike the shots, which score on every hit. Combo is
// raised directly, so the peak, its flash and BestCombo are left alone.
void SwordStrikeMidBoss(Enemy* midBoss)
{
    Effect_SpawnAtMidBossSword(SwordSparks(), EffectKinds, midBoss);
    midBoss->hitPoints -= kSwordDamage;
    if (midBoss->lastHitPoints > midBoss->hitPoints + 1) {
        Combo += kSwordCombo;
        // Comes after the combo step so that the score is worked out with the raised combo.
        Score_GainCombo(kBossScoreBase);
        midBoss->lastHitPoints = midBoss->hitPoints;
    }
}

// A spent shot's position goes well outside the 640 by 480 screen. Its hit circle is not moved
// with it; the cleared active flag is what keeps it from hitting again.
constexpr f32 kShotParked = 1000.0f;
constexpr i32 kHeldKillCombo = 1;

bool Meets(const PlayerShot& shot, const Enemy& enemy)
{
    return shot.active && KestMath::HitCircleCircle(&shot.hitCircle, &enemy.hitCircle);
}

// Every active enemy loses its last frame's flash; a talk or the warning
// kills it; then each shot in order hits it while it lives, and is spent.
void ShotsVsEnemies(PlayerShot* shots, Enemy* enemies, bool held)
{
    const i32 count = Enemy_PoolCount(enemies);
    for (i32 i = 0; i < count; ++i) {
        Enemy& e = enemies[i];
        if (!e.active) continue;
        e.colour = kWhite;
        // Going below zero also makes the shot loop's condition false at once, so during a halt
        // the shots pass through without being spent.
        if (PlayState_Halted()) e.hitPoints = -1;
        // The loop stops as soon as the enemy is below zero, so the remaining shots stay active
        // for the next enemy. With 3 hit points and shots of damage 2, the enemy goes 3, 1, -1 and
        // takes two shots; a third one flies on.
        for (i32 s = 0; s < kPlayerShotPoolSize && e.hitPoints >= 0; ++s) {
            PlayerShot& shot = shots[s];
            if (!Meets(shot, e)) continue;
            PlaySe(SE_ENEMY_DAMAGE);
            e.hitPoints -= shot.damage;
            // Can be reached only once per enemy in a pass, since the loop ends when hit points go
            // below zero.
            if (held && e.hitPoints < 0) Hit_KillStep(kHeldKillCombo);
            Effect_SpawnAtEnemy(EffectPools[EFFECT_POOL_SPARK], EffectKinds, &e, EnemyImageTable);
            // Cleared inside the loop so that one shot cannot also hit a later enemy of the same
            // pass.
            shot.active = 0;
            shot.x = shot.y = kShotParked;
        }
    }
}

// Neither her hit points nor her active flag are looked at: the mid boss's
// own code calls this only while she fights. Held shots also raise the
// combo when her hit points fell by more than 1 since the last check: by 1,
// or by 4 for character 2.
void ShotsVsMidBoss(PlayerShot* shots, Enemy* midBoss, bool held)
{
    for (i32 s = 0; s < kPlayerShotPoolSize; ++s) {
        PlayerShot& shot = shots[s];
        if (!Meets(shot, *midBoss)) continue;
        midBoss->hitPoints -= shot.damage;
        Effect_SpawnAtMidBoss(EffectPools[EFFECT_POOL_SPARK], EffectKinds, midBoss);
        // Ordinary shots lower hitPoints but leave lastHitPoints as it was, so their damage also
        // counts here: after ordinary hits worth 5, a held shot of damage 1 already passes the
        // check.
        if (held && midBoss->lastHitPoints > midBoss->hitPoints + 1) {
            Combo += PlayerShot_HeldCombo();
            midBoss->lastHitPoints = midBoss->hitPoints;
        }
        Score_GainCombo(kBossScoreBase);
        shot.active = 0;
        PlaySe(SE_ENEMY_DAMAGE);
    }
}

}  // namespace

bool Hit_Touch(const HitCircle& a, const HitCircle& b)
{
    return KestMath::HitCircleCircle(&a, &b);
}

bool Hit_Touch(const HitBox& box, const HitCircle& c)
{
    return KestMath::HitRectCircle(&box, &c);
}

bool Hit_Touch(const HitBox& a, const HitBox& b)
{
    return KestMath::HitRectRect(&a, &b);
}

// Reads the global PlayerSword and checks the swing itself. Hit_SwordVsEnemies and
// Hit_SwordVsMidBoss test shapes only, so their caller must choose the frame in which they run.
bool Hit_SwordStrikes(const HitBox& rect, bool needsActive)
{
    const SwordRecord& s = PlayerSword;
    return s.swingFrame == kSwordStrikeFrame && (s.active || !needsActive) && !bDemo && Hit_Touch(s.hitBox, rect);
}

// ComboPeak and BestCombo are kept apart, and only a new peak starts the flash. With a peak of 10,
// a combo of 8 raised by 3 gives 11, so the flash starts and the peak becomes 11; merely equalling
// 10 does neither. ComboFlashTick is not reset here, so a new peak during a flash lets it run on;
// Hud_DrawCombo ends it.
void Hit_ComboStep(i32 n)
{
    Combo += n;
    if (Combo > ComboPeak) {
        bComboFlash = 1;
        ComboPeak = Combo;
    }
    if (BestCombo < Combo) BestCombo = Combo;
}

// Bombs call Hit_ComboStep directly and so leave ComboKeepAlive untouched.
void Hit_KillStep(i32 n)
{
    ComboKeepAlive = 1;
    Hit_ComboStep(n);
}

void Hit_BossPartCombo(BossPart* part, i32 n)
{
    if (part->lastHitPoints <= part->hitPoints + 1) return;
    Combo += n;
    if (BestCombo < Combo) BestCombo = Combo;
    part->lastHitPoints = part->hitPoints;
}

// At most one life is lost per call: the first touch sets hitFlag and returns, and the flag then
// also blocks Hit_PlayerVsBullets until the hit state ends.
void Hit_PlayerVsEnemies(PlayerRecord* player, Enemy* enemies)
{
    if (player->hitFlag) return;
    const i32 count = Enemy_PoolCount(enemies);
    for (i32 i = 0; i < count && player->lives >= 1; ++i) {
        Enemy& e = enemies[i];
        // An enemy already below zero can no longer hurt the player, even while it is still
        // active.
        if (!e.active || e.hitPoints < 0 || !Hit_Touch(player->hitBox, e.hitCircle)) continue;
        --player->lives;
        player->hitFlag = 1;
        // The enemy is only marked as killed; its active flag stays set.
        e.hitPoints = -1;
        return;
    }
}

void Hit_PlayerVsBullets(PlayerRecord* player, EnemyBullet* bullets)
{
    if (player->hitFlag) return;
    const i32 count = Bullet_PoolCount(bullets);
    for (i32 i = 0; i < count && player->lives >= 1; ++i) {
        EnemyBullet& b = bullets[i];
        if (!b.active || !Hit_Touch(player->hitBox, b.hitCircle)) continue;
        --player->lives;
        player->hitFlag = 1;
        // Bullets have no hit points here, so the one that hit is removed straight away.
        b.active = 0;
        return;
    }
}

void Hit_BombVsBullets(const BombRecord* bomb, EnemyBullet* bullets)
{
    const i32 count = Bullet_PoolCount(bullets);
    for (i32 i = 0; i < count; ++i) {
        EnemyBullet& b = bullets[i];
        if (b.active && b.y < kBombReachY && Hit_Touch(bomb->hitCircle, b.hitCircle)) b.active = 0;
    }
}

void Hit_BombVsEnemies(const BombRecord* bomb, Enemy* enemies)
{
    const i32 count = Enemy_PoolCount(enemies);
    for (i32 i = 0; i < count; ++i) {
        Enemy& e = enemies[i];
        if (!e.active || !(e.y < kBombReachY) || !Hit_Touch(bomb->hitCircle, e.hitCircle)) continue;
        // Hit points are not looked at first, so an enemy that stays active inside the circle is
        // marked, and for character 2 counted, again on each call.
        e.hitPoints = -1;
        if (CharaNo == 2) Hit_ComboStep(kBomberCombo);
    }
}

// For a character other than 1 or 2 the touch changes nothing. lastHitPoints is not updated, so
// the bomb's damage still counts towards the next combo check of a held shot, the sword or the
// flame.
void Hit_BombVsMidBoss(const BombRecord* bomb, Enemy* midBoss)
{
    if (!Hit_Touch(bomb->hitCircle, midBoss->hitCircle)) return;
    if (CharaNo == 1) {
        midBoss->hitPoints -= kBombRainDamage;
    } else if (CharaNo == 2) {
        midBoss->hitPoints -= kBombStrikeDamage;
        Hit_ComboStep(kBomberCombo);
    }
}

void Hit_SwordVsEnemies(const SwordRecord* sword, Enemy* enemies)
{
    const i32 count = Enemy_PoolCount(enemies);
    for (i32 i = 0; i < count; ++i) {
        Enemy& e = enemies[i];
        if (!e.active) continue;
        if (Hit_Touch(sword->hitCircle, e.hitCircle)) SwordStrike(&e);
        if (Hit_Touch(sword->hitBox, e.hitCircle)) SwordStrike(&e);
    }
}

void Hit_SwordVsMidBoss(const SwordRecord* sword, Enemy* midBoss)
{
    if (midBoss->hitPoints >= 0 && Hit_Touch(sword->hitCircle, midBoss->hitCircle)) SwordStrikeMidBoss(midBoss);
    // Hit points are tested again because the circle's strike may have finished her: from 20 the
    // circle leaves -10 and the box is skipped, while from 30 it leaves 0 and the box still
    // strikes.
    if (midBoss->hitPoints >= 0 && Hit_Touch(sword->hitBox, midBoss->hitCircle)) SwordStrikeMidBoss(midBoss);
}

void Hit_FlameVsEnemies(const FlameRecord* flame, Enemy* enemies)
{
    const i32 count = Enemy_PoolCount(enemies);
    for (i32 i = 0; i < count; ++i) {
        Enemy& e = enemies[i];
        if (!e.active) continue;
        // Several segments can strike in one call, each for 1. An enemy with 1 hit point needs two
        // of them (1, 0, -1), and the loop then stops, so the kill step is made once.
        for (i32 k = 0; k < kFlameSegments && e.hitPoints >= 0; ++k) {
            if (!Flame_SegmentLive(flame, k) || !Hit_Touch(flame->hitCircles[k], e.hitCircle)) continue;
            Effect_SpawnAtEnemy(Sparks(), EffectKinds, &e, EnemyImageTable);
            e.hitPoints -= 1;
            if (e.hitPoints < 0) Hit_KillStep(kFlameCombo);
        }
    }
}

void Hit_FlameVsBullets(const FlameRecord* flame, EnemyBullet* bullets)
{
    const i32 count = Bullet_PoolCount(bullets);
    for (i32 i = 0; i < count; ++i) {
        EnemyBullet& b = bullets[i];
        // Only bullets of kind 0 can be burnt away; the others pass through the flame.
        if (!b.active || b.kind != 0) continue;
        for (i32 k = 0; k < kFlameSegments; ++k) {
            if (Flame_SegmentLive(flame, k) && Hit_Touch(flame->hitCircles[k], b.hitCircle)) {
                b.active = 0;
                break;
            }
        }
    }
}

void Hit_FlameVsMidBoss(const FlameRecord* flame, Enemy* midBoss)
{
    for (i32 k = 0; k < kFlameSegments && midBoss->hitPoints >= 0; ++k) {
        if (!Flame_SegmentLive(flame, k) || !Hit_Touch(flame->hitCircles[k], midBoss->hitCircle)) continue;
        Effect_SpawnAtMidBoss(Sparks(), EffectKinds, midBoss);
        midBoss->hitPoints -= 1;
        // With four segments touching and nothing pending from earlier hits, this raises the combo
        // twice, on the second and the fourth, while all four hits score.
        MidBossCombo(midBoss, 1);
        Score_GainCombo(kBossScoreBase);
    }
}

void Hit_ShotsVsEnemies(PlayerShot* shots, Enemy* enemies)
{
    ShotsVsEnemies(shots, enemies, false);
}

void Hit_HeldShotsVsEnemies(PlayerShot* shots, Enemy* enemies)
{
    ShotsVsEnemies(shots, enemies, true);
}

void Hit_ShotsVsMidBoss(PlayerShot* shots, Enemy* midBoss)
{
    ShotsVsMidBoss(shots, midBoss, false);
}

void Hit_HeldShotsVsMidBoss(PlayerShot* shots, Enemy* midBoss)
{
    ShotsVsMidBoss(shots, midBoss, true);
}

// All damage goes through `hurt`, whose hit points are read afresh before each shot and the sword,
// so the order of the steps decides which weapon still lands on a part that is nearly finished.
void Hit_WeaponsVsBossPart(const BossTarget& t)
{
    BossPart* hurt = t.hurt;
    const auto damage = [&](i32 amount) {
        hurt->hitPoints -= amount;
        if (t.alsoHurt) t.alsoHurt->hitPoints -= amount;
    };
    const auto sword = [&] {
        // The sword needs at least 1 hit point left, whereas the shots still land at 0.
        if (hurt->hitPoints < 1 || !Hit_SwordStrikes(t.swordRect, t.swordNeedsActive)) return;
        Effect_SpawnAtBossScore(SwordSparks(), EffectKinds, t.sparksAt);
        hurt->hitPoints -= kSwordDamage;
        Hit_BossPartCombo(hurt, kSwordCombo);
        Score_GainCombo(kBossScoreBase);
    };
    if (t.swordFirst) sword();
    for (PlayerShot* pool : {MainShots, HeldShots}) {
        const bool held = pool == HeldShots;
        for (i32 i = 0; i < kPlayerShotPoolSize; ++i) {
            PlayerShot& shot = pool[i];
            // Once `hurt` is below zero the shots that are left are not spent and fly on.
            if (!shot.active || hurt->hitPoints < 0 || !Hit_Touch(t.rect, shot.hitCircle)) continue;
            damage(shot.damage);
            // The order changes the score: with a combo of 5 and a step of 4, stepping first
            // scores (9 + 1) x 100 = 1000, stepping afterwards (5 + 1) x 100 = 600.
            if (held && t.comboBeforeScore) Hit_BossPartCombo(t.comboCheck, PlayerShot_HeldCombo());
            Score_GainCombo(kBossScoreBase);
            Effect_SpawnAtRect(Sparks(), EffectKinds, t.sparksAt);
            shot.active = 0;
            if (held && !t.comboBeforeScore) Hit_BossPartCombo(t.comboCheck, PlayerShot_HeldCombo());
        }
    }
    if (!t.swordFirst) sword();
    // The rain has no shape test and no hit point test: it lands wherever the part is, on each
    // frame Bomb_RainFrame accepts.
    if (Bomb.active && CharaNo == 1 && Bomb_RainFrame(Bomb.timer)) hurt->hitPoints -= kBombRainDamage;
    // The equality lets the strike land only while the timer stands at that one frame.
    if (Bomb.active && CharaNo == 2 && Bomb.timer == kBombStrikeFrame && Hit_Touch(t.rect, Bomb.hitCircle)) {
        damage(kBombStrikeDamage);
        Hit_BossPartCombo(t.comboCheck, kBomberCombo);
        Score_GainCombo(kBossScoreBase);
    }
}
