// label: sound
#include "platform/sound/PlatResample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A stream's input served from memory, looping as a stream's file does, in
// reads of at most `most` frames; reads fail once `failAfter` frames went.
struct Source {
    const std::vector<std::uint8_t>* bytes;
    std::uint32_t frameBytes;
    std::uint32_t most;
    std::uint64_t failAfter;
    std::uint64_t served = 0;
};

std::uint32_t ReadSource(void* context, void* samples, std::uint32_t frames)
{
    Source& s = *static_cast<Source*>(context);
    const std::uint64_t total = s.bytes->size() / s.frameBytes;
    const std::uint64_t left = s.failAfter - s.served;
    const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>({frames, s.most, left}));
    for (std::uint32_t i = 0; i < n; ++i, ++s.served) {
        std::memcpy(static_cast<std::uint8_t*>(samples) + i * s.frameBytes,
                    s.bytes->data() + (s.served % total) * s.frameBytes, s.frameBytes);
    }
    return n;
}

// Two tones and a step: something every part of the filter has to carry.
std::vector<std::uint8_t> Signal(const plat::SoundFormat& f, std::uint32_t frames)
{
    std::vector<std::uint8_t> out;
    for (std::uint32_t i = 0; i < frames; ++i) {
        for (int c = 0; c < f.channels; ++c) {
            const double v = 0.4 * std::sin(0.05 * i + c) + 0.3 * std::sin(0.9 * i) + (i % 3000 < 1500 ? 0.2 : -0.2);
            if (f.bitsPerSample == 8) {
                out.push_back(static_cast<std::uint8_t>(std::lround(128 + 127 * v)));
            } else {
                const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(32767 * v)));
                out.push_back(static_cast<std::uint8_t>(s));
                out.push_back(static_cast<std::uint8_t>(s >> 8));
            }
        }
    }
    return out;
}

// The converter of a stream, fed in reads and asked for output in pieces
// of every size, gives what the whole sound's conversion gives (up to the
// last frames, where the whole one drains and the stream reads on), again
// after Restart; a failed read ends a fill with silence.
TEST(MixRateStream, PiecesGiveTheWholeSoundsConversion)
{
    const plat::SoundFormat formats[] = {
        {1, 1, 48000, 96000, 2, 16},
        {1, 2, 22050, 44100, 2, 8},
        {1, 2, 96000, 384000, 4, 16},
    };
    for (const plat::SoundFormat& f : formats) {
        SCOPED_TRACE(std::to_string(f.samplesPerSecond) + " Hz, " + std::to_string(f.channels) + " channels");
        const std::uint32_t frameBytes = f.channels * f.bitsPerSample / 8;
        const std::uint32_t frames = f.samplesPerSecond / 4;
        const std::vector<std::uint8_t> input = Signal(f, frames);
        const std::uint64_t outFrames = plat::MixRateFrames(frames, f.samplesPerSecond);
        std::vector<std::int16_t> whole(outFrames * f.channels);
        ASSERT_TRUE(plat::ResampleToMixRate(input.data(), frames, f, whole.data()));

        plat::MixRateStream* stream = plat::MixRateStream::Create(f);
        ASSERT_NE(stream, nullptr);
        const std::uint32_t compared = static_cast<std::uint32_t>(outFrames) - 200;
        for (const std::uint32_t most : {4096u, 97u, 1u}) {
            SCOPED_TRACE("reads of " + std::to_string(most));
            ASSERT_TRUE(stream->Restart());
            Source source{&input, frameBytes, most, ~0ull};
            std::vector<std::int16_t> out(std::size_t{compared} * f.channels);
            const std::uint32_t pieces[] = {1, 7, 1000, 4410, 333};
            for (std::uint32_t done = 0, i = 0; done < compared; ++i) {
                const std::uint32_t n = std::min(pieces[i % 5], compared - done);
                ASSERT_EQ(stream->Fill(out.data() + std::size_t{done} * f.channels, n, ReadSource, &source), n);
                done += n;
            }
            EXPECT_TRUE(std::equal(out.begin(), out.end(), whole.begin()));
        }

        // Reads that end a tenth of a second into a fill: what came is
        // given, with the filter's tail as the sound's end, the rest is
        // silence.
        ASSERT_TRUE(stream->Restart());
        Source failing{&input, frameBytes, 4096, f.samplesPerSecond / 10};
        std::vector<std::int16_t> out(std::size_t{44100} * f.channels, 1);
        const std::uint32_t got = stream->Fill(out.data(), 44100, ReadSource, &failing);
        EXPECT_GT(got, 44100u / 10 - 200);
        EXPECT_LE(got, 44100u / 10 + 200);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + std::ptrdiff_t{got - 200} * f.channels, whole.begin()));
        EXPECT_EQ(std::count(out.begin() + std::ptrdiff_t{got} * f.channels, out.end(), 0),
                  std::ptrdiff_t{44100 - got} * f.channels);
        plat::MixRateStream::Destroy(stream);
    }

    // Formats the mixer's converter does not take.
    for (const plat::SoundFormat& f :
         {plat::SoundFormat{1, 1, 48000, 144000, 3, 24}, plat::SoundFormat{1, 3, 48000, 288000, 6, 16},
          plat::SoundFormat{1, 1, 99, 198, 2, 16}}) {
        EXPECT_EQ(plat::MixRateStream::Create(f), nullptr);
    }
}

}  // namespace
