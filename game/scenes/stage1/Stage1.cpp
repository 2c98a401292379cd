// Stage 1: what the stage loads and resets, the fixed order of one frame's
// steps, the scroll, game over and revival, the fade, and the release that
// leaves every table empty for the next stage.
#include "Stage1.h"

#include <cstdio>

#include "Bomb.h"
#include "Continue.h"
#include "Effect.h"
#include "Enemy.h"
#include "EnemyBullet.h"
#include "Game.h"
#include "GameColours.h"
#include "GameState.h"
#include "HighScore.h"
#include "Hit.h"
#include "Hud.h"
#include "Item.h"
#include "Kest3D.h"
#include "Kest3DConstants.h"
#include "KestCamera.h"
#include "KestDebug.h"
#include "KestInput.h"
#include "KestModel.h"
#include "KestPrimitive.h"
#include "KestTexture.h"
#include "Player.h"
#include "PlayerShot.h"
#include "Scene.h"
#include "SceneFade.h"
#include "Score.h"
#include "SoundTable.h"
#include "Stage1Boss.h"
#include "Stage1Internal.h"
#include "Stage1MidBoss.h"
#include "Stage1Script.h"
#include "Stage1Talk.h"
#include "Stage1Wiring.h"
#include "StageDialogue.h"
#include "StageRunner.h"
#include "Sword.h"

i32 JewelBreakFrames = 0;
f32 Stage1EyeX = 0.0f, Stage1EyeY = 10.0f, Stage1EyeZ = -7.0f;
f32 Stage1TargetX = 0.0f, Stage1TargetY = 0.0f, Stage1TargetZ = 0.0f;

Stage1Scene Stage1;

