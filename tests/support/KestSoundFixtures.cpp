/*
 * Makes sounds in memory, as Ogg Vorbis or RIFF WAVE bytes in a string, and measures mixes against
 * what was put in. Makers and checks share their formulas: SweepPhase gives both a sweep's samples
 * and the ideal curve for the comparison, and KestWaveValue both the stored samples and those
 * expected back, so a change there moves both sides together. Mixes are interleaved 16-bit stereo
 * at 44100 frames per second. A WAVE image starts from FormatHead, may get a format extension, and
 * is closed by RiffImage.
 */
#include "KestSoundFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "tools/shared/OggVorbisEncoder.h"

void KestPutU16(std::string& bytes, std::uint16_t value)
{
    bytes.push_back(static_cast<char>(value));
    bytes.push_back(static_cast<char>(value >> 8));
}

void KestPutU32(std::string& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
}

std::string KestMakeOggClip(std::uint32_t frames)
{
    std::vector<float> samples(2 * static_cast<std::size_t>(frames));
    for (std::uint32_t i = 0; i < frames; ++i) {
        samples[2 * i] = 0.5f * std::sin(0.05f * float(i));
        samples[2 * i + 1] = 0.3f * std::sin(0.011f * float(i));
    }
    std::string out;
    tool::EncodeOggVorbis(samples.data(), frames, 44100, 0.3f, 7, &out);
    return out;
}

namespace {

// The 16 bytes every format chunk starts with, for `bits`-bit samples.
std::string FormatHead(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits)
{
    // Bytes of one frame over all channels: 16-bit stereo gives 4, and at 44100 frames 176400
    // bytes per second.
    const std::uint16_t block = static_cast<std::uint16_t>(channels * bits / 8);
    std::string format;
    KestPutU16(format, tag);
    KestPutU16(format, channels);
    KestPutU32(format, rate);
    KestPutU32(format, rate * block);
    KestPutU16(format, block);
    KestPutU16(format, bits);
    return format;
}

// A RIFF WAVE image of a format chunk and a data chunk.
std::string RiffImage(const std::string& format, const std::string& data)
{
    std::string chunks = "fmt ";
    KestPutU32(chunks, static_cast<std::uint32_t>(format.size()));
    chunks += format + "data";
    KestPutU32(chunks, static_cast<std::uint32_t>(data.size()));
    chunks += data;
    // Chunks start on even offsets. The pad byte is left out of the data chunk's size but counts
    // in the RIFF size: 3 data bytes after a 16-byte format give 36 bytes of chunks and a RIFF
    // size of 40, the 4 being "WAVE".
    if (data.size() & 1) chunks.push_back(0);
    std::string riff = "RIFF";
    KestPutU32(riff, static_cast<std::uint32_t>(chunks.size() + 4));
    return riff + "WAVE" + chunks;
}

// A RIFF WAVE image of 16-bit PCM samples (interleaved when stereo).
std::string Wav16Image(std::uint32_t rate, std::uint16_t channels, const std::string& data)
{
    return RiffImage(FormatHead(1, channels, rate, 16), data);
}

}  // namespace

std::string KestMakeWavClip(std::uint32_t frames)
{
    std::string data;
    for (std::uint32_t i = 0; i < frames; ++i) KestPutU16(data, static_cast<std::uint16_t>((i % 50) * 200));
    return Wav16Image(22050, 1, data);
}

std::string KestMakeToneWav(std::uint32_t rate, std::uint16_t channels, std::uint32_t frames, double hz)
{
    std::string data;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double phase = 2.0 * M_PI * hz * i / rate;
        KestPutU16(data, static_cast<std::uint16_t>(std::lround(16384.0 * std::sin(phase))));
        // The right side is a quarter turn ahead of the left, so swapped sides do not match.
        if (channels == 2) KestPutU16(data, static_cast<std::uint16_t>(std::lround(16384.0 * std::cos(phase))));
    }
    return Wav16Image(rate, channels, data);
}

namespace {

// The phase of a sweep from hz0 to hz1 over `seconds`, at time t.
double SweepPhase(double hz0, double hz1, double seconds, double t)
{
    // The integral of a frequency that moves evenly from hz0 to hz1. From 100 to 300 Hz over 2
    // seconds the end is at 400 turns, the average of 200 Hz for 2 seconds. With hz0 equal to hz1
    // it is a plain tone.
    return 2.0 * M_PI * (hz0 * t + (hz1 - hz0) * t * t / (2.0 * seconds));
}

}  // namespace

