// Stage 2: what the stage loads and resets (the score, lives, bombs and
// power carried over from stage 1), the fixed order of one frame's steps,
// the warning with its camera flight around the boss, the fade with the
// run's way on to the flame demo, and the release.
#include "Stage2.h"

#include <iterator>

#include "Bomb.h"
#include "Continue.h"
#include "Enemy.h"
#include "Game3D.h"
#include "GameColours.h"
#include "GameState.h"
#include "HighScore.h"
#include "Hud.h"
#include "Item.h"
#include "Kest3DConstants.h"
#include "KestPrimitive.h"
#include "KestTexture.h"
#include "MagmaRocks.h"
#include "Player.h"
#include "PlayerShot.h"
#include "Scene.h"
#include "SceneFade.h"
#include "Score.h"
#include "SoundTable.h"
#include "Stage.h"
#include "Stage2Boss.h"
#include "Stage2Internal.h"
#include "Stage2Talk.h"
#include "Stage2Timeline.h"
#include "Stage2Wiring.h"
#include "StageDialogue.h"
#include "StageRunner.h"
#include "Sword.h"

const StageSoundFile Stage2Sounds[kStage2SoundCount] = {
    {STAGE_SOUND_EFFECT, SE_BOSS_DEATH, "Stage2BossDeath.wav"},
    {STAGE_SOUND_EFFECT, STAGE2_SE_ALERT, "Alert.wav"},
    {STAGE_SOUND_EFFECT, STAGE2_SE_MAGMA, "Magma.wav"},
    {STAGE_SOUND_EFFECT, STAGE2_SE_MAGMA_BREAK, "MagmaBreak.wav"},
    {STAGE_SOUND_EFFECT, STAGE2_SE_BOSS_JOINT, "Stage2BossJoint.wav"},
    {STAGE_SOUND_EFFECT, STAGE2_SE_BOSS_NAME, "BossName2.wav"},
    {STAGE_SOUND_MUSIC, MUSIC_SCENE, "Stage2.ogg"},
    {STAGE_SOUND_MUSIC, MUSIC_BOSS, "Boss.ogg"},
};

