/*
 * Holds what the stages have in common: loading and releasing their files, the steps of a frame,
 * and the layers drawn last. Most steps test one of the global play flags, do their work only when
 * it applies, and return whether they did, so a stage can chain them. State passes between move
 * and draw through CurrentStage: Stage_Continue and Stage_Tally fill square buffers that
 * Stage_DrawLastLayers and Stage_DrawTally render later. Stage_CreateSquares must therefore come
 * before those steps. A lost game runs through the counters of Stage_Exit and Stage_ExitCount into
 * the fade-out, whose end leads to the high-score table; otherwise the stage's own callback
 * decides what follows.
 */
#include "Stage.h"

#include <cstdio>
#include <iterator>

#include "Bomb.h"
#include "Continue.h"
#include "Effect.h"
#include "Enemy.h"
#include "EnemyBullet.h"
#include "EnemyMovers.h"
#include "Game3D.h"
#include "GameColours.h"
#include "GameState.h"
#include "HighScore.h"
#include "Item.h"
#include "Kest3D.h"
#include "Kest3DConstants.h"
#include "KestCamera.h"
#include "KestDebug.h"
#include "KestInput.h"
#include "KestModel.h"
#include "KestPrimitive.h"
#include "KestSound.h"
#include "KestTexture.h"
#include "Player.h"
#include "PlayerShot.h"
#include "Scene.h"
#include "SceneFade.h"
#include "SoundTable.h"
#include "StageDialogue.h"
#include "Sword.h"

StageScene CurrentStage;
// Drives both the start of the warning sounds, at count 1, and the angle of the warning sign.
i32 BossSequenceFrames = 0;
f32 GroundZ = 0.0f;
i32 CameraLerpFrames = 0;
// Opacity of the game-over picture, 0 to 255, raised by one on each exit frame.
i32 GameOverAlpha = 0;

