// The HUD's draws.
#include "Hud.h"

#include "GameColours.h"
#include "GameState.h"
#include "Kest3D.h"
#include "Kest3DConstants.h"
#include "KestSystem.h"
#include "KestTexture.h"
#include "Player.h"
#include "Score.h"

KestHandle HudSidePanelTexture = KEST_NONE;
i32 HudIconTick = 0;
i32 GaugeTick = 0;

namespace {
constexpr KestColor kFlashColour = 0x96FFFFFF;
constexpr KestColor kComboLabelColour = 0xD2FFFFFF;

constexpr i32 kFlashEnd = 20;
constexpr i32 kIconWrap = 12;
constexpr i32 kIconTicksPerFrame = 4;
constexpr f32 kIconStep = 14.0f;
constexpr f32 kFullEnergy = 100.0f;
constexpr f32 kBarWidth = 300.0f;
// The field between the side panels.
constexpr f32 kFieldLeft = 70.0f;
constexpr f32 kFieldRight = 570.0f;
constexpr f32 kScreenHeight = 480.0f;

void Draw(KestHandle texture, KestRect destination, KestRect source, KestColor colour = kWhite)
{
    KestTexture::Blt(texture, &destination, &source, colour);
}

// One digit of a part: (value / 10^power) mod 10.
i32 DigitOf(i32 value, i32 power)
{
    for (i32 k = 0; k < power; ++k) value /= 10;
    return value % 10;
}

// The empty frame is drawn in any case, and the filled part on top of it. Its source is cut to the
// same width as its destination, so the picture is cropped and not squeezed: 250 of 1000 hit
// points give 75 of the 300 pixels.
void DrawBar(i32 hitPoints, f32 maxHitPoints, i32 slot)
{
    const KestHandle texture = SceneTexture(slot);
    Draw(texture, {170, 30, kBarWidth, 15}, {0, 436, kBarWidth, 15});
    // Also keeps a maximum of zero out of the division below.
    if (hitPoints <= 0 || !(maxHitPoints > 0.0f)) return;
    const f32 w = kBarWidth * static_cast<f32>(hitPoints) / maxHitPoints;
    Draw(texture, {170, 30, w, 15}, {0, 451, w, 15});
}

}  // namespace

void Hud_ClipToField(bool on)
{
    if (!on) {
        Kest3D::SetClipRect(nullptr);
        return;
    }
    // The clip rectangle is in scaled window pixels, unlike the draws, which use virtual-screen
    // ones.
    const KestWinRect field{static_cast<i32>(KestSystem::ScaleX(kFieldLeft)), 0,
                            static_cast<i32>(KestSystem::ScaleX(kFieldRight)),
                            static_cast<i32>(KestSystem::ScaleY(kScreenHeight))};
    Kest3D::SetClipRect(&field);
}

void Hud_DrawSidePanels()
{
    Draw(HudSidePanelTexture, {0, 0, 70, 512}, {0, 0, 70, 512});
    Draw(HudSidePanelTexture, {570, 0, 70, 512}, {70, 0, 70, 512});
}

void Hud_DrawScore(i32 slot)
{
    const KestHandle texture = SceneTexture(slot);
    Draw(texture, {10, 10, 57, 10}, {0, 52, 57, 10});
    const i32 parts[3] = {Score.high, Score.middle, Score.low};
    for (i32 i = 0; i < 12; ++i) {
        // Each part holds four decimal digits, shown with leading zeros. Digit 5, for example, is
        // the hundreds digit of Score.middle (part 5 / 4 = 1, power 3 - 1 = 2), drawn at x 98.
        const i32 d = DigitOf(parts[i / 4], 3 - i % 4);
        Draw(texture, {static_cast<f32>(68 + 6 * i), 10, 6, 10}, {static_cast<f32>(57 + 6 * d), 52, 6, 10});
    }
}

