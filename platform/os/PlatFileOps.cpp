/*
 * File operations that take engine paths, translate them with ToOsPath and work on the result with
 * POSIX calls. An empty translation counts as failure, and errors come back as false or 0 without
 * a reason.
 */
#include "platform/os/PlatFileOps.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/os/PlatPath.h"

namespace plat {

bool PathMatchExists(const char* enginePath)
{
    const std::string os = ToOsPath(enginePath);
    if (os.empty()) return false;
    // Only '*' and '?' are wildcards here: brackets match themselves.
    std::string pattern;
    for (char c : os) {
        // A bracket set holding only the bracket matches it literally: "a[1].dat" becomes
        // "a[[]1].dat".
        if (c == '[') {
            pattern += "[[]";
        } else {
            pattern += c;
        }
    }
    glob_t found{};
    // Without escapes a backslash is an ordinary character, and sorting is skipped because only
    // existence matters.
    const int result = glob(pattern.c_str(), GLOB_NOESCAPE | GLOB_NOSORT, nullptr, &found);
    const bool any = result == 0 && found.gl_pathc > 0;
    globfree(&found);
    return any;
}

// The result 0 stands for an empty file as well as one that cannot be opened or is not regular.
// Sizes above 32 bits are capped, so 5 GiB reads as 0xFFFFFFFF.
std::uint32_t FileSizeForReading(const char* enginePath)
{
    const std::string os = ToOsPath(enginePath);
    const int fd = os.empty() ? -1 : open(os.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st {};
    std::uint32_t size = 0;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        size = st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<std::uint32_t>(st.st_size);
    close(fd);
    return size;
}

bool CopyFileReplace(const char* engineSource, const char* engineDestination)
{
    const std::string from = ToOsPath(engineSource);
    const std::string to = ToOsPath(engineDestination);
    if (from.empty() || to.empty()) return false;
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return false;
    }
    // Opening truncates the destination, so this waits until the source has proved to be a
    // readable regular file.
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        // One write may take less than the chunk; `done` marks where the next one continues.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, chunk + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    // A read-only source still gives a copy its owner may write.
    if (fchmod(out, (st.st_mode & 0777) | S_IRUSR | S_IWUSR) != 0) ok = false;
    // Some file systems report a failed write only at close, so its result counts too.
    if (close(out) != 0) ok = false;
    close(in);
    return ok;
}

// Makes one level only: the parent must exist, and a name already taken gives false. The process's
// umask narrows the mode.
bool CreateFolder(const char* enginePath)
{
    const std::string os = ToOsPath(enginePath);
    return !os.empty() && mkdir(os.c_str(), 0777) == 0;
}

}  // namespace plat
