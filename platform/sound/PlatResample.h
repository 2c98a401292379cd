// Sounds recorded at another rate than the mixer's are converted once, when
// they are made, to the mixer's 44100 Hz by a band-limited resampler, so
// that they play without the aliasing of a per-sample interpolation and
// keep their timing: the converted sound starts at the same instant as the
// original and lasts as long.
#pragma once

#include <cstdint>

#include "platform/sound/PlatSound.h"

namespace plat {

// How many frames `frames` frames at `rate` become at kMixRate (rounded to
// the nearest frame).
std::uint64_t MixRateFrames(std::uint64_t frames, std::uint32_t rate);

// Converts `frames` PCM frames of `format` (8-bit unsigned or 16-bit
// signed, one or two channels, 100 to 200000 Hz) into MixRateFrames(frames,
// rate) 16-bit frames of the same channel count at kMixRate, written to
// `out`. The pass band reaches 95 % of the lower of the two Nyquist
// frequencies; what lies above the mixer's is removed, not folded back.
// False when the format is none of those or the resampler cannot be made.
bool ResampleToMixRate(const void* samples, std::uint64_t frames, const SoundFormat& format, std::int16_t* out);

}  // namespace plat
