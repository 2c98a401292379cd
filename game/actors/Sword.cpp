// The sword: a 15-frame swing in front of the player, started by button 6
// for 20 energy, that strikes once, at its eighth frame.
#include "Sword.h"

#include "Enemy.h"
#include "GameColours.h"
#include "GameState.h"
#include "Hit.h"
#include "KestInput.h"
#include "KestTexture.h"
#include "Player.h"
#include "SoundTable.h"

SwordRecord PlayerSword;

namespace {

constexpr f32 kSwordCost = 20.0f;
constexpr i32 kSwingFrames = 15;
constexpr f32 kCell = 160.0f;
constexpr f32 kOffsetX = 50.0f;
constexpr f32 kOffsetY = 80.0f;
// The stages fill every enemy pool but this one.
constexpr i32 kUnusedEnemyPool = 2;

bool SwordMayStart()
{
    return PlayState_WeaponsMayFire();
}

void Strike(const SwordRecord* sword)
{
    for (i32 p = 0; p < kEnemyPoolCount; ++p)
        if (p != kUnusedEnemyPool) Hit_SwordVsEnemies(sword, EnemyPools[p]);
    Hit_SwordVsEnemies(sword, Carriers);
    Hit_SwordVsMidBoss(sword, &MidBoss);
}

// One frame of a running swing: the strike at its frame (with the shapes
// of the frame before), the cell, the next frame, the shapes at the player.
void Swing(SwordRecord* sword)
{
    if (!sword->active) return;
    if (sword->swingFrame == kSwordStrikeFrame) Strike(sword);
    const i32 cell = sword->swingFrame / 3;
    sword->sourceX = kCell * static_cast<f32>(cell);
    sword->sourceY = 0.0f;
    if (sword->sourceX >= 3.0f * kCell) {
        sword->sourceX -= 3.0f * kCell;
        sword->sourceY = kCell;
    }
    if (++sword->swingFrame >= kSwingFrames) {
        sword->active = 0;
        sword->swingFrame = 0;
    }
    sword->x = Player.x - kOffsetX;
    sword->y = Player.y - kOffsetY;
    sword->hitBox = {sword->x + 10.0f, sword->y, sword->x + 150.0f, sword->y + 70.0f};
    sword->hitCircle = {sword->x + 120.0f, sword->y + 120.0f, 30.0f};
}

}  // namespace

void Sword_Update()
{
    SwordRecord* sword = &PlayerSword;
    if (PlayState_Halted()) sword->active = 0;
    if (SwordMayStart() && Player.Energy >= kSwordCost && !sword->active &&
        KestInput::GetPadData(0, KestPadDataKind::Push, GAME_BUTTON_SPECIAL)) {
        PlaySe(SE_SWORD);
        Player.Energy -= kSwordCost;
        sword->active = 1;
    }
    Swing(sword);
}

void Sword_Draw(SwordRecord* sword, i32 slot)
{
    if (!sword->active || slot < 0 || slot >= SCENE_TEXTURE_SLOTS) return;
    const KestRect destination{Player.x - kOffsetX, Player.y - kOffsetY, kCell, kCell};
    const KestRect source{sword->sourceX, sword->sourceY, kCell, kCell};
    KestTexture::Blt(SceneTexture(slot), &destination, &source, kWhite);
}
