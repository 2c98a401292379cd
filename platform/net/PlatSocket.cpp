/*
 * Wraps POSIX sockets behind calls that report failure through their return value and leave a
 * translated error number in a thread-local variable. Sockets registered for event selection share
 * one mutex-guarded list: PollSocketEvents posts an event and sets its latch, and AcceptSocket,
 * RecvSome or a SendSome that would block opens that latch again. Overlapped transfers wait in a
 * per-thread list until RunCompletions moves them on, which the clock's sleeps reach through the
 * alertable hook. Reverse lookups can run on detached threads that share a fixed table of slots
 * under a second mutex.
 */
#include "platform/net/PlatSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/os/PlatClock.h"
#include "platform/os/PlatPumpHook.h"

namespace plat {
namespace {

// A successful call does not reset this to 0, and a started overlapped transfer writes 997 here,
// so the value has meaning only right after a call that sets it.
thread_local int t_lastError = 0;

// errno and resolver codes as the documented socket error numbers.
int MapErrno(int e)
{
    switch (e) {
        case 0: return 0;
        case EINTR: return 10004;
        case EBADF: return 10009;
        case EACCES:
        case EPERM: return 10013;
        case EFAULT: return 10014;
        case EINVAL: return 10022;
        case EMFILE:
        case ENFILE: return 10024;
        case EAGAIN: return kErrWouldBlock;
        case EINPROGRESS: return 10036;
        case EALREADY: return 10037;
        case ENOTSOCK: return 10038;
        case EDESTADDRREQ: return 10039;
        case EMSGSIZE: return 10040;
        case EPROTOTYPE: return 10041;
        case ENOPROTOOPT: return 10042;
        case EPROTONOSUPPORT: return 10043;
        case ESOCKTNOSUPPORT: return 10044;
        case EOPNOTSUPP: return 10045;
        case EPFNOSUPPORT: return 10046;
        case EAFNOSUPPORT: return 10047;
        case EADDRINUSE: return 10048;
        case EADDRNOTAVAIL: return 10049;
        case ENETDOWN: return 10050;
        case ENETUNREACH: return 10051;
        case ENETRESET: return 10052;
        case ECONNABORTED: return kErrConnAborted;
        case ECONNRESET:
        // MSG_NOSIGNAL turns a send to a vanished peer into EPIPE, which callers then see as the
        // same reset as ECONNRESET.
        case EPIPE: return kErrConnReset;
        case ENOBUFS:
        case ENOMEM: return 10055;
        case EISCONN: return 10056;
        case ENOTCONN: return 10057;
        case ESHUTDOWN: return 10058;
        case ETOOMANYREFS: return 10059;
        case ETIMEDOUT: return 10060;
        case ECONNREFUSED: return 10061;
        case ELOOP: return 10062;
        case ENAMETOOLONG: return 10063;
        case EHOSTDOWN: return 10064;
        case EHOSTUNREACH: return 10065;
        case ENOTEMPTY: return 10066;
        case EUSERS: return 10068;
        case EDQUOT: return 10069;
        case ESTALE: return 10070;
        case EREMOTE: return 10071;
        // An errno without a row still gives a nonzero number, so a failure cannot be mistaken for
        // success; only errno 0 maps to 0.
        default: return 10107;
    }
}

// Takes the resolver's own h_errno value, which is numbered apart from errno and so needs its own
// table.
int MapResolver(int h)
{
    switch (h) {
        case HOST_NOT_FOUND: return 11001;
        case TRY_AGAIN: return 11002;
        case NO_RECOVERY: return 11003;
        case NO_DATA: return 11004;
        default: return 11003;
    }
}

// Reads errno as it stands at the call. The constant false lets callers write a success test
// followed by || FailErrno(), which records the error only when the test fails.
bool FailErrno()
{
    t_lastError = MapErrno(errno);
    return false;
}

// Cuts text that is too long and still ends it with a zero: a size of 256 keeps at most 255
// characters. A null source gives an empty string.
void CopyBounded(char* dst, int size, const char* src)
{
    std::snprintf(dst, static_cast<size_t>(size), "%s", src ? src : "");
}

void CopyHost(const hostent& h, HostEntry* out)
{
    std::memset(out, 0, sizeof *out);
    CopyBounded(out->name, kHostText, h.h_name);
    for (char** a = h.h_aliases; a && *a && out->aliasCount < kHostRows; ++a)
        CopyBounded(out->aliases[out->aliasCount++], kHostText, *a);
    out->type = static_cast<std::uint32_t>(h.h_addrtype);
    out->length = static_cast<std::uint32_t>(h.h_length);
    // An address row holds four bytes, so a result of another family or length keeps its name and
    // aliases but reports no addresses.
    if (h.h_addrtype != AF_INET || h.h_length != 4) return;
    // The count doubles as the index of the next free row: of 20 addresses the first 16 are kept
    // and the rest are dropped.
    for (char** a = h.h_addr_list; a && *a && out->addressCount < kHostRows; ++a)
        std::memcpy(&out->addresses[out->addressCount++], *a, 4);
}

// The address must already be in network order and is stored as it is, while the port comes in
// host order and is swapped here.
sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    sa.sin_port = htons(port);
    return sa;
}

// Event selection state of one socket.
struct Selected {
    Socket socket;
    void* window;
    std::uint32_t message;
    std::uint32_t events;
    // Latch: set when the event is found, cleared by RecvSome. A socket that stays readable over
    // many polls therefore posts one read message, not one for each poll.
    bool readPosted = false;
    bool acceptPosted = false;
    bool writeArmed = true;  // the first write event comes at once
    // Stays set for the life of the entry, so PollSocketEvents passes over the socket from then
    // on.
    bool closePosted = false;
    // A listening socket yields accept events alone and is not probed with recv.
    bool listening = false;
};

// Guards g_selected and the flags inside its entries.
std::mutex g_selectMutex;
std::vector<Selected> g_selected;

// The pointer leads into the vector, where a push_back or erase can invalidate it, so the caller
// must hold g_selectMutex for as long as it uses the result.
Selected* FindSelected(Socket socket)
{
    for (Selected& s : g_selected) {
        if (s.socket == socket) return &s;
    }
    return nullptr;
}

// Does nothing for an unregistered socket, so the plain socket calls can use it without asking
// first. The mutex is not recursive: f must not call anything that locks it again.
template <typename F>
void WithSelected(Socket socket, F f)
{
    std::lock_guard<std::mutex> lock(g_selectMutex);
    if (Selected* s = FindSelected(socket)) f(*s);
}

// AsyncSelect searches before it adds, so a socket has one entry at most and the search can stop
// at the first match.
void Unselect(Socket socket)
{
    std::lock_guard<std::mutex> lock(g_selectMutex);
    for (size_t i = 0; i < g_selected.size(); ++i) {
        if (g_selected[i].socket == socket) {
            g_selected.erase(g_selected.begin() + static_cast<long>(i));
            return;
        }
    }
}

// Asks the kernel rather than the selection list, so it also works for unregistered sockets. A
// failed query counts as not listening.
bool IsListening(Socket socket)
{
    int on = 0;
    socklen_t len = sizeof on;
    return getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, &on, &len) == 0 && on != 0;
}

