// Files on file descriptors, for the engine's file layer. Paths are engine
// paths (Shift-JIS, backslashes); they are translated at this boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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
// The same for a handle that may also be written through: read-write where
// the file may be written, read-only otherwise (writes then move nothing).
FileHandle OpenExistingForUpdate(const char* enginePath);
// Creates a file for reading and writing, replacing one of that name; a
// symbolic link at the path is never followed, and a FIFO or a device of
// that name is not opened (kInvalidFile).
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
// Puts the access and write times back; nothing is touched (and true is
// returned) when the file still has them.
bool SetFileTimes(FileHandle file, const FileTimes& times);

// Files outside the data: the game's own tables and score file, named by
// relative or absolute paths in engine form. Each answer is 0 or an errno
// value: ENOENT when nothing is there, EISDIR for a folder, EINVAL for
// anything else that is not a regular file (a FIFO, a device, a link to
// one); no call waits for a FIFO's writer.
//
// Reads at most `limit` bytes of the file into `buffer`; *size is the count
// read (ask for one byte more than expected to tell a longer file apart).
int ReadOutsideFile(const char* enginePath, void* buffer, std::size_t limit, std::size_t* size);
// Replaces the file whole: the bytes go to a fresh temporary file beside it
// ("<name>.tmp.<random>"), created exclusively and never through a link,
// flushed to disk and then renamed over the file. On failure the old file
// is as it was and no temporary stays.
int ReplaceOutsideFile(const char* enginePath, const void* data, std::size_t size);
// Removes the temporaries that a writer of that file left when it was
// killed (and a link planted under such a name); call it only while
// holding the folder's lock, so that no live writer's file goes.
void RemoveLeftOverTemporaries(const char* enginePath);
// Renames the file to the first free name of "<path>.bad", "<path>.bad2"
// ... "<path>.bad9", never replacing one; *newPath is the name taken.
int MoveOutsideFileAside(const char* enginePath, std::string* newPath);

// How long FolderLock waits for another holder, and how often it tries.
// The holder reads and replaces one small file; five seconds cover that
// on a slow or busy disk many times over.
inline constexpr int kFolderLockWaitMs = 5000;
inline constexpr int kFolderLockPauseMs = 10;

// An exclusive lock on a folder, so that two programs never interleave
// their read-modify-write of a file in it. It waits up to `waitMs` for
// another holder (0: one try); held() is false when the lock could not be
// had, and error() is EWOULDBLOCK when another held it all that time.
class FolderLock {
public:
    explicit FolderLock(const char* engineFolder, int waitMs = kFolderLockWaitMs);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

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
