// Committed, read-write, zero-filled virtual memory from the OS.
#pragma once

#include <cstddef>

namespace plat {

// Size is rounded up to whole 4096-byte pages. Null on failure.
void* AllocVirtual(std::size_t size);
void FreeVirtual(void* p);

// Test hook: the next `count` calls of AllocVirtual fail (0 = never).
void FailNextVirtualAllocs(int count);

// Process-wide settings made once at start (heap trimming off).
void StartProcess();

}  // namespace plat
