/*
 * Mixes sound buffers in software into 16-bit stereo and signals events when playback passes set
 * points. An SDL callback, or a manual pull, enters a device, whose buffers each add their block
 * to a shared float mix that is rounded and clipped once at the end. Controls and mixing meet
 * under the device's lock. Events have one lock of their own, taken inside the device lock when a
 * notification fires, so it must not be held while calling into a device. Every buffer holds a
 * reference on its device, which therefore outlives it.
 */
#include "platform/sound/PlatSound.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace plat {

namespace {

// ---------------------------------------------------------------- events

// One lock and one condition serve every event: waits are rare and short.
std::mutex g_eventLock;
std::condition_variable g_eventWake;
// Threads now inside WaitAny, each counted once however many events it names; guarded by
// g_eventLock.
int g_waitingThreads = 0;

// An auto-reset event: a Set stays pending until one WaitAny takes it, so a Set made before the
// wait begins is not lost, while several Sets before a wait count as one.
class Event final : public SoundEvent {
public:
    void Set() override
    {
        std::lock_guard<std::mutex> hold(g_eventLock);
        signalled = true;
        // All waiters share the one condition, so all must wake and check their own events; waking
        // a single thread could pick one that waits for something else.
        g_eventWake.notify_all();
    }
    bool signalled = false;
    // Waits that name this event at the moment; AllWaitingIdle uses it to tell a pending wake-up
    // from a signal nobody waits for.
    int waiters = 0;
};

std::vector<Event*> g_events;

// ---------------------------------------------------------------- mixer

// Frames the output asks for in one callback.
constexpr std::uint32_t kCallbackFrames = 1024;

class Device;

std::atomic<bool> g_manual{false};
std::atomic<bool> g_failNextCreate{false};
std::mutex g_manualLock;
// Not owned: a manual device enters in its constructor and leaves in its destructor, both under
// g_manualLock.
std::vector<Device*> g_manualDevices;

// A gain from hundredths of a decibel; -10000 is silence.
float GainOf(std::int32_t hundredthsDb)
{
    if (hundredthsDb <= -10000) return 0.0f;
    if (hundredthsDb >= 0) return 1.0f;
    // The divisor is 100 steps per decibel times 20 decibels per factor of ten in amplitude: -2000
    // gives 0.1 and -600 about 0.5.
    return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
}

// Plays either from `data`, whose size is fixed at creation, or, when made with 0 bytes, from a
// SoundSource pulled as needed. A primary buffer is never mixed: Play and Stop succeed without
// effect, while seeking, Lock and Unlock fail.
class Buffer final : public SoundBuffer {
public:
    Buffer(Device* device, const BufferDesc& desc);
    ~Buffer() override;

    std::uint32_t AddRef() override { return ++refs; }
    std::uint32_t Release() override;
    bool GetCaps(BufferCaps* caps) override;
    bool Play(bool looping) override;
    bool Stop() override;
    bool IsPlaying() override;
    bool SetCurrentPosition(std::uint32_t offset) override;
    bool GetCurrentPosition(std::uint32_t* play, std::uint32_t* write) override;
    bool Lock(std::uint32_t offset, std::uint32_t bytes, void** part1, std::uint32_t* bytes1, void** part2,
              std::uint32_t* bytes2) override;
    bool Unlock(void*, std::uint32_t, void*, std::uint32_t) override { return !primary; }
    bool SetVolume(std::int32_t value) override;
    std::int32_t GetVolume() override;
    bool SetPan(std::int32_t value) override;
    std::int32_t GetPan() override;
    bool SetFrequency(std::uint32_t samplesPerSecond) override;
    bool SetNotificationPositions(std::uint32_t count, const NotifyPosition* positions) override;
    bool SetSource(SoundSource* source) override;

    // Under the device lock.
    void MixInto(float* mix, std::uint32_t frames);
    void StopLocked();
    float SampleAt(const std::uint8_t* frame, int channel) const;
    bool HaveSourced(std::uint64_t frame);

