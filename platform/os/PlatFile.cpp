#include "platform/os/PlatFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <string>

#include "platform/os/PlatPath.h"

namespace plat {
namespace {

std::int64_t ToNanoseconds(const timespec& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

timespec FromNanoseconds(std::int64_t ns)
{
    timespec t{};
    t.tv_sec = static_cast<time_t>(ns / 1000000000);
    t.tv_nsec = static_cast<long>(ns % 1000000000);
    if (t.tv_nsec < 0) {
        t.tv_nsec += 1000000000;
        t.tv_sec -= 1;
    }
    return t;
}

// FolderLock's pause between tries (the test seam; null: a real sleep).
std::atomic<FolderLockPause> g_folderLockPause{nullptr};

// The private temporary folder, made once.
std::mutex g_tempMutex;
std::string g_tempOsFolder;
bool g_tempTried = false;

void RemoveTempFolder()
{
    if (g_tempOsFolder.empty()) return;
    if (DIR* dir = opendir(g_tempOsFolder.c_str())) {
        while (dirent* e = readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            unlink((g_tempOsFolder + "/" + e->d_name).c_str());
        }
        closedir(dir);
    }
    rmdir(g_tempOsFolder.c_str());
}

// Opens a regular file with the given access. Only a regular file is
// opened at all (a device is never opened, a FIFO never waited for): it is
// looked at first, and once more through the open descriptor. O_NOATIME
// where the owner may, so that reading leaves the file's times.
int OpenRegular(const std::string& os, int access, int* error)
{
    if (os.empty()) {
        *error = ENOENT;
        return -1;
    }
    struct stat st {};
    if (stat(os.c_str(), &st) != 0) {
        *error = errno;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    const int flags = access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd;
    do {
        fd = open(os.c_str(), flags | O_NOATIME);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EPERM) {
        do {
            fd = open(os.c_str(), flags);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        return -1;
    }
    // From here on reads wait for their bytes as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// ASCII letters folded to lower case; every other byte (UTF-8 included) as
// it is, the rule of the PACK archive's keys.
bool SameIgnoringCase(const char* a, const std::string& b)
{
    std::size_t i = 0;
    for (; a[i] && i < b.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        if (fold(x) != fold(y)) return false;
    }
    return a[i] == 0 && i == b.size();
}

// The entry of a folder that is `name` ignoring letter case, the first in
// byte order when several are; false when none is.
bool FindIgnoringCase(const std::string& folder, const std::string& name, std::string* spelt)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (!SameIgnoringCase(e->d_name, name)) continue;
        if (!found || *spelt > e->d_name) *spelt = e->d_name;
        found = true;
    }
    closedir(dir);
    return found;
}

// The path as the disk spells it: each component that does not exist as
// given becomes the entry of its folder with the same name ignoring letter
// case. Empty when some component has no such entry.
std::string MatchLetterCase(const std::string& os)
{
    std::string out;
    for (std::size_t at = 0; at <= os.size();) {
        std::size_t cut = os.find('/', at);
        if (cut == std::string::npos) cut = os.size();
        std::string part = os.substr(at, cut - at);
        struct stat st {};
        const bool special = part.empty() || part == "." || part == "..";
        if (!special && lstat((out + part).c_str(), &st) != 0) {
            const std::string folder = out.empty() ? "." : out;
            if (!FindIgnoringCase(folder, part, &part)) return {};
        }
        out += part;
        if (cut < os.size()) out += '/';
        at = cut + 1;
    }
    return out;
}

// OpenRegular of the path as spelt, else of the path the disk spells the
// same ignoring letter case, as the engine's data is named.
int OpenIgnoringCase(const std::string& os, int access, int* error)
{
    const int fd = OpenRegular(os, access, error);
    if (fd >= 0 || (*error != ENOENT && *error != ENOTDIR)) return fd;
    const std::string matched = MatchLetterCase(os);
    if (matched.empty() || matched == os) return fd;
    return OpenRegular(matched, access, error);
}

// The folder and the last component of an OS path.
void SplitPath(const std::string& os, std::string* folder, std::string* name)
{
    const std::size_t cut = os.rfind('/');
    *folder = cut == std::string::npos ? "." : (cut == 0 ? "/" : os.substr(0, cut));
    *name = cut == std::string::npos ? os : os.substr(cut + 1);
}

// A folder opened to work in by name; closes itself.
struct OpenFolder {
    int fd;
    explicit OpenFolder(const std::string& folder) : fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~OpenFolder()
    {
        if (fd >= 0) close(fd);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
};

constexpr const char* kTemporaryMark = ".tmp";

}  // namespace

FileHandle OpenExisting(const char* enginePath)
{
    int error = 0;
    return OpenIgnoringCase(ToOsPath(enginePath), O_RDONLY, &error);
}

FileHandle OpenExistingForUpdate(const char* enginePath)
{
    const std::string os = ToOsPath(enginePath);
    int error = 0;
    const int fd = OpenIgnoringCase(os, O_RDWR, &error);
    if (fd >= 0 || (error != EACCES && error != EROFS && error != EPERM && error != ETXTBSY)) return fd;
    return OpenIgnoringCase(os, O_RDONLY, &error);
}

FileHandle CreateAlways(const char* enginePath)
{
    const std::string os = ToOsPath(enginePath);
    if (os.empty()) return kInvalidFile;
    int fd;
    do {
        fd = open(os.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return kInvalidFile;
    // Only a regular file is written: a FIFO or a device of that name is
    // never filled until it blocks.
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return kInvalidFile;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void CloseFile(FileHandle file)
{
    if (file != kInvalidFile) close(file);
}

std::uint32_t GetFileSize(FileHandle file)
{
    struct stat st {};
    if (file == kInvalidFile || fstat(file, &st) != 0 || st.st_size < 0) return 0;
    if (static_cast<std::uint64_t>(st.st_size) > 0xFFFFFFFFu) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(st.st_size);
}

std::uint32_t ReadFile(FileHandle file, void* buffer, std::uint32_t count)
{
    if (file == kInvalidFile) return 0;
    auto* p = static_cast<unsigned char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        const ssize_t n = read(file, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::uint32_t>(n);
    }
    return done;
}

std::uint32_t WriteFile(FileHandle file, const void* buffer, std::uint32_t count)
{
    if (file == kInvalidFile) return 0;
    const auto* p = static_cast<const unsigned char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        const ssize_t n = write(file, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::uint32_t>(n);
    }
    return done;
}

bool SetFilePosition(FileHandle file, std::uint64_t position)
{
    if (file == kInvalidFile || position > static_cast<std::uint64_t>(INT64_MAX)) return false;
    return lseek(file, static_cast<off_t>(position), SEEK_SET) >= 0;
}

std::uint64_t GetFilePosition(FileHandle file)
{
    if (file == kInvalidFile) return 0;
    const off_t at = lseek(file, 0, SEEK_CUR);
    return at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

bool GetFileTimes(FileHandle file, FileTimes* times)
{
    struct stat st {};
    if (file == kInvalidFile || fstat(file, &st) != 0) return false;
    times->creation = ToNanoseconds(st.st_ctim);
    times->lastAccess = ToNanoseconds(st.st_atim);
    times->lastWrite = ToNanoseconds(st.st_mtim);
    return true;
}

bool SetFileTimes(FileHandle file, const FileTimes& times)
{
    if (file == kInvalidFile) return false;
    // Setting them anew would still stamp the change time (and on a file
    // the program may not write, fail): only a file whose times moved is
    // touched.
    FileTimes now{};
    if (GetFileTimes(file, &now) && now.lastAccess == times.lastAccess && now.lastWrite == times.lastWrite) return true;
    const timespec both[2] = {FromNanoseconds(times.lastAccess), FromNanoseconds(times.lastWrite)};
    return futimens(file, both) == 0;
}

int ReadOutsideFile(const char* enginePath, void* buffer, std::size_t limit, std::size_t* size)
{
    *size = 0;
    int error = 0;
    const int fd = OpenRegular(ToOsPath(enginePath), O_RDONLY, &error);
    if (fd < 0) return error;
    auto* p = static_cast<unsigned char*>(buffer);
    while (*size < limit) {
        const ssize_t n = read(fd, p + *size, limit - *size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        *size += static_cast<std::size_t>(n);
    }
    close(fd);
    return error;
}

int ReplaceOutsideFile(const char* enginePath, const void* data, std::size_t size)
{
    std::string folder, name;
    SplitPath(ToOsPath(enginePath), &folder, &name);
    if (name.empty() || name == "." || name == "..") return EINVAL;
    const OpenFolder dir(folder);
    if (dir.fd < 0) return errno;

    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = name + kTemporaryMark + ".";
        for (int i = 0; i < 8; ++i) temp += kLetters[random() % (sizeof kLetters - 1)];
        fd = openat(dir.fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return errno;
    errno = EFBIG;
    bool written =
        size <= 0xFFFFFFFFu && WriteFile(fd, data, static_cast<std::uint32_t>(size)) == size && fsync(fd) == 0;
    int error = written ? 0 : errno;
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && renameat(dir.fd, temp.c_str(), dir.fd, name.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlinkat(dir.fd, temp.c_str(), 0);
        return error;
    }
    // The rename itself reaches the disk with the folder.
    fsync(dir.fd);
    return 0;
}

void RemoveLeftOverTemporaries(const char* enginePath)
{
    std::string folder, name;
    SplitPath(ToOsPath(enginePath), &folder, &name);
    if (name.empty()) return;
    const std::string exact = name + kTemporaryMark;
    const std::string prefix = exact + ".";
    const OpenFolder dir(folder);
    if (dir.fd < 0) return;
    const int listing = fcntl(dir.fd, F_DUPFD_CLOEXEC, 0);
    DIR* entries = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!entries) {
        if (listing >= 0) close(listing);
        return;
    }
    while (dirent* e = readdir(entries)) {
        const std::string entry = e->d_name;
        // A folder of that name is no temporary of ours and stays.
        if (entry == exact || entry.compare(0, prefix.size(), prefix) == 0) unlinkat(dir.fd, e->d_name, 0);
    }
    closedir(entries);
}

int MoveOutsideFileAside(const char* enginePath, std::string* newPath)
{
    const std::string os = ToOsPath(enginePath);
    if (os.empty()) return ENOENT;
    for (int n = 1; n <= 9; ++n) {
        const std::string aside = os + ".bad" + (n == 1 ? std::string() : std::to_string(n));
        int moved = renameat2(AT_FDCWD, os.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace rename: a new link
            // fails the same way on a name that is taken.
            moved = link(os.c_str(), aside.c_str());
            if (moved == 0) unlink(os.c_str());
        }
        if (moved == 0) {
            *newPath = ToEnginePath(aside);
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

FolderLock::FolderLock(const char* engineFolder, int waitMs)
{
    const std::string os = ToOsPath(engineFolder);
    const int fd = os.empty() ? -1 : open(os.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error_ = os.empty() ? ENOENT : errno;
        return;
    }
    // Tries kFolderLockPauseMs apart until `waitMs` of pauses have
    // passed. The waiting is counted in pauses, so a machine too loaded to
    // wake on time waits longer, never shorter.
    const FolderLockPause pause = g_folderLockPause.load();
    for (int waited = 0;; waited += kFolderLockPauseMs) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= waitMs) break;
        if (pause) {
            pause(kFolderLockPauseMs);
        } else {
            const timespec sleep{0, kFolderLockPauseMs * 1000L * 1000L};
            nanosleep(&sleep, nullptr);
        }
    }
    error_ = errno;
    close(fd);
}

void SetFolderLockPause(FolderLockPause pause)
{
    g_folderLockPause.store(pause);
}

FolderLock::~FolderLock()
{
    if (fd_ >= 0) close(fd_);
}

bool FindStoredName(const char* enginePath, std::string* storedName)
{
    std::string os = ToOsPath(enginePath);
    if (os.empty() || os.back() == '/') return false;
    const std::size_t cut = os.rfind('/');
    const std::string folder = cut == std::string::npos ? "." : (cut == 0 ? "/" : os.substr(0, cut));
    const std::string name = cut == std::string::npos ? os : os.substr(cut + 1);
    if (name.empty()) return false;

    struct stat st {};
    if (lstat(os.c_str(), &st) == 0) {
        *storedName = ToEnginePath(name);
        return true;
    }
    // Names are looked up without regard to letter case, as the engine's
    // data names expect; the answer is the spelling on disk.
    std::string spelt;
    if (!FindIgnoringCase(folder, name, &spelt)) return false;
    *storedName = ToEnginePath(spelt);
    return true;
}

std::string TempFolder()
{
    std::lock_guard<std::mutex> hold(g_tempMutex);
    if (!g_tempTried) {
        g_tempTried = true;
        std::string base;
        if (const char* env = std::getenv("TMPDIR"); env && env[0] == '/') base = env;
        if (base.empty()) base = "/tmp";
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        std::string pattern = base + "/kest-XXXXXX";
        if (mkdtemp(pattern.data())) {
            g_tempOsFolder = pattern;
            std::atexit(RemoveTempFolder);
        }
    }
    if (g_tempOsFolder.empty()) return {};
    return ToEnginePath(g_tempOsFolder) + "\\";
}

}  // namespace plat