// Overlapped transfers of one thread.
struct Overlapped {
    Socket socket;
    bool send;
    // The caller's memory, not a copy: it must stay valid until the routine runs or the transfer
    // is cancelled.
    std::uint8_t* bytes;
    std::uint32_t count;
    // For a send, the offset of the next byte to go out; for a receive, the size of what arrived.
    std::uint32_t done;
    Completion routine;
    void* context;
};

// Being per thread it needs no lock, but a transfer moves only when the thread that started it
// calls RunCompletions.
thread_local std::vector<Overlapped> t_overlapped;

bool StartOverlapped(Overlapped op)
{
    int type = 0;
    socklen_t len = sizeof type;
    // No bytes move here. The query only tests that the descriptor is an open socket: a closed one
    // is refused at once with 10009, and its routine will not run.
    if (getsockopt(op.socket, SOL_SOCKET, SO_TYPE, &type, &len) != 0) return FailErrno();
    t_overlapped.push_back(op);
    t_lastError = kErrIoPending;
    return true;
}

// Monotonic and independent of the virtual clock, so neither a calendar change nor virtual time
// alters the drain limit in CloseGracefully.
long long NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void AlertableHook()
{
    RunCompletions();
}

}  // namespace

int LastSocketError()
{
    return t_lastError;
}

