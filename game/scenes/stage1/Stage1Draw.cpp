// Stage 1's draw: its layers from back to front. 2D draws share one depth,
// so the order of the calls is the order on screen.
#include "Bomb.h"
#include "Continue.h"
#include "Effect.h"
#include "Enemy.h"
#include "GameColours.h"
#include "GameState.h"
#include "Hud.h"
#include "Item.h"
#include "Kest3D.h"
#include "Kest3DConstants.h"
#include "KestModel.h"
#include "KestPrimitive.h"
#include "KestTexture.h"
#include "Player.h"
#include "PlayerShot.h"
#include "Stage1.h"
#include "Stage1Boss.h"
#include "Stage1Internal.h"
#include "Stage1MidBoss.h"
#include "Stage1Portraits.h"
#include "Stage1Script.h"
#include "Stage1Talk.h"
#include "Stage1Timeline.h"
#include "Stage1Wiring.h"
#include "StageDialogue.h"
#include "Sword.h"

namespace {

constexpr KestColor kShadeColour = 0xFFC8C8C8;
constexpr KestColor kFogColour = 0x64FFFFFF;
const KestRect kFullPicture{0.0f, 0.0f, 512.0f, 512.0f};
constexpr f32 kFogStep = 0.05f;
constexpr f32 kBossBarMax = 1200.0f;
constexpr f32 kMidBossBarMax = 600.0f;

bool InBossEntrance()
{
    return BossSequenceFrames >= kStage1SeqBossMusic && BossSequenceFrames < kStage1SeqFight;
}

// The shade darkens the field's edges and leaves its middle wholly clear:
// drawn as its tiles of 8 x 8.53 texels that are not wholly transparent, it
// shades nothing there. On the screen a tile is 10 x 8 pixels, and its rows
// fall on whole blocks of the rasteriser's, so the cut costs hardly a block
// twice.
KestTileMask s_shadeTiles;
KestHandle s_shadeTilesOf = KEST_NONE;

void DrawShade()
{
    if (s_shadeTilesOf != Stage1.shade) {
        if (!KestTexture::FindLitTiles(Stage1.shade, &kFullPicture, 64, 60, &s_shadeTiles, true)) {
            KestTexture::Blt(Stage1.shade, &kScreen, &kFullPicture, kShadeColour);
            return;
        }
        s_shadeTilesOf = Stage1.shade;
    }
    KestTexture::BltLitTiles(Stage1.shade, &kScreen, &s_shadeTiles, kShadeColour);
}

// Layer 2: the ground under its shade, and the jewel until it has broken.
void DrawGround()
{
    if (InBossEntrance()) return;
    Stage_DrawModel(CurrentStage.ground);
    DrawShade();
    if (JewelBreakFrames < 300) Stage_DrawModel(Stage1.jewel);
}

// Layer 3: the boss's models, the ground burst and the warning sign.
void DrawBoss()
{
    if (ScrollValue <= kStage1BossScroll) return;
    Stage_DrawModel(Stage1BossBody.model);
    Stage_DrawModel(Stage1BossRArm.model);
    Stage_DrawModel(Stage1BossLArm.model);
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
    Stage1Boss_DrawGroundBurst(STAGE1_SLOT_EFFECT);
    if (BossSequenceFrames < kStage1SeqBossMusic) Stage_DrawModel(CurrentStage.warning);
}

void DrawBullets()
{
    if (!bScrollStop) Stage1Wiring_DrawSmallBullets();
    if (ScrollValue > kStage1LateScroll && bScrollStop) {
        Kest3D::SetBlendingType(KestBlendingType::Add);
        Stage1Wiring_DrawBossBullets();
    }
    if (ScrollValue < kStage1MidBossAreaScroll && bScrollStop) {
        Kest3D::SetBlendingType(KestBlendingType::Add);
        Stage1Wiring_DrawMidBossBullets();
    }
}

void DrawEffects()
{
    Kest3D::SetBlendingType(KestBlendingType::Add);
    Effect_DrawPool(EffectPools[EFFECT_POOL_EXPLOSION], EffectKinds, STAGE1_SLOT_EFFECT, 5);
    Effect_DrawPool(EffectPools[EFFECT_POOL_SPARK], EffectKinds, STAGE1_SLOT_EFFECT2, 1);
    Effect_DrawPool(EffectPools[EFFECT_POOL_SWORD_SPARK], EffectKinds, STAGE1_SLOT_EFFECT3, 5);
    Effect_DrawPool(EffectPools[EFFECT_POOL_BOSS_EXPLOSION], EffectKinds, STAGE1_SLOT_EFFECT4, 3);
    Boss_DrawFlash(Stage1Boss, STAGE1_SLOT_EFFECT4);
}

void DrawItemsAndPlayer()
{
    ScoreItem_Draw(ScoreItems, STAGE1_SLOT_CHIP3);
    Stage_DrawBomb(STAGE1_SLOT_BOMB1, STAGE1_SLOT_CHIP2, STAGE1_SLOT_BOMB3);
    Kest3D::SetBlendingType(KestBlendingType::Add);
    Player_DrawHitExplosion(&Player, STAGE1_SLOT_EFFECT);
    Player_DrawReviveExplosion(&Player, STAGE1_SLOT_EFFECT);
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
    PowerItem_Draw(PowerItems, STAGE1_SLOT_CHIP3);
    Player_Draw(CharaNo == 1 ? STAGE1_SLOT_CHIP2 : CharaNo == 2 ? STAGE1_SLOT_CHIP4 : STAGE1_SLOT_CHIP1);
}

// Layer 7: character 2's shots blend, the others' add up.
void DrawShots()
{
    Stage_DrawShots(STAGE1_SLOT_CHIP1, STAGE1_SLOT_CHIP2, STAGE1_SLOT_CHIP3);
}

// Layer 13: the fog drifts back and forth inside its box.
void DrawFog()
{
    if (Stage1.fogX < -130.0f) Stage1.fogFlagX = 0;
    if (Stage1.fogX > -10.0f) Stage1.fogFlagX = 1;
    if (Stage1.fogY < -50.0f) Stage1.fogFlagY = 0;
    if (Stage1.fogY > -10.0f) Stage1.fogFlagY = 1;
    Stage1.fogX += Stage1.fogFlagX == 0 ? kFogStep : -kFogStep;
    Stage1.fogY += Stage1.fogFlagY == 0 ? kFogStep : -kFogStep;
    const KestRect destination{Stage1.fogX, Stage1.fogY, 800.0f, 600.0f};
    KestTexture::Blt(Stage1.fog, &destination, &kFullPicture, kFogColour);
}

// Layer 15: the HUD over the field, the boss bars while their fights run,
// and the tally over everything.
void DrawHud()
{
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
    Hud_DrawSidePanels();
    Hud_DrawScore(STAGE1_SLOT_INTER);
    Hud_DrawCombo(STAGE1_SLOT_INTER);
    Kest3D::SetBlendingType(KestBlendingType::Add);
    Player_DrawAura(STAGE1_SLOT_EFFECT3);
    Hud_DrawLives(STAGE1_SLOT_INTER);
    Hud_DrawBombs(STAGE1_SLOT_INTER);
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
    if (strNo >= Stage1Script_WeaponLine()) {
        Hud_DrawGauge(STAGE1_SLOT_INTER);
        Hud_DrawWeaponIcon(STAGE1_SLOT_INTER);
    }
    // The boss's bar shows only once the seal has been struck (the left
    // arm's word holds the seal).
    if (bScrollStop && ScrollValue > kStage1BossScroll && !bDemo && !bWarning && !bTally &&
        Stage1BossLArm.hitPoints < 0)
        Hud_DrawBossBar(Stage1BossBody.hitPoints, kBossBarMax, STAGE1_SLOT_EFFECT);
    if (bScrollStop && !bDemo && ScrollValue < kStage1MidBossAreaScroll)
        Hud_DrawMidBossBar(MidBoss.hitPoints, kMidBossBarMax, STAGE1_SLOT_EFFECT);
    Stage_DrawTally(STAGE1_SLOT_RESULT, STAGE1_SLOT_CONTINUE);
}

void DrawPortraits(i32 line)
{
    Stage1Portraits_Draw(CharaNo, line, CurrentStage.charaPortraits, Stage1.rivalPortraits, kStagePortraitSlots);
}

// Layer 17: the game over, the continue prompt, the game-over picture and
// last the fade square.
void DrawLastLayers()
{
    Stage_DrawLastLayers(STAGE1_SLOT_CONTINUE, STAGE1_SLOT_GAME_OVER);
}

}  // namespace

