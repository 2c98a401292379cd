// Frame captures for whole-program test runs.
//
// KEST_SHOT=DIR:F1,F2,... makes the device write its back buffer as
// DIR/shot_NNNNNN.png at the frames listed (frame n = the n-th Present),
// just before the frame is presented.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// Replaces the plan read from KEST_SHOT (same syntax; null or empty: none)
// and restarts the frame count.
void SetGpuShotPlan(const char* plan);

// Counts one presented frame; true when this frame is to be captured, with
// the file to write.
bool GpuShotDue(std::string* path);

// Writes 0xAARRGGBB pixels (top row first) as an RGB PNG file.
bool GpuWritePng(const std::string& path, const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height);

}  // namespace plat