namespace {

constexpr const char* kSpawnFile = "ed/Stage1.emd";
constexpr const char* kImageFile = "ed/Stage1.ei";
constexpr StageSlotFile kSlots[STAGE1_SLOT_COUNT] = {
    /* 0 */ {"Enemy.png", kMagenta},
    /* 1 */ {"Chip1.png", kBlack},
    /* 2 */ {"Effect.png", kBlack},
    /* 3 */ {"Effect2.png", kNoKey},
    /* 4 */ {"Effect3.png", kNoKey},
    /* 5 */ {"Inter.png", kMagenta},
    /* 6 */ {"Chara1Bomb.png", kNoKey},
    /* 7 */ {"Sword.png", kNoKey},
    /* 8 */ {"GameOver.png", kNoKey},
    /* 9 */ {"Stage1BossName.png", kNoKey},
    /* 10 */ {"Chip2.png", kBlack},
    /* 11 */ {"Continue.png", kMagenta},
    /* 12 */ {"Chip3.png", kBlack},
    /* 13 */ {"Chip4.png", kMagenta},
    /* 14 */ {"Chara3Bomb.png", kMagenta},
    /* 15 */ {"Effect4.png", kMagenta},
    /* 16 */ {"Result.png", kMagenta},
    /* 17 */ {"Chip5.png", kMagenta},
};

// The rival's portraits, entries 1..7.
constexpr i32 kRivalPortraits = 7;

// The boss's parts as the stage starts them: jewel counter 9 in the right
// arm, the seal 1 in the left.
constexpr i32 kBossBodyHitPoints = 1200;
constexpr i32 kJewelCounter = 9;
constexpr i32 kSeal = 1;
constexpr f32 kBossScreenY = 95.0f;

void LoadPortraits()
{
    char name[32];
    for (i32 i = 0; i < kRivalPortraits; ++i) {
        std::snprintf(name, sizeof(name), "Ilvane_%d.png", i + 1);
        Stage1.rivalPortraits[i] = KestTexture::CreateFromFile(name, 1, kMagenta);
    }
    Stage_LoadCharaPortraits(CurrentStage.charaPortraits);
}

void ResetHandles()
{
    for (KestHandle& h : SceneTextures) h = KEST_NONE;
    for (KestHandle& h : CurrentStage.charaPortraits) h = KEST_NONE;
    for (KestHandle& h : Stage1.rivalPortraits) h = KEST_NONE;
}

void StartBossParts()
{
    Stage1BossBody = BossPart{};
    Stage1BossBody.hitPoints = Stage1BossBody.lastHitPoints = kBossBodyHitPoints;
    Stage1BossBody.x = 270.0f;
    Stage1BossBody.screenY = kBossScreenY;
    Stage1BossRArm = BossPart{};
    Stage1BossRArm.hitPoints = kJewelCounter;
    Stage1BossRArm.x = 240.0f;
    Stage1BossRArm.screenY = kBossScreenY;
    Stage1BossLArm = BossPart{};
    Stage1BossLArm.hitPoints = kSeal;
    Stage1BossLArm.x = 300.0f;
    Stage1BossLArm.screenY = kBossScreenY;
    Stage1BossBody.model = Stage1BossRArm.model = Stage1BossLArm.model = KEST_NONE;
}

// ---- The steps of one frame ----------------------------------------------
// Each returns whether it ran (its condition held), for the trace.

bool Step_Script()
{
    Stage1Script_Run();
    return true;
}

bool Step_BossSounds()
{
    Stage1Script_BossSounds();
    return true;
}

bool Step_Camera()
{
    Stage_UpdateCamera(Stage1Script_MoveCamera);
    return true;
}

bool Step_PlayerHits()
{
    if (bGameOverExit || bDemo || bWarning || bEntry) return false;
    Stage1Boss_HitTests(&Stage1BossBody, &Stage1BossRArm, &Stage1BossLArm);
    Stage1Wiring_HitPlayer();
    return true;
}

bool Step_Input()
{
    if (bGameOver) return false;
    Stage1_UpdateInput();
    return true;
}

bool Step_ShotHits()
{
    Stage1Wiring_HitShots();
    return true;
}

bool Step_Warning()
{
    if (!bWarning) return false;
    if (++BossSequenceFrames == 1) {
        StopBgm(MUSIC_SCENE);
        PlaySe(SE_RUMBLE);
        LoopSe(SE_WARNING);
    }
    return true;
}

bool Step_BossEnd()
{
    Stage1Script_BossEnd();
    return true;
}

bool Step_Jewel()
{
    Stage1Script_Jewel();
    return true;
}

bool Step_WarningEnd()
{
    if (BossSequenceFrames < 1401 || Stage1BossRArm.hitPoints < 0) return false;
    bWarning = 0;
    return true;
}

bool Step_Talk()
{
    if (!bDemo) return false;
    StageDialogue_Step(CurrentStage.talk, Stage1Talk_Rows(CharaNo), Stage1Talk_LineCount(CharaNo));
    Stage1Boss_Update(&Stage1BossBody, &Stage1BossRArm, &Stage1BossLArm);
    return true;
}

bool Step_WarningSign()
{
    if (!bWarning) return false;
    PlayFrames = 0;
    Player_Animate(&Player);
    Stage1Boss_Update(&Stage1BossBody, &Stage1BossRArm, &Stage1BossLArm);
    Stage_TurnWarningSign(CurrentStage.warning);
    return true;
}

bool Step_JewelModel()
{
    Stage_PlaceModel(Stage1.jewel, 0.0f, 0.0f, GroundZ);
    return true;
}

bool Step_FreePlay()
{
    if (!PlayState_FreePlay()) return false;
    ++PlayFrames;
    Player_Animate(&Player);
    if (!bScrollStop) ScrollValue += 1.0f;
    Stage1Boss_Update(&Stage1BossBody, &Stage1BossRArm, &Stage1BossLArm);
    GroundZ = -ScrollValue / 50.0f;
    Stage_PlaceModel(CurrentStage.ground, 0.0f, 0.0f, GroundZ);
    Score_Normalize();
    Combo_Update();
    return true;
}

bool Step_Sword()
{
    if (strNo < Stage1Script_WeaponLine()) return false;
    Sword_Update();
    return true;
}

bool Step_Actors()
{
    if (bGameOver) return false;
    PlayerShot_MoveMain();
    PlayerShot_MoveHeld();
    MidBoss_Move();
    Stage1Wiring_MoveActors();
    Stage1Wiring_SpawnAtDeadEnemies();
    return true;
}

bool Step_Fade()
{
    Stage1_UpdateFade();
    return true;
}

bool Step_Watch()
{
    KestDebug::Clear();
    KestDebug::Print("スクロール値:%f", static_cast<double>(ScrollValue));
    KestDebug::Print("地面のＺ:%f", static_cast<double>(GroundZ));
    KestDebug::Print("自キャラＸ：%f", static_cast<double>(Player.x));
    KestDebug::Print("自キャラＹ：%f", static_cast<double>(Player.y));
    KestDebug::Print("ボスカウント:%d", Stage1BossBody.stateTimer);
    KestDebug::Print("strNo　:%d", strNo);
    KestDebug::Print("bDemo　:%d", bDemo);
    KestDebug::Print("DemoDelay　:%d", DemoDelay);
    KestDebug::Print("Angle:%d", PlayerFlame.Angle);
    KestDebug::Print("Dir:%d", PlayerFlame.Dir);
    KestDebug::Print("Energy:%f", static_cast<double>(Player.Energy));
    return true;
}

// One frame, in its fixed order.
constexpr StageStep kSteps[] = {
    {"script", Step_Script},
    {"boss sounds", Step_BossSounds},
    {"camera", Step_Camera},
    {"player hits", Step_PlayerHits},
    {"input", Step_Input},
    {"shot hits", Step_ShotHits},
    {"warning", Step_Warning},
    {"exit", Stage_Exit},
    {"boss end", Step_BossEnd},
    {"jewel", Step_Jewel},
    {"entry", Stage_Entry},
    {"revival", Stage_Revival},
    {"warning end", Step_WarningEnd},
    {"exit count", Stage_ExitCount},
    {"game over", Stage_GameOver},
    {"continue", Stage_Continue},
    {"tally", Stage_Tally},
    {"combo hold", Stage_ComboHold},
    {"talk", Step_Talk},
    {"talk delay reset", Stage_TalkDelayReset},
    {"warning sign", Step_WarningSign},
    {"jewel model", Step_JewelModel},
    {"free play", Step_FreePlay},
    {"player hit", Stage_PlayerHit},
    {"bomb", Stage_Bomb},
    {"sword", Step_Sword},
    {"actors", Step_Actors},
    {"fade", Step_Fade},
    {"watch", Step_Watch},
};

void FadeEnded()
{
    if (bGameOverExit) {
        StopBgm(MUSIC_SCENE);
        StopBgm(MUSIC_BOSS);
        Scene_Switch(SCENE_HIGH_SCORE);
    } else if (strNo >= Stage1Script_EndLine()) {
        Scene_Release();
        WeaponDemoNo = 0;
        SceneNo = SCENE_WEAPON_DEMO;
        Scene_Init();
    }
}

}  // namespace

