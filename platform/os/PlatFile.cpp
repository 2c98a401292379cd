#include "platform/os/PlatFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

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

}  // namespace

FileHandle OpenExisting(const char* enginePath)
{
    const std::string os = ToOsPath(enginePath);
    if (os.empty()) return kInvalidFile;
    int fd;
    do {
        fd = open(os.c_str(), O_RDWR | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return kInvalidFile;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return kInvalidFile;
    }
    return fd;
}

FileHandle CreateAlways(const char* enginePath)
{
    const std::string os = ToOsPath(enginePath);
    if (os.empty()) return kInvalidFile;
    int fd;
    do {
        fd = open(os.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? kInvalidFile : fd;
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
    const timespec both[2] = {FromNanoseconds(times.lastAccess), FromNanoseconds(times.lastWrite)};
    return futimens(file, both) == 0;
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
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (dirent* e = readdir(dir)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            *storedName = ToEnginePath(e->d_name);
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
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