void SetLastSocketError(int code)
{
    t_lastError = code;
}

Socket OpenTcpSocket()
{
    // The socket starts out blocking; AsyncSelect or SetNonBlocking changes that. SOCK_CLOEXEC
    // keeps it from staying open in a program started by exec.
    const Socket s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0) FailErrno();
    return s < 0 ? kInvalidSocket : s;
}

Socket OpenUdpSocket()
{
    const Socket s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (s < 0) FailErrno();
    return s < 0 ? kInvalidSocket : s;
}

void CloseSocket(Socket socket)
{
    if (socket < 0) return;
    // Both removals come before the close: once the number is released the kernel may give it to a
    // new socket, which would inherit the old entry. Only the calling thread's transfers are
    // reached.
    Unselect(socket);
    CancelOverlapped(socket);
    ::close(socket);
}

bool ShutdownSocket(Socket socket, int how)
{
    // A value other than kShutBoth or kShutSend, 0 for example, shuts the receive side.
    const int mode = how == kShutBoth ? SHUT_RDWR : how == kShutSend ? SHUT_WR : SHUT_RD;
    return ::shutdown(socket, mode) == 0 || FailErrno();
}

bool ParseDotted(const char* text, std::uint32_t* address)
{
    if (!text) return false;
    // inet_addr also takes short forms: "10.1" becomes 10.0.0.1. On failure the output is left
    // untouched and no socket error is set.
    const in_addr_t a = inet_addr(text);
    if (a == INADDR_NONE) return false;
    *address = a;
    return true;
}