void Stage1_Init()
{
    ResetHandles();
    ScrollValue = 0.0f;
    Score = {0, 0, 0};
    ExtendCounter = 0;
    Combo = ComboTimer = ComboPeak = ComboKeepAlive = bComboFlash = 0;

    PlayState_Reset();
    DemoDelay = 0;
    BossSequenceFrames = GameOverAlpha = JewelBreakFrames = CameraLerpFrames = 0;
    PlayerSword.swingFrame = PlayerSword.active = 0;
    Stage1.fogFlagX = Stage1.fogFlagY = 1;
    Stage1EyeX = 0.0f, Stage1EyeY = 10.0f, Stage1EyeZ = -7.0f;
    Stage1TargetX = Stage1TargetY = Stage1TargetZ = 0.0f;
    CameraEye = {Stage1EyeX, Stage1EyeY, Stage1EyeZ};
    CameraTarget = {Stage1TargetX, Stage1TargetY, Stage1TargetZ};

    Game_Setup3D();
    strNo = 0;
    LoadSceneSounds();
    Stage1Boss_Init();
    MidBoss_Init();

    Stage1.fog = KestTexture::CreateFromFile("Fog.png", 1, kNoKey);
    Stage1.fogX = Stage1.fogY = -20.0f;

    Player_Init(true);
    Item_ResetAll();

    CurrentStage.talk = StageDialogue_Create(Stage1Talk_Rows(CharaNo), Stage1Talk_LineCount(CharaNo));
    StartBossParts();

    Bomb_Init();
    Bomb_SetMidBoss(&MidBoss);
    PlayerShot_InitPool(MainShots);
    PlayerShot_InitPool(HeldShots);

    Enemy_LoadSpawnFile(kSpawnFile, EnemySpawnTable);
    Enemy_LoadImageFile(kImageFile, EnemyImageTable);

    SceneFade_Create(&CurrentStage.fade, 1);
    Stage_CreateSquares();

    Stage1Wiring_InitEnemies();
    // The enemies' picture first, with the bullet and effect tables; then
    // the portraits and the other slots.
    Stage_LoadTextures(kSlots, STAGE1_SLOT_ENEMY + 1);
    Stage_FitEnemyImages(STAGE1_SLOT_ENEMY);
    Stage1Wiring_InitBullets();
    Stage1Wiring_InitEffects();
    LoadPortraits();
    Stage_LoadTextures(kSlots, STAGE1_SLOT_COUNT, STAGE1_SLOT_ENEMY + 1);

    Stage1BossBody.model = KestModel::CreateFromFile("Stage1BossBody.x");
    Stage1BossRArm.model = KestModel::CreateFromFile("Stage1BossRArm.x");
    Stage1BossLArm.model = KestModel::CreateFromFile("Stage1BossLArm.x");
    CurrentStage.ground = KestModel::CreateFromFile("Stage1Ground.x");
    CurrentStage.warning = KestModel::CreateFromFile("Warning.x");
    Stage1.jewel = KestModel::CreateFromFile("Stage1Jewel.x");
    Stage1.shade = KestTexture::CreateFromKAG("Shade.kag", "Shade", 0);
    Stage1.background = KestTexture::CreateFromFile("WallPaper.png", 1, kMagenta);
    HudSidePanelTexture = Stage1.background;
    Stage_PlaceWarningSign(CurrentStage.warning);
    Stage_PlaceModel(CurrentStage.ground, 0.0f, 0.0f, 0.0f);
    Stage_PlaceModel(Stage1.jewel, 0.0f, 0.0f, 0.0f);

    GroundZ = 0.0f;
    LoopBgm(MUSIC_SCENE);
    Kest3D::EnableAlphaBlend(1);
    Kest3D::SetBlendingType(1);
}

