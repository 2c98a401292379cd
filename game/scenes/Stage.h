// What every stage holds (its fade, squares, talk, ground, warning sign and
// portraits) and the steps that are the same in each (entry, revival, game
// over and its prompt, the exit, the tally's darkening, the talk's hold on
// the combo, the warning's count, the debug watch), the camera, the warning
// sign, the models' render states, the last layers of the draw, and the
// helpers that load and release a stage's tables (texture slots, models,
// sound slots) in its init and release. The stages run them as steps of
// the stage runner (StageRunner.h).
#pragma once

#include "KestTypes.h"
#include "SceneFade.h"
#include "StageRunner.h"

// What every stage holds, made by its init and given back by its release.
inline constexpr i32 kStagePortraitSlots = 10;
struct StageScene {
    SceneFade fade;
    KestHandle darkening = KEST_NONE;  // the game-over darkening
    KestHandle cursorBox = KEST_NONE;  // the continue cursor
    KestHandle tallyDarkening = KEST_NONE;
    KestHandle talk = KEST_NONE;  // the dialogue font sprite
    KestHandle ground = KEST_NONE, warning = KEST_NONE;
    KestHandle charaPortraits[kStagePortraitSlots] = {};
};
// The stage being played.
extern StageScene CurrentStage;

// The stage's fade (state and counter); its fade step, whose end leads to
// the high scores after the game-over exit (the music stopped) and else to
// the stage's own end after a clear; the start of the fade-out to the
// stage's end (the game-over exit, the last talk).
const SceneFade* Stage_Fade();
void Stage_UpdateFade(void (*cleared)());
void Stage_StartFadeOut();
// The three squares: the game-over darkening, the cursor box, the tally's
// darkening; and their release with the fade square.
void Stage_CreateSquares();
void Stage_ReleaseSquares();

// The counters both stages keep, read and moved by their scripts and bosses.
extern i32 BossSequenceFrames;  // frames of the boss sequence, counted while bWarning
extern f32 GroundZ;             // the ground model's z, -ScrollValue / 50
extern i32 CameraLerpFrames;    // the camera's approach in the boss sequence
extern i32 GameOverAlpha;       // alpha of the game-over picture, 0..255

// One texture slot of a stage: its file and colour key.
struct StageSlotFile {
    const char* name;
    KestColor key;
};

// One model of a stage: where its handle is kept, its file, where the init
// places it once loaded, and its place in the stage's release order.
enum StageModelPlace : i32 {
    STAGE_MODEL_LOOSE = 0,    // placed by the stage's own steps
    STAGE_MODEL_ORIGIN = 1,   // at (0, 0, 0)
    STAGE_MODEL_WARNING = 2,  // the warning sign's place above the field
};
struct StageModelFile {
    KestHandle* model;
    const char* file;
    StageModelPlace place;
    i32 release;
};

// One sound slot of a stage's own, beside the ones every stage loads: its
// array, its slot and its file.
enum StageSoundArray : i32 { STAGE_SOUND_EFFECT = 0, STAGE_SOUND_VOICE = 1, STAGE_SOUND_MUSIC = 2 };
struct StageSoundFile {
    StageSoundArray array;
    i32 slot;
    const char* name;
};

// One line of a stage's debug watch: its label, a printf format, and the
// float or the int it shows.
struct StageWatchLine {
    const char* label;
    const f32* real;
    const i32* whole;
};

// ---- Init and release ------------------------------------------------------

// The frame counters every stage starts from zero: the play state (with
// the entry), the talk's delay, the boss sequence, the game-over picture's
// alpha, the camera's approach, the sword and the talk line.
void Stage_ResetPlay();
// The scene slots, the character's portraits and the table's models: no
// handle of an earlier scene is kept.
void Stage_ResetHandles(const StageModelFile* models, i32 count);
template <i32 N>
void Stage_ResetHandles(const StageModelFile (&models)[N])
{
    Stage_ResetHandles(models, N);
}
// The end of every stage's init: the ground at z 0, the stage's music
// looped, alpha blending on.
void Stage_StartPlay();