void FormatDotted(std::uint32_t address, char* out, int size)
{
    // In network order the first octet lies at the lowest address, so reading byte by byte needs
    // no swap on any host. The longest text takes 16 bytes with its zero.
    const std::uint8_t* b = reinterpret_cast<const std::uint8_t*>(&address);
    std::snprintf(out, static_cast<size_t>(size), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

bool LookupHostByName(const char* name, HostEntry* out)
{
    hostent h{};
    hostent* result = nullptr;
    int herr = 0;
    // The resolver stores the names and addresses that h points to in this buffer, so CopyHost
    // must run before it goes out of scope.
    std::vector<char> work(16384);
    // The call can return 0 without having found a host; result is then null, so both are tested.
    if (gethostbyname_r(name ? name : "", &h, work.data(), work.size(), &result, &herr) != 0 || !result) {
        t_lastError = MapResolver(herr);
        return false;
    }
    CopyHost(h, out);
    return true;
}

// Does not consult g_addressLookup, so a lookup installed there can call this without recursing.
bool SystemLookupByAddress(std::uint32_t address, HostEntry* out)
{
    hostent h{};
    hostent* result = nullptr;
    int herr = 0;
    std::vector<char> work(16384);
    if (gethostbyaddr_r(&address, 4, AF_INET, &h, work.data(), work.size(), &result, &herr) != 0 || !result) {
        t_lastError = MapResolver(herr);
        return false;
    }
    CopyHost(h, out);
    return true;
}

namespace {

std::atomic<AddressLookup> g_addressLookup{nullptr};

}  // namespace

bool LookupHostByAddress(std::uint32_t address, HostEntry* out)
{
    // Loaded once, so the test and the call use the same pointer even if SetAddressLookup runs in
    // between.
    const AddressLookup lookup = g_addressLookup.load();
    return lookup ? lookup(address, out) : SystemLookupByAddress(address, out);
}

namespace {

// One reverse lookup of StartLookupByAddress: its slot is taken from the
// start until its thread has ended and its result was taken or dropped, so
// no more threads run than there are slots.
struct LookupSlot {
    std::uint32_t ticket;  // 0: free
    std::uint32_t address;
    // While this is set the lookup thread still uses the slot: others may mark it dropped but must
    // not free it.
    bool running;
    bool dropped;  // nobody waits for it: the thread frees the slot
    bool found;
    HostEntry entry;
};

std::mutex g_lookupMutex;
LookupSlot g_lookups[kMaxRunningLookups];
std::uint32_t g_lastTicket = 0;

LookupSlot* FindLookup(std::uint32_t ticket)
{
    // Free slots carry ticket 0, so without this test a ticket of 0 would match one of them.
    if (ticket == 0) return nullptr;
    for (LookupSlot& slot : g_lookups) {
        if (slot.ticket == ticket) return &slot;
    }
    return nullptr;
}

void* RunLookup(void* argument)
{
    LookupSlot* slot = static_cast<LookupSlot*>(argument);
    std::uint32_t address;
    {
        // StartLookupByAddress holds this lock while it creates the thread, so the thread waits
        // here until the start is complete. The lookup itself runs unlocked, as a slow resolver
        // would otherwise block every start, take and drop.
        std::lock_guard<std::mutex> lock(g_lookupMutex);
        address = slot->address;
    }
    // The entry is large; it lives on the heap, not on the thread's stack.
    std::unique_ptr<HostEntry> entry(new (std::nothrow) HostEntry{});
    // A failed allocation counts as a lookup that found no name.
    const bool found = entry && LookupHostByAddress(address, entry.get());
    std::lock_guard<std::mutex> lock(g_lookupMutex);
    slot->running = false;
    // No TakeLookup will come for this slot, so the thread frees it. Once the lock is released
    // another start may reuse it.
    if (slot->dropped) {
        slot->ticket = 0;
        return nullptr;
    }
    slot->found = found;
    // The ticket stays set, which keeps the slot and its result reserved until TakeLookup or
    // DropLookup.
    if (found) slot->entry = *entry;
    return nullptr;
}

}  // namespace

std::uint32_t StartLookupByAddress(std::uint32_t address)
{
    std::lock_guard<std::mutex> lock(g_lookupMutex);
    LookupSlot* slot = nullptr;
    for (LookupSlot& s : g_lookups) {
        if (s.ticket == 0) {
            slot = &s;
            break;
        }
    }
    if (!slot) return 0;
    // 0 means both a free slot and a failed start, so the counter skips it when it wraps:
    // 4294967295 is followed by 1.
    if (++g_lastTicket == 0) ++g_lastTicket;
    slot->ticket = g_lastTicket;
    slot->address = address;
    slot->running = true;
    slot->dropped = false;
    slot->found = false;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Nobody joins the thread; its end is known through the slot's running flag.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, RunLookup, slot) == 0;
    pthread_attr_destroy(&attributes);
    // Without a thread nothing would ever clear running, and the slot would be lost for good.
    if (!started) {
        slot->ticket = 0;
        return 0;
    }
    return slot->ticket;
}

int TakeLookup(std::uint32_t ticket, HostEntry* out)
{
    std::lock_guard<std::mutex> lock(g_lookupMutex);
    LookupSlot* slot = FindLookup(ticket);
    if (!slot || slot->dropped) return -1;
    // The ticket stays valid, so the caller can ask again later.
    if (slot->running) return 0;
    const bool found = slot->found;
    if (found && out) *out = slot->entry;
    // The slot is freed whether or not a name was found, and also when out is null; asking again
    // with this ticket gives -1.
    slot->ticket = 0;
    return found ? 1 : -1;
}

void DropLookup(std::uint32_t ticket)
{
    std::lock_guard<std::mutex> lock(g_lookupMutex);
    LookupSlot* slot = FindLookup(ticket);
    if (!slot) return;
    // A running lookup cannot be stopped, so it is marked and its thread frees the slot. A
    // finished one has no thread left to do that and is freed here.
    if (slot->running)
        slot->dropped = true;
    else
        slot->ticket = 0;
}

void SetAddressLookup(AddressLookup lookup)
{
    g_addressLookup.store(lookup);
}

bool GetLocalHostName(char* out, int size)
{
    if (gethostname(out, static_cast<size_t>(size)) != 0) return FailErrno();
    // A name that was cut may come back without its ending zero, so one is forced. This needs a
    // size of at least 1.
    out[size - 1] = 0;
    return true;
}

bool ConnectSocket(Socket socket, std::uint32_t address, std::uint16_t port)
{
    const sockaddr_in sa = MakeAddress(address, port);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return true;
    // On a non-blocking socket the handshake goes on after this return, so true does not yet mean
    // connected. A later failure shows up in PollSocketEvents as a close event with its error.
    if (errno == EINPROGRESS || errno == EAGAIN) return true;
    return FailErrno();
}

bool BindSocket(Socket socket, std::uint16_t port, bool loopbackOnly)
{
    const int on = 1;
    // Has to come before bind to take effect. It lets a restarted server take its port again while
    // old connections are still in TIME_WAIT.
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The INADDR constants are in host order, while MakeAddress expects network order.
    const sockaddr_in sa = MakeAddress(htonl(loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY), port);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 || FailErrno();
}

bool ListenSocket(Socket socket, int backlog)
{
    if (::listen(socket, backlog) != 0) return FailErrno();
    // Covers a socket that was registered before it began to listen; for the other order
    // AsyncSelect asks the kernel.
    WithSelected(socket, [](Selected& s) { s.listening = true; });
    return true;
}

Socket AcceptSocket(Socket socket, std::uint32_t* peerAddress, std::uint16_t* peerPort)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const Socket s = ::accept4(socket, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
    // Cleared after a failed accept too, so a connection still waiting is announced again at the
    // next poll.
    WithSelected(socket, [](Selected& sel) { sel.acceptPosted = false; });
    if (s < 0) {
        FailErrno();
        return kInvalidSocket;
    }
    if (peerAddress) *peerAddress = sa.sin_addr.s_addr;
    // Left in network order, unlike the port from RecvDatagram, which is converted.
    if (peerPort) *peerPort = sa.sin_port;
    const int on = 1;
    // Small writes then go out at once instead of waiting for earlier data to be acknowledged.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return s;
}

int SendSome(Socket socket, const void* bytes, int count)
{
    // May take less than asked: if 600 of 1000 bytes fit, the result is 600 and the caller has to
    // send the rest.
    const ssize_t n = ::send(socket, bytes, static_cast<size_t>(count), MSG_NOSIGNAL);
    if (n < 0) {
        FailErrno();
        // An idle socket is nearly always writable, so a write event at every poll would flood the
        // window. Only a send that found no room arms the next one.
        if (t_lastError == kErrWouldBlock) WithSelected(socket, [](Selected& s) { s.writeArmed = true; });
        return -1;
    }
    return static_cast<int>(n);
}

int RecvSome(Socket socket, void* buffer, int count)
{
    const ssize_t n = ::recv(socket, buffer, static_cast<size_t>(count), 0);
    // Cleared whatever recv returned, so leftover bytes bring a new event: with 100 bytes waiting
    // and 64 read, the next poll announces the other 36.
    WithSelected(socket, [](Selected& s) { s.readPosted = false; });
    if (n < 0) {
        FailErrno();
        return -1;
    }
    return static_cast<int>(n);
}

int SendDatagram(Socket socket, const void* bytes, int count, std::uint32_t address, std::uint16_t port)
{
    const sockaddr_in sa = MakeAddress(address, port);
    const ssize_t n = ::sendto(socket, bytes, static_cast<size_t>(count), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (n < 0) FailErrno();
    return n < 0 ? -1 : static_cast<int>(n);
}

int RecvDatagram(Socket socket, void* buffer, int count, std::uint32_t* address, std::uint16_t* port)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // Returns at once even on a blocking socket; an empty queue gives -1 with 10035. A datagram
    // longer than count is cut and its tail is lost, and an empty datagram gives 0.
    const ssize_t n =
        ::recvfrom(socket, buffer, static_cast<size_t>(count), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &len);
    if (n < 0) {
        FailErrno();
        return -1;
    }
    if (address) *address = sa.sin_addr.s_addr;
    if (port) *port = ntohs(sa.sin_port);
    return static_cast<int>(n);
}

bool SetBroadcast(Socket socket, bool on)
{
    const int v = on ? 1 : 0;
    return setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &v, sizeof v) == 0 || FailErrno();
}

bool SetSendBuffer(Socket socket, int bytes)
{
    return setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0 || FailErrno();
}

bool SetNonBlocking(Socket socket, bool on)
{
    // The current flags are read first so that only O_NONBLOCK changes.
    const int flags = fcntl(socket, F_GETFL);
    if (flags < 0) return FailErrno();
    return fcntl(socket, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0 || FailErrno();
}

// A poll without descriptors is a plain timed wait. Unlike Sleep it runs no completions and does
// not move the virtual clock.
void BackOff(int ms)
{
    ::poll(nullptr, 0, ms);
}

std::uint64_t SocketIdentity(Socket socket)
{
    struct stat st{};
    // A number now taken by a file or pipe also gives 0, since only sockets have an identity here.
    if (socket < 0 || ::fstat(socket, &st) != 0 || !S_ISSOCK(st.st_mode)) return 0;
    return static_cast<std::uint64_t>(st.st_ino);
}

void CloseGracefully(Socket socket)
{
    CloseGracefully(&socket, 1);
}

void CloseGracefully(const Socket* sockets, int count)
{
    // A peer that never closes must not hold the caller: the drain ends
    // after a second whatever arrives, one second for all of them.
    constexpr int kDrainMs = 1000;
    const auto close = [](Socket s) {
        ::shutdown(s, SHUT_RDWR);
        CloseSocket(s);
    };
    std::vector<pollfd> draining;
    for (int i = 0; i < count; ++i) {
        const Socket s = sockets[i];
        if (s < 0) continue;
        // A listening socket has no stream to drain, so it does not wait for the others.
        if (IsListening(s)) {
            close(s);
            continue;
        }
        ::shutdown(s, SHUT_WR);
        // Every send side is shut before the waiting begins, so the peers can all react during the
        // same second.
        draining.push_back(pollfd{s, POLLIN, 0});
    }
    const long long end = NowMs() + kDrainMs;
    char sink[64];
    while (!draining.empty()) {
        // Worked out anew each round, so a peer that keeps sending cannot extend the wait: after
        // 300 ms the next poll gets 700.
        const long long left = end - NowMs();
        if (left <= 0) break;
        // A timeout or a failed poll ends the drain for all; the sockets still listed are closed
        // below.
        if (::poll(draining.data(), draining.size(), static_cast<int>(left)) <= 0) break;
        for (std::size_t i = 0; i < draining.size();) {
            bool done = false;
            if (draining[i].revents) {
                const ssize_t n = ::recv(draining[i].fd, sink, sizeof sink, MSG_DONTWAIT);
                // Done when the peer has closed or the connection has failed. Received bytes are
                // discarded and the socket stays listed; more than 64 waiting bytes make the next
                // poll return at once.
                done = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
            }
            draining[i].revents = 0;
            if (!done) {
                ++i;
                continue;
            }
            close(draining[i].fd);
            // The next entry moves into position i, so the index is not advanced.
            draining.erase(draining.begin() + static_cast<long>(i));
        }
    }
    for (const pollfd& p : draining) close(p.fd);
}

bool AsyncSelect(Socket socket, void* window, std::uint32_t message, std::uint32_t events)
{
    if (!SetNonBlocking(socket, true)) return false;
    // The window pump polls the selected sockets from here on.
    AddPumpHook(PollSocketEvents);
    std::lock_guard<std::mutex> lock(g_selectMutex);
    Selected* s = FindSelected(socket);
    if (!s) {
        g_selected.push_back(Selected{socket, window, message, events});
        s = &g_selected.back();
    }
    // A repeated registration replaces the target and the mask but keeps the latches, so an event
    // already posted is not posted twice.
    s->window = window;
    s->message = message;
    s->events = events;
    s->listening = IsListening(socket);
    return true;
}

void PollSocketEvents(MessagePoster postMessage)
{
    struct Post {
        void* window;
        std::uint32_t message;
        Socket socket;
        std::uint32_t word;
    };
    // Messages are collected under the lock and posted after its release, so a poster that calls
    // back into the socket functions cannot deadlock.
    std::vector<Post> posts;
    {
        std::lock_guard<std::mutex> lock(g_selectMutex);
        if (g_selected.empty()) return;
        for (Selected& s : g_selected) {
            pollfd p{s.socket, POLLIN | POLLOUT, 0};
            // A zero timeout keeps the pump from waiting on any socket.
            if (::poll(&p, 1, 0) <= 0) continue;
            // Drops events outside the mask and packs the rest: a close (0x20) with error 10054
            // (0x2746) becomes 0x27460020.
            auto post = [&](std::uint32_t event, int error) {
                if (s.events & event)
                    posts.push_back({s.window, s.message, s.socket,
                                     event | (static_cast<std::uint32_t>(error & 0xFFFF) << 16)});
            };
            if (s.listening) {
                if ((p.revents & POLLIN) && !s.acceptPosted) {
                    s.acceptPosted = true;
                    post(kSockAccept, 0);
                }
                continue;
            }
            if (s.closePosted) continue;
            if ((p.revents & POLLOUT) && s.writeArmed) {
                s.writeArmed = false;
                post(kSockWrite, 0);
            }
            if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                char probe;
                // Poll reports both data and end of stream as readable, so one byte is peeked to
                // tell them apart. Peeking leaves it in place for RecvSome.
                const ssize_t n = ::recv(s.socket, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
                if (n > 0) {
                    if (!s.readPosted) {
                        s.readPosted = true;
                        post(kSockRead, 0);
                    }
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    // What is left to read has been read: the close follows,
                    // once, with its reason.
                    int err = 0;
                    socklen_t len = sizeof err;
                    getsockopt(s.socket, SOL_SOCKET, SO_ERROR, &err, &len);
                    // The recv above may already have reported and cleared the pending error, so
                    // SO_ERROR can read 0 and errno then holds the reason. An orderly close (n ==
                    // 0) keeps 0.
                    if (n < 0 && err == 0) err = errno;
                    s.closePosted = true;
                    post(kSockClose, err ? MapErrno(err) : 0);
                }
            }
        }
    }
    for (const Post& p : posts)
        postMessage(p.window, p.message, static_cast<std::uint64_t>(p.socket), static_cast<std::int64_t>(p.word));
}

bool StartOverlappedSend(Socket socket, const void* bytes, std::uint32_t count, Completion done, void* context)
{
    // Must be set for sleeps to finish transfers; storing the same hook on each start changes
    // nothing.
    SetAlertableHook(AlertableHook);
    return StartOverlapped(
        {socket, true, static_cast<std::uint8_t*>(const_cast<void*>(bytes)), count, 0, done, context});
}

bool StartOverlappedRecv(Socket socket, void* buffer, std::uint32_t count, Completion done, void* context)
{
    SetAlertableHook(AlertableHook);
    return StartOverlapped({socket, false, static_cast<std::uint8_t*>(buffer), count, 0, done, context});
}

void RunCompletions()
{
    if (t_overlapped.empty()) return;
    // Finished transfers leave the list before their routine runs, so a
    // routine may start the next one.
    std::vector<Overlapped> finished;
    std::vector<int> errors;
    for (size_t i = 0; i < t_overlapped.size();) {
        Overlapped& op = t_overlapped[i];
        // -1 means still pending, 0 finished, and a positive value is the mapped error.
        int error = -1;
        if (op.send) {
            // Sends as much as the socket takes now. If 600 of 1000 bytes go out, done is 600 and
            // the next call continues from there; a count of 0 finishes at once.
            while (op.done < op.count) {
                const ssize_t n =
                    ::send(op.socket, op.bytes + op.done, op.count - op.done, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0) {
                    if (errno != EAGAIN && errno != EINTR) error = MapErrno(errno);
                    break;
                }
                op.done += static_cast<std::uint32_t>(n);
            }
            if (op.done == op.count && error < 0) error = 0;
        } else {
            // A receive finishes with the first bytes that arrive, without filling the buffer. A
            // peer that closed gives 0 bytes and no error.
            const ssize_t n = op.count ? ::recv(op.socket, op.bytes, op.count, MSG_DONTWAIT) : 0;
            if (n >= 0) {
                op.done = static_cast<std::uint32_t>(n);
                error = 0;
            } else if (errno != EAGAIN && errno != EINTR) {
                error = MapErrno(errno);
            }
        }
        if (error < 0) {
            ++i;
            continue;
        }
        // Copied before the erase, because op refers to the element being removed.
        finished.push_back(op);
        errors.push_back(error);
        t_overlapped.erase(t_overlapped.begin() + static_cast<long>(i));
    }
    // Runs from the local copies; a transfer started by a routine waits for the next
    // RunCompletions. A failed send reports 0 bytes even if part of it went out.
    for (size_t i = 0; i < finished.size(); ++i)
        finished[i].routine(errors[i], errors[i] ? 0 : finished[i].done, finished[i].context);
}

// Removed transfers end silently: their routines are not called.
void CancelOverlapped(Socket socket)
{
    for (size_t i = 0; i < t_overlapped.size();) {
        if (t_overlapped[i].socket == socket)
            t_overlapped.erase(t_overlapped.begin() + static_cast<long>(i));
        else
            ++i;
    }
}

}  // namespace plat
