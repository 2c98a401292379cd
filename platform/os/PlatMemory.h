// Committed, read-write, zero-filled virtual memory from the OS.
#pragma once

#include <cstddef>

namespace plat {

// Size is rounded up to whole 4096-byte pages. Null on failure.
void* AllocVirtual(std::size_t size);
void FreeVirtual(void* p);

// Gives the whole pages inside [p, p + size) of memory from AllocVirtual
// back to the system; they read as zero when next touched. Returns the
// bytes given back (0 when no whole page lies inside).
std::size_t ReleaseVirtualPages(void* p, std::size_t size);

// Test hook: the next `count` calls of AllocVirtual fail (0 = never).
void FailNextVirtualAllocs(int count);

// Process-wide settings made once at start (heap trimming off).
void StartProcess();

}  // namespace plat
