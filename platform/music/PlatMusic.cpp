#include "platform/music/PlatMusic.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/PlatLibrary.h"
#include "platform/sound/PlatResample.h"

namespace plat {

namespace {

const char* const kSystemSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

std::string SoundFontPath()
{
    return kSystemSoundFont;
}

void QuietLog(int, const char*, void*) {}

// The synthesizer is opened at the first MIDI piece played, not linked: its
// library pulls in dozens of others (sound servers, their protocols) that a
// program playing only waves would load at every start for nothing. Its
// versioned file name is the one the development package's library
// carries, found when the build is set up.
const char* const kSynthLibrary[] = {KEST_SONAME_FLUIDSYNTH};

// Every function of it this file calls.
#define KEST_SYNTH_FUNCTIONS(X)   \
    X(fluid_set_log_function)     \
    X(new_fluid_settings)         \
    X(delete_fluid_settings)      \
    X(fluid_settings_setnum)      \
    X(fluid_settings_setstr)      \
    X(fluid_settings_setint)      \
    X(new_fluid_synth)            \
    X(delete_fluid_synth)         \
    X(fluid_synth_sfload)         \
    X(fluid_synth_write_s16)      \
    X(fluid_synth_all_sounds_off) \
    X(new_fluid_player)           \
    X(delete_fluid_player)        \
    X(fluid_player_add_mem)       \
    X(fluid_player_set_loop)      \
    X(fluid_player_play)          \
    X(fluid_player_stop)          \
    X(fluid_player_seek)          \
    X(fluid_player_get_status)    \
    X(fluid_player_get_current_tick)

// The functions, typed by the library's own header; read only once
// OpenSynthLibrary said true (every call below a made synthesizer).
struct SynthFunctions {
#define KEST_SYNTH_FIELD(name) decltype(&::name) name = nullptr;
    KEST_SYNTH_FUNCTIONS(KEST_SYNTH_FIELD)
#undef KEST_SYNTH_FIELD
};
SynthFunctions g_synth;
const SystemFunction kSynthFunctions[] = {
#define KEST_SYNTH_ENTRY(name) {0, #name, reinterpret_cast<void**>(&g_synth.name)},
    KEST_SYNTH_FUNCTIONS(KEST_SYNTH_ENTRY)
#undef KEST_SYNTH_ENTRY
};
SystemFunctionTable g_synthTable(kSynthLibrary, 1, kSynthFunctions, std::size(kSynthFunctions));

// False while the library cannot be opened: no MIDI piece plays.
bool OpenSynthLibrary()
{
    return LoadSystemFunctions(g_synthTable);
}

std::uint32_t U32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// A RIFF WAVE image as 44100 Hz stereo 16-bit frames: any kind of samples
// the sound path plays (PlatWave.h) converted to the mixer's rate and
// channels, a mono one on both sides; false when the image is not one, is
// cut short or holds a kind it does not play.
bool DecodeWave(const std::uint8_t* bytes, std::uint32_t size, std::vector<std::int16_t>* frames)
{
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return false;
    SampleFormat format{};
    bool haveFormat = false;
    std::uint64_t at = 12;
    while (at + 8 <= size) {
        const bool data = std::memcmp(bytes + at, "data", 4) == 0;
        const std::uint64_t body = at + 8;
        // A data size past the image's end (a WAV written to a pipe, or cut
        // short) holds the samples up to the end, as for a sound.
        const std::uint64_t length =
            data ? std::min<std::uint64_t>(U32(bytes + at + 4), size - body) : U32(bytes + at + 4);
        if (body + length > size) return false;
        if (std::memcmp(bytes + at, "fmt ", 4) == 0) {
            haveFormat =
                ReadSampleFormat(bytes + body, static_cast<std::uint32_t>(length), &format) == WaveRefusal::None;
        } else if (data) {
            if (!haveFormat) return false;
            const std::uint64_t in = length / FrameBytes(format);
            const std::uint64_t out = MixRateFrames(in, format.rate);
            if (out == 0 || out > (64u << 20)) return false;
            const std::uint16_t channels = MixChannels(format);
            std::vector<std::int16_t> mixed(out * channels);
            if (!ResampleToMixRate(bytes + body, in, format, mixed.data())) return false;
            frames->resize(2 * out);
            for (std::uint64_t i = 0; i < out; ++i) {
                for (int c = 0; c < 2; ++c) (*frames)[2 * i + c] = mixed[i * channels + (channels == 2 ? c : 0)];
            }
            return true;
        }
        at = body + length + (length & 1);
    }
    return false;
}

std::uint32_t BigU32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// A varying-length number of at most four bytes inside [at, end); false
// when it runs past the end or on into a fifth byte.
bool ReadVarLen(const std::uint8_t* bytes, std::uint64_t& at, std::uint64_t end, std::uint32_t* value)
{
    *value = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= end) return false;
        const std::uint8_t c = bytes[at++];
        *value = *value << 7 | (c & 0x7Fu);
        if (!(c & 0x80)) return true;
    }
    return false;
}

