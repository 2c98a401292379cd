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
// Whether the hold's frame is one the flame strikes on: every tenth, up to
// the 80th.
bool Flame_Strikes(const FlameRecord* flame);
// Whether segment k takes part in a strike: the segments join one after
// another as the hold goes on. (The first is drawn only from the hold's
// third frame, a frame the flame never strikes on.)
bool Flame_SegmentLive(const FlameRecord* flame, i32 k);
