// TCP and UDP sockets for the engine's socket and session classes, on
// POSIX sockets.
//
// What the engine relies on, kept here:
// - failures carry the documented socket error numbers (10035 would block,
//   10054 reset by the peer, 11001 host not found, ...), read with
//   LastSocketError on the failing thread;
// - a send to a peer that has gone returns an error, it never raises a
//   signal;
// - host lookups are copied into the caller's record, bounded; reverse
//   lookups can also run off the caller's thread (StartLookupByAddress);
// - event selection: a socket registered with AsyncSelect has its events
//   (accept, read, write, close) posted to a window as a message whose
//   wParam is the socket and whose lParam holds the event in its low and
//   the error in its high 16 bits. AsyncSelect adds PollSocketEvents to
//   the window pump's hooks, and the pump posts what it finds; an
//   event is posted again only after the call that re-enables it (accept
//   after Accept, read after Recv, write after a send that would block);
// - overlapped sends and receives complete through a routine that runs on
//   the starting thread inside its alertable waits (RunCompletions, which
//   every engine sleep calls), never at once and never on another thread.
#pragma once

#include <cstdint>

#include "platform/os/PlatPumpHook.h"

namespace plat {

using Socket = int;
inline constexpr Socket kInvalidSocket = -1;

// The documented error numbers the engine tests for.
inline constexpr int kErrWouldBlock = 10035;
inline constexpr int kErrConnAborted = 10053;
inline constexpr int kErrConnReset = 10054;
inline constexpr int kErrIoPending = 997;

// Event bits of AsyncSelect.
inline constexpr std::uint32_t kSockRead = 0x1;
inline constexpr std::uint32_t kSockWrite = 0x2;
inline constexpr std::uint32_t kSockAccept = 0x8;
inline constexpr std::uint32_t kSockClose = 0x20;

// Shutdown directions.
inline constexpr int kShutSend = 1;
inline constexpr int kShutBoth = 2;

inline constexpr int kHostRows = 16;
inline constexpr int kHostText = 256;

// A copied host lookup (IPv4): addresses in network byte order.
struct HostEntry {
    char name[kHostText];
    char aliases[kHostRows][kHostText];
    std::uint32_t addresses[kHostRows];
    std::uint32_t aliasCount;
    std::uint32_t addressCount;
    std::uint32_t type;
    std::uint32_t length;
};

// The last socket error of the calling thread (0 when none).
int LastSocketError();
void SetLastSocketError(int code);

Socket OpenTcpSocket();
Socket OpenUdpSocket();
// Closes at once (no shutdown); the socket is dropped from event selection.
void CloseSocket(Socket socket);
bool ShutdownSocket(Socket socket, int how);

// A dotted IPv4 text as a network-order address; false when not dotted
// (as the engine's test does, "255.255.255.255" counts as not dotted).
bool ParseDotted(const char* text, std::uint32_t* address);
void FormatDotted(std::uint32_t address, char* out, int size);
// Looks a name up, or a dotted address in reverse; false with the error set.
// Reverse lookups go through the lookup set by SetAddressLookup when there
// is one; SystemLookupByAddress always asks the system's resolver.
bool LookupHostByName(const char* name, HostEntry* out);
bool LookupHostByAddress(std::uint32_t address, HostEntry* out);
bool SystemLookupByAddress(std::uint32_t address, HostEntry* out);
bool GetLocalHostName(char* out, int size);

// Reverse lookups off the calling thread, for a caller that must never wait
// on the resolver (a name server that does not answer holds a lookup for
// many seconds). Each runs on a thread of its own, at most
// kMaxRunningLookups at once.
inline constexpr int kMaxRunningLookups = 64;
// Starts a lookup of the address; its ticket, or 0 when none could start
// (too many running, or no thread): the caller goes without a name.
std::uint32_t StartLookupByAddress(std::uint32_t address);
// 0 while the lookup runs; 1 with the entry when a name came, -1 when none
// came (also for a ticket not known). A ticket that answered is spent.
int TakeLookup(std::uint32_t ticket, HostEntry* out);
// Forgets a ticket: what its lookup finds is dropped.
void DropLookup(std::uint32_t ticket);
// Test seam: the reverse lookup of LookupHostByAddress and of those
// threads (null: SystemLookupByAddress).
using AddressLookup = bool (*)(std::uint32_t address, HostEntry* out);
void SetAddressLookup(AddressLookup lookup);

// Connects to an address and port (host byte order); a connect that would
// block counts as done.
bool ConnectSocket(Socket socket, std::uint32_t address, std::uint16_t port);
// Binds to every local address (or only to loopback when `loopbackOnly`).
bool BindSocket(Socket socket, std::uint16_t port, bool loopbackOnly = false);
bool ListenSocket(Socket socket, int backlog);
// Accepts one connection; the peer's address and port (network order).
Socket AcceptSocket(Socket socket, std::uint32_t* peerAddress, std::uint16_t* peerPort);

// One call each: the bytes moved, 0 when the peer closed, -1 on an error.
int SendSome(Socket socket, const void* bytes, int count);
int RecvSome(Socket socket, void* buffer, int count);
int SendDatagram(Socket socket, const void* bytes, int count, std::uint32_t address, std::uint16_t port);
int RecvDatagram(Socket socket, void* buffer, int count, std::uint32_t* address, std::uint16_t* port);
bool SetBroadcast(Socket socket, bool on);
bool SetSendBuffer(Socket socket, int bytes);
bool SetNonBlocking(Socket socket, bool on);
// Waits `ms` real milliseconds (a server's pause after a failed accept).
void BackOff(int ms);
// What the descriptor refers to now (0 when it is not open): a socket
// closed and its number taken by another socket gives another identity.
std::uint64_t SocketIdentity(Socket socket);

// Shuts the send side, drops what still arrives for a bounded time (the
// peer's close ends it early), shuts both sides and closes.
void CloseGracefully(Socket socket);
// The same for many sockets at once, with one bounded drain for them all.
void CloseGracefully(const Socket* sockets, int count);

// Event selection (see the head). `window` is a platform window.
bool AsyncSelect(Socket socket, void* window, std::uint32_t message, std::uint32_t events);
void PollSocketEvents(MessagePoster post);

// Overlapped transfers. The routine gets (error, bytes moved, context).
using Completion = void (*)(int error, std::uint32_t bytes, void* context);
// Starts a transfer of one buffer; false (error set) when refused at once,
// else true with the error 997 set, as the overlapped start reports.
bool StartOverlappedSend(Socket socket, const void* bytes, std::uint32_t count, Completion done, void* context);
bool StartOverlappedRecv(Socket socket, void* buffer, std::uint32_t count, Completion done, void* context);
// The alertable wait of the calling thread: moves its pending transfers on
// and runs the routines of those that finished.
void RunCompletions();
// Forgets the calling thread's pending transfers on a socket (before it closes).
void CancelOverlapped(Socket socket);

}  // namespace plat
