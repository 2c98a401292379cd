#include "platform/os/PlatInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/os/PlatText.h"

namespace plat {

struct InstanceLock {
    int fd = -1;
};

namespace {

// A folder only this user can reach: $XDG_RUNTIME_DIR when it is set and
// ours, else <tmp>/kest-<uid>, made 0700 and checked to be ours and no link.
std::string LockFolder()
{
    const uid_t uid = getuid();
    struct stat st;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        if (runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid) return runtime;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/kest-" + std::to_string(uid);
    mkdir(folder.c_str(), 0700);
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & 077) != 0)
        return {};
    return folder;
}

// The title as a file name: UTF-8, with separators and control bytes
// replaced, so no title can point the lock elsewhere.
std::string LockFileName(const char* sjisName)
{
    std::string name = Cp932ToUtf8(sjisName);
    for (char& c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || u < 0x20 || u == 0x7F) c = '_';
    }
    if (name.empty() || name == "." || name == "..") name = "_" + name;
    return name + ".lock";
}

}  // namespace

InstanceLock* CreateInstanceLock(const char* sjisName)
{
    const std::string folder = LockFolder();
    if (folder.empty()) return nullptr;
    const std::string path = folder + "/" + LockFileName(sjisName);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    InstanceLock* lock = new InstanceLock;
    lock->fd = fd;
    return lock;
}

bool TryInstanceLock(InstanceLock* lock)
{
    return lock && flock(lock->fd, LOCK_EX | LOCK_NB) == 0;
}

void CloseInstanceLock(InstanceLock* lock)
{
    if (!lock) return;
    close(lock->fd);  // also releases the lock
    delete lock;
}

}  // namespace plat