namespace {
constexpr u32 kPrimitiveVertices = 512;

// The portrait families: the current character's entries 1..5 or 1..8.
constexpr const char* kPortraitPrefix[3] = {"Chara1_", "Chara2_", "Chara3_"};
constexpr i32 kPortraitCount[3] = {5, 8, 8};

// The carriers: kind 1, 10 hit points, each entering at its scroll value.
constexpr i32 kCarrierKind = 1;
constexpr i32 kCarrierHitPoints = 10;
constexpr f32 kCarrierTriggers[kCarrierCount] = {1000.0f, 2000.0f, 4000.0f, 5000.0f};

// The effect kinds, each of four frames, and the four pools' colours.
constexpr i32 kEffectKindRects[kEffectPoolCount][4] = {
    {0, 40, 100, 100}, {0, 0, 256, 256}, {0, 178, 128, 128}, {0, 0, 128, 128}};
constexpr KestColor kEffectColours[kEffectPoolCount] = {kWhite, kWhite, kWhite, 0x96FFFFFF};
constexpr i32 kEffectFrames = 4;

// Game over and revival.
constexpr i32 kExitRecordFrame = 1;
constexpr i32 kExitFadeFrame = 501;
constexpr i32 kExitSkipFrame = 301;
constexpr f32 kMusicTally = 70.0f;
const KestRect kFullPicture{0.0f, 0.0f, 512.0f, 512.0f};
constexpr KestColor kCursorColour = 0x646464C8;
const KestRect kTallyRect{70.0f, 20.0f, 500.0f, 440.0f};
constexpr KestColor kTallyColour = 0x96000000;

// The warning sign: 2 degrees a frame about Y, tilted 40 degrees about X.
constexpr i32 kWarningTilt = 7281;
// Used when the model is loaded and again on every turn, so the sign stays in place while it
// spins.
constexpr f32 kWarningX = 0.0f, kWarningY = 5.0f, kWarningZ = -2.0f;

// The sounds every stage loads: the character's voices, and the effects
// of the player, the enemies, the bosses and the items in slots 0..21.
const StageSoundFile kSharedSounds[] = {
    {STAGE_SOUND_EFFECT, SE_SHOT_MAIN, "*Shot1.wav"},
    {STAGE_SOUND_EFFECT, SE_SHOT_HELD, "*Shot2.wav"},
    {STAGE_SOUND_EFFECT, SE_BOMB, "*BombSE.wav"},
    {STAGE_SOUND_EFFECT, SE_SWORD, "Sword.wav"},
    {STAGE_SOUND_EFFECT, SE_BURST, "Burst1.wav"},
    {STAGE_SOUND_EFFECT, SE_ENEMY_DAMAGE, "EnemyDamage.wav"},
    {STAGE_SOUND_EFFECT, SE_RIVAL_FAN, "IlvaneShot1.wav"},
    {STAGE_SOUND_EFFECT, SE_RIVAL_DROPS, "IlvaneShot2.wav"},
    {STAGE_SOUND_EFFECT, SE_RIVAL_ORBITS, "IlvaneShot3.wav"},
    {STAGE_SOUND_EFFECT, SE_RIVAL_DEATH, "IlvaneDeath.wav"},
    {STAGE_SOUND_EFFECT, SE_BOSS_DAMAGE, "BossDamage.wav"},
    {STAGE_SOUND_EFFECT, SE_PLAYER_DAMAGE, "CharaDamageSE.wav"},
    {STAGE_SOUND_EFFECT, SE_EXTEND, "Extend.wav"},
    {STAGE_SOUND_EFFECT, SE_BOSS_NAME1, "BossName1.wav"},
    {STAGE_SOUND_EFFECT, SE_BOSS_NAME2, "BossName2.wav"},
    {STAGE_SOUND_EFFECT, SE_REFLECT, "Refrect.wav"},
    {STAGE_SOUND_EFFECT, SE_RUMBLE, "Rumble.wav"},
    {STAGE_SOUND_EFFECT, SE_WARNING, "Warning.wav"},
    {STAGE_SOUND_EFFECT, SE_SCORE_ITEM, "ScoreItem.wav"},
    {STAGE_SOUND_EFFECT, SE_POWER_UP, "PowerUp.wav"},
    {STAGE_SOUND_EFFECT, SE_BOSS_BURST1, "BossBurst1.wav"},
    {STAGE_SOUND_EFFECT, SE_BOSS_BURST2, "BossBurst2.wav"},
    {STAGE_SOUND_VOICE, VOICE_DAMAGE, "*Damage.wav"},
    {STAGE_SOUND_VOICE, VOICE_BOMB, "*Bomb.wav"},
    {STAGE_SOUND_VOICE, VOICE_DEATH, "*Death.wav"},
    {STAGE_SOUND_VOICE, VOICE_POWER_UP, "*PowerUp.wav"},
    {STAGE_SOUND_VOICE, VOICE_STAGE_CLEAR, "*StageClear.wav"},
};

bool Pushed(u32 bit)
{
    return KestInput::GetPadData(0, KestPadDataKind::Push, bit);
}

// For indexing the portrait tables: a CharaNo outside 0 to 2 falls back to character 0, as the
// default branches of the bomb steps do.
i32 Chara()
{
    return (CharaNo >= 0 && CharaNo <= 2) ? CharaNo : 0;
}

// The rows of `array` in a sound table into their slots. The slot is the
// table's constant; one outside its array is passed over.
void LoadSoundRows(const StageSoundFile* sounds, i32 count, StageSoundArray array)
{
    struct Target {
        KestHandle* slots;
        u32 count;
        KestHandle (*create)(const char*);
    };
    // Indexed by StageSoundArray, so the rows must keep the order of its values. Only music is
    // opened as a stream.
    const Target targets[] = {{SoundTable.effects, SOUND_EFFECT_SLOTS, KestSound::CreateFromFile},
                              {SoundTable.voices, SOUND_VOICE_SLOTS, KestSound::CreateFromFile},
                              {SoundTable.music, SOUND_MUSIC_SLOTS, KestSound::CreateOggVorbisStreamFromFile}};
    const Target& target = targets[array];
    char buffer[64];
    for (i32 i = 0; i < count; ++i) {
        const StageSoundFile& sound = sounds[i];
        if (sound.array != array || sound.slot < 0 || static_cast<u32>(sound.slot) >= target.count) continue;
        const char* name = sound.name;
        // A leading * stands for the character: with CharaNo 1, "*Bomb.wav" becomes
        // "Chara2Bomb.wav".
        if (name[0] == '*') {
            std::snprintf(buffer, sizeof buffer, "Chara%d%s", CharaNo + 1, name + 1);
            name = buffer;
        }
        target.slots[sound.slot] = target.create(name);
    }
}

}  // namespace

