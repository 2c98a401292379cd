// The one place the sound path uses libswresample: a windowed-sinc
// converter of 128 taps with its cut-off at 95 % of the Nyquist frequency.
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

bool Converts(const SoundFormat& format)
{
    return (format.channels == 1 || format.channels == 2) &&
           (format.bitsPerSample == 8 || format.bitsPerSample == 16) && format.samplesPerSecond >= 100 &&
           format.samplesPerSecond <= 200000;
}

// The converter from `format` to 16-bit frames of its channel count at
// kMixRate; null when it cannot be made.
SwrContext* OpenConverter(const SoundFormat& format)
{
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, format.channels);
    const AVSampleFormat in = format.bitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
    SwrContext* swr = nullptr;
    const bool ok = swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_S16, kMixRate, &layout, in,
                                        static_cast<int>(format.samplesPerSecond), 0, nullptr) >= 0 &&
                    av_opt_set_int(swr, "filter_size", kFilterTaps, 0) >= 0 &&
                    av_opt_set_double(swr, "cutoff", kCutoff, 0) >= 0 && swr_init(swr) >= 0;
    av_channel_layout_uninit(&layout);
    if (!ok) swr_free(&swr);
    return swr;
}

// The most input frames a stream reads at once: a tenth of a second at
// 44100 Hz, so that what waits converted stays small at any rate.
constexpr std::uint32_t kStreamReadFrames = 4096;

class Stream final : public MixRateStream {
public:
    Stream(SwrContext* converter, const SoundFormat& format)
        : swr(converter),
          channels(format.channels),
          rate(format.samplesPerSecond),
          input(std::size_t{kStreamReadFrames} * format.channels * (format.bitsPerSample / 8))
    {
    }
    ~Stream() override { swr_free(&swr); }

    std::uint32_t Fill(std::int16_t* out, std::uint32_t frames, Read read, void* context) override;
    bool Restart() override
    {
        waitingAt = waitingEnd = 0;
        return swr_init(swr) >= 0;
    }

    SwrContext* swr;
    std::uint16_t channels;
    std::uint32_t rate;
    std::vector<std::uint8_t> input;
    // Converted frames not given out yet: [waitingAt, waitingEnd).
    std::vector<std::int16_t> waiting;
    std::uint32_t waitingAt = 0;
    std::uint32_t waitingEnd = 0;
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
        // Only about the input the rest of this fill needs (the filter's
        // look-ahead comes in the next reads), so that a low rate does not
        // convert many seconds ahead.
        const std::uint64_t need = (std::uint64_t{frames - done} * rate + kMixRate - 1) / kMixRate;
        const std::uint32_t want = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(need, 64, kStreamReadFrames));
        const std::uint32_t got = std::min(read(context, input.data(), want), want);
        if (got == 0) break;
        const int room = swr_get_out_samples(swr, static_cast<int>(got));
        if (room < 0) break;
        waiting.resize(std::max<std::size_t>(1, static_cast<std::size_t>(room)) * channels);
        auto* target = reinterpret_cast<std::uint8_t*>(waiting.data());
        const std::uint8_t* source = input.data();
        const int made = swr_convert(swr, &target, room, &source, static_cast<int>(got));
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

bool ResampleToMixRate(const void* samples, std::uint64_t frames, const SoundFormat& format, std::int16_t* out)
{
    if (!samples || !out || !Converts(format)) return false;
    const std::uint64_t wanted = MixRateFrames(frames, format.samplesPerSecond);
    if (frames > INT_MAX || wanted > INT_MAX) return false;
    if (wanted == 0) return true;

    SwrContext* swr = OpenConverter(format);
    bool ok = swr != nullptr;

    // The sound, then the drain; whatever the converter gives beyond the
    // sound's duration is dropped, and a shortfall is silence.
    std::uint64_t done = 0;
    if (ok) {
        const auto* source = static_cast<const std::uint8_t*>(samples);
        auto* target = reinterpret_cast<std::uint8_t*>(out);
        const int got = swr_convert(swr, &target, static_cast<int>(wanted), &source, static_cast<int>(frames));
        ok = got >= 0;
        if (ok) done = static_cast<std::uint64_t>(got);
        while (ok && done < wanted) {
            target = reinterpret_cast<std::uint8_t*>(out + done * format.channels);
            const int tail = swr_convert(swr, &target, static_cast<int>(wanted - done), nullptr, 0);
            if (tail <= 0) break;
            done += static_cast<std::uint64_t>(tail);
        }
    }
    swr_free(&swr);
    if (!ok) return false;
    for (std::uint64_t i = done * format.channels; i < wanted * format.channels; ++i) out[i] = 0;
    return true;
}

MixRateStream* MixRateStream::Create(const SoundFormat& format)
{
    if (!Converts(format)) return nullptr;
    SwrContext* swr = OpenConverter(format);
    return swr ? new Stream(swr, format) : nullptr;
}

void MixRateStream::Destroy(MixRateStream* stream)
{
    delete stream;
}

}  // namespace plat
