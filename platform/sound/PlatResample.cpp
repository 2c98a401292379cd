// The one place the sound path uses libswresample: a windowed-sinc
// converter of 128 taps with its cut-off at 95 % of the Nyquist frequency,
// fed the whole sound at once and then drained, so that the output begins
// at the input's first instant (the converter centres its filter there) and
// holds exactly the frames the duration gives.
#include "platform/sound/PlatResample.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <climits>

namespace plat {

namespace {

constexpr int kFilterTaps = 128;
constexpr double kCutoff = 0.95;

}  // namespace

std::uint64_t MixRateFrames(std::uint64_t frames, std::uint32_t rate)
{
    if (rate == 0) return 0;
    return (frames * kMixRate + rate / 2) / rate;
}

bool ResampleToMixRate(const void* samples, std::uint64_t frames, const SoundFormat& format, std::int16_t* out)
{
    if (!samples || !out || (format.channels != 1 && format.channels != 2) ||
        (format.bitsPerSample != 8 && format.bitsPerSample != 16) || format.samplesPerSecond < 100 ||
        format.samplesPerSecond > 200000)
        return false;
    const std::uint64_t wanted = MixRateFrames(frames, format.samplesPerSecond);
    if (frames > INT_MAX || wanted > INT_MAX) return false;
    if (wanted == 0) return true;

    AVChannelLayout layout{};
    av_channel_layout_default(&layout, format.channels);
    const AVSampleFormat in = format.bitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
    SwrContext* swr = nullptr;
    bool ok = swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_S16, kMixRate, &layout, in,
                                  static_cast<int>(format.samplesPerSecond), 0, nullptr) >= 0 &&
              av_opt_set_int(swr, "filter_size", kFilterTaps, 0) >= 0 &&
              av_opt_set_double(swr, "cutoff", kCutoff, 0) >= 0 && swr_init(swr) >= 0;
    av_channel_layout_uninit(&layout);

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

}  // namespace plat