// Slots first to count - 1 of SceneTextures from the table, in its order.
void Stage_LoadTextures(const StageSlotFile* slots, i32 count, i32 first = 0);
// Rows first to count - 1 of the model table, in its order, each placed
// as the row says.
void Stage_LoadModels(const StageModelFile* models, i32 count, i32 first = 0);
template <i32 N>
void Stage_LoadModels(const StageModelFile (&models)[N])
{
    Stage_LoadModels(models, N);
}
// The models whose release places are first to end - 1, in that order.
void Stage_ReleaseModels(const StageModelFile* models, i32 count, i32 first, i32 end);
template <i32 N>
void Stage_ReleaseModels(const StageModelFile (&models)[N], i32 first, i32 end)
{
    Stage_ReleaseModels(models, N, first, end);
}
// LoadSceneSounds (every slot emptied), then the sounds every stage has
// and the stage's own from its table, array by array (effects, voices,
// music), each array's shared slots first. A name starting with '*' is
// the character's own file: "Chara1", "Chara2" or "Chara3" (CharaNo 0, 1,
// 2) takes the place of the star.
void Stage_LoadSounds(const StageSoundFile* sounds, i32 count);
template <i32 N>
void Stage_LoadSounds(const StageSoundFile (&sounds)[N])
{
    Stage_LoadSounds(sounds, N);
}
// The current character's portrait family ("Chara1_1.png".."Chara1_5.png"
// for character 0, 1..8 of "Chara2_" or "Chara3_" for the others) into the
// first entries of `portraits`.
void Stage_LoadCharaPortraits(KestHandle* portraits);
// The enemy image rows may not reach outside the picture in `slot`.
void Stage_FitEnemyImages(i32 slot);
void Stage_PlaceModel(KestHandle model, f32 x, f32 y, f32 z);
void Stage_ReleaseModel(KestHandle* model);
void Stage_ReleaseTexture(KestHandle* texture);
// Every handle of a texture table (the scene slots, a portrait family).
template <i32 N>
void Stage_ReleaseTextures(KestHandle (&textures)[N])
{
    for (KestHandle& texture : textures) Stage_ReleaseTexture(&texture);
}
void Stage_ReleasePrimitive(KestHandle* primitive);
// The end of every stage's release: the sound slots, then every table the
// stage filled (enemy, bullet and effect pools, the stage files' tables,
// the kind tables, the items, the sword) goes back to zero, so that the
// next stage starts from empty pools.
void Stage_ReleaseSoundsAndTables();

// The effect kinds and the four effect pools; the four carriers at rest.
void Stage_InitEffects();
void Stage_InitCarriers();
// The four carriers, each entering at its scroll trigger.
void Stage_MoveCarriers();
// The explosions and score items at the enemies of `pools` (enemy pool
// numbers) that died this frame, the items' fall, the carriers' explosions
// and their power items.
void Stage_SpawnAtDeadEnemies(const i32* pools, i32 count);

// ---- The steps of a frame --------------------------------------------------
// Each returns whether it ran (its condition held).

// The camera: reset, `move` (the boss sequence's moves), look from
// CameraEye at CameraTarget, and hand it to the device.
void Stage_UpdateCamera(void (*move)());
// The game-over exit: the music stops and the score is recorded on its
// first frame; the fade-out from frame 501, or on button 4 from frame 301.
bool Stage_Exit();
// The player rises in to y 400, then the opening talk opens.
bool Stage_Entry();
bool Stage_Revival();
bool Stage_ExitCount();
bool Stage_GameOver();
// The game-over darkening and the continue cursor, rebuilt every frame,
// then the prompt.
bool Stage_Continue();
// The tally's music and darkening.
bool Stage_Tally();
bool Stage_ComboHold();
bool Stage_TalkDelayReset();
bool Stage_PlayerHit();
// The current character's bomb.
bool Stage_Bomb();
// A frame of the warning: the boss sequence counts on; its first frame
// stops the stage's music and starts the rumble and the looped warning.
void Stage_CountWarning();
// The warning sign turns 2 degrees a boss-sequence frame about Y, tilted
// 40 degrees about X, above the field.
void Stage_TurnWarningSign(KestHandle warning);
// The debug watch, a step of every frame: cleared, then the table's lines
// in order.
bool Stage_Watch(const StageWatchLine* lines, i32 count);
template <i32 N>
bool Stage_Watch(const StageWatchLine (&lines)[N])
{
    return Stage_Watch(lines, N);
}

// ---- The draw --------------------------------------------------------------

// The render states every model is drawn with, then the model.
void Stage_DrawModel(KestHandle model);
// The player's shots: character 0 and 1 additive from their slots,
// character 2 with alpha blending from hers.
void Stage_DrawShots(i32 slot0, i32 slot1, i32 slot2);
// The current character's bomb from its slot.
void Stage_DrawBomb(i32 slot0, i32 slot1, i32 slot2);
// While the tally runs: its darkening, then the tally from its slots.
void Stage_DrawTally(i32 resultSlot, i32 digitSlot);
// The game-over picture over the screen at `GameOverAlpha`; at alpha 0
// it leaves every pixel as it is, so it is not drawn then.
void Stage_DrawGameOverPicture(i32 gameOverSlot);
// The last layers: the game over's darkening, the prompt with its cursor
// from `continueSlot`, the game-over picture from `gameOverSlot`, and the
// fade square.
void Stage_DrawLastLayers(i32 continueSlot, i32 gameOverSlot);