const SceneFade* Stage_Fade()
{
    return &CurrentStage.fade;
}

namespace {

// SceneFade_Step takes a plain function without arguments, so the stage's callback is kept here
// for FadeEnded to find. Null means that nothing follows the fade-out of a stage that was not
// lost.
void (*s_cleared)() = nullptr;

// Exactly one way out at the end of the fade-out.
void FadeEnded()
{
    // The lost game is tested first, so the cleared callback cannot run as well and switch to a
    // second scene.
    if (bGameOverExit) {
        StopBgm(MUSIC_SCENE);
        StopBgm(MUSIC_BOSS);
        Scene_Switch(SCENE_HIGH_SCORE);
    } else if (s_cleared) {
        s_cleared();
    }
}

}  // namespace

void Stage_UpdateFade(void (*cleared)())
{
    // Stored before the step, because the step itself may call FadeEnded.
    s_cleared = cleared;
    SceneFade_Step(&CurrentStage.fade, SCENE_FADE_FRAMES, FadeEnded);
}

void Stage_StartFadeOut()
{
    // Stage_Exit asks for the fade-out on every frame from its limit on; without this test each
    // request would start it over and it would never end.
    if (CurrentStage.fade.state != SCENE_FADE_OUT) SceneFade_StartOut(&CurrentStage.fade, 0);
}

// Each square has a buffer of its own, because they are filled in different steps and rendered at
// different points of the draw.
void Stage_CreateSquares()
{
    CurrentStage.darkening = KestPrimitive::Create(kPrimitiveVertices, 0, 0);
    CurrentStage.cursorBox = KestPrimitive::Create(kPrimitiveVertices, 0, 0);
    CurrentStage.tallyDarkening = KestPrimitive::Create(kPrimitiveVertices, 0, 0);
}

// Also releases the fade, which Stage_CreateSquares does not make.
void Stage_ReleaseSquares()
{
    SceneFade_Release(&CurrentStage.fade);
    Stage_ReleasePrimitive(&CurrentStage.darkening);
    Stage_ReleasePrimitive(&CurrentStage.cursorBox);
    Stage_ReleasePrimitive(&CurrentStage.tallyDarkening);
}

// ---- Init and release ------------------------------------------------------

void Stage_ResetPlay()
{
    PlayState_Reset();
    DemoDelay = 0;
    BossSequenceFrames = GameOverAlpha = CameraLerpFrames = 0;
    // Only the swing is stopped here; the whole record is cleared in Stage_ReleaseSoundsAndTables.
    PlayerSword.swingFrame = PlayerSword.active = 0;
    strNo = 0;
}

// Forgets the handles without releasing them, so it belongs before the loading; run over live
// handles it would lose them. Slots that no table row fills then stay KEST_NONE.
void Stage_ResetHandles(const StageModelFile* models, i32 count)
{
    for (KestHandle& h : SceneTextures) h = KEST_NONE;
    for (KestHandle& h : CurrentStage.charaPortraits) h = KEST_NONE;
    for (i32 i = 0; i < count; ++i) *models[i].model = KEST_NONE;
}

void Stage_StartPlay()
{
    GroundZ = 0.0f;
    LoopBgm(MUSIC_SCENE);
    Kest3D::EnableAlphaBlend(1);
    Kest3D::SetBlendingType(KestBlendingType::Alpha);
}