    Device* device;
    std::atomic<std::uint32_t> refs{1};
    bool primary;
    std::uint32_t flags;
    SoundFormat format{};
    std::uint32_t frameBytes = 1;
    std::vector<std::uint8_t> data;
    bool playing = false;
    bool looping = false;
    // The upper 32 bits are the frame, the lower the fraction towards the next one. With a source,
    // frame 0 is the first staged frame, not the start of the sound.
    std::uint64_t position = 0;  // frames, 32.32 fixed point
    std::int32_t volume = 0;
    std::int32_t pan = 0;
    std::uint32_t frequency = 0;
    std::vector<NotifyPosition> notify;
    // Not owned: the buffer never frees it, so it must stay alive for as long as mixing can pull
    // from it.
    SoundSource* source = nullptr;
    std::vector<std::uint8_t> staged;  // sourced samples not yet played
    bool sourceEnded = false;
    // Set by a Play that starts a stopped buffer: the next block's travel
    // includes its first frame, so that a notification at the start
    // position fires as play begins there.
    bool started = false;
};

// Keeps plain pointers to its buffers, without references; a buffer takes itself off the list in
// its last Release.
class Device final : public SoundDevice {
public:
    Device();
    ~Device() override;

    std::uint32_t AddRef() override { return ++refs; }
    std::uint32_t Release() override
    {
        const std::uint32_t left = --refs;
        if (left == 0) delete this;
        return left;
    }
    bool SetCooperativeLevel(void*, std::uint32_t level) override
    {
        return level == kLevelNormal || level == kLevelPriority;
    }
    bool Compact() override { return true; }
    bool GetCaps(DeviceCaps* caps) override;
    bool CreateBuffer(const BufferDesc& desc, SoundBuffer** buffer) override;

    void Mix(std::int16_t* out, std::uint32_t frames);
    void MixAdd(std::vector<float>& mix, std::uint32_t frames);

