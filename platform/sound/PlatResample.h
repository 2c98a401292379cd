// Sounds recorded at another rate than the mixer's are converted to the
// mixer's 44100 Hz by a band-limited resampler, so that they play without
// the aliasing of a per-sample interpolation and keep their timing: the
// converted sound starts at the same instant as the original and lasts as
// long. A sound held whole is converted once, when it is made; a sound read
// in pieces (a stream) is converted piece by piece by a converter that
// keeps its state between them.
#pragma once

#include <cstdint>

#include "platform/sound/PlatSound.h"
#include "platform/sound/PlatWave.h"

namespace plat {

// How many frames `frames` frames at `rate` become at kMixRate (rounded to
// the nearest frame).
std::uint64_t MixRateFrames(std::uint64_t frames, std::uint32_t rate);

// Converts `frames` frames of `format` into MixRateFrames(frames, rate)
// 16-bit frames of MixChannels(format) channels at kMixRate, written to
// `out`. The pass band reaches 95 % of the lower of the two Nyquist
// frequencies; what lies above the mixer's is removed, not folded back.
// More than two channels are mixed down to stereo by the usual matrix
// (centre and surrounds at -3 dB, the low-frequency channel left out,
// scaled so that the sum cannot clip). At the mixer's rate only the
// samples' kind and the channels change. False when the resampler cannot
// be made.
bool ResampleToMixRate(const void* samples, std::uint64_t frames, const SampleFormat& format, std::int16_t* out);
// The same for plain PCM of a buffer's format (8-bit unsigned or 16-bit
// signed, one or two channels, 100 to 200000 Hz); false for any other.
bool ResampleToMixRate(const void* samples, std::uint64_t frames, const SoundFormat& format, std::int16_t* out);

// The same conversion for a sound that arrives in pieces, as a stream read
// from its file does. The filter's state goes on from one piece to the
// next, so the output is that of all the pieces joined: a stream that
// reads its start again after its end is heard as one unbroken sound, and
// its timing does not drift however long it plays.
class MixRateStream {
public:
    // Writes up to `frames` frames of the input's format to `samples` and
    // returns how many it wrote; 0 means the input has failed.
    using Read = std::uint32_t (*)(void* context, void* samples, std::uint32_t frames);

    // Null for a format ResampleToMixRate refuses, or when the resampler
    // cannot be made.
    static MixRateStream* Create(const SampleFormat& format);
    static MixRateStream* Create(const SoundFormat& format);
    static void Destroy(MixRateStream* stream);

    // Writes the next `frames` 16-bit frames of MixChannels at kMixRate to
    // `out`, reading as much input as the filter needs through `read`.
    // Returns how many it wrote; fewer only when the input has ended (a
    // read gave 0: what the filter still held comes out first) or the
    // conversion failed, and the rest of `out` is then silence.
    virtual std::uint32_t Fill(std::int16_t* out, std::uint32_t frames, Read read, void* context) = 0;
    // Forgets what was read: the next output is the first instant of the
    // input read next, as at the start of a new sound. False when the
    // resampler cannot be made again.
    virtual bool Restart() = 0;

protected:
    virtual ~MixRateStream() = default;
};

}  // namespace plat
