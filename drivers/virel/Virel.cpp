// The Ogg Vorbis driver: decodes Ogg Vorbis streams with libvorbisfile and
// plays them through the program's sound device, on a buffer that pulls
// decoded samples as the mixer needs them. A stream reads its file by
// offset (pread), inside the entry it was given, so it never moves the
// program's own file position.
//
// Music at another rate than the mixer's is converted to it as it is
// decoded, by the same band-limited converter as the engine's WAV sounds,
// whose state runs on across pulls and across the loop point; the buffer
// then plays the mixer's rate as it stands.
//
// Every call that decodes (the open, a start from the beginning, one pull
// of samples) may read and seek only so much: a file whose pages lie
// behind a long tail of junk, or that sends the decoder hunting back and
// forth, fails or ends within a fixed cost instead of holding its caller.
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "KestOggDriver.h"
#include "KestSoundLevel.h"
#include "platform/sound/PlatResample.h"
#include "platform/sound/PlatSound.h"

#define VIREL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

plat::SoundDevice** g_device = nullptr;
KestDriverAlloc g_alloc = nullptr;
KestDriverFree g_free = nullptr;
std::uint32_t g_lastError = 0;

// What one open (or start) may read and seek; what one pull may read; the
// largest entry read whole into memory.
constexpr std::uint64_t kOpenReadLimit = 16u << 20;
constexpr std::uint32_t kOpenSeekLimit = 1024;
constexpr std::uint64_t kPullReadLimit = 4u << 20;
constexpr std::uint32_t kPullSeekLimit = 256;
constexpr std::uint64_t kWholeLimit = 64u << 20;

enum : std::uint32_t { kErrorNone = 0, kErrorNotReady = 1, kErrorOpen = 2, kErrorFormat = 3, kErrorDevice = 4 };

struct Instance;

class Feed final : public plat::SoundSource {
public:
    explicit Feed(Instance* owner) : instance(owner) {}
    std::uint32_t Pull(void* samples, std::uint32_t bytes) override;
    Instance* instance;
};

struct Instance {
    KestOggInstance head;
    std::mutex lock;
    OggVorbis_File vorbis;
    bool opened = false;
    int fd = -1;
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    std::uint64_t position = 0;         // inside the entry
    std::vector<unsigned char> memory;  // the whole entry when not streaming
    std::uint64_t readLeft = 0;         // what the current call may still read
    std::uint32_t seeksLeft = 0;        // and seek
    bool looping = false;
    bool paused = false;
    plat::SoundBuffer* buffer = nullptr;
    plat::MixRateStream* converter = nullptr;  // null at the mixer's rate
    std::uint32_t frameBytes = 0;              // of the decoded samples
    Feed feed{this};
};

// ---------------------------------------------------------------- reading

// Gives the call that decodes next its allowance (under the lock once the
// sound plays).
void Allow(Instance* self, std::uint64_t bytes, std::uint32_t seeks)
{
    self->readLeft = bytes;
    self->seeksLeft = seeks;
}

