// The small enemies' fire patterns: each lets every ready enemy of an enemy
// pool fire one burst into the pattern's own bullet pool, and some have a
// mover of their own for those bullets.
#pragma once

#include "Enemy.h"
#include "EnemyBullet.h"

// The small bullet pools, each fixed to the pattern that fills it (the orbit
// pair's partners circle in a pool of their own).
enum BulletPatternPool : i32 {
    BULLET_POOL_FAN5_DOWN = 0,
    BULLET_POOL_SPIRAL24 = 1,
    BULLET_POOL_FAN3_DOWN = 2,
    BULLET_POOL_SPIRAL5 = 3,
    BULLET_POOL_FAN3_DOWN_FAST = 4,
    BULLET_POOL_LOB3 = 5,
    BULLET_POOL_BOOMERANG = 6,
    BULLET_POOL_AIMED_SPREAD = 7,
    BULLET_POOL_CORNER_CROSS = 8,
    BULLET_POOL_AIMED_LINE = 9,
    BULLET_POOL_AIMED_FAN = 10,
    BULLET_POOL_DRIFT = 11,
    BULLET_POOL_FOUNTAIN = 12,
    BULLET_POOL_CORNER_ZIGZAG = 13,
    BULLET_POOL_ORBIT_PAIR = 14,
    BULLET_POOL_ORBIT_PARTNER = 15,
    BULLET_POOL_CORNER_DROP = 16,
    BULLET_POOL_SHOWER_SINGLE = 17,
    BULLET_POOL_SHOWER = 18,
    BULLET_POOL_RING = 19,
    BULLET_POOL_AIMED_9WAY = 20,
    BULLET_POOL_AIMED_3WAY = 21,
    BULLET_POOL_HOMING = 22,
    BULLET_POOL_AIMED = 23,
};

// (enemy pool, image table, cadence, y limit): an enemy fires once its age
// is above the cadence while its y is above the limit on screen.
void Bullet_FireAimed(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit);
void Bullet_FireHoming(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit);
void Bullet_FireAimed3Way(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit);
void Bullet_FireAimed9Way(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit);
void Bullet_FireRing(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit);
void Bullet_FireShower(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit);
void Bullet_FireShowerSingle(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit);
void Bullet_FireCornerDrop(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit);
void Bullet_FireOrbitPair(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit);
void Bullet_FireCornerZigzag(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit);
void Bullet_FireFountain(Enemy* enemies, const EnemyImageEntry* images, i32 cadence);
void Bullet_FireDrift(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit);
void Bullet_FireAimedFan(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit);
void Bullet_FireAimedLine(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit);
void Bullet_FireCornerCross(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit);
void Bullet_FireAimedSpread(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit);
void Bullet_FireBoomerang(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit);
void Bullet_FireLob3(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit);
void Bullet_FireFan3DownFast(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit);
void Bullet_FireSpiral5(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit);
void Bullet_FireFan3Down(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit);
void Bullet_FireSpiral24(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit);
void Bullet_FireFan5Down(Enemy* enemies, const EnemyImageEntry* images, i32 cadence, i32 limit);

// The patterns' own movers, each over its pattern's 600 records.
void Bullet_MoveShower(const BulletKind* kinds);
void Bullet_MoveShowerSingle(const BulletKind* kinds);
void Bullet_MoveBoomerang(const BulletKind* kinds);
void Bullet_MoveHoming(const BulletKind* kinds);
void Bullet_MoveOrbitPair(const BulletKind* kinds);
void Bullet_MoveCornerZigzag(const BulletKind* kinds);
void Bullet_MoveFountain(const BulletKind* kinds);
void Bullet_MoveSpiral24(const BulletKind* kinds);
void Bullet_MoveSpiral5(const BulletKind* kinds);
void Bullet_MoveLob3(const BulletKind* kinds);
