// Free functions over the operating system offered to applications.
// Paths are Shift-JIS engine paths in caller buffers of
// KEST_UTILITY_PATH_SIZE bytes.
#pragma once

#include "KestTypes.h"

inline constexpr u32 KEST_UTILITY_PATH_SIZE = 256;

// Rebuilds a path with the spelling each component has on disk. A path
// without a backslash comes back unchanged; components that do not exist
// (and a trailing backslash) are left out.
void ExpandLongPathName(const char* path, char* out);

// The last path separator of a Shift-JIS path ('\\', and '/' when asked),
// skipping trail bytes of two-byte characters; null when there is none.
const char* PathFindLastSeparator(const char* path, bool slashToo);