std::size_t ReadCallback(void* to, std::size_t size, std::size_t count, void* source)
{
    Instance* self = static_cast<Instance*>(source);
    if (size == 0) return 0;
    std::uint64_t want = static_cast<std::uint64_t>(size) * count;
    if (self->position >= self->size) return 0;
    if (want > self->size - self->position) want = self->size - self->position;
    if (self->readLeft == 0) {
        // A read error to the decoder: it gives up instead of reading on.
        errno = EIO;
        return 0;
    }
    if (want > self->readLeft) want = self->readLeft;
    std::size_t got = 0;
    if (!self->memory.empty() || self->fd < 0) {
        std::memcpy(to, self->memory.data() + self->position, want);
        got = want;
    } else {
        while (got < want) {
            const ssize_t n = pread(self->fd, static_cast<char*>(to) + got, want - got,
                                    static_cast<off_t>(self->start + self->position + got));
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
    }
    self->position += got;
    self->readLeft -= got;
    return got / size;
}

int SeekCallback(void* source, ogg_int64_t offset, int whence)
{
    Instance* self = static_cast<Instance*>(source);
    if (self->seeksLeft == 0) return -1;
    --self->seeksLeft;
    std::int64_t base = whence == SEEK_SET   ? 0
                        : whence == SEEK_CUR ? static_cast<std::int64_t>(self->position)
                                             : static_cast<std::int64_t>(self->size);
    const std::int64_t to = base + offset;
    if (to < 0 || static_cast<std::uint64_t>(to) > self->size) return -1;
    self->position = static_cast<std::uint64_t>(to);
    return 0;
}

long TellCallback(void* source)
{
    return static_cast<long>(static_cast<Instance*>(source)->position);
}

// Decodes up to `bytes` (whole frames) into `to`, from the start again at
// the end of a looping sound unless the start itself gives nothing; under
// the instance's lock, with the pull's allowance given.
std::uint32_t Decode(Instance* self, char* to, std::uint32_t bytes)
{
    std::uint32_t done = 0;
    bool rewound = false;
    while (done < bytes) {
        int section = 0;
        const long n = ov_read(&self->vorbis, to + done, static_cast<int>(bytes - done), 0, 2, 1, &section);
        if (n == OV_HOLE) continue;
        if (n > 0) {
            done += static_cast<std::uint32_t>(n);
            rewound = false;
            continue;
        }
        // The end (or damage).
        if (!self->looping || rewound || ov_pcm_seek(&self->vorbis, 0) != 0) break;
        rewound = true;
    }
    return done;
}

// The converter's input: decoded frames at the file's rate.
std::uint32_t DecodeFrames(void* context, void* samples, std::uint32_t frames)
{
    Instance* self = static_cast<Instance*>(context);
    return Decode(self, static_cast<char*>(samples), frames * self->frameBytes) / self->frameBytes;
}

std::uint32_t Feed::Pull(void* samples, std::uint32_t bytes)
{
    std::lock_guard<std::mutex> hold(instance->lock);
    Allow(instance, kPullReadLimit, kPullSeekLimit);
    if (!instance->converter) return Decode(instance, static_cast<char*>(samples), bytes);
    const std::uint32_t frames = bytes / instance->frameBytes;
    return instance->converter->Fill(static_cast<std::int16_t*>(samples), frames, DecodeFrames, instance) *
           instance->frameBytes;
}

// ---------------------------------------------------------------- operations

Instance* Self(KestOggInstance* head)
{
    return reinterpret_cast<Instance*>(head);
}

int OpIsPlaying(KestOggInstance* head)
{
    Instance* self = Self(head);
    return self->buffer->IsPlaying() ? 1 : 0;
}

void Start(Instance* self, bool looping)
{
    self->buffer->Stop();
    {
        std::lock_guard<std::mutex> hold(self->lock);
        Allow(self, kOpenReadLimit, kOpenSeekLimit);
        ov_pcm_seek(&self->vorbis, 0);
        if (self->converter) self->converter->Restart();
        self->looping = looping;
        self->paused = false;
    }
    self->buffer->SetCurrentPosition(0);
    self->buffer->Play(false);
}

void OpPlay(KestOggInstance* head)
{
    Start(Self(head), false);
}

void OpLoopPlay(KestOggInstance* head)
{
    Start(Self(head), true);
}

void OpStop(KestOggInstance* head)
{
    Instance* self = Self(head);
    self->buffer->Stop();
    std::lock_guard<std::mutex> hold(self->lock);
    self->paused = false;
}

void OpPause(KestOggInstance* head)
{
    Instance* self = Self(head);
    bool resume;
    {
        std::lock_guard<std::mutex> hold(self->lock);
        resume = self->paused;
        self->paused = !self->paused;
    }
    if (resume) {
        self->buffer->Play(false);
    } else {
        self->buffer->Stop();
    }
}

void OpSetVolume(KestOggInstance* head, float percent)
{
    Self(head)->buffer->SetVolume(KestVolumeToHundredthsDb(percent));
}

void OpSetPan(KestOggInstance* head, float pan)
{
    Self(head)->buffer->SetPan(KestPanToHundredthsDb(pan));
}

void Destroy(Instance* self)
{
    if (self->buffer) {
        self->buffer->Stop();
        self->buffer->Release();
    }
    if (self->opened) ov_clear(&self->vorbis);
    plat::MixRateStream::Destroy(self->converter);
    self->~Instance();
    g_free(self);
}

void OpRelease(KestOggInstance* head)
{
    Destroy(Self(head));
}

const KestOggOperations kOperations = {OpIsPlaying, OpPlay,      OpLoopPlay, OpStop,
                                       OpPause,     OpSetVolume, OpSetPan,   OpRelease};

KestOggInstance* Make(int fd, std::uint32_t start, std::uint32_t size, const void* image, bool stream)
{
    if (!g_device || !*g_device || !g_alloc) {
        g_lastError = kErrorNotReady;
        return nullptr;
    }
    void* block = g_alloc(sizeof(Instance), __FILE__, __LINE__);
    if (!block) {
        g_lastError = kErrorDevice;
        return nullptr;
    }
    Instance* self = new (block) Instance;
    self->head.operations = &kOperations;
    self->fd = fd;
    self->start = start;
    self->size = size;
    if (image) {
        const unsigned char* bytes = static_cast<const unsigned char*>(image);
        self->memory.assign(bytes, bytes + size);
        self->fd = -1;
    } else if (!stream) {
        // Everything is read during the call: the file may close after it.
        if (size > kWholeLimit) {
            g_lastError = kErrorOpen;
            Destroy(self);
            return nullptr;
        }
        self->memory.resize(size);
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = pread(fd, self->memory.data() + got, size - got, static_cast<off_t>(start + got));
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got != size) {
            g_lastError = kErrorOpen;
            Destroy(self);
            return nullptr;
        }
    }
    const ov_callbacks callbacks = {ReadCallback, SeekCallback, nullptr, TellCallback};
    Allow(self, kOpenReadLimit, kOpenSeekLimit);
    if (ov_open_callbacks(self, &self->vorbis, nullptr, 0, callbacks) != 0) {
        g_lastError = kErrorFormat;
        Destroy(self);
        return nullptr;
    }
    self->opened = true;
    const vorbis_info* info = ov_info(&self->vorbis, -1);
    if (!info || info->channels < 1 || info->channels > 2) {
        g_lastError = kErrorFormat;
        Destroy(self);
        return nullptr;
    }
    const std::uint16_t channels = static_cast<std::uint16_t>(info->channels);
    self->frameBytes = channels * 2u;
    const std::uint32_t fileRate = static_cast<std::uint32_t>(info->rate);
    const plat::SoundFormat decoded = {
        1, channels, fileRate, fileRate * self->frameBytes, static_cast<std::uint16_t>(self->frameBytes), 16};
    if (fileRate != plat::kMixRate) {
        self->converter = plat::MixRateStream::Create(decoded);
        if (!self->converter) {
            g_lastError = kErrorFormat;
            Destroy(self);
            return nullptr;
        }
    }
    plat::SoundFormat format = decoded;
    if (self->converter) {
        format.samplesPerSecond = plat::kMixRate;
        format.averageBytesPerSecond = plat::kMixRate * self->frameBytes;
    }
    const plat::BufferDesc desc = {plat::kBufferPan | plat::kBufferVolume | plat::kBufferFrequency, 0, &format};
    if (!(*g_device)->CreateBuffer(desc, &self->buffer) || !self->buffer->SetSource(&self->feed)) {
        g_lastError = kErrorDevice;
        Destroy(self);
        return nullptr;
    }
    g_lastError = kErrorNone;
    return &self->head;
}

}  // namespace

