// Files on file descriptors, for the engine's file layer. Paths are engine
// paths (Shift-JIS, backslashes); they are translated at this boundary.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// An open file; kInvalidFile (all ones) when none.
using FileHandle = int;
inline constexpr FileHandle kInvalidFile = -1;

// Opens an existing regular file for reading and writing. A file that
// cannot be opened with write access (read-only, on a read-only mount, a
// folder) counts as not found: kInvalidFile.
FileHandle OpenExisting(const char* enginePath);
// Creates a file for reading and writing, replacing one of that name; a
// symbolic link at the path is never followed.
FileHandle CreateAlways(const char* enginePath);
void CloseFile(FileHandle file);

// The file's size (files of 4 GiB or more report 0xFFFFFFFF).
std::uint32_t GetFileSize(FileHandle file);
// Byte counts actually moved; short at the end of the file or on an error.
std::uint32_t ReadFile(FileHandle file, void* buffer, std::uint32_t count);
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
bool SetFileTimes(FileHandle file, const FileTimes& times);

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
