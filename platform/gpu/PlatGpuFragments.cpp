/*
 * Keeps the benchmark switch and two running totals in process-wide atomics: each presented frame
 * adds to both totals, and a take swaps them back to zero.
 */
#include "platform/gpu/PlatGpuFragments.h"

#include <atomic>

namespace plat {

namespace {

std::atomic<bool> s_counting{false};
std::atomic<std::uint64_t> s_fragments{0};
std::atomic<std::uint32_t> s_frames{0};

}  // namespace

void SetGpuFragmentCounting(bool on)
{
    s_counting = on;
}

bool GpuFragmentCounting()
{
    return s_counting;
}

void GpuAddFrameFragments(std::uint64_t fragments)
{
    s_fragments += fragments;
    ++s_frames;
}

std::uint64_t GpuTakeFrameFragments(std::uint32_t* frames)
{
    // exchange reads and clears in one step, so no add is lost.
    const std::uint32_t counted = s_frames.exchange(0);
    if (frames) *frames = counted;
    return s_fragments.exchange(0);
}

}  // namespace plat
