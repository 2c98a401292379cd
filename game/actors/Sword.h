// The sword on button 6, the special weapon the stages and the weapon demo
// run (the flame, the other one, is in Flame.h).
#pragma once

#include "KestTypes.h"
#include "Weapon.h"

extern SwordRecord PlayerSword;

// The swing frame at which the sword strikes.
inline constexpr i32 kSwordStrikeFrame = 7;
// What its strike takes from an enemy, the mid boss or a boss part.
inline constexpr i32 kSwordDamage = 30;

// One step of the player's sword (its start on button 6 for 20 energy, the
// swing, the strike); its swing from a SceneTextures slot.
void Sword_Update();
void Sword_Draw(SwordRecord* sword, i32 slot);
