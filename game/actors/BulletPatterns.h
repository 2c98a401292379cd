// The small enemies' fire patterns: each lets every ready enemy of an enemy
// pool fire one burst into the pattern's own bullet pool, and some have a
// mover of their own for those bullets.
#pragma once

#include "Enemy.h"
#include "EnemyBullet.h"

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