VIREL_EXPORT int Initialize(std::uint32_t, plat::SoundDevice** device, KestDriverAlloc alloc, KestDriverFree free)
{
    if (!device || !*device || !alloc || !free) return 0;
    g_device = device;
    g_alloc = alloc;
    g_free = free;
    return 1;
}

VIREL_EXPORT void Uninitialize()
{
    g_device = nullptr;
    g_alloc = nullptr;
    g_free = nullptr;
}

VIREL_EXPORT KestOggInstance* CreateInstanceFromFile(const char*, std::uint32_t)
{
    // The engine hands the driver open files only.
    g_lastError = kErrorOpen;
    return nullptr;
}

VIREL_EXPORT KestOggInstance* CreateInstanceFromMemory(const void* image, std::uint32_t size)
{
    if (!image || size == 0) {
        g_lastError = kErrorOpen;
        return nullptr;
    }
    return Make(-1, 0, size, image, false);
}

VIREL_EXPORT KestOggInstance* CreateInstanceFromHandle(int osHandle, std::uint32_t start, std::uint32_t size,
                                                       std::uint32_t stream)
{
    if (osHandle < 0) {
        g_lastError = kErrorOpen;
        return nullptr;
    }
    return Make(osHandle, start, size, nullptr, stream != 0);
}

VIREL_EXPORT std::uint32_t GetLastError()
{
    return g_lastError;
}
