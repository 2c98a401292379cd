#include "platform/media/PlatMedia.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/d3dx/PlatImage.h"
#include "platform/os/PlatClock.h"
#include "platform/os/PlatLibrary.h"
#include "platform/window/PlatWindow.h"

namespace plat {

namespace {

constexpr int kIoBufferSize = 32768;
constexpr AVRational kStreamTimeBase = {1, 10000000};
constexpr std::int64_t kUnknownEnd = std::numeric_limits<std::int64_t>::max() / 2;
// Packets read in one search for a frame before the file counts as damaged.
constexpr int kMaxPacketsPerFrame = 4096;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;
constexpr int kMaxChannels = 64;

// ---------------------------------------------------------------- libraries

// The demuxers, the decoders and the scaler are opened at the first file
// and not linked: their libraries pull in a hundred others (every codec's),
// which every start of a program would load for nothing when it plays no
// movie. The sample utilities and the resampler stay linked (the sound
// device uses them too). The versioned file names are the ones the
// development packages' libraries carry, found when the build is set up.
enum MediaLibrary { kFormatLibrary, kCodecLibrary, kScaleLibrary, kMediaLibraryCount };
const char* const kMediaLibraryNames[kMediaLibraryCount] = {KEST_SONAME_AVFORMAT, KEST_SONAME_AVCODEC,
                                                            KEST_SONAME_SWSCALE};

// Every function of those libraries this file calls, by its library.
#define KEST_MEDIA_FUNCTIONS(X)                     \
    X(kFormatLibrary, avio_alloc_context)           \
    X(kFormatLibrary, avio_context_free)            \
    X(kFormatLibrary, avformat_alloc_context)       \
    X(kFormatLibrary, avformat_open_input)          \
    X(kFormatLibrary, avformat_find_stream_info)    \
    X(kFormatLibrary, avformat_close_input)         \
    X(kFormatLibrary, av_read_frame)                \
    X(kFormatLibrary, av_find_best_stream)          \
    X(kCodecLibrary, avcodec_alloc_context3)        \
    X(kCodecLibrary, avcodec_free_context)          \
    X(kCodecLibrary, avcodec_parameters_to_context) \
    X(kCodecLibrary, avcodec_open2)                 \
    X(kCodecLibrary, avcodec_send_packet)           \
    X(kCodecLibrary, avcodec_receive_frame)         \
    X(kCodecLibrary, av_packet_alloc)               \
    X(kCodecLibrary, av_packet_free)                \
    X(kCodecLibrary, av_packet_unref)               \
    X(kScaleLibrary, sws_getCachedContext)          \
    X(kScaleLibrary, sws_scale)                     \
    X(kScaleLibrary, sws_freeContext)

// The functions, typed by the libraries' own headers.
struct MediaFunctions {
#define KEST_MEDIA_FIELD(library, name) decltype(&::name) name = nullptr;
    KEST_MEDIA_FUNCTIONS(KEST_MEDIA_FIELD)
#undef KEST_MEDIA_FIELD
};

// Read only once OpenMediaLibraries said true (every call below an open file).
MediaFunctions g_media;
const SystemFunction kMediaFunctions[] = {
#define KEST_MEDIA_ENTRY(library, name) {library, #name, reinterpret_cast<void**>(&g_media.name)},
    KEST_MEDIA_FUNCTIONS(KEST_MEDIA_ENTRY)
#undef KEST_MEDIA_ENTRY
};
SystemFunctionTable g_mediaTable(kMediaLibraryNames, kMediaLibraryCount, kMediaFunctions, std::size(kMediaFunctions));

// False while the libraries cannot be opened: the file does not open.
bool OpenMediaLibraries()
{
    return LoadSystemFunctions(g_mediaTable);
}

// ---------------------------------------------------------------- input

// The libraries' own messages would go to the terminal: a damaged file is
// reported by the engine's failure lines instead.
void QuietLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// One open file with the decoder of one of its streams.
class Input {
public:
    ~Input() { Close(); }