// A row's index is also its slot in SceneTextures, so a row without a name leaves its slot
// untouched. With first 3 and count 10, slots 3 to 9 are loaded, which lets a stage load its table
// in parts.
void Stage_LoadTextures(const StageSlotFile* slots, i32 count, i32 first)
{
    for (i32 s = first; s < count; ++s)
        if (slots[s].name)
            SceneTextures[s] = KestTexture::CreateFromFile(slots[s].name, KestFormatCode::AlphaTexture, slots[s].key);
}

void Stage_LoadModels(const StageModelFile* models, i32 count, i32 first)
{
    for (i32 i = first; i < count; ++i) {
        // The row points at the stage's own handle variable, which is filled here and cleared
        // again by Stage_ReleaseModels.
        const StageModelFile& m = models[i];
        *m.model = KestModel::CreateFromFile(m.file);
        // Models with any other place value get no transform here.
        if (m.place == STAGE_MODEL_ORIGIN) Stage_PlaceModel(*m.model, 0.0f, 0.0f, 0.0f);
        if (m.place == STAGE_MODEL_WARNING) Stage_PlaceModel(*m.model, kWarningX, kWarningY, kWarningZ);
    }
}

// Releases in the order of the rows' release numbers, not of the table: first 0 and end 3 take all
// rows numbered 0, then 1, then 2. end itself is excluded, and rows numbered outside the range
// stay loaded.
void Stage_ReleaseModels(const StageModelFile* models, i32 count, i32 first, i32 end)
{
    for (i32 place = first; place < end; ++place)
        for (i32 i = 0; i < count; ++i)
            if (models[i].release == place) Stage_ReleaseModel(models[i].model);
}

void Stage_LoadSounds(const StageSoundFile* sounds, i32 count)
{
    LoadSceneSounds();
    // Array by array, with the shared rows before the stage's own in each.
    for (StageSoundArray array : {STAGE_SOUND_EFFECT, STAGE_SOUND_VOICE, STAGE_SOUND_MUSIC}) {
        LoadSoundRows(kSharedSounds, static_cast<i32>(std::size(kSharedSounds)), array);
        LoadSoundRows(sounds, count, array);
    }
}

// The array needs room for eight handles. Character 0 fills only five; the others keep the value
// they had, KEST_NONE after Stage_ResetHandles.
void Stage_LoadCharaPortraits(KestHandle* portraits)
{
    char name[32];
    const i32 chara = Chara();
    for (i32 i = 0; i < kPortraitCount[chara]; ++i) {
        std::snprintf(name, sizeof(name), "%s%d.png", kPortraitPrefix[chara], i + 1);
        portraits[i] = KestTexture::CreateFromFile(name, KestFormatCode::AlphaTexture, kMagenta);
    }
}

// Needs the texture already loaded, as its size is what the image table is fitted to. With an
// empty slot the table stays as it is.
void Stage_FitEnemyImages(i32 slot)
{
    if (SceneTexture(slot) == KEST_NONE) return;
    Enemy_FitImageTable(EnemyImageTable, static_cast<i32>(KestTexture::GetImageWidth(SceneTexture(slot))),
                        static_cast<i32>(KestTexture::GetImageHeight(SceneTexture(slot))));
}

// Replaces any earlier transform; the new position is applied by the closing update.
void Stage_PlaceModel(KestHandle model, f32 x, f32 y, f32 z)
{
    KestModel::TransformReset(model);
    KestModel::SetPosition(model, x, y, z);
    KestModel::TransformUpdate(model, 0.0f);
}

// Clears the caller's handle as well, so that a second release does not meet the old one. The
// texture and primitive versions below do the same.
void Stage_ReleaseModel(KestHandle* model)
{
    KestModel::Release(*model);
    *model = KEST_NONE;
}

void Stage_ReleaseTexture(KestHandle* texture)
{
    KestTexture::Release(*texture);
    *texture = KEST_NONE;
}

void Stage_ReleasePrimitive(KestHandle* primitive)
{
    KestPrimitive::Release(*primitive);
    *primitive = KEST_NONE;
}

