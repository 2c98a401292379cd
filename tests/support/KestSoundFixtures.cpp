#include "KestSoundFixtures.h"

#include <cmath>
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

std::string KestMakeWavClip(std::uint32_t frames)
{
    std::string format, data;
    KestPutU16(format, 1);  // PCM
    KestPutU16(format, 1);
    KestPutU32(format, 22050);
    KestPutU32(format, 22050 * 2);
    KestPutU16(format, 2);
    KestPutU16(format, 16);
    for (std::uint32_t i = 0; i < frames; ++i) KestPutU16(data, static_cast<std::uint16_t>((i % 50) * 200));
    std::string chunks = "fmt ";
    KestPutU32(chunks, static_cast<std::uint32_t>(format.size()));
    chunks += format + "data";
    KestPutU32(chunks, static_cast<std::uint32_t>(data.size()));
    chunks += data;
    std::string riff = "RIFF";
    KestPutU32(riff, static_cast<std::uint32_t>(chunks.size() + 4));
    return riff + "WAVE" + chunks;
}
