// The sound device and the sound slots. A sound is a static WAV held in
// one buffer, a WAV streamed from its file through a two-second buffer, or
// an Ogg Vorbis sound played by the outside driver; all three share the
// slots and the playback operations, which dispatch on the kind.
//
// Units: volume is a percentage (100 full, 0 and below silent), pan runs
// from -100 (left only) to 100 (right only).
//
// What a user meets:
// - A streamed WAV (CreateFromFileForStream) always loops, after Play as
//   after LoopPlay, until Stop. A wave shorter than five seconds is refused
//   as a stream (its Create fails; the log gives the length): make it a
//   static sound. A stream is read from the pack as stored: pack its file
//   raw (kestpack --store '*.wav'), else its Create fails with "ERROR :
//   WAVファイルではない".
// - IsPlaying of a stream is false right after Play (its worker starts the
//   buffer); IsPlaying of a static sound played once stays true after its
//   end, until Stop.
// - Sounds whose rate is not the mixer's are resampled to it with
//   libswresample: a static sound once when it is made, a stream as its
//   thread reads it.
// - WAV files of 8-, 16-, 24- or 32-bit PCM or 32-bit float, plain or
//   WAVE_FORMAT_EXTENSIBLE, with up to eight channels play; their samples
//   become 16-bit and more than two channels are mixed down to stereo.
//   Any other kind is refused with a line that gives the file's format and
//   the reason.
#pragma once

#include <pthread.h>

#include "KestOggDriver.h"
#include "KestSystemBlock.h"
#include "KestTypes.h"
#include "platform/os/PlatLibrary.h"
#include "platform/sound/PlatSound.h"

struct KestFileHandle;
namespace plat {
class MixRateStream;
struct SampleFormat;
}  // namespace plat

inline constexpr u32 KEST_SOUND_NAME_SIZE = 256;

// The wave format record as the engine keeps it: the 18 bytes of the
// format chunk's head, then room for the extensible format's extra bytes.
struct KestWaveFormat {
    u16 tag;
    u16 channels;
    u32 samplesPerSecond;
    u32 averageBytesPerSecond;
    u16 blockAlign;
    u16 bitsPerSample;
    u16 extraSize;
    u8 extra[22];
};
static_assert(sizeof(KestWaveFormat) == 40, "the wave format record is 40 bytes");

struct KestSoundSlot {
    u8 used;
    u32 references;
    char name[KEST_SOUND_NAME_SIZE];
    plat::SoundBuffer* buffer;
    u8 stream;
    u8 playing;
    u8 loop;
    u8 paused;
    u32 dataStart;
    u32 dataEnd;
    u32 readPosition;
    KestWaveFormat* streamFormat;
    u32 dataSize;
    u8 threadRunning;
    pthread_t thread;
    KestFileHandle* file;
    KestOggInstance* instance;
    // Set by Stop and Delete so that a stream thread that has not started
    // its buffer yet ends instead of playing on.
    plat::SoundEvent* quit;
    // A stream at another rate than the mixer's: the converter its thread
    // feeds what it reads through (null at the mixer's rate).
    plat::MixRateStream* resampler;
};

struct KestSoundBlock {
    plat::SoundDevice* sound;
    plat::SoundDevice* sound8;
    plat::SoundBuffer* primary;
    KestSoundSlot* slots;
    u32 slotCount;
    plat::Library oggModule;
    KestOggInitialize oggInitialize;
    KestOggUninitialize oggUninitialize;
    KestOggCreateFromFile oggCreateFromFile;
    KestOggCreateFromMemory oggCreateFromMemory;
    KestOggCreateFromHandle oggCreateFromHandle;
    KestOggGetLastError oggGetLastError;
    // Whether the driver's Initialize accepted; a loaded driver that refused
    // makes no sounds and is not uninitialised.
    u8 oggReady;
};

class KestSound {
public:
    static bool Initialize(KestSoundBlock* block);
    static void Finalize();
    static void SetMaxSound(u32 count);

    static KestHandle CreateFromFile(const char* name);
    static KestHandle CreateFromMemory(const void* image, u32 size);
    static KestHandle CreateFromKSD(const char* packName, const char* soundName);
    static KestHandle CreateFromFileForStream(const char* name);
    static KestHandle CreateOggVorbisStreamFromFile(const char* name);
    static KestHandle CreateOggVorbisFromFile(const char* name);

    static void Play(KestHandle handle);
    static void LoopPlay(KestHandle handle);
    static void Stop(KestHandle handle);
    static void Pause(KestHandle handle);
    static bool IsPlaying(KestHandle handle);
    static void SetVolume(KestHandle handle, f32 percent);
    static void SetPan(KestHandle handle, f32 pan);

    static void AddRef(KestHandle handle);
    static void Release(KestHandle handle);
    static bool Delete(KestHandle handle);
    static KestHandle FindByName(const char* name);
    static void ClearSlot(KestHandle handle);
    // The device with one reference added; null when the class has not started.
    static void GetDevice(plat::SoundDevice** device);

    // Loads the Ogg Vorbis driver library from the program's folder
    // ("Virel.dll", "Virel" and "libVirel.so" all name libVirel.so there);
    // Ogg files play only once it is loaded. False when it cannot be.
    static bool LoadOggDriver(const char* fileName);

    // Steps, public for tests.
    static void ReportCaps();
    static KestHandle GetFreeSlot();
    // Finds the data chunk of a RIFF WAVE image of `size` bytes; 0 when the
    // image is not one, is cut short, or has no data.
    static u32 ParseWave(const void* image, u32 size, const u8** data, KestWaveFormat* format);
    static void ReadWaveFormat(const u8* chunk, u32 chunkSize, KestWaveFormat* format);
    // The samples a wave format describes; false, with the red line that
    // names the format and why it is refused, for a kind that does not
    // play (also for KestMusic's waves).
    static bool CheckWaveFormat(const KestWaveFormat& format, plat::SampleFormat* samples);
    static KestHandle CreateFromWaveImage(const void* image, u32 size);
    static i32 StreamParseWave(const char* name, KestWaveFormat** format, u32* dataSize);
    static bool StreamFill(KestSoundSlot* slot, u32 n);

    static void* DriverAlloc(u32 size, const char* file, u32 line);
    static void DriverFree(void* block);

    static KestSoundSlot* GetSlot(KestHandle handle);
    // The number of slots in the table (0 before the class starts).
    static u32 GetSlotCount();

    // Test seam: called with the handle whenever Play or LoopPlay starts a
    // sound of a used slot; null: nobody.
    static void SetPlayObserver(void (*observer)(KestHandle handle, bool loop));
};
