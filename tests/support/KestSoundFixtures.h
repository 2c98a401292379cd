// Small sound fixtures made at run time: little-endian writers for WAV and
// KSD images, and a stereo 44100 Hz Ogg Vorbis clip encoded with libvorbis.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void KestPutU16(std::string& bytes, std::uint16_t value);
void KestPutU32(std::string& bytes, std::uint32_t value);

// `frames` stereo frames of two sine tones (left 0.5 amplitude, right 0.3).
std::string KestMakeOggClip(std::uint32_t frames);

// A RIFF WAVE image of `frames` 16-bit mono 22050 Hz samples of a quiet tone.
std::string KestMakeWavClip(std::uint32_t frames);

// A RIFF WAVE image of `frames` 16-bit frames at `rate` of a sine of `hz`
// at half of full scale: in phase on the left, a quarter turn ahead (the
// cosine) on the right of a stereo image.
std::string KestMakeToneWav(std::uint32_t rate, std::uint16_t channels, std::uint32_t frames, double hz);

// A stereo Ogg Vorbis image of `frames` frames at `rate` of a sweep at
// half of full scale from `hz0` to `hz1` (a tone when they are equal):
// the sine on the left, the cosine on the right.
std::string KestMakeOggSweep(std::uint32_t rate, std::uint32_t frames, double hz0, double hz1);

// As KestToneSnrDb below, for such a sweep that lasts `seconds`.
double KestSweepSnrDb(const std::vector<std::int16_t>& mix, double hz0, double hz1, double seconds, bool cosine,
                      bool right, std::uint32_t margin);

// How far the mixer's output (interleaved left, right) is from that tone
// sampled at the mixer's rate from the same instant, in dB of the tone's
// energy over the error's: the first and last `margin` frames are left
// out, everything else counts, so aliases, images, noise and any delay
// all lower the figure. `right` measures the right channel.
double KestToneSnrDb(const std::vector<std::int16_t>& mix, double hz, bool cosine, bool right, std::uint32_t margin);

// The tones a resampling test plays: half a second of each, so that every
// one lasts 22050 frames at the mixer's rate.
struct KestToneCase {
    const char* name;
    std::uint32_t rate;
    std::uint16_t channels;
    double hz;
};
const std::vector<KestToneCase>& KestResampledTones();
inline constexpr std::uint32_t kKestToneFrames = 22050;

// What is wrong with the mixer's output of such a case (pulled for more
// than kKestToneFrames frames): each channel within 60 dB of the tone
// (KestToneSnrDb, 64 frames left out at each end), sound up to the tone's
// last frame and silence after it; empty when nothing is.
std::string KestCheckResampledTone(const KestToneCase& tone, const std::vector<std::int16_t>& mix);

// The kinds of WAV samples that play besides plain 8- and 16-bit PCM: a
// format tag (1 PCM, 3 float, 0xFFFE extensible), the sample size and, for
// the extensible tag, the sub-format's tag.
struct KestWaveKind {
    const char* name;
    std::uint16_t tag;
    std::uint16_t bits;
    std::uint16_t subFormat;
};
const std::vector<KestWaveKind>& KestWaveKinds();

// A RIFF WAVE image of `frames` frames of a kind, at 44100 Hz: channel c of
// frame i holds KestWaveValue(i, c), or, with `gains` given, gains[c] x
// KestWaveValue(i, 0); an extensible image carries `mask`.
std::string KestMakeWaveOfKind(const KestWaveKind& kind, std::uint16_t channels, std::uint32_t frames,
                               const std::vector<double>& gains = {}, std::uint32_t mask = 0);
std::int16_t KestWaveValue(std::uint32_t frame, std::uint16_t channel);
// What the mixer plays of such an image of one or two channels, made
// without gains: interleaved left, right (a mono sound on both sides).
std::vector<std::int16_t> KestWaveOfKindHeard(const KestWaveKind& kind, std::uint16_t channels, std::uint32_t frames);