namespace {

constexpr const char* kSpawnFile = "ed/Stage2.emd";
constexpr const char* kImageFile = "ed/Stage2.ei";

// The texture slots of the stage, in the order they are loaded (12 and 13
// stay empty).
constexpr StageSlotFile kSlots[STAGE2_SLOT_COUNT] = {
    /* 0 */ {"Enemy.png", kMagenta},
    /* 1 */ {"Chip1.png", kBlack},
    /* 2 */ {"Effect.png", kBlack},
    /* 3 */ {"Effect2.png", kNoKey},
    /* 4 */ {"Effect3.png", kNoKey},
    /* 5 */ {"Inter.png", kMagenta},
    /* 6 */ {"Chara1Bomb.png", kNoKey},
    /* 7 */ {"Sword.png", kNoKey},
    /* 8 */ {"GameOver.png", kNoKey},
    /* 9 */ {"Stage2BossName.png", kNoKey},
    /* 10 */ {"Chip2.png", kBlack},
    /* 11 */ {"Magma1.png", kBlack},
    /* 12 */ {nullptr, kNoKey},
    /* 13 */ {nullptr, kNoKey},
    /* 14 */ {"Magma4.png", kBlack},
    /* 15 */ {"Magma5.png", kBlack},
    /* 16 */ {"Alert.png", kMagenta},
    /* 17 */ {"Chip3.png", kBlack},
    /* 18 */ {"Chip4.png", kMagenta},
    /* 19 */ {"Continue.png", kMagenta},
    /* 20 */ {"Chara3Bomb.png", kMagenta},
    /* 21 */ {"Effect4.png", kMagenta},
    /* 22 */ {"Result.png", kMagenta},
};

// The models in the order they are loaded (the warning sign first, on its
// own), with their places in the release order.
constexpr StageModelFile kModels[] = {
    {&CurrentStage.warning, "Warning.x", STAGE_MODEL_WARNING, 1},
    {&CurrentStage.ground, "Stage2Ground.x", STAGE_MODEL_ORIGIN, 0},
    {&Stage2BossHead.model, "Stage2BossHead.x", STAGE_MODEL_LOOSE, 2},
    {&Stage2BossBody.model, "Stage2BossBody.x", STAGE_MODEL_LOOSE, 3},
    {&Stage2BossRArm.model, "Stage2BossRArm.x", STAGE_MODEL_LOOSE, 4},
    {&Stage2BossLArm.model, "Stage2BossLArm.x", STAGE_MODEL_LOOSE, 5},
    {&Stage2BossRHand.model, "Stage2BossRHand.x", STAGE_MODEL_LOOSE, 6},
    {&Stage2BossLHand.model, "Stage2BossLHand.x", STAGE_MODEL_LOOSE, 7},
};
constexpr i32 kWarningSignModels = 1;
constexpr i32 kModelCount = static_cast<i32>(std::size(kModels));

// The boss's six parts, emptied by the release.
BossPart* const kBossParts[] = {&Stage2BossHead, &Stage2BossBody,  &Stage2BossRArm,
                                &Stage2BossLArm, &Stage2BossRHand, &Stage2BossLHand};

// The debug watch: the scroll, the ground (whose x and y offsets stay 0),
// the player and the combo.
constexpr f32 kGroundOffset = 0.0f;
constexpr StageWatchLine kWatch[] = {
    {"スクロール値:%f", &ScrollValue, nullptr},
    {"地面のＺ:%f", &GroundZ, nullptr},
    {"地面のX:%f", &kGroundOffset, nullptr},
    {"地面のY:%f", &kGroundOffset, nullptr},
    {"自キャラＸ：%f", &Player.x, nullptr},
    {"自キャラＹ：%f", &Player.y, nullptr},
    {"コンボ:%d", nullptr, &Combo},
    {"コンボカウント:%d", nullptr, &ComboTimer},
    {"コンボフラグ:%d", nullptr, &ComboKeepAlive},
};

// The camera flight of the boss sequence.
constexpr i32 kEyeTurn = 218;  // 1.2 degrees a frame about Y
const KestVector3 kRestTarget{0.0f, 0.0f, 0.0f};
const KestVector3 kBossTarget{0.0f, 4.0f, 0.0f};
const KestVector3 kEyeRight{4.0f, 4.0f, -2.0f};
const KestVector3 kEyeLeft{-4.0f, 4.0f, -2.0f};
const KestVector3 kEyeHigh{0.0f, 6.0f, -3.0f};

// Map point 1, which the clear of this stage closes.
constexpr i32 kClearedMapPoint = 1;

// A frame of this stage's free play: the warning plays on, the tally
// stops it.
bool FreePlay()
{
    return !bGameOverExit && !bTally && !bDemo && !bEntry && !bGameOver;
}

void Boss_Update()
{
    Stage2Boss_Update(&Stage2BossHead, &Stage2BossBody, &Stage2BossRArm, &Stage2BossLArm, &Stage2BossRHand,
                      &Stage2BossLHand);
}

// The boss sequence's camera: three views of the rising boss, then a turn
// almost once around it, then back to the stage's view.
void MoveCamera()
{
    const i32 f = BossSequenceFrames;
    if (f >= kStage2SeqViews && f < kStage2SeqTurn) CameraTarget = kBossTarget;
    if (f >= kStage2SeqViews && f <= 600) CameraEye = kEyeRight;
    if (f >= 601 && f <= 700) CameraEye = kEyeLeft;
    if (f >= 701 && f < kStage2SeqTurn) CameraEye = kEyeHigh;
    if (f >= kStage2SeqTurn && f < kStage2SeqEnd) CameraEye.RotationY(kEyeTurn);
    if (f >= kStage2SeqFight) {
        CameraEye = kRestEye;
        CameraTarget = kRestTarget;
    }
}

// ---- The steps of one frame ----------------------------------------------
// Each returns whether it ran (its condition held).

bool Step_PlayerHits()
{
    if (bScrollStop) return false;
    Stage2Wiring_HitPlayer();
    return true;
}

bool Step_BossBulletHits()
{
    if (CurrentStage.fade.state != SCENE_FADE_RUN) return false;
    Stage2Wiring_HitPlayerBoss();
    return true;
}

bool Step_ShotHits()
{
    Stage2Wiring_HitShots();
    return true;
}

bool Step_RockHits()
{
    MagmaRock_HitPlayer(&Player, MagmaRocks);
    MagmaRock_BlockShots(MainShots, MagmaRocks);
    MagmaRock_BlockShots(HeldShots, MagmaRocks);
    MagmaRock_HitSword(&PlayerSword, MagmaRocks, kMagmaSmallRocks);
    return true;
}

bool Step_BossHits()
{
    Stage2Boss_HitTests(&Stage2BossHead, &Stage2BossBody, &Stage2BossRHand, &Stage2BossLHand);
    return true;
}

bool Step_BossSounds()
{
    switch (BossSequenceFrames) {
        case kStage2SeqWarningSoundEnd:
            StopSe(SE_WARNING);
            break;
        case kStage2SeqBossMusic:
            LoopBgm(MUSIC_BOSS);
            break;
        case 570:
        case 660:
        case 760:
            PlaySe(STAGE2_SE_BOSS_JOINT);
            break;
        case 899:
            PlaySe(STAGE2_SE_BOSS_NAME);
            break;
        default:
            return false;
    }
    return true;
}

bool Step_Input()
{
    if (bGameOverExit) return false;
    Stage2_UpdateInput();
    return true;
}

bool Step_Camera()
{
    Stage_UpdateCamera(MoveCamera);
    return true;
}

bool Step_Talk()
{
    if (!bDemo) return false;
    StageDialogue_Step(CurrentStage.talk, Stage2Talk_Rows(CharaNo), Stage2Talk_LineCount(CharaNo));
    return true;
}

bool Step_FreePlay()
{
    if (!FreePlay()) return false;
    ++PlayFrames;
    if (!bScrollStop) ScrollValue += 1.0f;
    // The scroll stands at 7501 for the rest of the stage.
    if (ScrollValue > kStage2WarningScroll && BossSequenceFrames < kStage2SeqFight) bScrollStop = bWarning = 1;
    if (bWarning) {
        Stage_CountWarning();
        if (BossSequenceFrames > kStage2SeqEnd) bWarning = 0;
    }
    if (bWarning) {
        PlayFrames = 0;
        Player_Animate(&Player);
        Stage_TurnWarningSign(CurrentStage.warning);
    }
    GroundZ = -ScrollValue / 50.0f;
    Stage_PlaceModel(CurrentStage.ground, 0.0f, 0.0f, GroundZ);
    Boss_Update();
    Stage_Bomb();
    Sword_Update();
    Score_Normalize();
    Combo_Update();
    return true;
}

bool Step_Actors()
{
    if (bGameOver) return false;
    PlayerShot_MoveMain();
    PlayerShot_MoveHeld();
    Player_Animate(&Player);
    Stage2Wiring_MoveActors();
    MagmaRock_Update(MagmaRocks);
    return true;
}

bool Step_Fade()
{
    Stage2_UpdateFade();
    return true;
}

bool Step_Watch()
{
    return Stage_Watch(kWatch);
}

// One frame, in its fixed order.
constexpr StageStep kSteps[] = {
    {"player hits", Step_PlayerHits},
    {"boss bullet hits", Step_BossBulletHits},
    {"shot hits", Step_ShotHits},
    {"rock hits", Step_RockHits},
    {"boss hits", Step_BossHits},
    {"boss sounds", Step_BossSounds},
    {"input", Step_Input},
    {"camera", Step_Camera},
    {"exit", Stage_Exit},
    {"combo hold", Stage_ComboHold},
    {"talk", Step_Talk},
    {"talk delay reset", Stage_TalkDelayReset},
    {"entry", Stage_Entry},
    {"tally", Stage_Tally},
    {"revival", Stage_Revival},
    {"exit count", Stage_ExitCount},
    {"game over", Stage_GameOver},
    {"continue", Stage_Continue},
    {"free play", Step_FreePlay},
    {"player hit", Stage_PlayerHit},
    {"actors", Step_Actors},
    {"fade", Step_Fade},
    {"watch", Step_Watch},
};

// The end of the fade-out after the clear: once the boss's head is
// destroyed, the weapon demo with the flame, map point 1 closed.
void Cleared()
{
    if (Stage2BossHead.hitPoints >= 0) return;
    HighScore_Record();
    StopBgm(MUSIC_SCENE);
    StopBgm(MUSIC_BOSS);
    Scene_Release();
    SceneNo = SCENE_WEAPON_DEMO;
    MapPoint[kClearedMapPoint - 1] = 0;
    WeaponDemoNo = 1;
    Scene_Init();
}

}  // namespace

