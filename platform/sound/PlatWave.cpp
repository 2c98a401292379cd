#include "platform/sound/PlatWave.h"

#include <cstring>

namespace plat {

namespace {

constexpr std::uint16_t kTagPcm = 1;
constexpr std::uint16_t kTagFloat = 3;
constexpr std::uint16_t kTagExtensible = 0xFFFE;

// The extensible record: the extra size at 16, the valid bits at 18, the
// channel mask at 20 and the sub-format's GUID at 24, whose first word is
// the plain tag it stands for and whose other twelve bytes are fixed.
constexpr std::uint32_t kExtensibleBytes = 40;
constexpr std::uint16_t kExtensibleExtra = 22;
constexpr std::uint8_t kSubFormatTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::uint16_t U16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t U32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The sample kind of a plain tag and its sample size; false when the tag
// does not come in that size.
bool KindOf(std::uint16_t tag, std::uint16_t bits, SampleKind* kind)
{
    if (tag == kTagFloat) {
        *kind = SampleKind::Float32;
        return bits == 32;
    }
    switch (bits) {
        case 8:
            *kind = SampleKind::Unsigned8;
            return true;
        case 16:
            *kind = SampleKind::Signed16;
            return true;
        case 24:
            *kind = SampleKind::Signed24;
            return true;
        case 32:
            *kind = SampleKind::Signed32;
            return true;
        default:
            return false;
    }
}

}  // namespace

std::uint32_t SampleBytes(SampleKind kind)
{
    switch (kind) {
        case SampleKind::Unsigned8:
            return 1;
        case SampleKind::Signed16:
            return 2;
        case SampleKind::Signed24:
            return 3;
        case SampleKind::Signed32:
        case SampleKind::Float32:
            return 4;
    }
    return 0;
}

WaveRefusal ReadSampleFormat(const std::uint8_t* chunk, std::uint32_t size, SampleFormat* format)
{
    if (!chunk || size < 16) return WaveRefusal::Short;
    std::uint16_t tag = U16(chunk);
    const std::uint16_t channels = U16(chunk + 2);
    const std::uint32_t rate = U32(chunk + 4);
    const std::uint16_t blockAlign = U16(chunk + 12);
    const std::uint16_t bits = U16(chunk + 14);
    std::uint32_t mask = 0;
    if (tag == kTagExtensible) {
        if (size < kExtensibleBytes || U16(chunk + 16) < kExtensibleExtra) return WaveRefusal::Short;
        const std::uint32_t sub = U32(chunk + 24);
        if ((sub != kTagPcm && sub != kTagFloat) || std::memcmp(chunk + 28, kSubFormatTail, 12) != 0)
            return WaveRefusal::SubFormat;
        tag = static_cast<std::uint16_t>(sub);
        mask = U32(chunk + 20);
        // A mask that does not name one speaker for each channel says
        // nothing usable: the usual layout of the count stands.
        if (static_cast<std::uint32_t>(__builtin_popcount(mask)) != channels) mask = 0;
    }
    if (tag != kTagPcm && tag != kTagFloat) return WaveRefusal::Tag;
    SampleKind kind;
    if (!KindOf(tag, bits, &kind)) return WaveRefusal::Bits;
    if (channels == 0 || channels > kMaxWaveChannels) return WaveRefusal::Channels;
    if (rate < 100 || rate > 200000) return WaveRefusal::Rate;
    if (blockAlign != SampleBytes(kind) * channels) return WaveRefusal::BlockAlign;
    *format = SampleFormat{kind, channels, rate, mask};
    return WaveRefusal::None;
}

SampleFormat SampleFormatOf(const SoundFormat& format)
{
    return SampleFormat{format.bitsPerSample == 8 ? SampleKind::Unsigned8 : SampleKind::Signed16, format.channels,
                        format.samplesPerSecond, 0};
}

bool PlaysAsItIs(const SampleFormat& f)
{
    return (f.kind == SampleKind::Unsigned8 || f.kind == SampleKind::Signed16) && f.channels <= 2 && f.rate == kMixRate;
}

}  // namespace plat
