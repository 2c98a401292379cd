// Stage 1: what the stage loads and resets, the fixed order of one frame's
// steps, the scroll, game over and revival, the fade, and the release that
// leaves every table empty for the next stage.
#include "Stage1.h"

#include <cstdio>
#include <iterator>

#include "Bomb.h"
#include "Continue.h"
#include "Enemy.h"
#include "Flame.h"
#include "Game3D.h"
#include "GameColours.h"
#include "GameKeys.h"
#include "GameState.h"
#include "HighScore.h"
#include "Hit.h"
#include "Hud.h"
#include "Item.h"
#include "Kest3DConstants.h"
#include "KestCamera.h"
#include "KestInput.h"
#include "KestPrimitive.h"
#include "KestTexture.h"
#include "Player.h"
#include "PlayerShot.h"
#include "Scene.h"
#include "SceneFade.h"
#include "Score.h"
#include "SoundTable.h"
#include "Stage.h"
#include "Stage1Boss.h"
#include "Stage1Internal.h"
#include "Stage1MidBoss.h"
#include "Stage1Script.h"
#include "Stage1Talk.h"
#include "Stage1Timeline.h"
#include "Stage1Wiring.h"
#include "StageDialogue.h"
#include "StageRunner.h"
#include "Sword.h"

i32 JewelBreakFrames = 0;
f32 Stage1EyeX = kRestEye.x, Stage1EyeY = kRestEye.y, Stage1EyeZ = kRestEye.z;
f32 Stage1TargetX = 0.0f, Stage1TargetY = 0.0f, Stage1TargetZ = 0.0f;

Stage1Scene Stage1;

const StageSoundFile Stage1Sounds[kStage1SoundCount] = {
    {STAGE_SOUND_EFFECT, SE_BOSS_DEATH, "Stage1BossDeath.wav"},
    {STAGE_SOUND_EFFECT, STAGE1_SE_BOSS_LASER, "BossLaser.wav"},
    {STAGE_SOUND_MUSIC, MUSIC_SCENE, "Stage1.ogg"},
    {STAGE_SOUND_MUSIC, MUSIC_BOSS, "Boss.ogg"},
};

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

// The models in the order they are loaded, with their places in the
// release order: the ground and the boss go back before the textures, the
// sign and the jewel after them.
constexpr StageModelFile kModels[] = {
    {&Stage1BossBody.model, "Stage1BossBody.x", STAGE_MODEL_LOOSE, 1},
    {&Stage1BossRArm.model, "Stage1BossRArm.x", STAGE_MODEL_LOOSE, 2},
    {&Stage1BossLArm.model, "Stage1BossLArm.x", STAGE_MODEL_LOOSE, 3},
    {&CurrentStage.ground, "Stage1Ground.x", STAGE_MODEL_ORIGIN, 0},
    {&CurrentStage.warning, "Warning.x", STAGE_MODEL_WARNING, 4},
    {&Stage1.jewel, "Stage1Jewel.x", STAGE_MODEL_ORIGIN, 5},
};
constexpr i32 kReleasedBeforeTextures = 4;
constexpr i32 kModelCount = static_cast<i32>(std::size(kModels));

// The debug watch: the scroll, the ground, the player, the boss's count,
// the talk, the flame and the energy.
constexpr StageWatchLine kWatch[] = {
    {"スクロール値:%f", &ScrollValue, nullptr},
    {"地面のＺ:%f", &GroundZ, nullptr},
    {"自キャラＸ：%f", &Player.x, nullptr},
    {"自キャラＹ：%f", &Player.y, nullptr},
    {"ボスカウント:%d", nullptr, &Stage1BossBody.stateTimer},
    {"strNo　:%d", nullptr, &strNo},
    {"bDemo　:%d", nullptr, &bDemo},
    {"DemoDelay　:%d", nullptr, &DemoDelay},
    {"Angle:%d", nullptr, &PlayerFlame.Angle},
    {"Dir:%d", nullptr, &PlayerFlame.Dir},
    {"Energy:%f", &Player.Energy, nullptr},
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
        Stage1.rivalPortraits[i] = KestTexture::CreateFromFile(name, KestFormatCode::AlphaTexture, kMagenta);
    }
    Stage_LoadCharaPortraits(CurrentStage.charaPortraits);
}

