// Sound buffers on a software mixer. The engine sees a device that makes
// buffers (static rings of samples it locks and fills, or buffers fed by a
// source), plays them once or looping, keeps the play position on stop,
// and signals events when the play cursor passes chosen offsets or the
// buffer stops. Every buffer is mixed into one 44100 Hz stereo 16-bit
// output, which goes to SDL2 audio, or, with the manual sink, stays until a
// test pulls it.
//
// The interfaces are abstract so that a library loaded at run time (the Ogg
// Vorbis driver) can use the program's device without linking this layer.
// Volume and pan are in hundredths of a decibel, as the engine computes
// them: volume -10000..0, pan -10000 (left only) .. 10000 (right only).
#pragma once

#include <cstdint>

namespace plat {

inline constexpr std::uint32_t kMixRate = 44100;

// The wave format of a buffer: PCM, 8-bit unsigned or 16-bit signed, one or
// two channels.
struct SoundFormat {
    std::uint16_t tag;
    std::uint16_t channels;
    std::uint32_t samplesPerSecond;
    std::uint32_t averageBytesPerSecond;
    std::uint16_t blockAlign;
    std::uint16_t bitsPerSample;
};

// Buffer flags (the values the engine passes).
enum : std::uint32_t {
    kBufferPrimary = 0x1,
    kBufferSoftware = 0x8,
    kBufferFrequency = 0x20,
    kBufferPan = 0x40,
    kBufferVolume = 0x80,
    kBufferNotify = 0x100,
};

// Cooperative levels.
enum : std::uint32_t { kLevelNormal = 1, kLevelPriority = 2 };

// The offset of a stop notification.
inline constexpr std::uint32_t kNotifyStop = 0xFFFFFFFF;

struct BufferDesc {
    std::uint32_t flags;
    std::uint32_t bytes;  // 0 for the primary buffer and for sourced buffers
    const SoundFormat* format;
};

struct BufferCaps {
    std::uint32_t flags;
    std::uint32_t bytes;
    std::uint32_t unlockTransferRate;  // KB per second
    std::uint32_t playCpuOverhead;     // per cent of the processor
};

struct DeviceCaps {
    std::uint32_t flags;
    std::uint32_t minSecondaryRate;
    std::uint32_t maxSecondaryRate;
    std::uint32_t maxHwMixingAll;
    std::uint32_t maxHwMixingStatic;
    std::uint32_t maxHwMixingStreaming;
    std::uint32_t maxHw3DAll;
    std::uint32_t maxHw3DStatic;
    std::uint32_t maxHw3DStreaming;
    std::uint32_t totalHwMemBytes;
    std::uint32_t freeHwMemBytes;
    std::uint32_t unlockTransferRate;
    std::uint32_t playCpuOverhead;
};

// An auto-reset event. Any thread may set it; WaitAny wakes on the first
// of a set of events that is signalled and resets that one.
class SoundEvent {
public:
    static SoundEvent* Create();
    static void Destroy(SoundEvent* event);
    // Index of the event that woke the wait; -1 on a time-out (ms < 0 waits
    // for ever).
    static int WaitAny(SoundEvent* const* events, int count, int ms);
    // For tests: whether at least `threads` threads are blocked in WaitAny
    // with none of their events signalled (every wake-up handled).
    static bool AllWaitingIdle(int threads);

    virtual void Set() = 0;

protected:
    virtual ~SoundEvent() = default;
};

struct NotifyPosition {
    std::uint32_t offset;  // a byte offset in the buffer, or kNotifyStop
    SoundEvent* event;
};

// What feeds a sourced buffer: Pull writes up to `bytes` of samples in the
// buffer's format and returns how many it wrote; fewer means the sound has
// ended. It runs on the mixing thread, under the mixer's lock: it must not
// call back into the device.
class SoundSource {
public:
    virtual std::uint32_t Pull(void* samples, std::uint32_t bytes) = 0;

protected:
    virtual ~SoundSource() = default;
};

class SoundBuffer {
public:
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
    virtual bool GetCaps(BufferCaps* caps) = 0;
    virtual bool Play(bool looping) = 0;
    // Stops and keeps the position; signals the stop notifications.
    virtual bool Stop() = 0;
    virtual bool IsPlaying() = 0;
    virtual bool SetCurrentPosition(std::uint32_t offset) = 0;
    virtual bool GetCurrentPosition(std::uint32_t* play, std::uint32_t* write) = 0;
    // Up to two parts, the second when the range wraps at the end.
    virtual bool Lock(std::uint32_t offset, std::uint32_t bytes, void** part1, std::uint32_t* bytes1, void** part2,
                      std::uint32_t* bytes2) = 0;
    virtual bool Unlock(void* part1, std::uint32_t bytes1, void* part2, std::uint32_t bytes2) = 0;
    virtual bool SetVolume(std::int32_t hundredthsDb) = 0;
    virtual std::int32_t GetVolume() = 0;
    virtual bool SetPan(std::int32_t hundredthsDb) = 0;
    virtual std::int32_t GetPan() = 0;
    virtual bool SetFrequency(std::uint32_t samplesPerSecond) = 0;
    // Only while stopped.
    virtual bool SetNotificationPositions(std::uint32_t count, const NotifyPosition* positions) = 0;
    // A buffer made with bytes 0 plays what the source gives it.
    virtual bool SetSource(SoundSource* source) = 0;

protected:
    virtual ~SoundBuffer() = default;
};

class SoundDevice {
public:
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
    virtual bool SetCooperativeLevel(void* window, std::uint32_t level) = 0;
    virtual bool Compact() = 0;
    virtual bool GetCaps(DeviceCaps* caps) = 0;
    virtual bool CreateBuffer(const BufferDesc& desc, SoundBuffer** buffer) = 0;

protected:
    virtual ~SoundDevice() = default;
};

// Opens the default output: SDL2 audio, falling back to SDL's dummy driver
// when there is no sound card, or the manual sink when it is chosen. Null
// only when a test forces the failure.
SoundDevice* CreateSoundDevice();

// Test seams. With the manual sink on, devices made afterwards play
// nothing until PullManualSink mixes `frames` stereo frames into `out`
// (interleaved left, right). The variable KEST_SOUND=manual does the same.
void SetManualSink(bool on);
void PullManualSink(std::int16_t* out, std::uint32_t frames);
void FailNextDeviceCreate();

// Mixes every playing buffer of a device into `out`, for benchmarks.
void MixDevice(SoundDevice* device, std::int16_t* out, std::uint32_t frames);
// How many of a device's mixes had to enlarge its scratch buffer (the
// first block larger than one callback's does; a block of that size again
// does not).
std::uint32_t MixScratchGrowths(SoundDevice* device);

}  // namespace plat