    // Opens the file and the decoder of its best stream of `type`.
    bool Open(const std::string& path, AVMediaType type)
    {
        Close();
        if (!OpenMediaLibraries()) return false;
        QuietLibraries();
        path_ = path;
        type_ = type;
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return false;
        struct stat info{};
        if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return Fail();
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
        if (!buffer) return Fail();
        io_ = g_media.avio_alloc_context(buffer, kIoBufferSize, 0, this, ReadPacket, nullptr, SeekTo);
        if (!io_) {
            av_free(buffer);
            return Fail();
        }
        format_ = g_media.avformat_alloc_context();
        if (!format_) return Fail();
        format_->pb = io_;
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
        format_->io_open = RefuseOpen;
        if (g_media.avformat_open_input(&format_, "", nullptr, nullptr) < 0) {
            format_ = nullptr;  // freed by the failed open
            return Fail();
        }
        if (g_media.avformat_find_stream_info(format_, nullptr) < 0) return Fail();
        return OpenDecoder();
    }

    void Close()
    {
        if (codec_) g_media.avcodec_free_context(&codec_);
        if (format_) g_media.avformat_close_input(&format_);
        if (io_) {
            av_freep(&io_->buffer);
            g_media.avio_context_free(&io_);
        }
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        stream_ = -1;
        ended_ = false;
        flushed_ = false;
    }

    // Back to the start: the file is opened again, which every container
    // allows, seekable or not.
    bool Reopen() { return Open(std::string(path_), type_); }

    // The next decoded frame of the stream; false at the end or when the
    // file is damaged past reading.
    bool NextFrame(AVFrame* frame)
    {
        if (!codec_) return false;
        AVPacket* packet = g_media.av_packet_alloc();
        if (!packet) return false;
        bool got = false;
        for (int reads = 0; reads < kMaxPacketsPerFrame; ++reads) {
            const int r = g_media.avcodec_receive_frame(codec_, frame);
            if (r == 0) {
                got = true;
                break;
            }
            if (r != AVERROR(EAGAIN)) break;  // the end, or a decoder that gave up
            if (ended_) {
                if (flushed_) break;
                flushed_ = true;
                g_media.avcodec_send_packet(codec_, nullptr);
                continue;
            }
            const int read = g_media.av_read_frame(format_, packet);
            if (read < 0) {
                ended_ = true;
                continue;
            }
            // A damaged packet is skipped; the decoder goes on with the next.
            if (packet->stream_index == stream_) g_media.avcodec_send_packet(codec_, packet);
            g_media.av_packet_unref(packet);
        }
        g_media.av_packet_free(&packet);
        return got;
    }

    AVFormatContext* Format() const { return format_; }
    AVCodecContext* Codec() const { return codec_; }
    AVStream* Stream() const { return stream_ >= 0 ? format_->streams[stream_] : nullptr; }

    // The file's length in stream time; 0 when it is not known.
    std::int64_t Length() const
    {
        if (!format_) return 0;
        if (format_->duration > 0) return av_rescale_q(format_->duration, AV_TIME_BASE_Q, kStreamTimeBase);
        const AVStream* s = Stream();
        if (s && s->duration > 0) return av_rescale_q(s->duration, s->time_base, kStreamTimeBase);
        return 0;
    }

    // Whether the file has a picture stream other than a cover picture.
    bool HasVideo() const
    {
        if (!format_) return false;
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            const AVStream* s = format_->streams[i];
            if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC))
                return true;
        }
        return false;
    }

