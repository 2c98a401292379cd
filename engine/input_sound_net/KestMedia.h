// Media objects: movies decoded into a texture once a frame, and audio
// files played through the sound device with their end reported to the
// main window. Files come from the "media" (movies) and "audio" folders,
// or out of the pack through a temporary copy deleted at release.
#pragma once

#include "KestTypes.h"

namespace plat {
class MovieStream;
class AudioGraph;
}  // namespace plat

inline constexpr u32 KEST_MEDIA_NAME_SIZE = 256;

struct KestMediaSlot {
    u8 used;
    u32 references;
    // The path of the file actually opened (the loose file or the copy).
    char name[KEST_MEDIA_NAME_SIZE];
    plat::AudioGraph* graph;
    u8 playing;
    u8 loop;
    u8 paused;
    u8 audio;
    u8 deleteTemporary;
    KestHandle texture;
    plat::MovieStream* stream;
    i64 duration;
    i32 width;
    i32 height;
};

struct KestMediaBlock {
    KestMediaSlot* slots;
    u32 slotCount;
};

class KestMedia {
public:
    static bool Initialize(KestMediaBlock* block);
    static void Finalize();

    static KestHandle CreateFromMovie(const char* name);
    static KestHandle CreateFromAudio(const char* name);

    static void Play(KestHandle handle, bool loop);
    static void Stop(KestHandle handle);
    static void Pause(KestHandle handle);
    static bool IsPlaying(KestHandle handle);
    // Movies: the next frame into the texture, drawn over the screen when
    // asked; true when the movie has just ended and been stopped.
    static bool Update(KestHandle handle, bool draw);

    static void SetVolume(KestHandle handle, f32 percent);
    static void SetPan(KestHandle handle, f32 pan);
    static void SetSpeed(KestHandle handle, f32 percent);

    // The movie's texture with one reference added (the caller releases it).
    static KestHandle GetTexture(KestHandle handle);

    static void AddRef(KestHandle handle);
    static void Release(KestHandle handle);
    static bool Delete(KestHandle handle);
    static KestHandle FindByName(const char* name);
    static void ClearSlot(KestHandle handle);

    // The main window's media message: the audio objects' events.
    static void OnNotify();

    static bool IsStarted();
};