// The pools are global and outlive the stage, so anything left in them would show up in the next
// one.
void Stage_ReleaseSoundsAndTables()
{
    ReleaseSceneSounds();
    Enemy_ClearAll();
    Bullet_ClearAll();
    Effect_ClearAll();
    Item_ResetAll();
    PlayerSword = SwordRecord{};
}

void Stage_InitEffects()
{
    for (i32 k = 0; k < kEffectPoolCount; ++k) {
        const i32* r = kEffectKindRects[k];
        Effect_SetKind(EffectKinds, k, r[0], r[1], r[2], r[3], kEffectFrames);
    }
    // Pool k draws from kind k, so the rectangles and the colours must stay in the same order.
    for (i32 k = 0; k < kEffectPoolCount; ++k)
        Effect_InitPool(EffectPools[k], k, kEffectPoolSize, kEffectColours[k], 0);
}

void Stage_InitCarriers()
{
    for (Enemy& carrier : Carriers) {
        carrier = Enemy{};
        carrier.hitPoints = carrier.lastHitPoints = kCarrierHitPoints;
        carrier.kind = kCarrierKind;
        carrier.poolSize = kCarrierCount;
        carrier.colour = kWhite;
        // Parked far off the screen until the scroll reaches the carrier's trigger.
        carrier.x = carrier.y = -1000.0f;
    }
}

void Stage_MoveCarriers()
{
    for (i32 c = 0; c < kCarrierCount; ++c) Carrier_Move(&Carriers[c], EnemyImageTable, kCarrierTriggers[c]);
}

// Pool enemies leave an explosion and score items; carriers leave an explosion and a power item.
// The pools to look at are given by index into EnemyPools.
void Stage_SpawnAtDeadEnemies(const i32* pools, i32 count)
{
    Effect* explosions = EffectPools[EFFECT_POOL_EXPLOSION];
    for (i32 i = 0; i < count; ++i)
        Effect_SpawnAtDeadEnemies(explosions, EffectKinds, EnemyPools[pools[i]], EnemyImageTable);
    for (i32 i = 0; i < count; ++i) ScoreItem_Spawn(ScoreItems, EnemyPools[pools[i]], EnemyImageTable);
    // Once, after all pools have spawned; inside the loop the items would be updated once per
    // pool.
    ScoreItem_Update(ScoreItems);
    Effect_SpawnAtDeadEnemies(explosions, EffectKinds, Carriers, EnemyImageTable);
    // Power item c belongs to carrier c, so both arrays are walked together.
    for (i32 c = 0; c < kCarrierCount; ++c) PowerItem_Update(&PowerItems[c], &Carriers[c], EnemyImageTable);
}

// ---- The steps of a frame --------------------------------------------------

void Stage_UpdateCamera(void (*move)())
{
    KestCamera::TransformReset(GameCamera);
    // Runs before LookAt reads the eye and target, so that a change to them shows in this frame.
    // With null the camera keeps its place.
    if (move) move();
    KestCamera::LookAt(GameCamera, &CameraEye, &CameraTarget, nullptr);
    KestCamera::Update(GameCamera);
    Kest3D::SetCamera(GameCamera);
}

bool Stage_Exit()
{
    if (!bGameOverExit) return false;
    // Tested for equality, so the run is recorded once, provided Stage_ExitCount advances the
    // counter by one between calls.
    if (ExitFrames == kExitRecordFrame) {
        StopBgm(MUSIC_SCENE);
        StopBgm(MUSIC_BOSS);
        HighScore_Record();
    }
    // The fade-out comes by itself at frame 501, or on the shot button from frame 301. A counter
    // and an opacity both starting at 0 have the picture fully opaque by then.
    if (ExitFrames >= kExitFadeFrame || (Pushed(GAME_BUTTON_SHOT) && ExitFrames >= kExitSkipFrame))
        Stage_StartFadeOut();
    return true;
}

bool Stage_Entry()
{
    if (!bEntry) return false;
    // Play time stays at 0 until the player has flown in.
    PlayFrames = 0;
    // From y 480 the player rises one pixel a call for 80 calls, and the 81st ends the entry and
    // opens the demo.
    if (Player.y <= 400.0f) {
        bEntry = 0;
        bDemo = 1;
    } else {
        Player.y -= 1.0f;
    }
    Player_Animate(&Player);
    return true;
}