private:
    bool Fail()
    {
        Close();
        return false;
    }

    bool OpenDecoder()
    {
        const AVCodec* decoder = nullptr;
        stream_ = g_media.av_find_best_stream(format_, type_, -1, -1, &decoder, 0);
        if (stream_ < 0 || !decoder) return Fail();
        AVStream* s = format_->streams[stream_];
        if (type_ == AVMEDIA_TYPE_VIDEO && (s->disposition & AV_DISPOSITION_ATTACHED_PIC)) return Fail();
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            if (static_cast<int>(i) != stream_) format_->streams[i]->discard = AVDISCARD_ALL;
        }
        codec_ = g_media.avcodec_alloc_context3(decoder);
        if (!codec_ || g_media.avcodec_parameters_to_context(codec_, s->codecpar) < 0) return Fail();
        codec_->thread_count = 1;
        codec_->pkt_timebase = s->time_base;
        if (g_media.avcodec_open2(codec_, decoder, nullptr) < 0) return Fail();
        return true;
    }

    static int ReadPacket(void* opaque, std::uint8_t* buffer, int size)
    {
        const Input* self = static_cast<Input*>(opaque);
        const ssize_t n = ::read(self->fd_, buffer, static_cast<std::size_t>(size));
        if (n < 0) return AVERROR(EIO);
        return n == 0 ? AVERROR_EOF : static_cast<int>(n);
    }

    static std::int64_t SeekTo(void* opaque, std::int64_t offset, int whence)
    {
        const Input* self = static_cast<Input*>(opaque);
        if (whence & AVSEEK_SIZE) {
            struct stat info{};
            return fstat(self->fd_, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
        }
        const off_t at = ::lseek(self->fd_, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
        return at < 0 ? -1 : static_cast<std::int64_t>(at);
    }

    // A container's request to open a further file or address.
    static int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

    std::string path_;
    AVMediaType type_ = AVMEDIA_TYPE_UNKNOWN;
    int fd_ = -1;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    int stream_ = -1;
    bool ended_ = false;
    bool flushed_ = false;
};

// ---------------------------------------------------------------- sound

const SoundFormat kMixFormat = {1, 2, kMixRate, kMixRate * 4, 4, 16};

// A file's sound as 44100 Hz 16-bit stereo, pulled by the mixer.
class SoundTrack : public SoundSource {
public:
    ~SoundTrack() override
    {
        // Under the mixer's lock: once the source is gone nothing pulls.
        if (buffer_) {
            buffer_->Stop();
            buffer_->SetSource(nullptr);
            buffer_->Release();
        }
        swr_free(&resampler_);
        av_frame_free(&frame_);
    }

    bool Open(const std::string& path, SoundDevice* device)
    {
        if (!device || !input_.Open(path, AVMEDIA_TYPE_AUDIO)) return false;
        frame_ = av_frame_alloc();
        const BufferDesc desc = {kBufferPan | kBufferVolume | kBufferFrequency, 0, &kMixFormat};
        if (!frame_ || !device->CreateBuffer(desc, &buffer_) || !buffer_) return false;
        return buffer_->SetSource(this);
    }

    SoundBuffer* Buffer() const { return buffer_; }
    const Input& File() const { return input_; }

    // Called on the mixing thread when the sound has played to its end.
    void OnEnd(void (*callback)(void*), void* context)
    {
        endCallback_ = callback;
        endContext_ = context;
    }

    // Back to the start; the buffer is stopped first so the mixer does not
    // pull meanwhile.
    void Rewind()
    {
        buffer_->Stop();
        {
            std::lock_guard<std::mutex> hold(lock_);
            input_.Reopen();
            swr_free(&resampler_);
            pending_.clear();
            ended_ = false;
        }
        buffer_->SetCurrentPosition(0);
    }

    std::uint32_t Pull(void* samples, std::uint32_t bytes) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        auto* out = static_cast<std::uint8_t*>(samples);
        std::uint32_t written = 0;
        while (written < bytes) {
            if (pending_.empty() && !DecodeMore()) break;
            const std::uint32_t n = std::min<std::uint32_t>(bytes - written, static_cast<std::uint32_t>(pending_.size()));
            std::memcpy(out + written, pending_.data(), n);
            pending_.erase(pending_.begin(), pending_.begin() + n);
            written += n;
        }
        if (written < bytes && !ended_) {
            ended_ = true;
            if (endCallback_) endCallback_(endContext_);
        }
        return written;
    }

private:
    // Decodes frames until one gives samples; false at the end. Frames that
    // cannot be converted are skipped, a bounded number of them.
    bool DecodeMore()
    {
        for (int frames = 0; frames < kMaxPacketsPerFrame; ++frames) {
            if (ended_ || !input_.NextFrame(frame_)) return false;
            const bool ok = Convert();
            av_frame_unref(frame_);
            if (ok || !pending_.empty()) return true;
        }
        return false;
    }

    bool Convert()
    {
        const AVSampleFormat format = static_cast<AVSampleFormat>(frame_->format);
        // Rates and channel counts no sound has: a resampler for them would
        // take a long time to build, or much memory.
        if (frame_->sample_rate < kMinRate || frame_->sample_rate > kMaxRate || frame_->nb_samples <= 0 ||
            frame_->ch_layout.nb_channels <= 0 || frame_->ch_layout.nb_channels > kMaxChannels)
            return false;
        if (!resampler_ || format != inFormat_ || frame_->sample_rate != inRate_ ||
            av_channel_layout_compare(&frame_->ch_layout, &inLayout_) != 0) {
            swr_free(&resampler_);
            av_channel_layout_uninit(&inLayout_);
            AVChannelLayout in{};
            if (frame_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                av_channel_layout_default(&in, frame_->ch_layout.nb_channels);
            else if (av_channel_layout_copy(&in, &frame_->ch_layout) < 0)
                return false;
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            if (swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_S16, kMixRate, &in, format,
                                    frame_->sample_rate, 0, nullptr) < 0 ||
                swr_init(resampler_) < 0) {
                swr_free(&resampler_);
                av_channel_layout_uninit(&in);
                return false;
            }
            av_channel_layout_uninit(&in);
            av_channel_layout_copy(&inLayout_, &frame_->ch_layout);
            inFormat_ = format;
            inRate_ = frame_->sample_rate;
        }
        const int room = swr_get_out_samples(resampler_, frame_->nb_samples);
        if (room <= 0) return false;
        const std::size_t start = pending_.size();
        // Room for the samples and some slack for the converter's wide writes.
        pending_.resize(start + static_cast<std::size_t>(room) * 4 + 64);
        std::uint8_t* target = pending_.data() + start;
        const int got = swr_convert(resampler_, &target, room, const_cast<const std::uint8_t**>(frame_->extended_data),
                                    frame_->nb_samples);
        pending_.resize(start + static_cast<std::size_t>(std::max(got, 0)) * 4);
        return got > 0;
    }

    std::mutex lock_;
    Input input_;
    SoundBuffer* buffer_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVSampleFormat inFormat_ = AV_SAMPLE_FMT_NONE;
    int inRate_ = 0;
    AVChannelLayout inLayout_{};
    std::vector<std::uint8_t> pending_;
    bool ended_ = false;
    void (*endCallback_)(void*) = nullptr;
    void* endContext_ = nullptr;
};