// One track's events in [at, end), read the way the synthesizer's file
// player reads them (running status carried over meta and system-exclusive
// events too, the end-of-track event ending the track); its length in ticks
// is the time of its last event the player keeps. False for a damaged
// track: an event, or the data a meta or system-exclusive event announces,
// running past the track's end; a status the player refuses; a meta event
// of a length the player refuses.
bool ReadMidiTrack(const std::uint8_t* bytes, std::uint64_t at, std::uint64_t end, std::uint64_t* ticks)
{
    int running = -1;
    std::uint64_t pending = 0;
    *ticks = 0;
    while (at < end) {
        std::uint32_t delta = 0;
        if (!ReadVarLen(bytes, at, end, &delta) || at >= end) return false;
        pending += delta;
        int status = bytes[at];
        if (status & 0x80)
            ++at;
        else if (running < 0)
            return false;
        else
            status = running;
        running = status;
        bool kept = true;
        bool last = false;
        if (status == 0xF0 || status == 0xFF) {
            int type = -1;
            if (status == 0xFF) {
                if (at >= end) return false;
                type = bytes[at++];
            }
            std::uint32_t length = 0;
            if (!ReadVarLen(bytes, at, end, &length) || length > end - at) return false;
            at += length;
            struct Fixed {
                int type;
                std::uint32_t length;
            };
            // end of track, tempo, SMPTE offset, time signature, key signature
            static const Fixed kFixed[] = {{0x2F, 0}, {0x51, 3}, {0x54, 5}, {0x58, 4}, {0x59, 2}};
            for (const Fixed& f : kFixed)
                if (type == f.type && length != f.length) return false;
            // The player keeps system-exclusive data, texts, lyrics, tempi and
            // the end of the track; the other meta events only pass time on.
            kept = status == 0xF0 ? length > 0 : (type == 0x01 || type == 0x05 || type == 0x51 || type == 0x2F);
            last = type == 0x2F;
        } else if (status > 0xF0) {
            return false;
        } else {
            const int kind = status & 0xF0;
            const std::uint64_t data = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            if (data > end - at) return false;
            for (std::uint64_t i = 0; i < data; ++i)
                if (bytes[at + i] & 0x80) return false;
            at += data;
        }
        if (kept) {
            *ticks += pending;
            pending = 0;
        }
        if (last) break;
    }
    return true;
}

// A standard MIDI file the synthesizer's file player takes whole: the
// header chunk (format 0 to 2, metrical time), then as many track chunks
// as it announces (up to the player's 127), each inside the image and
// sound; what follows them is not read. `ticks` gets the longest track's
// length.
bool ReadMidiImage(const std::uint8_t* bytes, std::uint32_t size, std::uint64_t* ticks)
{
    constexpr std::uint32_t kMaxTracks = 127;
    if (size < 14 || std::memcmp(bytes, "MThd", 4) != 0 || BigU32(bytes + 4) != 6) return false;
    if (bytes[8] != 0 || bytes[9] > 2 || (bytes[12] & 0x80) || (bytes[12] | bytes[13]) == 0) return false;
    const std::uint32_t tracks = static_cast<std::uint32_t>(bytes[10] << 8 | bytes[11]);
    if (tracks == 0 || tracks > kMaxTracks) return false;
    std::uint64_t at = 14;
    *ticks = 0;
    for (std::uint32_t t = 0; t < tracks; ++t) {
        if (at + 8 > size || std::memcmp(bytes + at, "MTrk", 4) != 0) return false;
        const std::uint64_t end = at + 8 + BigU32(bytes + at + 4);
        std::uint64_t length = 0;
        if (end > size || !ReadMidiTrack(bytes, at + 8, end, &length)) return false;
        *ticks = std::max(*ticks, length);
        at = end;
    }
    return true;
}

}  // namespace