void ResetHandles()
{
    Stage_ResetHandles(kModels);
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

bool Step_Camera()
{
    Stage_UpdateCamera(Stage1Script_MoveCamera);
    return true;
}

bool Step_PlayerHits()
{
    if (bGameOverExit || PlayState_Halted() || bEntry) return false;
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
    Stage_CountWarning();
    return true;
}

bool Step_WarningEnd()
{
    if (BossSequenceFrames < kStage1SeqFight || Stage1BossRArm.hitPoints < 0) return false;
    bWarning = 0;
    return true;
}

bool Step_Talk()
{
    if (!bDemo) return false;
    StageDialogue_Step(CurrentStage.talk, Stage1_TalkRows(), Stage1Talk_LineCount(CharaNo));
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
    return Stage_Watch(kWatch);
}

// One frame, in its fixed order.
constexpr StageStep kSteps[] = {
    {"script", Stage1Script_Run},
    {"boss sounds", Stage1Script_BossSounds},
    {"camera", Step_Camera},
    {"player hits", Step_PlayerHits},
    {"input", Step_Input},
    {"shot hits", Step_ShotHits},
    {"warning", Step_Warning},
    {"exit", Stage_Exit},
    {"boss end", Stage1Script_BossEnd},
    {"jewel", Stage1Script_Jewel},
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

// The end of the fade-out after the clear: once the last talk has reached
// the end line, the weapon demo with the sword.
void Cleared()
{
    if (strNo < Stage1Script_EndLine()) return;
    Scene_Release();
    WeaponDemoNo = 0;
    SceneNo = SCENE_WEAPON_DEMO;
    Scene_Init();
}

}  // namespace

void Stage1_Init()
{
    ResetHandles();
    ScrollValue = 0.0f;
    Score_Reset();

    Stage_ResetPlay();
    JewelBreakFrames = 0;
    Stage1.fogFlagX = Stage1.fogFlagY = 1;
    Stage1EyeX = kRestEye.x, Stage1EyeY = kRestEye.y, Stage1EyeZ = kRestEye.z;
    Stage1TargetX = Stage1TargetY = Stage1TargetZ = 0.0f;
    CameraEye = {Stage1EyeX, Stage1EyeY, Stage1EyeZ};
    CameraTarget = {Stage1TargetX, Stage1TargetY, Stage1TargetZ};

    Game_Setup3D();
    Stage_LoadSounds(Stage1Sounds);
    Stage1Boss_Init();
    MidBoss_Init();

    Stage1.fog = KestTexture::CreateFromFile("Fog.png", KestFormatCode::AlphaTexture, kNoKey);
    Stage1.fogX = Stage1.fogY = -20.0f;

    Player_Init(true);
    Item_ResetAll();

    CurrentStage.talk = StageDialogue_Create(Stage1_TalkRows(), Stage1Talk_LineCount(CharaNo), kStage1TalkBufferBytes);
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
    Stage_InitEffects();
    LoadPortraits();
    Stage_LoadTextures(kSlots, STAGE1_SLOT_COUNT, STAGE1_SLOT_ENEMY + 1);

    Stage_LoadModels(kModels);
    Stage1.shade = KestTexture::CreateFromKAG("Shade.kag", "Shade", 0);
    Stage1.background = KestTexture::CreateFromFile("WallPaper.png", KestFormatCode::AlphaTexture, kMagenta);
    HudSidePanelTexture = Stage1.background;

    Stage_StartPlay();
}

void Stage1_Move()
{
    StageRunner_Move(kSteps);
}

void Stage1_UpdateFade()
{
    Stage_UpdateFade(Cleared);
}

void Stage1_Release()
{
    Stage_ReleaseModels(kModels, 0, kReleasedBeforeTextures);
    Stage_ReleaseTextures(SceneTextures);
    Stage_ReleaseTextures(CurrentStage.charaPortraits);
    Stage_ReleaseTextures(Stage1.rivalPortraits);
    Stage_ReleaseModels(kModels, kReleasedBeforeTextures, kModelCount);
    Bomb_Release();
    Stage_ReleaseTexture(&Stage1.fog);
    Stage_ReleaseTexture(&Stage1.shade);
    StageDialogue_Release(&CurrentStage.talk);
    Stage_ReleaseSquares();
    Stage_ReleaseTexture(&Stage1.background);
    HudSidePanelTexture = KEST_NONE;
    Stage_ReleaseSoundsAndTables();
    MidBoss = Enemy{};
    Stage1BossBody = Stage1BossRArm = Stage1BossLArm = BossPart{};
    Stage1BossBody.model = Stage1BossRArm.model = Stage1BossLArm.model = KEST_NONE;
}

const TalkRow* Stage1_TalkRows()
{
    return Stage1Talk_Rows(CharaNo, Game_PadButtonName(GAME_BUTTON_SPECIAL));
}