std::int64_t ClockNow()
{
    return av_rescale(QueryCounter(), kStreamTimeBase.den, std::max<std::int64_t>(CounterFrequency(), 1));
}

}  // namespace

// ---------------------------------------------------------------- movie

struct MovieStream::State {
    Input video;
    std::unique_ptr<SoundTrack> sound;
    AVFrame* next = nullptr;  // decoded, waiting for its time
    bool haveNext = false;
    bool atEnd = false;
    std::int64_t nextTime = 0;
    std::int64_t lastTime = -1;
    std::int64_t frameStep = 0;
    SwsContext* scaler = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The surface as the scaler's own frame buffer: its rows are aligned
    // and padded as the scaler's wide writes need.
    AVFrame* surface = nullptr;
    std::string path;
    bool running = false;
    std::int64_t elapsed = 0;  // stream time before the current run
    std::int64_t runStart = 0;

    ~State()
    {
        av_frame_free(&next);
        av_frame_free(&surface);
        if (scaler) g_media.sws_freeContext(scaler);
    }

    std::int64_t FrameTime(const AVFrame* frame)
    {
        const AVStream* s = video.Stream();
        std::int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE || !s) return lastTime < 0 ? 0 : lastTime + frameStep;
        const std::int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
        return std::max<std::int64_t>(0, av_rescale_q(pts - start, s->time_base, kStreamTimeBase));
    }

    bool ToSurface(const AVFrame* frame)
    {
        if (frame->width <= 0 || frame->height <= 0 || frame->width > kMediaMaxSide || frame->height > kMediaMaxSide)
            return false;
        scaler =
            g_media.sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                         width, height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) return false;
        if (av_frame_make_writable(surface) < 0) return false;
        return g_media.sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, surface->data,
                                 surface->linesize) > 0;
    }
};