void Stage2_Init()
{
    Stage_ResetHandles(kModels);
    // The score and the extend counter go on from stage 1; the combo starts anew.
    ScrollValue = 0.0f;
    Combo_Reset();

    Stage_ResetPlay();
    CameraEye = kRestEye;
    CameraTarget = kRestTarget;

    Game_Setup3D();
    Stage2Boss_Init();
    Stage_LoadSounds(Stage2Sounds);

    PlayerShot_InitPool(MainShots);
    PlayerShot_InitPool(HeldShots);
    Player_Init(false);

    Bomb_Init();
    Bomb_SetMidBoss(nullptr);
    Item_ResetAll();
    Stage_LoadModels(kModels, kWarningSignModels);

    CurrentStage.talk =
        StageDialogue_Create(Stage2Talk_Rows(CharaNo), Stage2Talk_LineCount(CharaNo), kStage2TalkBufferBytes);

    SceneFade_Create(&CurrentStage.fade, 0);
    Stage_CreateSquares();
    HudSidePanelTexture = KestTexture::CreateFromFile("WallPaper.png", KestFormatCode::AlphaTexture, kMagenta);
    Stage_LoadModels(kModels, kModelCount, kWarningSignModels);
    Stage2Boss_StartParts();

    Enemy_LoadSpawnFile(kSpawnFile, EnemySpawnTable);
    Enemy_LoadImageFile(kImageFile, EnemyImageTable);

    MagmaRock_InitList();
    Stage2Wiring_InitEnemies();
    Stage2Wiring_InitBullets();
    Stage_InitEffects();

    Stage_LoadCharaPortraits(CurrentStage.charaPortraits);
    Stage_LoadTextures(kSlots, STAGE2_SLOT_COUNT);
    Stage_FitEnemyImages(STAGE2_SLOT_ENEMY);

    Stage_StartPlay();
}

void Stage2_Move()
{
    StageRunner_Move(kSteps);
}

void Stage2_UpdateFade()
{
    Stage_UpdateFade(Cleared);
}

void Stage2_Release()
{
    Stage_ReleaseSquares();
    Stage_ReleaseModels(kModels, 0, kModelCount);
    Bomb_Release();
    Stage_ReleaseTextures(CurrentStage.charaPortraits);
    Stage_ReleaseTextures(SceneTextures);
    StageDialogue_Release(&CurrentStage.talk);
    Stage_ReleaseTexture(&HudSidePanelTexture);
    Stage_ReleaseSoundsAndTables();
    MagmaRock_ClearAll();
    for (BossPart* part : kBossParts) *part = BossPart{};
    Stage_ResetHandles(kModels);
}
