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

// Empties the table, then loads the list of the current scene (SceneNo),
// chosen by CharaNo in the stages and by StoryNo in the story demo. A file
// that cannot be had leaves its slot -1.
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