MovieStream::MovieStream() : state_(std::make_unique<State>()) {}
MovieStream::~MovieStream() = default;

bool MovieStream::OpenFile(const std::string& osPath)
{
    state_->path = osPath;
    return state_->video.Open(osPath, AVMEDIA_TYPE_VIDEO) || state_->video.Open(osPath, AVMEDIA_TYPE_AUDIO);
}

bool MovieStream::CreateSample(SoundDevice* device)
{
    State& s = *state_;
    if (!s.video.Codec() || s.video.Codec()->codec_type != AVMEDIA_TYPE_VIDEO) return false;
    const AVCodecContext* codec = s.video.Codec();
    if (codec->width <= 0 || codec->height <= 0 || codec->width > kMediaMaxSide || codec->height > kMediaMaxSide)
        return false;
    s.next = av_frame_alloc();
    s.surface = av_frame_alloc();
    if (!s.next || !s.surface) return false;
    s.width = codec->width;
    s.height = codec->height;
    s.surface->format = AV_PIX_FMT_BGRA;
    s.surface->width = s.width;
    s.surface->height = s.height;
    if (av_frame_get_buffer(s.surface, 64) < 0) return false;
    for (int y = 0; y < s.height; ++y)
        std::memset(s.surface->data[0] + static_cast<std::ptrdiff_t>(y) * s.surface->linesize[0], 0,
                    static_cast<std::size_t>(s.width) * 4);
    AVRational rate = s.video.Stream()->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = s.video.Stream()->r_frame_rate;
    s.frameStep = rate.num > 0 && rate.den > 0 ? av_rescale(kStreamTimeBase.den, rate.den, rate.num) : 400000;
    // The sound is optional: a movie without it, or without a device, plays silent.
    if (device) {
        auto sound = std::make_unique<SoundTrack>();
        if (sound->Open(s.path, device)) s.sound = std::move(sound);
    }
    return true;
}

std::int32_t MovieStream::Width() const
{
    return state_->width;
}

std::int32_t MovieStream::Height() const
{
    return state_->height;
}

std::int64_t MovieStream::Duration() const
{
    // Containers give the length of the sound, or only the last frame's
    // start; once the last frame is read the movie lasts to that frame's end.
    const State& s = *state_;
    const std::int64_t length = s.video.Length();
    if (!s.atEnd) return length > 0 ? length : kUnknownEnd;
    return std::max<std::int64_t>(length, s.lastTime + s.frameStep);
}

bool MovieStream::Update()
{
    State& s = *state_;
    if (!s.next) return false;
    const std::int64_t now = GetTime();
    AVFrame* show = nullptr;
    for (;;) {
        if (!s.haveNext) {
            if (s.atEnd || !s.video.NextFrame(s.next)) {
                s.atEnd = true;
                break;
            }
            s.haveNext = true;
            s.nextTime = s.FrameTime(s.next);
        }
        if (s.nextTime > now) break;
        // This one's time has come; a later one may have come too.
        if (!show) show = av_frame_alloc();
        if (!show) break;
        av_frame_unref(show);
        av_frame_move_ref(show, s.next);
        s.haveNext = false;
        // The spacing of the frames, for the end of the last one.
        if (s.lastTime >= 0 && s.nextTime > s.lastTime) s.frameStep = s.nextTime - s.lastTime;
        s.lastTime = s.nextTime;
    }
    bool shown = false;
    if (show) {
        shown = s.ToSurface(show);
        av_frame_free(&show);
    }
    return shown;
}

const std::uint8_t* MovieStream::Surface() const
{
    return state_->surface ? state_->surface->data[0] : nullptr;
}