class MusicSegment {
public:
    bool midi = false;
    std::vector<std::uint8_t> bytes;
    std::vector<std::int16_t> frames;  // wave segments
    std::uint32_t startPoint = 0;
    bool forever = false;
    // A MIDI piece whose events all fall on its first tick: looped, the
    // player would start it again and again inside one pull.
    bool timeless = false;
};

struct MusicPath::Render final : public SoundSource {
    std::uint32_t Pull(void* samples, std::uint32_t bytes) override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!segment) return 0;
        std::int16_t* out = static_cast<std::int16_t*>(samples);
        const std::uint32_t frames = bytes / 4;
        if (!segment->midi) {
            const std::uint64_t total = segment->frames.size() / 2;
            std::uint32_t done = 0;
            while (done < frames) {
                if (position >= total) {
                    if (!segment->forever) break;
                    position = 0;
                }
                const std::uint64_t n = std::min<std::uint64_t>(frames - done, total - position);
                std::memcpy(out + 2 * done, segment->frames.data() + 2 * position, n * 4);
                done += static_cast<std::uint32_t>(n);
                position += n;
            }
            return done * 4;
        }
        if (!player || g_synth.fluid_player_get_status(player) == FLUID_PLAYER_DONE) return 0;
        g_synth.fluid_synth_write_s16(synth, static_cast<int>(frames), out, 0, 2, out, 1, 2);
        return frames * 4;
    }

    std::uint32_t Position()
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!segment) return 0;
        if (segment->midi)
            return player ? static_cast<std::uint32_t>(g_synth.fluid_player_get_current_tick(player)) : 0;
        return static_cast<std::uint32_t>(position);
    }

    // Under the lock.
    void EndPlayer()
    {
        if (player) {
            g_synth.fluid_player_stop(player);
            g_synth.delete_fluid_player(player);
            player = nullptr;
        }
        if (synth) g_synth.fluid_synth_all_sounds_off(synth, -1);
    }

    bool Start(MusicSegment* next)
    {
        std::lock_guard<std::mutex> hold(lock);
        EndPlayer();
        segment = nullptr;
        position = 0;
        if (next->midi) {
            if (!synth) {
                if (!OpenSynthLibrary()) return false;
                g_synth.fluid_set_log_function(FLUID_WARN, QuietLog, nullptr);
                g_synth.fluid_set_log_function(FLUID_INFO, QuietLog, nullptr);
                g_synth.fluid_set_log_function(FLUID_ERR, QuietLog, nullptr);
                settings = g_synth.new_fluid_settings();
                g_synth.fluid_settings_setnum(settings, "synth.sample-rate", kMixRate);
                g_synth.fluid_settings_setstr(settings, "player.timing-source", "sample");
                g_synth.fluid_settings_setint(settings, "synth.lock-memory", 0);
                synth = g_synth.new_fluid_synth(settings);
                if (!synth || g_synth.fluid_synth_sfload(synth, SoundFontPath().c_str(), 1) == FLUID_FAILED)
                    return false;
            }
            player = g_synth.new_fluid_player(synth);
            if (!player || g_synth.fluid_player_add_mem(player, next->bytes.data(), next->bytes.size()) != FLUID_OK) {
                EndPlayer();
                return false;
            }
            // A piece with no length to repeat plays once and ends.
            g_synth.fluid_player_set_loop(player, next->forever && !next->timeless ? -1 : 1);
            if (g_synth.fluid_player_play(player) != FLUID_OK) {
                EndPlayer();
                return false;
            }
            if (next->startPoint) g_synth.fluid_player_seek(player, static_cast<int>(next->startPoint));
        } else {
            position = next->startPoint < next->frames.size() / 2 ? next->startPoint : 0;
        }
        segment = next;
        return true;
    }

    void End()
    {
        std::lock_guard<std::mutex> hold(lock);
        EndPlayer();
        segment = nullptr;
    }

    ~Render() override
    {
        EndPlayer();
        if (synth) g_synth.delete_fluid_synth(synth);
        if (settings) g_synth.delete_fluid_settings(settings);
    }

    std::mutex lock;
    MusicSegment* segment = nullptr;
    MusicSegmentState* state = nullptr;
    std::uint64_t position = 0;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
};

