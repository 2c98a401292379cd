// Hit tests and damage: every collision of play as a pairwise test between
// one actor (or pool) and one pool, deciding damage, removal, the hit spark
// and, for some, the combo and the score.
#pragma once

#include "HitShapes.h"
#include "KestTypes.h"

struct Enemy;
struct EnemyBullet;
struct PlayerRecord;
struct PlayerShot;
struct BombRecord;
struct SwordRecord;
struct FlameRecord;
struct BossPart;

// Shots against a pool of enemies (also the carriers). A talk or the boss
// warning kills every active enemy here; held shots make a kill step of 1.
void Hit_ShotsVsEnemies(PlayerShot* shots, Enemy* enemies);
void Hit_HeldShotsVsEnemies(PlayerShot* shots, Enemy* enemies);
// Shots against the mid boss: each hit scores; held shots also raise the combo.
void Hit_ShotsVsMidBoss(PlayerShot* shots, Enemy* midBoss);
void Hit_HeldShotsVsMidBoss(PlayerShot* shots, Enemy* midBoss);

// The first enemy or bullet touching the player's hit box costs a life and
// starts the hit state; nothing while a hit state runs.
void Hit_PlayerVsEnemies(PlayerRecord* player, Enemy* enemies);
void Hit_PlayerVsBullets(PlayerRecord* player, EnemyBullet* bullets);

// Bombs: bullets and enemies above y 470 inside the bomb's circle are
// removed or killed; the mid boss loses hit points by character.
void Hit_BombVsBullets(const BombRecord* bomb, EnemyBullet* bullets);
void Hit_BombVsEnemies(const BombRecord* bomb, Enemy* enemies);
void Hit_BombVsMidBoss(const BombRecord* bomb, Enemy* midBoss);

// The sword's circle and box, each striking for 30.
void Hit_SwordVsEnemies(const SwordRecord* sword, Enemy* enemies);
void Hit_SwordVsMidBoss(const SwordRecord* sword, Enemy* midBoss);

// The flame's live segments, each striking for 1.
void Hit_FlameVsEnemies(const FlameRecord* flame, Enemy* enemies);
void Hit_FlameVsBullets(const FlameRecord* flame, EnemyBullet* bullets);
void Hit_FlameVsMidBoss(const FlameRecord* flame, Enemy* midBoss);

// The combo bookkeeping of a hit: a step of n raises the combo (and its
// peak with the flash, and the best); a kill step first keeps it alive.
void Hit_ComboStep(i32 n);
void Hit_KillStep(i32 n);
// A hit on a boss part that lowered its hit points by more than 1 since the
// last check raises the combo by n and the best with it (never the peak or
// its flash, which are the kills'), and takes the hit points as checked.
void Hit_BossPartCombo(BossPart* part, i32 n);

// Whether two shapes meet, by the engine's hit tests.
bool Hit_Touch(const HitCircle& a, const HitCircle& b);
bool Hit_Touch(const HitBox& box, const HitCircle& c);
bool Hit_Touch(const HitBox& a, const HitBox& b);
// Whether the player's sword strikes `rect` in this frame: at its strike
// frame, outside a talk, its box touching `rect`, and, when `needsActive`,
// only while it is out.
bool Hit_SwordStrikes(const HitBox& rect, bool needsActive);

// The player's weapons against a boss part: the main and the held shots
// (each while `hurt` has 0 hit points or more), the sword at its strike
// frame (while `hurt` has 1 or more and no talk runs), character 1's rain
// and character 2's strike. Shots and the strike lower `hurt` and
// `alsoHurt`, the sword and the rain only `hurt`; the sword's combo step
// goes by the last check of `hurt`, the held shots' and the strike's by
// that of `comboCheck`; every hit but the rain scores. The bosses differ in
// the order (the sword first or after the shots), in whether the sword must
// be active, and in whether a held shot's combo step comes before its score.
struct BossTarget {
    BossPart* hurt;
    BossPart* alsoHurt;  // null: none
    BossPart* comboCheck;
    BossPart* sparksAt;  // the part the sparks are placed at
    HitBox rect;         // what the shots and the strike must touch
    HitBox swordRect;    // what the sword's box must touch
    bool swordFirst;
    bool swordNeedsActive;
    bool comboBeforeScore;
};
void Hit_WeaponsVsBossPart(const BossTarget& target);
