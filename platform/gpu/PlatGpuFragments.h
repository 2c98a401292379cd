// Fragments shaded per presented frame, for benchmarks.
//
// While counting is on, the gl device counts the fragment-shader
// invocations of every frame's draws (from one Present to the next) and
// adds them here at the frame's Present; the count waits for the frame's
// rasterising, so frames timed while counting run slower. The null device
// shades nothing and counts nothing.
#pragma once

#include <cstdint>

namespace plat {

void SetGpuFragmentCounting(bool on);
bool GpuFragmentCounting();

// The device's part: one presented frame and the fragments it shaded.
void GpuAddFrameFragments(std::uint64_t fragments);

// The fragments of the frames presented since the last take, and (in
// *frames) how many frames those were; the sums start again from zero.
std::uint64_t GpuTakeFrameFragments(std::uint32_t* frames);

}  // namespace plat