std::int32_t MovieStream::SurfacePitch() const
{
    return state_->surface ? state_->surface->linesize[0] : 0;
}

std::uint32_t MovieStream::SurfaceFormat() const
{
    return kFormatX8R8G8B8;
}

std::int64_t MovieStream::GetTime() const
{
    const State& s = *state_;
    return s.elapsed + (s.running ? ClockNow() - s.runStart : 0);
}

void MovieStream::Seek0()
{
    State& s = *state_;
    s.video.Reopen();
    av_frame_unref(s.next);
    s.haveNext = false;
    s.atEnd = false;
    s.lastTime = -1;
    s.elapsed = 0;
    s.runStart = ClockNow();
    if (s.sound) {
        s.sound->Rewind();
        if (s.running) s.sound->Buffer()->Play(false);
    }
}

void MovieStream::SetRunning(bool running)
{
    State& s = *state_;
    if (running == s.running) return;
    if (running) {
        s.runStart = ClockNow();
    } else {
        s.elapsed += ClockNow() - s.runStart;
    }
    s.running = running;
    if (s.sound) {
        if (running)
            s.sound->Buffer()->Play(false);
        else
            s.sound->Buffer()->Stop();
    }
}

// ---------------------------------------------------------------- audio

struct AudioGraph::State {
    SoundTrack track;
    bool hasVideo = false;
    std::mutex lock;
    std::deque<std::int32_t> events;
    void* window = nullptr;
    std::uint32_t message = 0;

    static void Completed(void* context)
    {
        auto* self = static_cast<State*>(context);
        void* window;
        std::uint32_t message;
        {
            std::lock_guard<std::mutex> hold(self->lock);
            self->events.push_back(kMediaEventComplete);
            window = self->window;
            message = self->message;
        }
        if (window) PostMessage(window, message, 0, 0);
    }
};

AudioGraph::AudioGraph() : state_(std::make_unique<State>()) {}

AudioGraph::~AudioGraph()
{
    if (state_->track.Buffer()) state_->track.Buffer()->Stop();
}

bool AudioGraph::RenderFile(const std::string& osPath, SoundDevice* device)
{
    if (!state_->track.Open(osPath, device)) return false;
    state_->hasVideo = state_->track.File().HasVideo();
    state_->track.OnEnd(State::Completed, state_.get());
    return true;
}

bool AudioGraph::HasVideo() const
{
    return state_->hasVideo;
}

void AudioGraph::SetNotifyWindow(void* window, std::uint32_t message)
{
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->window = window;
    state_->message = message;
}

std::int64_t AudioGraph::Duration() const
{
    return state_->track.File().Length();
}

void AudioGraph::Run()
{
    if (state_->track.Buffer()) state_->track.Buffer()->Play(false);
}

void AudioGraph::Pause()
{
    if (state_->track.Buffer()) state_->track.Buffer()->Stop();
}

void AudioGraph::Stop()
{
    if (state_->track.Buffer()) state_->track.Buffer()->Stop();
}

void AudioGraph::SetPosition0()
{
    if (state_->track.Buffer()) state_->track.Rewind();
}

void AudioGraph::SetVolume(std::int32_t hundredthsDb)
{
    if (state_->track.Buffer()) state_->track.Buffer()->SetVolume(hundredthsDb);
}

void AudioGraph::SetBalance(std::int32_t hundredthsDb)
{
    if (state_->track.Buffer()) state_->track.Buffer()->SetPan(hundredthsDb);
}

void AudioGraph::SetRate(double rate)
{
    if (!state_->track.Buffer() || !(rate > 0.0)) return;
    const double hz = std::min(static_cast<double>(kMixRate) * rate, 200000.0);
    state_->track.Buffer()->SetFrequency(static_cast<std::uint32_t>(std::max(hz, 100.0)));
}

bool AudioGraph::GetEvent(std::int32_t* code)
{
    std::lock_guard<std::mutex> hold(state_->lock);
    if (state_->events.empty()) return false;
    if (code) *code = state_->events.front();
    state_->events.pop_front();
    return true;
}

}  // namespace plat
