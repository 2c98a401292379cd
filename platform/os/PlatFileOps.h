// File and folder operations by name, for the engine's system utilities.
// Paths are engine paths (Shift-JIS, backslashes), translated here.
#pragma once

#include <cstdint>

namespace plat {

// Whether something matches the path; '*' and '?' are wildcards.
bool PathMatchExists(const char* enginePath);
// The size of a regular file opened for reading; 0 when it cannot be.
std::uint32_t FileSizeForReading(const char* enginePath);
// Copies a regular file over any file at the destination; the copy is
// readable and writable by its owner whatever the source's mode.
bool CopyFileReplace(const char* engineSource, const char* engineDestination);
// Makes one folder; false when it exists already or cannot be made.
bool CreateFolder(const char* enginePath);

}  // namespace plat
