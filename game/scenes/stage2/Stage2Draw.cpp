// Stage 2's draw: its layers from back to front. 2D draws share one depth,
// so the order of the calls is the order on screen.
#include "Bomb.h"
#include "Continue.h"
#include "Effect.h"
#include "EnemyBullet.h"
#include "GameState.h"
#include "Hud.h"
#include "Item.h"
#include "Kest3D.h"
#include "Kest3DConstants.h"
#include "KestModel.h"
#include "KestPrimitive.h"
#include "MagmaRocks.h"
#include "Player.h"
#include "Stage.h"
#include "Stage2.h"
#include "Stage2Boss.h"
#include "Stage2Internal.h"
#include "Stage2Portraits.h"
#include "Stage2Script.h"
#include "Stage2Talk.h"
#include "Stage2Timeline.h"
#include "Stage2Wiring.h"
#include "StageDialogue.h"
#include "Sword.h"

namespace {

// False for frames 500 to 1300 of the boss sequence, both ends included: at 499 the field still
// shows, at 1301, the first frame of the fight, it is back. The ground, the player, the field clip
// and most of the HUD all hang on this one test, so they vanish and return together.
bool ShowsField()
{
    return BossSequenceFrames > kStage2SeqEnd || BossSequenceFrames < kStage2SeqBossMusic;
}

void DrawModels()
{
    if (ShowsField()) Stage_DrawModel(CurrentStage.ground);
    if (ScrollValue > kStage2WarningScroll)
        for (const BossPart* part :
             {&Stage2BossHead, &Stage2BossBody, &Stage2BossRArm, &Stage2BossLArm, &Stage2BossRHand, &Stage2BossLHand})
            Stage_DrawModel(part->model);
    // bWarning alone is not enough: the sign goes at frame 500, when the ground goes too, while
    // the sequence counts on.
    if (bWarning && BossSequenceFrames < kStage2SeqBossMusic) Stage_DrawModel(CurrentStage.warning);
}

// Sets its own blending and leaves Alpha behind; the alert is drawn after the switch back, so it
// covers what lies under it instead of brightening it.
void DrawRocks()
{
    Kest3D::SetBlendingType(KestBlendingType::Add);
    Sword_Draw(&PlayerSword, STAGE2_SLOT_SWORD);
    MagmaRock_DrawSmall(MagmaRocks, STAGE2_SLOT_MAGMA1);
    MagmaRock_DrawLarge(MagmaRocks, STAGE2_SLOT_MAGMA4, STAGE2_SLOT_MAGMA5);
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
    MagmaAlert_Draw(MagmaRocks, MagmaAlerts, STAGE2_SLOT_ALERT);
}

// Leaves additive blending set on return, and DrawItems draws its first layers without setting a
// mode of its own. Reordering the two changes how those layers are asked to blend.
void DrawEffects()
{
    Kest3D::SetBlendingType(KestBlendingType::Add);
    Stage2Wiring_DrawBossBullets();
    Effect_DrawPool(EffectPools[EFFECT_POOL_EXPLOSION], EffectKinds, STAGE2_SLOT_EFFECT, 5);
    Effect_DrawPool(EffectPools[EFFECT_POOL_SPARK], EffectKinds, STAGE2_SLOT_EFFECT2, 1);
    Effect_DrawPool(EffectPools[EFFECT_POOL_SWORD_SPARK], EffectKinds, STAGE2_SLOT_EFFECT3, 5);
    Effect_DrawPool(EffectPools[EFFECT_POOL_BOSS_EXPLOSION], EffectKinds, STAGE2_SLOT_EFFECT4, 3);
    Boss_DrawFlash(Stage2Boss, STAGE2_SLOT_EFFECT4);
}

void DrawItems()
{
    ScoreItem_Draw(ScoreItems, STAGE2_SLOT_CHIP3);
    Stage_DrawBomb(STAGE2_SLOT_BOMB1, STAGE2_SLOT_CHIP2, STAGE2_SLOT_BOMB3);
    Kest3D::SetBlendingType(KestBlendingType::Add);
    Player_DrawHitExplosion(&Player, STAGE2_SLOT_EFFECT);
    Player_DrawReviveExplosion(&Player, STAGE2_SLOT_EFFECT);
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
    PowerItem_Draw(PowerItems, STAGE2_SLOT_CHIP3);
}

// The boss's bar comes before the clip is lifted, so it is drawn under the field's clip; the
// panels and all after them need the whole screen. While the field is hidden the early return is
// enough, since Stage2_Draw has then already passed false to the clip.
void DrawHud()
{
    if (BossSequenceFrames >= kStage2SeqFight && Stage2BossHead.hitPoints >= 1)
        Hud_DrawBossBar(Stage2BossHead.hitPoints, static_cast<f32>(kStage2BossHeadHitPoints), STAGE2_SLOT_EFFECT);
    if (!ShowsField()) return;
    Hud_ClipToField(false);
    Hud_DrawSidePanels();
    Hud_DrawScore(STAGE2_SLOT_INTER);
    Hud_DrawCombo(STAGE2_SLOT_INTER);
    Hud_DrawGauge(STAGE2_SLOT_INTER);
    Hud_DrawWeaponIcon(STAGE2_SLOT_INTER);
    Kest3D::SetBlendingType(KestBlendingType::Add);
    Player_DrawAura(STAGE2_SLOT_EFFECT3);
    Hud_DrawLives(STAGE2_SLOT_INTER);
    Hud_DrawBombs(STAGE2_SLOT_INTER);
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
    Stage_DrawGameOverPicture(STAGE2_SLOT_GAME_OVER);
}

void DrawTallyAndTalk()
{
    Stage_DrawTally(STAGE2_SLOT_RESULT, STAGE2_SLOT_CONTINUE);
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
    if (bDemo && DemoDelay >= kTalkDelay)
        StageDialogue_Draw(CurrentStage.talk, Stage2Talk_LineCount(CharaNo), STAGE2_SLOT_INTER, Stage2Portraits_Draw);
}

}  // namespace

// Blending is state carried from one step to the next, so a layer moved to another place must
// bring its mode with it.
void Stage2_Draw()
{
    // In the second frame of each fade only the last layers show.
    if (CurrentStage.fade.counter != 1) {
        // The side panels close the field's layers while the field shows.
        Hud_ClipToField(ShowsField());
        DrawModels();
        Kest3D::SetBlendingType(KestBlendingType::Add);
        Stage2Script_DrawNameCard();
        Stage_DrawShots(STAGE2_SLOT_CHIP1, STAGE2_SLOT_CHIP2, STAGE2_SLOT_CHIP3);
        DrawRocks();
        // CharaNo picks the sheet: 1 takes CHIP2, 2 takes CHIP4, any other value CHIP1.
        if (ShowsField())
            Player_Draw(CharaNo == 1 ? STAGE2_SLOT_CHIP2 : CharaNo == 2 ? STAGE2_SLOT_CHIP4 : STAGE2_SLOT_CHIP1);
        // Enemies and small bullets are left out once the scroll stops; the boss's bullets are
        // drawn in DrawEffects and do not depend on it.
        if (!bScrollStop) {
            Stage2Wiring_DrawEnemies();
            Stage2Wiring_DrawSmallBullets();
        }
        DrawEffects();
        DrawItems();
        DrawHud();
        DrawTallyAndTalk();
    }
    // Stands outside the test above, so it also runs in the frame where the fade's counter is 1.
    Stage_DrawLastLayers(STAGE2_SLOT_CONTINUE, STAGE2_SLOT_GAME_OVER);
}
