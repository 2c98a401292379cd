// The flame: while button 6 is held, four segments burn one after another
// along the aim the arrows give, spending 4 energy at the start and every
// 26 frames of a long hold, and hitting on every tenth held frame.
#include "Flame.h"

#include <algorithm>

#include "Enemy.h"
#include "EnemyBullet.h"
#include "GameColours.h"
#include "GameState.h"
#include "Hit.h"
#include "KestInput.h"
#include "KestMath.h"
#include "KestTexture.h"
#include "Player.h"
#include "SoundTable.h"

FlameRecord PlayerFlame;

namespace {

// Aims by direction, screen degrees with y downwards (270 straight up).
constexpr i32 kDirAngle[5] = {330, 300, 270, 240, 210};
constexpr f32 kDistance[kFlameSegments] = {25.0f, 37.0f, 49.0f, 61.0f};
// Segment i strikes while the hold count is above these, and is drawn
// while it is above the second row.
constexpr i32 kSegmentLiveAbove[kFlameSegments] = {0, 10, 20, 30};
constexpr i32 kSegmentShownAbove[kFlameSegments] = {2, 10, 20, 30};
constexpr i32 kStrikeEvery = 10;
constexpr f32 kMinEnergy = 5.0f;
constexpr f32 kCost = 4.0f;
constexpr i32 kHoldCycleTop = 60;
constexpr i32 kHoldCycleRestart = 35;
constexpr i32 kLastHitHold = 80;
constexpr i32 kUnusedEnemyPool = 2;
constexpr i32 kUnusedBulletPool = 14;
// The boss pools the flame burns: the seven after the mid boss's (a boss's
// six and the one after them).
constexpr i32 kBossPoolsFirst = kMidBossPoolCount;
constexpr i32 kBossPoolsHit = 7;

// Pad bits of the arrows.
constexpr u32 kArrowUp = 0;
constexpr u32 kArrowLeft = 2;
constexpr u32 kArrowRight = 3;

bool Arrow(u32 bit)
{
    return KestInput::GetPadData(0, KestPadDataKind::Hold, bit) != 0;
}

i32 ArrowDirection()
{
    const bool up = Arrow(kArrowUp);
    if (Arrow(kArrowRight)) return up ? 1 : 0;
    if (Arrow(kArrowLeft)) return up ? 3 : 4;
    return 2;
}

i32 EngineAngle(i32 degrees)
{
    return degrees * 65536 / 360;
}

void Burn()
{
    PlaySe(SE_FLAME_BURN);
    Player.Energy -= kCost;
}

void Hold(FlameRecord* flame)
{
    if (KestInput::GetPadData(0, KestPadDataKind::Hold, GAME_BUTTON_SPECIAL)) {
        if (flame->holdCount > 1)
            flame->Dir = ArrowDirection();
        else
            flame->Angle = kDirAngle[flame->Dir];
        ++flame->holdCount;
        if (flame->holdCount == 1 || flame->holdCount == 25) Burn();
        if (flame->holdCount > kHoldCycleTop) {
            Burn();
            flame->holdCount = kHoldCycleRestart;
        }
    } else if (flame->holdCount > 0) {
        flame->holdCount -= 2;
    }
}

void Ease(FlameRecord* flame)
{
    const i32 target = kDirAngle[flame->Dir];
    if (flame->Angle < target && flame->Dir != 4) flame->Angle = std::min(flame->Angle + 2, target);
    if (flame->Angle > target && flame->Dir != 0) flame->Angle = std::max(flame->Angle - 2, target);
}

void Strike(const FlameRecord* flame)
{
    for (i32 p = 0; p < kEnemyPoolCount; ++p)
        if (p != kUnusedEnemyPool) Hit_FlameVsEnemies(flame, EnemyPools[p]);
    Hit_FlameVsEnemies(flame, Carriers);
    Hit_FlameVsMidBoss(flame, &MidBoss);
    for (i32 p = 0; p < kBulletPoolCount; ++p)
        if (p != kUnusedBulletPool) Hit_FlameVsBullets(flame, BulletPools[p]);
    for (i32 p = 0; p < kBossPoolsHit; ++p) Hit_FlameVsBullets(flame, BossBulletPools[kBossPoolsFirst + p]);
}

}  // namespace

void Flame_Init(FlameRecord* flame)
{
    *flame = FlameRecord{};
    flame->Dir = 2;
    flame->Angle = kDirAngle[2];
    for (i32 i = 0; i < kFlameSegments; ++i) flame->segmentDistance[i] = kDistance[i];
}

void Flame_Update(FlameRecord* flame)
{
    flame->Dir = std::clamp(flame->Dir, 0, 4);
    if (flame->holdCount < 1) flame->Dir = ArrowDirection();
    if (PlayState_WeaponsMayFire() && Player.Energy >= kMinEnergy) Hold(flame);
    Ease(flame);
    if (PlayState_Halted() || bEntry || bGameOverExit) flame->holdCount = 0;
    if (flame->holdCount < 1) return;
    if (++flame->animTick >= 10) flame->animTick = 0;
    if (Flame_Strikes(flame)) Strike(flame);
    const i32 a = EngineAngle(flame->Angle);
    for (i32 i = 0; i < kFlameSegments; ++i) {
        flame->segmentX[i] = Player.x - 4.0f + KestMath::Cos(a) * flame->segmentDistance[i];
        flame->segmentY[i] = Player.y + 4.0f + KestMath::Sin(a) * flame->segmentDistance[i];
        flame->hitCircles[i] = {flame->segmentX[i] + 20.0f, flame->segmentY[i] + 20.0f, 20.0f};
    }
}

void Flame_Draw(const FlameRecord* flame, i32 slot)
{
    if (slot < 0 || slot >= SCENE_TEXTURE_SLOTS) return;
    for (i32 i = 0; i < kFlameSegments; ++i) {
        if (flame->holdCount <= kSegmentShownAbove[i]) continue;
        const KestRect destination{flame->segmentX[i], flame->segmentY[i], 39.0f, 39.0f};
        const KestRect source{78.0f * static_cast<f32>(i) + 39.0f * static_cast<f32>(flame->animTick / 5), 0.0f, 39.0f,
                              39.0f};
        KestTexture::BltRotate(SceneTexture(slot), &destination, &source, kWhite, EngineAngle(flame->Angle + 90));
    }
}

bool Flame_Strikes(const FlameRecord* flame)
{
    const i32 hold = flame->holdCount;
    return hold >= kStrikeEvery && hold % kStrikeEvery == 0 && hold <= kLastHitHold;
}

bool Flame_SegmentLive(const FlameRecord* flame, i32 k)
{
    return flame->holdCount > kSegmentLiveAbove[k];
}