    std::atomic<std::uint32_t> refs{1};
    // Recursive because Mix holds it while calling MixAdd, which takes it again.
    std::recursive_mutex lock;
    std::vector<Buffer*> buffers;
    // The mix of one callback, kept between callbacks so that the audio
    // thread allocates nothing once the first block has been sized.
    std::vector<float> scratch;
    std::uint32_t scratchGrowths = 0;  // callbacks that had to enlarge it
    SDL_AudioDeviceID sdl = 0;
    bool manual = false;
};

// ---------------------------------------------------------------- buffer

Buffer::Buffer(Device* owner, const BufferDesc& desc)
    : device(owner), primary(desc.flags & kBufferPrimary), flags(desc.flags)
{
    device->AddRef();
    if (desc.format) format = *desc.format;
    // At least 1 even for a primary buffer that comes without a format, since positions are
    // computed by dividing by it.
    frameBytes = std::max<std::uint32_t>(1, format.channels * (format.bitsPerSample / 8));
    frequency = format.samplesPerSecond;
    // Starts as silence, which is the middle of the range: 0x80 for unsigned 8-bit samples, 0 for
    // signed 16-bit ones.
    data.assign(desc.bytes, format.bitsPerSample == 8 ? 0x80 : 0);
}

Buffer::~Buffer()
{
    device->Release();
}

std::uint32_t Buffer::Release()
{
    const std::uint32_t left = --refs;
    if (left == 0) {
        {
            std::lock_guard<std::recursive_mutex> hold(device->lock);
            auto& list = device->buffers;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
        }
        // Only after the lock is given up: the destructor's device->Release may delete the device
        // and the mutex with it. Being off the list, the buffer can no longer be reached by the
        // mixer.
        delete this;
    }
    return left;
}

bool Buffer::GetCaps(BufferCaps* caps)
{
    if (!caps) return false;
    caps->flags = flags | kBufferSoftware;
    caps->bytes = static_cast<std::uint32_t>(data.size());
    caps->unlockTransferRate = 0;
    caps->playCpuOverhead = 0;
    return true;
}

bool Buffer::Play(bool loop)
{
    if (primary) return true;
    std::lock_guard<std::recursive_mutex> hold(device->lock);
    if (!source && data.empty()) return false;
    // A Play on a buffer already playing changes only the looping, so its start notification does
    // not fire again. Neither case moves the position.
    if (!playing) started = true;
    playing = true;
    looping = loop;
    // A source that ran dry is asked for samples again after a new Play.
    sourceEnded = false;
    return true;
}

void Buffer::StopLocked()
{
    // The stop notification fires once per play, whether Stop or the end of the sound ended it;
    // stopping an already stopped buffer signals nothing.
    const bool was = playing;
    playing = false;
    if (!was) return;
    for (const NotifyPosition& n : notify) {
        if (n.offset == kNotifyStop && n.event) n.event->Set();
    }
}

bool Buffer::Stop()
{
    if (primary) return true;
    std::lock_guard<std::recursive_mutex> hold(device->lock);
    StopLocked();
    return true;
}

bool Buffer::IsPlaying()
{
    std::lock_guard<std::recursive_mutex> hold(device->lock);
    return playing;
}

bool Buffer::SetCurrentPosition(std::uint32_t offset)
{
    if (primary) return false;
    std::lock_guard<std::recursive_mutex> hold(device->lock);
    // The offset is ignored for a sourced buffer: only the samples pulled ahead are dropped, and
    // the source itself is not told to move.
    if (source) {
        staged.clear();
        position = 0;
        return true;
    }
    if (offset > data.size()) return false;
    // Rounds down to a whole frame: with 4-byte frames, offset 10 becomes frame 2, byte 8. An
    // offset equal to the size is accepted; the next block then wraps if looping and ends the
    // sound if not.
    position = static_cast<std::uint64_t>(offset / frameBytes) << 32;
    return true;
}

bool Buffer::GetCurrentPosition(std::uint32_t* play, std::uint32_t* write)
{
    std::lock_guard<std::recursive_mutex> hold(device->lock);
    const std::uint32_t at = static_cast<std::uint32_t>((position >> 32) * frameBytes);
    if (play) *play = at;
    // The write cursor is reported one frame past the play cursor and wraps: with 4-byte frames in
    // 1000 bytes, play 996 gives write 0. A sourced buffer has no data to write, hence 0.
    if (write) *write = data.empty() ? 0 : static_cast<std::uint32_t>((at + frameBytes) % data.size());
    return true;
}

bool Buffer::Lock(std::uint32_t offset, std::uint32_t bytes, void** part1, std::uint32_t* bytes1, void** part2,
                  std::uint32_t* bytes2)
{
    const std::uint32_t size = static_cast<std::uint32_t>(data.size());
    if (primary || source || !part1 || !bytes1 || offset >= size || bytes == 0 || bytes > size) return false;
    // A range past the end continues at the start of the data: for 1000 bytes, offset 900 and
    // length 300 give 100 bytes at 900 and 200 bytes at 0.
    const std::uint32_t first = std::min(bytes, size - offset);
    *part1 = data.data() + offset;
    *bytes1 = first;
    if (part2) *part2 = first < bytes ? data.data() : nullptr;
    if (bytes2) *bytes2 = bytes - first;
    // Without a second part to report, a wrapping range is refused rather than shortened.
    if (!part2 && first < bytes) return false;
    return true;
}

bool Buffer::SetVolume(std::int32_t value)
{
    if (value < -10000 || value > 0) return false;
    std::lock_guard<std::recursive_mutex> hold(device->lock);
    volume = value;
    return true;
}

std::int32_t Buffer::GetVolume()
{
    std::lock_guard<std::recursive_mutex> hold(device->lock);
    return volume;
}

bool Buffer::SetPan(std::int32_t value)
{
    if (value < -10000 || value > 10000) return false;
    std::lock_guard<std::recursive_mutex> hold(device->lock);
    pan = value;
    return true;
}

std::int32_t Buffer::GetPan()
{
    std::lock_guard<std::recursive_mutex> hold(device->lock);
    return pan;
}

bool Buffer::SetFrequency(std::uint32_t samplesPerSecond)
{
    if (samplesPerSecond < 100 || samplesPerSecond > 200000) return false;
    std::lock_guard<std::recursive_mutex> hold(device->lock);
    frequency = samplesPerSecond;
    return true;
}

bool Buffer::SetNotificationPositions(std::uint32_t count, const NotifyPosition* positions)
{
    std::lock_guard<std::recursive_mutex> hold(device->lock);
    // Clearing is always allowed, so that events can be freed safely.
    if ((playing && count) || (count && !positions)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Offsets must lie inside the data, so a buffer of 0 bytes, as a source needs, accepts
        // only kNotifyStop.
        if (positions[i].offset != kNotifyStop && positions[i].offset >= data.size()) return false;
    }
    notify.assign(positions, positions + count);
    return true;
}

bool Buffer::SetSource(SoundSource* feed)
{
    std::lock_guard<std::recursive_mutex> hold(device->lock);
    // Only a non-primary buffer made with 0 bytes takes a source, so own data and staged samples
    // never mix. A new source starts with an empty stage at position 0.
    if (!data.empty() || primary) return false;
    source = feed;
    staged.clear();
    position = 0;
    return true;
}

float Buffer::SampleAt(const std::uint8_t* frame, int channel) const
{
    // A mono frame gives its one sample to both sides.
    const int c = format.channels > 1 ? channel : 0;
    // Brings unsigned 8-bit samples to the 16-bit scale: 0 becomes -32768, 128 becomes 0 and 255
    // becomes 32512.
    if (format.bitsPerSample == 8) return (static_cast<float>(frame[c]) - 128.0f) * 256.0f;
    std::int16_t s;
    std::memcpy(&s, frame + 2 * c, 2);
    return static_cast<float>(s);
}

// Makes sure the staged samples reach `frame` (relative to the stage).
bool Buffer::HaveSourced(std::uint64_t frame)
{
    while (staged.size() / frameBytes <= frame) {
        if (sourceEnded) return false;
        const std::size_t have = staged.size();
        // Asks for just the missing bytes: with 4-byte frames and 40 bytes staged, reaching frame
        // 12 needs 13 * 4 - 40 = 12 more.
        const std::uint32_t want = static_cast<std::uint32_t>((frame + 1) * frameBytes - have);
        staged.resize(have + want);
        const std::uint32_t got = source->Pull(staged.data() + have, want);
        // Keeps what was delivered, cut to whole frames so that the stage never ends inside one;
        // the minimum guards against a count above what was asked.
        staged.resize(have + std::min(got, want) / frameBytes * frameBytes);
        // A short pull counts as the end, and the source is not asked again until the next Play.
        if (got < want) sourceEnded = true;
    }
    return true;
}

void Buffer::MixInto(float* mix, std::uint32_t frames)
{
    if (!playing || primary) return;
    // Source frames per output frame in 32.32 fixed point: at 22050 Hz it is 0x80000000, half a
    // frame.
    const std::uint64_t step = (static_cast<std::uint64_t>(frequency) << 32) / kMixRate;
    const float gain = GainOf(volume);
    // Pan only attenuates the far side: a positive value lowers the left, a negative one the
    // right, and the near side keeps the volume's gain. At 10000 the left is silent.
    const float gainLeft = gain * (pan > 0 ? GainOf(-pan) : 1.0f);
    const float gainRight = gain * (pan < 0 ? GainOf(pan) : 1.0f);
    const std::uint64_t total = source ? 0 : data.size() / frameBytes;
    if (!source && total == 0) return;
    const std::uint64_t startFrame = position >> 32;
    const bool fromStart = started;
    started = false;
    std::uint64_t wraps = 0;

    if (source && frames > 0) {
        // One pull for the block, and only what it plays: the source's own
        // position stays that of the sound heard.
        const std::uint64_t last = position + (frames - 1) * step;
        // Reaches the last frame the block plays, plus its neighbour when the position falls
        // between two. At 22050 Hz from position 0, 1024 output frames end at 511.5, so frames 0
        // to 512 are staged.
        HaveSourced((last >> 32) + (static_cast<std::uint32_t>(last) ? 1 : 0));
    }
    for (std::uint32_t i = 0; i < frames; ++i) {
        std::uint64_t index = position >> 32;
        const std::uint32_t fraction = static_cast<std::uint32_t>(position);
        const std::uint8_t* a;
        const std::uint8_t* b;
        if (source) {
            if (!HaveSourced(index)) {
                // The source has run out: the buffer stops here and adds nothing to the rest of
                // the block.
                StopLocked();
                break;
            }
            a = staged.data() + index * frameBytes;
            b = (fraction && HaveSourced(index + 1)) ? a + frameBytes : a;
        } else {
            if (index >= total) {
                if (!looping) {
                    // Rewinds so that a later Play starts over. The zero also lets the code after
                    // the loop recognise that the sound ended in this block.
                    position = 0;
                    StopLocked();
                    break;
                }
                // A step can be longer than a short buffer: wrap as often
                // as it went round.
                wraps += index / total;
                // For 10 frames of data, index 25 adds 2 to `wraps` and continues at frame 5; the
                // fraction is kept, so the pitch holds across the seam.
                index %= total;
                position = (index << 32) | fraction;
            }
            a = data.data() + index * frameBytes;
            const std::uint64_t next = index + 1;
            // The neighbour of the last frame is the first one when looping, so the seam is
            // interpolated too; otherwise the last frame is held, and nothing past the data is
            // read.
            b = fraction == 0 ? a : next < total ? a + frameBytes : looping ? data.data() : a;
        }
        // Two-point interpolation, for a buffer at another rate than the
        // mixer's: the engine's sounds and the driver's music come converted
        // to it, so only a buffer made or set to another rate by hand gets it.
        const float t = static_cast<float>(fraction) * (1.0f / 4294967296.0f);
        const float left = SampleAt(a, 0) + (SampleAt(b, 0) - SampleAt(a, 0)) * t;
        const float right = SampleAt(a, 1) + (SampleAt(b, 1) - SampleAt(a, 1)) * t;
        mix[2 * i] += left * gainLeft;
        mix[2 * i + 1] += right * gainRight;
        position += step;
    }

    if (source) {
        // Drop the frames played so that the stage holds only what is to come.
        const std::uint64_t played = std::min<std::uint64_t>(position >> 32, staged.size() / frameBytes);
        // Limited to what is staged, since a step above one frame can carry the position past the
        // stage. The excess stays in `position` and is skipped in the next pull.
        staged.erase(staged.begin(), staged.begin() + static_cast<std::ptrdiff_t>(played * frameBytes));
        position -= played << 32;
        return;
    }
    if (!playing && position == 0 && wraps == 0) {
        // Ended this block: the cursor went to the end of the data.
        wraps = 1;
    }
    // Position notifications the cursor passed in this block: an offset o
    // fires when it lies in (start, end] of the travel, counted on the
    // unwrapped byte line, and at the start itself in the first block of a
    // play, as the device does: a stream's notification at offset 0 fires
    // when it starts from 0, so its first refill is of the second half.
    const std::uint64_t size = data.size();
    const std::uint64_t from = startFrame * frameBytes;
    // Example with 2-byte frames and 2000 bytes at the mixer's rate: 20 frames from frame 990 wrap
    // once and end at frame 10, so the travel is 1980 to 2020. Offset 0 is tried as 0, then 2000,
    // and fires.
    const std::uint64_t to = (wraps * total + (position >> 32)) * frameBytes;
    for (const NotifyPosition& n : notify) {
        if (n.offset == kNotifyStop || !n.event) continue;
        // Tries the offset once per lap of the data. `size` is not 0 here, because a buffer
        // without whole frames returned earlier. The break sets an event at most once per entry,
        // however many laps the block covers.
        for (std::uint64_t o = n.offset; o <= to; o += size) {
            if (o > from || (fromStart && o == from)) {
                n.event->Set();
                break;
            }
        }
    }
}

// ---------------------------------------------------------------- device

void SDLCALL AudioCallback(void* user, Uint8* stream, int length)
{
    // A stereo frame of 16-bit samples is 4 bytes, so a callback of 4096 bytes mixes 1024 frames.
    static_cast<Device*>(user)->Mix(reinterpret_cast<std::int16_t*>(stream), static_cast<std::uint32_t>(length / 4));
}

// On success the audio subsystem stays initialised, and ~Device gives it back; on failure it is
// given back here. With no format changes allowed, SDL converts for the hardware itself, so the
// callback can rely on the format asked for.
bool OpenSdl(SDL_AudioDeviceID* id, void* user)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = kMixRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kCallbackFrames;
    want.callback = AudioCallback;
    want.userdata = user;
    *id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (*id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

Device::Device()
{
    scratch.reserve(2 * static_cast<std::size_t>(kCallbackFrames));
    const char* env = std::getenv("KEST_SOUND");
    // Settled once per device: a manual one never opens SDL and advances only when PullManualSink
    // or MixDevice mixes it.
    manual = g_manual || (env && std::strcmp(env, "manual") == 0);
    if (manual) {
        std::lock_guard<std::mutex> hold(g_manualLock);
        g_manualDevices.push_back(this);
        return;
    }
    if (!OpenSdl(&sdl, this)) {
        // No sound card: SDL's dummy output keeps the game running silent.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // If even the dummy output fails, the device still exists and its buffers can be
        // controlled, but no callback moves them.
        if (!OpenSdl(&sdl, this)) sdl = 0;
    }
    // SDL opens devices paused. Callbacks begin here, as the last step, when the members they use
    // are ready.
    if (sdl) SDL_PauseAudioDevice(sdl, 0);
}

Device::~Device()
{
    if (sdl) {
        // Closing ends the callbacks before the members they use are destroyed.
        SDL_CloseAudioDevice(sdl);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (manual) {
        std::lock_guard<std::mutex> hold(g_manualLock);
        // Waits for a pull in progress, which holds the same lock, so that the pull never mixes a
        // destroyed device.
        g_manualDevices.erase(std::remove(g_manualDevices.begin(), g_manualDevices.end(), this), g_manualDevices.end());
    }
}

bool Device::GetCaps(DeviceCaps* caps)
{
    if (!caps) return false;
    *caps = DeviceCaps{};
    caps->flags = 0x1 | 0x2 | 0x4 | 0x8;  // primary mono, stereo, 8-bit, 16-bit
    caps->minSecondaryRate = 100;
    caps->maxSecondaryRate = 200000;
    caps->playCpuOverhead = 1;
    return true;
}

bool Device::CreateBuffer(const BufferDesc& desc, SoundBuffer** out)
{
    if (!out) return false;
    *out = nullptr;
    const bool primary = desc.flags & kBufferPrimary;
    if (!primary) {
        const SoundFormat* f = desc.format;
        if (!f || f->tag != 1 || (f->channels != 1 && f->channels != 2) ||
            (f->bitsPerSample != 8 && f->bitsPerSample != 16) || f->samplesPerSecond < 100 ||
            f->samplesPerSecond > 200000)
            return false;
        const std::uint32_t frame = f->channels * (f->bitsPerSample / 8);
        // Whole frames only, and at most 256 MiB. A size of 0 passes, as a buffer meant for a
        // source needs.
        if (desc.bytes % frame != 0 || desc.bytes > (256u << 20)) return false;
    }
    Buffer* buffer = new Buffer(this, desc);
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        buffers.push_back(buffer);
    }
    *out = buffer;
    return true;
}

// Adds to what `mix` already holds, so the caller clears it first and several devices can share
// one mix. It needs room for two floats per frame.
void Device::MixAdd(std::vector<float>& mix, std::uint32_t frames)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    for (Buffer* b : buffers) b->MixInto(mix.data(), frames);
}

void Device::Mix(std::int16_t* out, std::uint32_t frames)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    const std::size_t samples = 2 * static_cast<std::size_t>(frames);
    // Counted before the assign below, which allocates only when the capacity is too small. The
    // constructor reserves one block of kCallbackFrames, so the count rises only for larger
    // requests.
    if (scratch.capacity() < samples) ++scratchGrowths;
    scratch.assign(samples, 0.0f);
    MixAdd(scratch, frames);
    for (std::size_t i = 0; i < scratch.size(); ++i) {
        // Clipping waits until all buffers are summed: 30000 and 10000 give 32767, while 30000,
        // 10000 and -20000 give an exact 20000.
        out[i] = static_cast<std::int16_t>(std::clamp(std::lround(scratch[i]), -32768L, 32767L));
    }
}

}  // namespace

