// The one place the sound path uses libswresample: a windowed-sinc
// converter of 128 taps with its cut-off at 95 % of the Nyquist frequency,
// which also turns every sample kind into 16 bits and mixes more than two
// channels down to stereo.
// A whole sound is fed at once and then drained, so that the output begins
// at the input's first instant (the converter centres its filter there) and
// holds exactly the frames the duration gives; a stream is fed as it is
// read, and what the filter has not yet given out waits for the next piece.
#include "platform/sound/PlatResample.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <climits>
#include <vector>

namespace plat {

namespace {

constexpr int kFilterTaps = 128;
constexpr double kCutoff = 0.95;

// Plain PCM of a buffer's format: 8- or 16-bit, one or two channels.
bool IsBufferPcm(const SoundFormat& format)
{
    return (format.channels == 1 || format.channels == 2) && (format.bitsPerSample == 8 || format.bitsPerSample == 16);
}

bool Converts(const SampleFormat& format)
{
    return format.channels >= 1 && format.channels <= kMaxWaveChannels && format.rate >= 100 && format.rate <= 200000;
}

// The converter's own sample format for a kind; 24-bit samples are widened
// to 32 bits before they reach it.
AVSampleFormat ConverterInput(SampleKind kind)
{
    switch (kind) {
        case SampleKind::Unsigned8:
            return AV_SAMPLE_FMT_U8;
        case SampleKind::Signed16:
            return AV_SAMPLE_FMT_S16;
        case SampleKind::Signed24:
        case SampleKind::Signed32:
            return AV_SAMPLE_FMT_S32;
        case SampleKind::Float32:
            return AV_SAMPLE_FMT_FLT;
    }
    return AV_SAMPLE_FMT_NONE;
}

// The converter from `format` to 16-bit frames of MixChannels at kMixRate;
// null when it cannot be made.
SwrContext* OpenConverter(const SampleFormat& format)
{
    AVChannelLayout in{};
    if (format.channelMask == 0 || av_channel_layout_from_mask(&in, format.channelMask) < 0)
        av_channel_layout_default(&in, format.channels);
    AVChannelLayout out{};
    av_channel_layout_default(&out, MixChannels(format));
    SwrContext* swr = nullptr;
    const bool ok = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, kMixRate, &in, ConverterInput(format.kind),
                                        static_cast<int>(format.rate), 0, nullptr) >= 0 &&
                    av_opt_set_int(swr, "filter_size", kFilterTaps, 0) >= 0 &&
                    av_opt_set_double(swr, "cutoff", kCutoff, 0) >= 0 && swr_init(swr) >= 0;
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (!ok) swr_free(&swr);
    return swr;
}

// Input frames handed to the converter at once: a tenth of a second at
// 44100 Hz, so that what waits converted stays small at any rate.
constexpr std::uint32_t kPieceFrames = 4096;

// The samples of `frames` frames as the converter takes them: themselves,
// or, for 24-bit ones, widened into `wide` (each sample's three bytes as
// the top of a 32-bit one).
const std::uint8_t* ConverterSamples(const std::uint8_t* samples, std::uint32_t frames, const SampleFormat& format,
                                     std::vector<std::int32_t>& wide)
{
    if (format.kind != SampleKind::Signed24) return samples;
    const std::size_t count = std::size_t{frames} * format.channels;
    wide.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = samples + 3 * i;
        wide[i] =
            static_cast<std::int32_t>(std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 24);
    }
    return reinterpret_cast<const std::uint8_t*>(wide.data());
}

class Stream final : public MixRateStream {
public:
    Stream(SwrContext* converter, const SampleFormat& format)
        : swr(converter),
          sampleFormat(format),
          channels(MixChannels(format)),
          input(std::size_t{kPieceFrames} * FrameBytes(format))
    {
    }
    ~Stream() override { swr_free(&swr); }

    std::uint32_t Fill(std::int16_t* out, std::uint32_t frames, Read read, void* context) override;
    bool Restart() override
    {
        waitingAt = waitingEnd = 0;
        drained = false;
        return swr_init(swr) >= 0;
    }

    SwrContext* swr;
    SampleFormat sampleFormat;
    std::uint16_t channels;  // of the output
    std::vector<std::uint8_t> input;
    std::vector<std::int32_t> wide;
    // Converted frames not given out yet: [waitingAt, waitingEnd).
    std::vector<std::int16_t> waiting;
    std::uint32_t waitingAt = 0;
    std::uint32_t waitingEnd = 0;
    bool drained = false;  // the input ended and the filter gave out its tail
};

