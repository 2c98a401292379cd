// The engine the network fuzz targets run on: the heap, and the session
// class whose handler takes the session layer's events.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "KestManagerStart.h"
#include "KestMemory.h"
#include "KestNetwork.h"
#include "KestSystem.h"
#include "KestWorkArea.h"

namespace netfuzz {

// The heap in use once the classes have started.
inline u32 Start()
{
    static const u32 baseline = [] {
        if (!KestSystem::ReserveWorkArea()) abort();
        KestSystem::WriteDefaults(nullptr);
        if (!KestStartManager(KestMemory::Initialize) || !KestMemory::SetWorkArea(64u << 20, true)) abort();
        if (!KestStartManager(KestNetwork::Initialize)) abort();
        std::atexit([] { KestNetwork::Finalize(); });
        return KestMemory::GetBlock()->used;
    }();
    return baseline;
}

// The heap must be back where it was, its guard words whole.
inline void ExpectHeapAt(u32 baseline, const char* what)
{
    if (KestMemory::GetBlock()->used != baseline || !KestMemory::CheckGuard()) {
        std::fprintf(stderr, "%s: engine heap %u bytes in use (%u before) or a guard broken\n", what,
                     KestMemory::GetBlock()->used, baseline);
        abort();
    }
    KestMemory::MergeFreeBlocks();
}

}  // namespace netfuzz