SoundEvent* SoundEvent::Create()
{
    Event* event = new Event;
    std::lock_guard<std::mutex> hold(g_eventLock);
    g_events.push_back(event);
    return event;
}

// The event must no longer be named by a wait or a buffer's notifications: WaitAny still touches
// its events after waking, and the mixer keeps plain pointers to them.
void SoundEvent::Destroy(SoundEvent* event)
{
    if (!event) return;
    {
        std::lock_guard<std::mutex> hold(g_eventLock);
        g_events.erase(std::remove(g_events.begin(), g_events.end(), event), g_events.end());
    }
    delete static_cast<Event*>(event);
}

// Returns the index of the event taken, or -1 after `ms` milliseconds without one; a negative `ms`
// waits without limit. When several are signalled the lowest index wins and the others stay
// pending.
int SoundEvent::WaitAny(SoundEvent* const* events, int count, int ms)
{
    std::unique_lock<std::mutex> hold(g_eventLock);
    auto ready = [&]() -> int {
        for (int i = 0; i < count; ++i) {
            if (static_cast<Event*>(events[i])->signalled) return i;
        }
        return -1;
    };
    for (int i = 0; i < count; ++i) ++static_cast<Event*>(events[i])->waiters;
    ++g_waitingThreads;
    int which = -1;
    if (ms < 0) {
        // The check runs before the first sleep and after each wake, so an event already set
        // returns at once, and a wake meant for another thread just sleeps again.
        g_eventWake.wait(hold, [&] { return (which = ready()) >= 0; });
    } else {
        g_eventWake.wait_for(hold, std::chrono::milliseconds(ms), [&] { return (which = ready()) >= 0; });
    }
    --g_waitingThreads;
    for (int i = 0; i < count; ++i) --static_cast<Event*>(events[i])->waiters;
    // Cleared under the same lock that found it, so one Set releases only one waiting thread.
    if (which >= 0) static_cast<Event*>(events[which])->signalled = false;
    return which;
}

