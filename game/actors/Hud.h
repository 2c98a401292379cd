// The head-up display: side panels around the 500-pixel field, the score,
// the combo with its new-peak flash, life and bomb icons, the energy gauge
// with its refill, the weapon icon and the boss bars. Each element is one
// draw from the HUD sheet in the slot the caller names; the combo, the
// lives and the gauge advance counters of their own, so each runs once per
// drawn frame.
#pragma once

#include "KestTypes.h"

// The picture the side panels come from (the scene's "WallPaper.png");
// KEST_NONE while no scene holds one.
extern KestHandle HudSidePanelTexture;

extern i32 HudIconTick;  // the life and bomb icons' animation, 0 to 11
extern i32 GaugeTick;    // frames towards the next point of energy

// The side panels are opaque and drawn over the field's edges: the layers
// under them are clipped to the field between them (on) until the panels
// are drawn (off), so that nothing is drawn there for nothing.
void Hud_ClipToField(bool on);
void Hud_DrawSidePanels();
void Hud_DrawScore(i32 slot);
void Hud_DrawCombo(i32 slot);
void Hud_DrawLives(i32 slot);
void Hud_DrawBombs(i32 slot);
void Hud_DrawGauge(i32 slot);
// The weapon icon shows in the two stages only.
void Hud_DrawWeaponIcon(i32 slot);
// A boss's hit-point bar: the frame, and the bar cut to hit points over
// the maximum while any are left. The caller hands the boss's hit points.
void Hud_DrawBossBar(i32 hitPoints, f32 maxHitPoints, i32 slot);
void Hud_DrawMidBossBar(i32 hitPoints, f32 maxHitPoints, i32 slot);