void Stage1_Move()
{
    StageRunner_Move(kSteps);
}

void Stage1_UpdateFade()
{
    Stage_UpdateFade(FadeEnded);
}

void Stage1_Release()
{
    Stage_ReleaseModel(&CurrentStage.ground);
    Stage_ReleaseModel(&Stage1BossBody.model);
    Stage_ReleaseModel(&Stage1BossRArm.model);
    Stage_ReleaseModel(&Stage1BossLArm.model);
    for (KestHandle& h : SceneTextures) Stage_ReleaseTexture(&h);
    for (KestHandle& h : CurrentStage.charaPortraits) Stage_ReleaseTexture(&h);
    for (KestHandle& h : Stage1.rivalPortraits) Stage_ReleaseTexture(&h);
    Stage_ReleaseModel(&CurrentStage.warning);
    Stage_ReleaseModel(&Stage1.jewel);
    Bomb_Release();
    Stage_ReleaseTexture(&Stage1.fog);
    Stage_ReleaseTexture(&Stage1.shade);
    StageDialogue_Release(&CurrentStage.talk);
    Stage_ReleaseSquares();
    Stage_ReleaseTexture(&Stage1.background);
    HudSidePanelTexture = KEST_NONE;
    ReleaseSceneSounds();

    // Every table the stage filled goes back to zero, so that the next
    // stage (or the weapon demo) starts from empty pools.
    Enemy_ClearAll();
    Bullet_ClearAll();
    Effect_ClearAll();
    Item_ResetAll();
    MidBoss = Enemy{};
    PlayerSword = SwordRecord{};
    Stage1BossBody = Stage1BossRArm = Stage1BossLArm = BossPart{};
    Stage1BossBody.model = Stage1BossRArm.model = Stage1BossLArm.model = KEST_NONE;
}