void Hud_DrawCombo(i32 slot)
{
    const KestHandle texture = SceneTexture(slot);
    if (bComboFlash) {
        // Four ticks per picture give five pictures, 0 to 4. At tick 20 both the counter and the
        // flag go back to zero, ready for the next peak.
        if (++ComboFlashTick >= kFlashEnd) ComboFlashTick = bComboFlash = 0;
        Kest3D::SetBlendingType(KestBlendingType::Add);
        Draw(texture, {10, 40, 80, 80}, {static_cast<f32>(80 * (ComboFlashTick / 4)), 410, 80, 80}, kFlashColour);
    }
    // Set on every call and before the early return, so that the additive blending of the flash
    // never carries over into later draws.
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
    if (Combo < 1) return;
    Draw(texture, {10, 80, 62, 17}, {0, 35, 65, 17}, kComboLabelColour);

    // Centred by the number of digits; four digits at most (the value
    // modulo 10,000).
    i32 count = 4;
    // Digits are 15 pixels wide, so these starts keep the number's middle at about x 35 to 37. A
    // combo of 12345 would show as 2345.
    f32 left = 5.0f;
    if (Combo < 10) {
        count = 1;
        left = 30.0f;
    } else if (Combo < 100) {
        count = 2;
        left = 22.0f;
    } else if (Combo < 1000) {
        count = 3;
        left = 15.0f;
    }
    for (i32 i = 0; i < count; ++i) {
        const i32 d = DigitOf(Combo, count - 1 - i);
        Draw(texture, {left + 15.0f * i, 55, 15, 26}, {static_cast<f32>(62 + 15 * d), 0, 15, 26});
    }
}

void Hud_DrawLives(i32 slot)
{
    const KestHandle texture = SceneTexture(slot);
    // This is the one place that advances the icon tick; Hud_DrawBombs only reads it. The tick
    // runs 0 to 11 and picks one of three pictures, at u 42, 56 or 70 here and at 0, 14 or 28 for
    // the bombs. Game over freezes both.
    if (!bGameOver && ++HudIconTick >= kIconWrap) HudIconTick = 0;
    const f32 u = 42.0f + kIconStep * static_cast<f32>(HudIconTick / kIconTicksPerFrame);
    for (i32 i = 0; i < Player.lives; ++i) Draw(texture, {60 + kIconStep * i, 440, 14, 14}, {u, 89, 14, 14});
    Draw(texture, {10, 440, 49, 27}, {0, 62, 49, 27});
}

void Hud_DrawBombs(i32 slot)
{
    const KestHandle texture = SceneTexture(slot);
    const f32 u = kIconStep * static_cast<f32>(HudIconTick / kIconTicksPerFrame);
    for (i32 i = 0; i < Player.bombs; ++i) Draw(texture, {60 + kIconStep * i, 455, 14, 14}, {u, 89, 14, 14});
}

// Drawing also refills the player's energy, so skipping or repeating this call changes play and
// not just the picture.
void Hud_DrawGauge(i32 slot)
{
    const KestHandle texture = SceneTexture(slot);
    // The count must exceed the limit, so a point comes every 16th draw for character 1 and every
    // 21st for the others.
    if (!bGameOver && ++GaugeTick > (CharaNo == 1 ? 15 : 20)) {
        GaugeTick = 0;
        if (++Player.Energy > kFullEnergy) Player.Energy = kFullEnergy;
    }
    Draw(texture, {600, 380, 20, 90}, {118, 232, 20, 90});
    if (Player.Energy > 0.0f) {
        // Full energy is 90 pixels, measured up from the bottom edge at y 470: energy 50 gives a
        // height of 45 starting at y 425. The source keeps its full height, so the picture is
        // squeezed and not cropped.
        const f32 h = 0.9f * Player.Energy;
        Draw(texture, {600, 380 + 90 - h, 20, h}, {98, 232, 20, 90});
    }
}

void Hud_DrawWeaponIcon(i32 slot)
{
    if (SceneNo != SCENE_STAGE1 && SceneNo != SCENE_STAGE2) return;
    Draw(SceneTexture(slot), {600, 340, 32, 32}, {0, 322, 32, 32});
}

void Hud_DrawBossBar(i32 hitPoints, f32 maxHitPoints, i32 slot)
{
    DrawBar(hitPoints, maxHitPoints, slot);
}

void Hud_DrawMidBossBar(i32 hitPoints, f32 maxHitPoints, i32 slot)
{
    DrawBar(hitPoints, maxHitPoints, slot);
}
