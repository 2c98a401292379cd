// The engine's sound units in hundredths of a decibel. Volume is a
// percentage (100 = full, 0 and below silent): -(100 - v) squared. Pan runs
// from -100 (left only) to 100 (right only): p squared with p's sign. The
// square is computed directly in double and truncated toward zero, which
// gives exactly -2500 at 50 per cent.
#pragma once

#include <cstdint>

inline std::int32_t KestVolumeToHundredthsDb(float percent)
{
    if (percent > 100.0f) return 0;
    if (percent < 0.0f) return -10000;
    const double d = 100.0 - static_cast<double>(percent);
    return -static_cast<std::int32_t>(d * d);
}

inline std::int32_t KestPanToHundredthsDb(float pan)
{
    if (pan > 100.0f) return 10000;
    if (pan < -100.0f) return -10000;
    const double p = static_cast<double>(pan);
    const std::int32_t square = static_cast<std::int32_t>(p * p);
    return pan > 0.0f ? square : pan < 0.0f ? -square : 0;
}
