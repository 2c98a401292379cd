// Music objects: MIDI files and wave files as segments, each on its own
// performance and audio path over the sound class's device, with play,
// loop, pause and resume, volume and pan. Handles as for sounds.
#pragma once

#include "KestSystemBlock.h"
#include "KestTypes.h"
#include "platform/music/PlatMusic.h"

struct KestMusicSlot {
    u8 used;
    u32 references;
    char name[256];
    plat::MusicPerformance* performance;
    plat::MusicSegment* segment;
    plat::MusicSegmentState* state;
    plat::MusicPath* path;
    plat::SoundBuffer* buffer;
    void* fileData;
    u8 playing;
    u8 loop;
    u8 paused;
};

struct KestMusicBlock {
    plat::SoundDevice* sound;
    // The device every performance plays on: the sound class's, or the one
    // the first audio initialisation made when sound is off.
    plat::SoundDevice* music;
    void* loader;
    plat::MusicPerformance* performance;
    KestMusicSlot* slots;
    u32 slotCount;
};

class KestMusic {
public:
    static bool Initialize(KestMusicBlock* block);
    static void Finalize();
    static void SetMaxMusic(u32 count);

    static KestHandle CreateFromMidi(const char* name);
    static KestHandle CreateFromWave(const char* name);
    static KestHandle CreateMidiFromMemory(const void* data, u32 size);
    static KestHandle CreateWaveFromMemory(const void* data, u32 size);

    static void Play(KestHandle handle);
    static void LoopPlay(KestHandle handle);
    static void Stop(KestHandle handle);
    static void Pause(KestHandle handle);
    static void SetVolume(KestHandle handle, f32 percent);
    static void SetPan(KestHandle handle, f32 pan);

    static void AddRef(KestHandle handle);
    static void Release(KestHandle handle);
    static bool Delete(KestHandle handle);
    static KestHandle FindByName(const char* name);
    static void ClearSlot(KestHandle handle);

    static KestMusicSlot* GetSlot(KestHandle handle);
};
