// Files on file descriptors, for the engine's file layer: the reads of
// PlatFileRead.h and the outside files of PlatOutsideFile.h, and beside
// them the writes, positions, times and names. Paths are engine paths
// (Shift-JIS, backslashes); they are translated at this boundary.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/PlatFileRead.h"
#include "platform/os/PlatOutsideFile.h"

namespace plat {

// The same for a handle that may also be written through: read-write where
// the file may be written, read-only otherwise (writes then move nothing).
FileHandle OpenExistingForUpdate(const char* enginePath);
// Creates a file for reading and writing, replacing one of that name; a
// symbolic link at the path is never followed, and a FIFO or a device of
// that name is not opened (kInvalidFile).
FileHandle CreateAlways(const char* enginePath);

// The bytes actually written; short on an error.
std::uint32_t WriteFile(FileHandle file, const void* buffer, std::uint32_t count);
bool SetFilePosition(FileHandle file, std::uint64_t position);
std::uint64_t GetFilePosition(FileHandle file);

// The three times of a file, in nanoseconds since 1970. Linux has no
// settable creation time: it is read as the change time and never written.
struct FileTimes {
    std::int64_t creation;
    std::int64_t lastAccess;
    std::int64_t lastWrite;
};
bool GetFileTimes(FileHandle file, FileTimes* times);
// Puts the access and write times back; nothing is touched (and true is
// returned) when the file still has them.
bool SetFileTimes(FileHandle file, const FileTimes& times);

// Test seam: what FolderLock calls for each pause between two tries (it
// is given the pause's milliseconds); null: a real sleep.
using FolderLockPause = void (*)(int ms);
void SetFolderLockPause(FolderLockPause pause);

// The name the last component of a path has on disk, when the path names
// something that exists; false otherwise (also for a path that ends in a
// separator).
bool FindStoredName(const char* enginePath, std::string* storedName);

// The process's own temporary folder in engine form with a trailing
// backslash: a folder only this process's user can enter, made on first use
// under $TMPDIR (or /tmp) with an unpredictable name, and removed with its
// files when the process ends. Empty when it cannot be made.
std::string TempFolder();

}  // namespace plat
