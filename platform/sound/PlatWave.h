// The kinds of samples a wave file's format chunk can describe, as far as
// the sound path plays them: integer PCM of 8, 16, 24 or 32 bits, 32-bit
// IEEE float, under the plain tags or WAVE_FORMAT_EXTENSIBLE with either
// sub-format, with up to eight channels. A format chunk is read into a
// SampleFormat, or refused with the reason it cannot be played.
#pragma once

#include <cstdint>

#include "platform/sound/PlatSound.h"

namespace plat {

enum class SampleKind : std::uint8_t { Unsigned8, Signed16, Signed24, Signed32, Float32 };

struct SampleFormat {
    SampleKind kind;
    std::uint16_t channels;
    std::uint32_t rate;
    // The speakers of the channels in order (the extensible format's
    // mask); 0 for the usual layout of the channel count.
    std::uint32_t channelMask;
};

inline constexpr std::uint16_t kMaxWaveChannels = 8;

// Why a format chunk cannot be played.
enum class WaveRefusal : std::uint8_t {
    None,
    Short,       // fewer than the 16 bytes every format has
    Tag,         // a compressed or unknown format tag
    SubFormat,   // extensible, with a sub-format other than PCM or float
    Bits,        // a sample size the tag does not come in
    Channels,    // no channels, or more than kMaxWaveChannels
    Rate,        // outside 100 to 200000 Hz
    BlockAlign,  // a frame size that is not channels x sample size
};

// Reads the first `size` bytes of a format chunk (the 16-byte record, its
// extra-size word and, for the extensible tag, the 22 bytes after it).
WaveRefusal ReadSampleFormat(const std::uint8_t* chunk, std::uint32_t size, SampleFormat* format);

std::uint32_t SampleBytes(SampleKind kind);
inline std::uint32_t FrameBytes(const SampleFormat& f)
{
    return SampleBytes(f.kind) * f.channels;
}

// The format of plain PCM (8-bit unsigned or 16-bit signed) of a buffer.
SampleFormat SampleFormatOf(const SoundFormat& format);

// Channels the mixer plays such a sound with: mono stays mono, more than
// two are mixed down to stereo.
inline std::uint16_t MixChannels(std::uint16_t channels)
{
    return channels == 1 ? 1 : 2;
}
inline std::uint16_t MixChannels(const SampleFormat& f)
{
    return MixChannels(f.channels);
}

// Whether the mixer plays the samples as they are: 8- or 16-bit, one or
// two channels, at its own rate.
bool PlaysAsItIs(const SampleFormat& f);

}  // namespace plat
