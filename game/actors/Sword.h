// The special weapons on button 6: the sword the stages and the weapon demo
// run, and the flame, a four-segment jet aimed by the arrows.
#pragma once

#include "KestTypes.h"
#include "Weapon.h"

extern SwordRecord PlayerSword;
extern FlameRecord PlayerFlame;

// The swing frame at which the sword strikes.
inline constexpr i32 kSwordStrikeFrame = 7;
// What its strike takes from an enemy, the mid boss or a boss part.
inline constexpr i32 kSwordDamage = 30;

// One step of the player's sword (its start on button 6 for 20 energy, the
// swing, the strike); its swing from a SceneTextures slot.
void Sword_Update();
void Sword_Draw(SwordRecord* sword, i32 slot);

// The flame's distances and aims set up; one step (aim, hold, energy, hits
// every tenth held frame); its segments from a SceneTextures slot.
void Flame_Init(FlameRecord* flame);
void Flame_Update(FlameRecord* flame);
void Flame_Draw(const FlameRecord* flame, i32 slot);