MusicSegment* CreateSegmentFromMemory(const void* data, std::uint32_t size)
{
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
    if (!bytes || size < 14) return nullptr;
    MusicSegment* segment = new MusicSegment;
    std::uint64_t ticks = 0;
    if (ReadMidiImage(bytes, size, &ticks)) {
        segment->midi = true;
        segment->timeless = ticks == 0;
        segment->bytes.assign(bytes, bytes + size);
        return segment;
    }
    if (DecodeWave(bytes, size, &segment->frames)) return segment;
    delete segment;
    return nullptr;
}

void ReleaseSegment(MusicSegment* segment)
{
    delete segment;
}

void SetSegmentStartPoint(MusicSegment* segment, std::uint32_t position)
{
    if (segment) segment->startPoint = position;
}

void SetSegmentRepeats(MusicSegment* segment, bool forever)
{
    if (segment) segment->forever = forever;
}

std::uint32_t MusicSegmentState::SeekPosition() const
{
    if (path_ && path_->render_ && path_->render_->state == this) return path_->render_->Position();
    return endedAt_;
}

void MusicSegmentState::Release()
{
    if (--references_ > 0) return;
    if (path_ && path_->render_ && path_->render_->state == this) path_->render_->state = nullptr;
    delete this;
}

MusicPerformance* MusicPerformance::Create()
{
    return new MusicPerformance;
}

bool MusicPerformance::InitAudio(SoundDevice* device)
{
    if (device_) return false;
    if (device) {
        device->AddRef();
        device_ = device;
    } else {
        device_ = CreateSoundDevice();
    }
    return device_ != nullptr;
}

bool MusicPerformance::CreateAudioPath(MusicPath** path)
{
    if (!path || !device_) return false;
    const SoundFormat format = {1, 2, kMixRate, kMixRate * 4, 4, 16};
    SoundBuffer* buffer = nullptr;
    if (!device_->CreateBuffer(BufferDesc{kBufferPan | kBufferVolume, 0, &format}, &buffer)) return false;
    MusicPath* made = new MusicPath;
    made->render_ = new MusicPath::Render;
    made->buffer_ = buffer;
    buffer->SetSource(made->render_);
    *path = made;
    return true;
}

bool MusicPerformance::Download(MusicSegment* segment)
{
    return segment != nullptr && device_ != nullptr;
}

MusicSegmentState* MusicPerformance::PlaySegment(MusicSegment* segment, MusicPath* path)
{
    if (!segment || !path) return nullptr;
    path->buffer_->Stop();
    if (!path->render_->Start(segment)) return nullptr;
    MusicSegmentState* state = new MusicSegmentState;
    state->path_ = path;
    state->references_ = 1;
    path->render_->state = state;
    path->buffer_->SetCurrentPosition(0);
    path->buffer_->Play(false);
    return state;
}

void MusicPerformance::Stop(MusicSegmentState* state)
{
    if (!state || !state->path_) return;
    MusicPath* path = state->path_;
    path->buffer_->Stop();
    if (path->render_->state == state) {
        state->endedAt_ = path->render_->Position();
        path->render_->End();
        path->render_->state = nullptr;
    }
    state->path_ = nullptr;
}

void MusicPerformance::CloseDown()
{
    if (device_) device_->Release();
    device_ = nullptr;
}

void MusicPerformance::Release()
{
    CloseDown();
    delete this;
}

bool MusicPath::GetBuffer(SoundBuffer** buffer)
{
    if (!buffer || !buffer_) return false;
    buffer_->AddRef();
    *buffer = buffer_;
    return true;
}

void MusicPath::Release()
{
    if (buffer_) {
        // A reference someone still holds must not reach the render.
        buffer_->Stop();
        buffer_->SetSource(nullptr);
        buffer_->Release();
    }
    if (render_ && render_->state) render_->state->path_ = nullptr;
    delete render_;
    delete this;
}

}  // namespace plat