std::uint32_t Stream::Fill(std::int16_t* out, std::uint32_t frames, Read read, void* context)
{
    std::uint32_t done = 0;
    while (done < frames) {
        if (waitingAt < waitingEnd) {
            const std::uint32_t take = std::min(frames - done, waitingEnd - waitingAt);
            std::copy_n(waiting.data() + std::size_t{waitingAt} * channels, std::size_t{take} * channels,
                        out + std::size_t{done} * channels);
            done += take;
            waitingAt += take;
            continue;
        }
        if (drained) break;
        // Only about the input the rest of this fill needs (the filter's
        // look-ahead comes in the next reads), so that a low rate does not
        // convert many seconds ahead.
        const std::uint64_t need = (std::uint64_t{frames - done} * sampleFormat.rate + kMixRate - 1) / kMixRate;
        const std::uint32_t want = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(need, 64, kPieceFrames));
        const std::uint32_t got = std::min(read(context, input.data(), want), want);
        // At the input's end the filter gives out what it still holds.
        drained = got == 0;
        const std::uint8_t* source = got ? ConverterSamples(input.data(), got, sampleFormat, wide) : nullptr;
        const int room = swr_get_out_samples(swr, static_cast<int>(got));
        if (room < 0) break;
        waiting.resize(std::max<std::size_t>(1, static_cast<std::size_t>(room)) * channels);
        auto* target = reinterpret_cast<std::uint8_t*>(waiting.data());
        const int made = swr_convert(swr, &target, room, got ? &source : nullptr, static_cast<int>(got));
        if (made < 0) break;
        waitingAt = 0;
        waitingEnd = static_cast<std::uint32_t>(made);
    }
    std::fill(out + std::size_t{done} * channels, out + std::size_t{frames} * channels, std::int16_t{0});
    return done;
}

}  // namespace

std::uint64_t MixRateFrames(std::uint64_t frames, std::uint32_t rate)
{
    if (rate == 0) return 0;
    return (frames * kMixRate + rate / 2) / rate;
}

bool ResampleToMixRate(const void* samples, std::uint64_t frames, const SampleFormat& format, std::int16_t* out)
{
    if (!samples || !out || !Converts(format)) return false;
    const std::uint64_t wanted = MixRateFrames(frames, format.rate);
    if (frames > INT_MAX || wanted > INT_MAX) return false;
    if (wanted == 0) return true;

    SwrContext* swr = OpenConverter(format);
    if (!swr) return false;
    const std::uint16_t channels = MixChannels(format);
    // The sound in pieces, then the drain; whatever the converter gives
    // beyond the sound's duration is dropped, and a shortfall is silence.
    const auto* bytes = static_cast<const std::uint8_t*>(samples);
    std::vector<std::int32_t> wide;
    std::uint64_t done = 0;
    bool ok = true;
    for (std::uint64_t at = 0; ok && at < frames && done < wanted; at += kPieceFrames) {
        const std::uint32_t piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(kPieceFrames, frames - at));
        const std::uint8_t* source = ConverterSamples(bytes + at * FrameBytes(format), piece, format, wide);
        auto* target = reinterpret_cast<std::uint8_t*>(out + done * channels);
        const int got = swr_convert(swr, &target, static_cast<int>(wanted - done), &source, static_cast<int>(piece));
        ok = got >= 0;
        if (ok) done += static_cast<std::uint64_t>(got);
    }
    while (ok && done < wanted) {
        auto* target = reinterpret_cast<std::uint8_t*>(out + done * channels);
        const int tail = swr_convert(swr, &target, static_cast<int>(wanted - done), nullptr, 0);
        if (tail <= 0) break;
        done += static_cast<std::uint64_t>(tail);
    }
    swr_free(&swr);
    if (!ok) return false;
    std::fill(out + done * channels, out + wanted * channels, std::int16_t{0});
    return true;
}

bool ResampleToMixRate(const void* samples, std::uint64_t frames, const SoundFormat& format, std::int16_t* out)
{
    return IsBufferPcm(format) && ResampleToMixRate(samples, frames, SampleFormatOf(format), out);
}

MixRateStream* MixRateStream::Create(const SampleFormat& format)
{
    if (!Converts(format)) return nullptr;
    SwrContext* swr = OpenConverter(format);
    return swr ? new Stream(swr, format) : nullptr;
}

MixRateStream* MixRateStream::Create(const SoundFormat& format)
{
    return IsBufferPcm(format) ? Create(SampleFormatOf(format)) : nullptr;
}

void MixRateStream::Destroy(MixRateStream* stream)
{
    delete stream;
}

}  // namespace plat