bool SoundEvent::AllWaitingIdle(int threads)
{
    std::lock_guard<std::mutex> hold(g_eventLock);
    if (g_waitingThreads < threads) return false;
    for (const Event* e : g_events) {
        // This thread still counts as waiting but is about to wake and work, so the threads are
        // not idle yet.
        if (e->waiters > 0 && e->signalled) return false;
    }
    return true;
}

SoundDevice* CreateSoundDevice()
{
    // The exchange uses up the request, so only one creation fails and the next succeeds.
    if (g_failNextCreate.exchange(false)) return nullptr;
    return new Device;
}

// Applies to devices created afterwards; existing ones keep the output they chose in their
// constructor.
void SetManualSink(bool on)
{
    g_manual = on;
}

void FailNextDeviceCreate()
{
    g_failNextCreate = true;
}

// Writes 2 * frames samples, silence when there is no manual device. The devices are summed before
// the clipping, as the buffers of one device are.
void PullManualSink(std::int16_t* out, std::uint32_t frames)
{
    std::lock_guard<std::mutex> hold(g_manualLock);
    static std::vector<float> mix;  // kept between pulls, under the sink's lock
    mix.assign(2 * static_cast<std::size_t>(frames), 0.0f);
    for (Device* d : g_manualDevices) d->MixAdd(mix, frames);
    for (std::size_t i = 0; i < mix.size(); ++i) {
        out[i] = static_cast<std::int16_t>(std::clamp(std::lround(mix[i]), -32768L, 32767L));
    }
}

// Mixes one device on the caller's thread just as its callback would, so its buffers advance and
// their notifications fire.
void MixDevice(SoundDevice* device, std::int16_t* out, std::uint32_t frames)
{
    static_cast<Device*>(device)->Mix(out, frames);
}

std::uint32_t MixScratchGrowths(SoundDevice* device)
{
    Device* d = static_cast<Device*>(device);
    // The count changes under this lock in Mix, possibly on the audio thread.
    std::lock_guard<std::recursive_mutex> hold(d->lock);
    return d->scratchGrowths;
}

}  // namespace plat
