// The sword on button 6, the weapon the stages run.
#pragma once

#include "KestTypes.h"
#include "Weapon.h"

extern SwordRecord PlayerSword;

// One step of the sword; its swing from a SceneTextures slot.
void Sword_Update();
void Sword_Draw(SwordRecord* sword, i32 slot);