bool Stage_Revival()
{
    if (!bRevival) return false;
    Revival_Update();
    return true;
}

bool Stage_ExitCount()
{
    if (!bGameOverExit) return false;
    ++ExitFrames;
    // Stops at 255, because the value is used as an alpha byte and one more would wrap to
    // transparent.
    if (GameOverAlpha < 255) ++GameOverAlpha;
    return true;
}

// Acts only when no life is left; what then happens to the game-over flags is up to
// GameOver_Update.
bool Stage_GameOver()
{
    if (Player.lives >= 1) return false;
    GameOver_Update();
    return true;
}

bool Stage_Continue()
{
    if (!bGameOver) return false;
    const KestHandle darkening = CurrentStage.darkening, cursorBox = CurrentStage.cursorBox;
    // The darkening deepens with the prompt's frames and holds once opaque.
    const KestRect cursor = Continue_CursorRect();
    // Emptied first, since DrawSquare adds to the buffer and the squares of earlier frames would
    // pile up.
    KestPrimitive::ResetBuffer(darkening);
    KestPrimitive::DrawSquare(darkening, &kScreen, kDepth, GameOver_DarkenColour());
    KestPrimitive::Update(darkening);
    KestPrimitive::ResetBuffer(cursorBox);
    KestPrimitive::DrawSquare(cursorBox, &cursor, kDepth, kCursorColour);
    KestPrimitive::Update(cursorBox);
    // Comes last, so the squares show the state before this frame's input and a moved cursor
    // appears one frame later.
    Continue_Update();
    return true;
}

bool Stage_Tally()
{
    if (!bTally) return false;
    const KestHandle tallyDarkening = CurrentStage.tallyDarkening;
    SetBgmVolume(MUSIC_BOSS, kMusicTally);
    // Rebuilt every frame like the other squares, so it never piles up.
    KestPrimitive::ResetBuffer(tallyDarkening);
    KestPrimitive::DrawSquare(tallyDarkening, &kTallyRect, kDepth, kTallyColour);
    KestPrimitive::Update(tallyDarkening);
    return true;
}

// Holds the combo at zero through demos and warnings, so none is carried over from the fight
// before them.
bool Stage_ComboHold()
{
    if (!bDemo && !bWarning) return false;
    Combo = ComboTimer = ComboKeepAlive = 0;
    return true;
}

bool Stage_TalkDelayReset()
{
    if (PlayState_Halted()) return false;
    // Zeroed on every frame that is not halted, so each halt begins its delay from 0.
    DemoDelay = 0;
    return true;
}

bool Stage_PlayerHit()
{
    // Once the game is lost, nothing more can hit the player, neither during the prompt nor on the
    // way out.
    if (bGameOver || bGameOverExit) return false;
    Player_UpdateHit(&Player);
    return true;
}

bool Stage_Bomb()
{
    // Default takes character 0 and any unknown number, and Stage_DrawBomb must choose alike so
    // that the bomb moved is the bomb drawn.
    switch (CharaNo) {
        case 1:
            Chara2Bomb_Move(&Bomb);
            break;
        case 2:
            Chara3Bomb_Move(&Bomb);
            break;
        default:
            Chara1Bomb_Move(&Bomb);
            break;
    }
    return true;
}

void Stage_CountWarning()
{
    // Only the call that takes the counter from 0 to 1 starts the sounds. Later calls just count,
    // so the counter must be back at 0 before another warning.
    if (++BossSequenceFrames != 1) return;
    StopBgm(MUSIC_SCENE);
    PlaySe(SE_RUMBLE);
    LoopSe(SE_WARNING);
}

