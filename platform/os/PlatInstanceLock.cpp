#include "platform/os/PlatInstanceLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os/PlatText.h"

namespace plat {

struct InstanceLock {
    int fd = -1;
};

namespace {

// Whether `st` is a folder of this user that no one else may write into.
bool IsPrivateFolder(const struct stat& st, uid_t uid)
{
    return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 022) == 0;
}

// Makes `path` as a folder of this user's (mode 0700) when it is missing,
// then checks it is one: a real folder, no link, ours, private. An empty
// answer says why not in `why`.
bool MakePrivateFolder(const std::string& path, uid_t uid, std::string* why)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        *why = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        *why = path + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        *why = path + " is a link";
        return false;
    }
    if (!IsPrivateFolder(st, uid)) {
        *why = path + (st.st_uid != uid ? " belongs to another user" : " is not a private folder of this user");
        return false;
    }
    return true;
}

// The home folder: $HOME when it is an absolute path, else the account's.
std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    if (const passwd* account = getpwuid(getuid()); account && account->pw_dir) return account->pw_dir;
    return {};
}

// The user's own folder for the lock: $XDG_RUNTIME_DIR when it is set and
// a private folder of this user's, else <home>/.cache/kest. Another user
// can neither make it first nor point it elsewhere. Empty, with the reason
// on standard error, when there is none.
std::string LockFolder()
{
    const uid_t uid = getuid();
    std::string why;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0]) {
        struct stat st;
        if (runtime[0] == '/' && stat(runtime, &st) == 0 && IsPrivateFolder(st, uid)) return runtime;
        std::fprintf(stderr, "lock: XDG_RUNTIME_DIR=%s is not a private folder of this user; not used\n", runtime);
    }
    const std::string home = HomeFolder();
    if (home.empty()) {
        std::fprintf(stderr, "lock: no home folder for the lock of this user\n");
        return {};
    }
    const std::string cache = home + "/.cache";
    const std::string folder = cache + "/kest";
    struct stat st;
    const bool cacheExists = stat(cache.c_str(), &st) == 0;
    if ((!cacheExists && !MakePrivateFolder(cache, uid, &why)) || !MakePrivateFolder(folder, uid, &why)) {
        std::fprintf(stderr, "lock: cannot use the lock folder: %s\n", why.c_str());
        return {};
    }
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
    if (fd < 0) {
        std::fprintf(stderr, "lock: cannot make %s: %s\n", path.c_str(), std::strerror(errno));
        return nullptr;
    }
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
