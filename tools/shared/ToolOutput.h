// Output files of the data tools, written so that an output folder shared
// with other users cannot redirect them: every file is first written to a
// fresh temporary name, created exclusively and never through a link, and
// then renamed over the target; folders under an extraction root are
// walked one component at a time without following links. Header-only:
// each tool is one program of its own.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace tool {

// An open folder; closes itself.
class Folder {
public:
    explicit Folder(int fd = -1) : fd_(fd) {}
    ~Folder()
    {
        if (fd_ >= 0) close(fd_);
    }
    Folder(Folder&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Folder& operator=(Folder&& other) noexcept
    {
        if (this != &other) {
            if (fd_ >= 0) close(fd_);
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int fd() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

// Writes `size` bytes as `name` inside `folder`: a temporary
// "<name>.<random>.part" made with O_EXCL | O_NOFOLLOW, then a rename.
// On any failure nothing of the temporary stays behind; `error` says what
// went wrong.
inline bool WriteFileIn(int folder, const std::string& name, const void* data, std::size_t size, std::string* error)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = name + ".";
        for (int i = 0; i < 8; ++i) temp += kLetters[random() % (sizeof kLetters - 1)];
        temp += ".part";
        fd = openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    const auto* p = static_cast<const char*>(data);
    std::size_t done = 0;
    bool written = true;
    while (done < size) {
        const ssize_t n = write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written = false;
            *error = n < 0 ? std::strerror(errno) : "short write";
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (close(fd) != 0 && written) {
        written = false;
        *error = std::strerror(errno);
    }
    if (written && renameat(folder, temp.c_str(), folder, name.c_str()) != 0) {
        written = false;
        *error = std::strerror(errno);
    }
    if (!written) unlinkat(folder, temp.c_str(), 0);
    return written;
}

// The same for a path given by the person running the tool; its folder is
// taken as given.
inline bool WriteFileAtPath(const std::string& path, const void* data, std::size_t size, std::string* error)
{
    const std::size_t cut = path.rfind('/');
    const std::string folder = cut == std::string::npos ? "." : (cut == 0 ? "/" : path.substr(0, cut));
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (name.empty() || name == "." || name == "..") {
        *error = "not a file name";
        return false;
    }
    const Folder dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok()) {
        *error = std::strerror(errno);
        return false;
    }
    return WriteFileIn(dir.fd(), name, data, size, error);
}

// Opens (making where missing) the folder `components` below `root`, one
// component at a time; a component that is a link, or not a folder, fails
// the walk before anything is made inside or beyond it.
inline Folder OpenFolderBelow(int root, const std::vector<std::string>& components, std::string* error)
{
    Folder at(fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (const std::string& c : components) {
        if (!at.ok()) break;
        if (mkdirat(at.fd(), c.c_str(), 0777) != 0 && errno != EEXIST) {
            *error = c + ": " + std::strerror(errno);
            return Folder();
        }
        Folder next(openat(at.fd(), c.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.ok()) {
            *error = c + (errno == ELOOP || errno == ENOTDIR ? ": a link or not a folder"
                                                             : ": " + std::string(std::strerror(errno)));
            return Folder();
        }
        at = std::move(next);
    }
    return at;
}

// Whether text holds a control character (below 0x20, or 0x7F).
inline bool HasControlCharacter(const std::string& text)
{
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return true;
    }
    return false;
}

// Text safe to print on a terminal: control characters as \xNN.
inline std::string Printable(const std::string& text)
{
    std::string out;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace tool
