// The null device: no pixels, every call recorded, every answer scriptable.
//
// Tests set it up through NullGpu() before the engine loads the library
// (SetGpuBackend("null") or KEST_GPU=null), read the recorded calls as
// lines such as "SetRenderState(7, 0)" (the newest ones: the record is
// bounded, so that a long run on this device keeps its memory flat) and
// script results: library steps
// that fail, device creations that fail by device type and flags, the
// answers of Present and TestCooperativeLevel, a failing Reset or query.
// Like the device the engine was written against, Reset fails while a
// default-pool resource is alive, and a depth clear without a depth buffer
// fails. Surfaces keep their pixels in memory: StretchRect and ColorFill
// work on them, so copies can be checked texel by texel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/gpu/PlatGpuAdapter.h"

namespace plat {

struct NullGpuSetup {
    GpuAdapterDesc adapter = DefaultGpuAdapter("Kest Null Device");
    // 0 LoadLibrary, 1 GetProcAddress, 2 the object's creation.
    bool failLibraryStep[3] = {false, false, false};
    // CreateDevice fails for these (device type, behaviour flags without
    // the multithreaded bit).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> failCreateDevice;
    bool failCreateQuery = false;
    bool failCreateDepthStencil = false;
    bool failCreateVertexBuffer = false;
    bool failCreateIndexBuffer = false;
    bool failGetBackBuffer = false;
    bool failLockBackBuffer = false;
    // Render targets and off-screen surfaces; SetRenderTarget; StretchRect.
    bool failCreateSurface = false;
    bool failSetRenderTarget = false;
    bool failStretchRect = false;
    // Answers, taken one per call; an empty queue answers ok.
    std::deque<GpuResult> presentResults;
    std::deque<GpuResult> cooperativeResults;
    std::deque<GpuResult> resetResults;
    std::deque<GpuResult> queryDataResults;
    std::uint32_t occlusionCount = 0;
    // The vertex bytes behind the last draw (from the stream or the caller).
    std::vector<std::uint8_t> lastVertices;
    // The index bytes of the last indexed draw; its vertices are the ones
    // from the lowest index to the highest.
    std::vector<std::uint8_t> lastIndices;
    // The most calls the record holds: when it is full, its older half is
    // dropped before the next call goes in (0: every call is kept).
    std::size_t keptCalls = std::size_t{1} << 16;
    // Off: nothing is recorded, neither the calls nor the last draw's
    // bytes (a benchmark that times the engine's own work alone).
    bool record = true;
};

// The set-up of the next library load (kept until NullGpuReset).
NullGpuSetup& NullGpu();
// Back to the default set-up; clears the record.
void NullGpuReset();
// The calls made on the object, the device, its surfaces and queries,
// oldest first (at most NullGpu().keptCalls of the newest).
std::vector<std::string>& NullGpuCalls();
// The recorded calls whose text starts with prefix.
std::vector<std::string> NullGpuCallsStartingWith(const std::string& prefix);

}  // namespace plat
