// The flame on button 6: a four-segment jet aimed by the arrows.
#pragma once

#include "KestTypes.h"
#include "Weapon.h"

extern FlameRecord PlayerFlame;

// The flame's distances and aims set up; one step (aim, hold, energy, hits
// every tenth held frame); its segments from a SceneTextures slot.
void Flame_Init(FlameRecord* flame);
void Flame_Update(FlameRecord* flame);
void Flame_Draw(const FlameRecord* flame, i32 slot);
