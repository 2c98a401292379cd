// Loopback helpers for the socket and session tests: plain POSIX sockets
// on 127.0.0.1 only, every wait bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace sockfix {

inline constexpr int kWaitMs = 5000;

// A listening socket on a free port of a loopback address (127.0.0.1
// unless another, say "127.0.0.2", is given).
struct Listener {
    int fd = -1;
    std::uint16_t port = 0;
    explicit Listener(const char* address = "127.0.0.1")
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &sa.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(fd, 64);
        socklen_t len = sizeof sa;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
    }
    ~Listener() { ::close(fd); }
    // The next connection, or -1 after the wait.
    int Accept(int ms = kWaitMs) const
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return -1;
        return ::accept(fd, nullptr, nullptr);
    }
};

// A free loopback TCP port (bound and released at once).
inline std::uint16_t FreePort()
{
    Listener l;
    return l.port;
}

// Listens through `listen` on a free loopback port: another program may
// take a port between its release and the listen, so a few are tried. The
// port listened on, 0 for none.
template <class Listen>
std::uint16_t ListenOnFreePort(Listen listen)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::uint16_t port = FreePort();
        if (listen(port)) return port;
    }
    return 0;
}

// A connection to the loopback port; from the loopback address `from`
// (say "127.1.2.3") when given. Without `wait` the connect is only started.
inline int Connect(std::uint16_t port, const char* from = nullptr, bool wait = true)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | (wait ? 0 : SOCK_NONBLOCK), 0);
    if (from) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        if (::inet_pton(AF_INET, from, &source.sin_addr) != 1 ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 && (wait || errno != EINPROGRESS)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Up to `count` bytes, until the peer closes or nothing comes for `ms`.
inline std::string Read(int fd, std::size_t count, int ms = kWaitMs)
{
    std::string out;
    char buffer[4096];
    while (out.size() < count) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) break;
        const std::size_t want = count - out.size() < sizeof buffer ? count - out.size() : sizeof buffer;
        const ssize_t n = ::recv(fd, buffer, want, 0);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace sockfix
