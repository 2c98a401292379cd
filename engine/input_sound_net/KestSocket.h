// The plain blocking TCP client, and what the four socket classes share:
// the block head with the last error text and host record, the host
// lookup, exact transfers, the graceful close and the error texts.
#pragma once

#include "KestTypes.h"
#include "platform/net/PlatSocket.h"

inline constexpr u32 KEST_SOCKET_ERROR_SIZE = 1024;
inline constexpr u32 KEST_HOST_ROWS = 16;
inline constexpr u32 KEST_HOST_NAME_SIZE = 256;
inline constexpr u32 KEST_HOST_ADDRESS_SIZE = 64;
// Clients either server holds at once; a connection past them is closed at
// once and logged (by the window-message server once each time it fills).
inline constexpr u32 KEST_SERVER_MAX_CLIENTS = 64;

struct KestHostRecord {
    char name[KEST_HOST_NAME_SIZE];
    char aliases[KEST_HOST_ROWS][KEST_HOST_NAME_SIZE];
    char addresses[KEST_HOST_ROWS][KEST_HOST_ADDRESS_SIZE];
    u32 addressType;
    u32 addressLength;
    u32 aliasCount;
    u32 addressCount;
};

// What the connect keeps of the last lookup: its addresses (network order).
struct KestHostEntry {
    u32 addresses[KEST_HOST_ROWS];
    u32 addressCount;
};

// The common head of every socket class block.
struct KestSocketHead {
    char errorText[KEST_SOCKET_ERROR_SIZE];
    u8 created;
    KestHostRecord host;
    KestHostEntry hostEntry;
    plat::Socket socket;
    u8 connected;
};

struct KestSocketBlock {
    KestSocketHead head;
};

// Writes the text of a socket error code; a code not in the table writes nothing.
void GetWinSockErrorText(u32 code, char* out);

// The shared machinery, on any class's head.
namespace KestSocketShared {
void Clear(KestSocketHead* head);
void SetError(KestSocketHead* head, u32 code);
void SetErrorText(KestSocketHead* head, const char* text);
// The platform's last socket error into the head.
void SetLastError(KestSocketHead* head);
bool GetErrorText(const KestSocketHead* head, char* out);
// A new TCP socket into the head; false with the error in the head when
// none can be had.
bool OpenSocket(KestSocketHead* head);
bool GetHostInfo(KestSocketHead* head, const char* host, KestHostRecord* out);
void GetHostName(char* out);
// Exact transfers: the count, 0 for a count of 0, -1 on an error, -2 when
// the peer closed.
i32 SendAll(KestSocketHead* head, plat::Socket socket, const void* bytes, u32 count);
i32 RecvAll(KestSocketHead* head, plat::Socket socket, void* buffer, u32 count);
// Looks the host up and connects the head's socket to its first address;
// a dotted address is connected to as it is, without a lookup (an address
// without a name is as reachable as any, and a name server that does not
// answer would hold the connect for seconds), its host record holding the
// address as its name.
bool Connect(KestSocketHead* head, const char* host, u32 port);
// The graceful close of the head's socket: connected = 0, created = 0 when `client`.
void Close(KestSocketHead* head, bool client);
// Where an answer comes from: up to `count` bytes into `buffer`; 0 when the
// peer closed, -1 on an error (the platform's last socket error set).
using ReceiveSome = int (*)(void* source, void* buffer, int count);
// Reads an answer until the peer closes, into a heap block that grows as it
// comes (*buffer: an empty block of at least a byte, or null for a new one;
// *size; the block may end larger than the answer). On an
// error, or when the answer outgrows memory or KEST_ANSWER_MAX, the block is
// freed, null and 0 left and the error text set; false then.
bool ReadToClose(KestSocketHead* head, ReceiveSome receive, void* source, u8** buffer, u32* size);
}  // namespace KestSocketShared

// The largest document KestSocket::Download keeps.
inline constexpr u32 KEST_ANSWER_MAX = 256u << 20;

class KestSocket {
public:
    static bool Initialize(KestSocketBlock* block);
    static void Finalize();

    static bool Create();
    static bool GetHostInfo(const char* host, KestHostRecord* out);
    static void GetHostName(char* out);
    static bool Connect(const char* host, u32 port);
    static i32 Send(const void* bytes, u32 count);
    static i32 Recv(void* buffer, u32 count);
    static void Disconnect();
    static bool GetErrorText(char* out);
    static void SetError(u32 code);
    // Fetches documents with one-line requests; the caller frees every
    // returned buffer with KestMemory::FreeQuiet.
    static bool Download(const char* host, const char* const* paths, u8** buffers, u32* sizes, u32 count);

    // Test seam: the port Download connects to (0: the web port, 80).
    static void SetDownloadPort(u32 port);
};