std::string KestMakeOggSweep(std::uint32_t rate, std::uint32_t frames, double hz0, double hz1)
{
    const double seconds = double(frames) / rate;
    std::vector<float> samples(2 * static_cast<std::size_t>(frames));
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double phase = SweepPhase(hz0, hz1, seconds, double(i) / rate);
        samples[2 * i] = static_cast<float>(0.5 * std::sin(phase));
        samples[2 * i + 1] = static_cast<float>(0.5 * std::cos(phase));
    }
    std::string out;
    tool::EncodeOggVorbis(samples.data(), frames, static_cast<int>(rate), 1.0f, 7, &out);
    return out;
}

double KestSweepSnrDb(const std::vector<std::int16_t>& mix, double hz0, double hz1, double seconds, bool cosine,
                      bool right, std::uint32_t margin)
{
    const std::size_t frames = mix.size() / 2;
    double tone = 0.0, error = 0.0;
    // `margin` frames are left out at both ends. The sum on the left avoids the unsigned wrap of
    // `frames - margin` on a short mix; when nothing is compared, the result is minus infinity and
    // fails a limit.
    for (std::size_t i = margin; i + margin < frames; ++i) {
        const double phase = SweepPhase(hz0, hz1, seconds, static_cast<double>(i) / 44100.0);
        const double ideal = 16384.0 * (cosine ? std::cos(phase) : std::sin(phase));
        const double d = mix[2 * i + (right ? 1 : 0)] - ideal;
        tone += ideal * ideal;
        error += d * d;
    }
    // The floor keeps an exact match from dividing by zero.
    return 10.0 * std::log10(tone / std::max(error, 1e-9));
}

double KestToneSnrDb(const std::vector<std::int16_t>& mix, double hz, bool cosine, bool right, std::uint32_t margin)
{
    // Equal frequencies cancel the sweep term, so the 1.0 is only a divisor that is not zero.
    return KestSweepSnrDb(mix, hz, hz, 1.0, cosine, right, margin);
}

const std::vector<KestToneCase>& KestResampledTones()
{
    // Each tone lies below half of its own rate and below 22050 Hz, so it can survive resampling
    // to 44100.
    static const std::vector<KestToneCase> tones = {
        {"48 kHz, 1 kHz", 48000, 1, 1000.0},          {"48 kHz, 8.2 kHz", 48000, 1, 8200.0},
        {"48 kHz stereo, 15 kHz", 48000, 2, 15000.0}, {"96 kHz stereo, 18 kHz", 96000, 2, 18000.0},
        {"22.05 kHz, 5 kHz", 22050, 1, 5000.0},
    };
    return tones;
}

std::string KestCheckResampledTone(const KestToneCase& tone, const std::vector<std::int16_t>& mix)
{
    constexpr std::uint32_t kMargin = 64;
    if (mix.size() / 2 <= kKestToneFrames) return "too few frames pulled";
    // Cut at the tone's end, since the silence after it would count as error.
    const std::vector<std::int16_t> heard(mix.begin(), mix.begin() + 2 * kKestToneFrames);
    std::string fault;
    for (int side = 0; side < (tone.channels == 2 ? 2 : 1); ++side) {
        const double snr = KestToneSnrDb(heard, tone.hz, side == 1, side == 1, kMargin);
        // 60 dB means an error power of a millionth of the tone's, about 12 steps of the 16-bit
        // scale (root mean square).
        if (snr < 60.0) fault += (side ? "right " : "left ") + std::to_string(snr) + " dB; ";
    }
    double tail = 0.0;
    // The ratio above skips these last frames, so a sound that lacks them all is caught here.
    for (std::uint32_t i = kKestToneFrames - kMargin; i < kKestToneFrames; ++i) tail += std::abs(mix[2 * i]);
    if (tail == 0.0) fault += "silent before its end; ";
    for (std::size_t i = 2 * kKestToneFrames; i < mix.size(); ++i) {
        if (mix[i] != 0) {
            fault += "sound after its end at frame " + std::to_string(i / 2);
            break;
        }
    }
    return fault;
}

