// Files outside the data: a program's own tables and score file, named by
// relative or absolute paths in engine form, read and replaced whole, and
// the folder lock that keeps two programs from interleaving their
// read-modify-write of one of them. Each answer is 0 or an errno value:
// ENOENT when nothing is there, EISDIR for a folder, EINVAL for anything
// else that is not a regular file (a FIFO, a device, a link to one); no
// call waits for a FIFO's writer.
#pragma once

#include <cstddef>
#include <string>

namespace plat {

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

}  // namespace plat