void Stage_TurnWarningSign(KestHandle warning)
{
    // The angle is absolute, not a step, so the transform is built anew each time.
    KestModel::TransformReset(warning);
    // A full turn is 65536 units: frame 45 gives 16384, a quarter turn, and frame 180 a whole one.
    // The product is formed in 64 bits because 32 would overflow from frame 16384 on.
    KestModel::RotationY(warning, static_cast<i32>((static_cast<i64>(BossSequenceFrames) * 131072) / 360));
    KestModel::RotationX(warning, kWarningTilt);
    KestModel::SetPosition(warning, kWarningX, kWarningY, kWarningZ);
    KestModel::TransformUpdate(warning, 0.0f);
}

// Each label is a format string that must suit its value: a floating-point conversion for real,
// which is passed as double, and an integer one for whole. If both pointers are set, real wins; if
// neither is, the line is left out.
bool Stage_Watch(const StageWatchLine* lines, i32 count)
{
    KestDebug::Clear();
    for (i32 i = 0; i < count; ++i) {
        const StageWatchLine& line = lines[i];
        if (line.real)
            KestDebug::Print(line.label, static_cast<double>(*line.real));
        else if (line.whole)
            KestDebug::Print(line.label, *line.whole);
    }
    return true;
}

// ---- The draw --------------------------------------------------------------

void Stage_DrawModel(KestHandle model)
{
    // Set again for each model, so that it does not depend on what earlier draws left behind. The
    // states are not put back afterwards.
    Kest3D::SetRenderState(KestRS::ZEnable, 1);
    Kest3D::SetRenderState(KestRS::ZWriteEnable, 1);
    Kest3D::SetRenderState(KestRS::CullMode, KestCull::CCW);
    KestModel::Rendering(model);
}

void Stage_DrawShots(i32 slot0, i32 slot1, i32 slot2)
{
    const i32 slot = CharaNo == 1 ? slot1 : CharaNo == 2 ? slot2 : slot0;
    // Character 2's shots are blended by alpha, the others' are added to the picture. The mode
    // stays set after the call, so later draws must choose their own.
    Kest3D::SetBlendingType(CharaNo == 2 ? KestBlendingType::Alpha : KestBlendingType::Add);
    PlayerShot_DrawMain(slot);
    PlayerShot_DrawHeld(slot);
}

void Stage_DrawBomb(i32 slot0, i32 slot1, i32 slot2)
{
    switch (CharaNo) {
        case 1:
            Chara2Bomb_Draw(&Bomb, slot1);
            break;
        case 2:
            Chara3Bomb_Draw(&Bomb, slot2);
            break;
        default:
            Chara1Bomb_Draw(&Bomb, slot0);
            break;
    }
}

void Stage_DrawTally(i32 resultSlot, i32 digitSlot)
{
    if (!bTally) return;
    // With no texture bound the square comes out in its plain colour; it is drawn first so that
    // the results stand on top of it.
    Kest3D::SetTexture(0, KEST_NONE);
    KestPrimitive::Rendering(CurrentStage.tallyDarkening);
    StageClear_Tally(resultSlot, digitSlot);
}

void Stage_DrawGameOverPicture(i32 gameOverSlot)
{
    // A fully transparent picture would change nothing, so it is not drawn.
    if ((GameOverAlpha & 0xFF) == 0) return;
    KestTexture::Blt(SceneTexture(gameOverSlot), &kScreen, &kFullPicture, WhiteWithAlpha(GameOverAlpha));
}

// Drawn from back to front: the darkening, the prompt, the game-over picture, and last the fade,
// which has to cover them all.
void Stage_DrawLastLayers(i32 continueSlot, i32 gameOverSlot)
{
    if (bGameOver) {
        Kest3D::SetTexture(0, KEST_NONE);
        KestPrimitive::Rendering(CurrentStage.darkening);
    }
    // The prompt waits until input is accepted and needs a credit left. As bGameOver is part of
    // the test, the texture was already unbound above for the cursor box too.
    if (ContinueFrames >= kContinueInputFrame && bGameOver && Credits >= 1) {
        KestPrimitive::Rendering(CurrentStage.cursorBox);
        Continue_Draw(continueSlot);
    }
    if (bGameOverExit) Stage_DrawGameOverPicture(gameOverSlot);
    SceneFade_Draw(&CurrentStage.fade);
}