const std::vector<KestWaveKind>& KestWaveKinds()
{
    static const std::vector<KestWaveKind> kinds = {
        {"8-bit PCM, extensible", 0xFFFE, 8, 1},
        {"16-bit PCM, extensible", 0xFFFE, 16, 1},
        {"24-bit PCM", 1, 24, 0},
        {"24-bit PCM, extensible", 0xFFFE, 24, 1},
        {"32-bit PCM", 1, 32, 0},
        {"32-bit float", 3, 32, 0},
        {"32-bit float, extensible", 0xFFFE, 32, 3},
    };
    return kinds;
}

std::int16_t KestWaveValue(std::uint32_t frame, std::uint16_t channel)
{
    // Values run from -15005 to 15005 and differ between channels: frame 0 gives -15005 on channel
    // 0 and -7086 on channel 1.
    return static_cast<std::int16_t>(static_cast<int>((frame * 37u + channel * 7919u) % 30011u) - 15005);
}

namespace {

// One sample of value v (16-bit scale) in a kind, with low bits below the
// 16 that the conversion drops.
void PutSample(std::string& data, const KestWaveKind& kind, double v)
{
    const auto whole = static_cast<std::int32_t>(std::lround(v));
    const bool isFloat = kind.tag == 3 || kind.subFormat == 3;
    if (isFloat && kind.bits == 64) {
        const double d = v / 32768.0;
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        KestPutU32(data, static_cast<std::uint32_t>(bits));
        KestPutU32(data, static_cast<std::uint32_t>(bits >> 32));
        return;
    }
    if (isFloat) {
        const float f = static_cast<float>(v / 32768.0);
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        KestPutU32(data, bits);
        return;
    }
    switch (kind.bits) {
        case 8:
            // 8-bit WAVE samples are unsigned around 128: -7086 becomes -28, stored as 100.
            data.push_back(static_cast<char>((whole >> 8) + 128));
            break;
        case 16:
            KestPutU16(data, static_cast<std::uint16_t>(whole));
            break;
        case 24:
            data.push_back(0x5A);
            KestPutU16(data, static_cast<std::uint16_t>(whole));
            break;
        default:
            KestPutU32(data, static_cast<std::uint32_t>(whole) << 16 | 0x1234u);
            break;
    }
}

}  // namespace

// With no gains, channels carry their own values. Otherwise each carries channel 0's value times
// its gain, so `gains` needs an entry per channel.
std::string KestMakeWaveOfKind(const KestWaveKind& kind, std::uint16_t channels, std::uint32_t frames,
                               const std::vector<double>& gains, std::uint32_t mask)
{
    std::string data;
    for (std::uint32_t i = 0; i < frames; ++i) {
        for (std::uint16_t c = 0; c < channels; ++c)
            PutSample(data, kind, gains.empty() ? KestWaveValue(i, c) : gains[c] * KestWaveValue(i, 0));
    }
    std::string format = FormatHead(kind.tag, channels, 44100, kind.bits);
    if (kind.tag == 0xFFFE) {
        // 22 bytes follow: the valid bits (2), the speaker mask (4) and a 16-byte format id made
        // of subFormat and a 12-byte tail.
        KestPutU16(format, 22);
        KestPutU16(format, kind.bits);
        KestPutU32(format, mask);
        KestPutU32(format, kind.subFormat);
        // The length is given because the text starts with a zero byte and would otherwise count
        // as empty.
        format += std::string("\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 12);
    } else if (kind.tag != 1) {
        KestPutU16(format, 0);
    }
    return RiffImage(format, data);
}

std::vector<std::int16_t> KestWaveOfKindHeard(const KestWaveKind& kind, std::uint16_t channels, std::uint32_t frames)
{
    std::vector<std::int16_t> heard(2 * static_cast<std::size_t>(frames));
    for (std::uint32_t i = 0; i < frames; ++i) {
        for (int side = 0; side < 2; ++side) {
            std::int16_t v = KestWaveValue(i, channels == 2 ? static_cast<std::uint16_t>(side) : 0);
            // Only the top byte was stored, so -7086 comes back as -28 * 256 = -7168; the other
            // kinds keep all 16 bits.
            if (kind.bits == 8) v = static_cast<std::int16_t>((v >> 8) * 256);
            heard[2 * i + static_cast<std::size_t>(side)] = v;
        }
    }
    return heard;
}