void Stage1_Draw()
{
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
    // In the frame of the switch into the stage only the last layers show.
    if (CurrentStage.fade.counter != 1) {
        // The side panels close the field's layers unless the boss is coming in.
        const bool panels = !InBossEntrance();
        Hud_ClipToField(panels);
        DrawGround();
        DrawBoss();
        Kest3D::SetBlendingType(KestBlendingType::Add);
        Sword_Draw(&PlayerSword, STAGE1_SLOT_SWORD);
        if (BossSequenceFrames >= kStage1SeqApproach && BossSequenceFrames < kStage1SeqNameCardEnd)
            Stage1Script_DrawNameCard();
        if (!InBossEntrance()) {
            DrawShots();
            MidBoss_DrawDeathExplosion(&MidBoss, STAGE1_SLOT_CHIP1);
            Kest3D::SetBlendingType(KestBlendingType::Alpha);
            MidBoss_Draw(&MidBoss, STAGE1_SLOT_CHIP1);
            Stage1Wiring_DrawEnemies();
            DrawBullets();
            DrawEffects();
            DrawItemsAndPlayer();
            DrawFog();
            if (JewelBreakFrames >= 1 && JewelBreakFrames < 300) {
                Kest3D::SetBlendingType(KestBlendingType::Add);
                Stage1Script_DrawJewelBreak();
            }
            Hud_ClipToField(false);
            DrawHud();
        }
        if (bDemo && DemoDelay >= kTalkDelay)
            StageDialogue_Draw(CurrentStage.talk, Stage1Talk_LineCount(CharaNo), STAGE1_SLOT_INTER, DrawPortraits);
    }
    DrawLastLayers();
}
