// Reading an existing file on a file descriptor: the handle, the open, the
// size, the read and the close. Paths are engine paths (Shift-JIS,
// backslashes); they are translated at this boundary.
#pragma once

#include <cstdint>

namespace plat {

// An open file; kInvalidFile (all ones) when none.
using FileHandle = int;
inline constexpr FileHandle kInvalidFile = -1;

// Opens an existing regular file for reading only: data may lie in a
// read-only folder or on a read-only mount. Anything but a regular file (a
// folder, a FIFO, a device, a link to one) counts as not found, and the
// open never waits for a FIFO's writer. Where the file's owner opens it,
// reading leaves its access time as it was.
// Letter case does not matter, as the engine's data names expect: a path
// that does not exist as spelt opens the file whose path is the same
// ignoring ASCII letter case (each missing component the first such entry
// of its folder in byte order); one that exists as spelt always wins.
FileHandle OpenExisting(const char* enginePath);
void CloseFile(FileHandle file);

// The file's size (files of 4 GiB or more report 0xFFFFFFFF).
std::uint32_t GetFileSize(FileHandle file);
// Byte counts actually moved; short at the end of the file or on an error.
std::uint32_t ReadFile(FileHandle file, void* buffer, std::uint32_t count);

}  // namespace plat
