// The sound table: every sound of the game is played by its slot number in
// one of three arrays, refilled by each scene's init for that scene alone.
// A slot is -1 while empty; every operation on an empty slot does nothing.
#pragma once

#include "KestTypes.h"

inline constexpr u32 SOUND_EFFECT_SLOTS = 40;
inline constexpr u32 SOUND_VOICE_SLOTS = 20;
inline constexpr u32 SOUND_MUSIC_SLOTS = 5;

// Effects and voices are WAV files, music Ogg Vorbis streams.
struct SoundTableSlots {
    KestHandle effects[SOUND_EFFECT_SLOTS];
    KestHandle voices[SOUND_VOICE_SLOTS];
    KestHandle music[SOUND_MUSIC_SLOTS];
};
extern SoundTableSlots SoundTable;

// ---- The slots of the scenes' lists (SoundTable.cpp) -----------------------

// The title and the character select: the cursor's move and the choice.
enum MenuSe : i32 { SE_CURSOR = 0, SE_DECIDE = 1 };
// The weapon demo's effects (its sword swings from slot 3, the stages'
// sword slot, which here holds the rock's break).
enum WeaponDemoSe : i32 {
    DEMO_SE_GET_WEAPON = 0,
    DEMO_SE_WEAPON_NAME = 1,
    DEMO_SE_SWORD = 2,
    DEMO_SE_ROCK_BREAK = 3,
    DEMO_SE_FIRE = 4,
};
// Music: every scene's own in slot 0, the stages' boss music in slot 1.
enum SceneMusic : i32 { MUSIC_SCENE = 0, MUSIC_BOSS = 1 };
// The effects both stages load, then each stage's own from slot 22.
enum StageSe : i32 {
    SE_SHOT_MAIN = 0,
    SE_SHOT_HELD = 1,
    SE_BOMB = 2,
    SE_SWORD = 3,
    SE_BURST = 4,
    SE_ENEMY_DAMAGE = 5,
    SE_RIVAL_FAN = 6,
    SE_RIVAL_DROPS = 7,
    SE_RIVAL_ORBITS = 8,
    SE_RIVAL_DEATH = 9,
    SE_BOSS_DAMAGE = 10,
    SE_PLAYER_DAMAGE = 11,
    SE_EXTEND = 12,
    SE_BOSS_NAME1 = 13,
    SE_BOSS_NAME2 = 14,
    SE_REFLECT = 15,
    SE_RUMBLE = 16,
    SE_WARNING = 17,
    SE_SCORE_ITEM = 18,
    SE_POWER_UP = 19,
    SE_BOSS_BURST1 = 20,
    SE_BOSS_BURST2 = 21,
    SE_BOSS_DEATH = 22,
};
// A stage's own effects take the slots from 23 on, named in the stage's
// folder. The flame burns with the sound in slot 25 of the scene that runs
// it.
inline constexpr i32 kStageOwnSeFirst = 23;
enum FlameSe : i32 { SE_FLAME_BURN = 25 };
// The stages' voices, the character's own.
enum StageVoice : i32 {
    VOICE_DAMAGE = 0,
    VOICE_BOMB = 1,
    VOICE_DEATH = 2,
    VOICE_POWER_UP = 3,
    VOICE_STAGE_CLEAR = 4,
};

// Empties the table, then loads the list of the current scene (SceneNo),
// chosen by StoryNo in the story demo; a stage's list, chosen by CharaNo,
// lies beside the stage, whose init loads it after this. A file that
// cannot be had leaves its slot -1.
void LoadSceneSounds();
// Releases every slot and sets it back to -1.
void ReleaseSceneSounds();

// Slot numbers are constants of the callers and are not range-checked.
void PlaySe(i32 slot);
void LoopSe(i32 slot);
void StopSe(i32 slot);
void SetSeVolume(i32 slot, f32 percent);
void PlayVoice(i32 slot);
void LoopVoice(i32 slot);
void StopVoice(i32 slot);
void SetVoiceVolume(i32 slot, f32 percent);
void PlayBgm(i32 slot);
void LoopBgm(i32 slot);
void StopBgm(i32 slot);
void SetBgmVolume(i32 slot, f32 percent);
