// The TCP server of the main thread: its sockets report accept, read,
// write and close as the window message 1025, which the window procedure
// hands to OnSocketMessage; sends that cannot finish at once stay pending
// per client and go on at the next write event.
//
// Nothing a client does can hold the main thread: the reverse lookup of a
// client's address runs on a thread of its own, and its name is filled
// into the client's record (and into the copies of the last accepted and
// last closed client) on the main thread when it comes, at a pump pass or
// at the next call of the class; until then the host record is zero and
// GetClientInfo gives "Unknown" with the dotted address. A client that
// comes while every lookup slot is taken gets its lookup at the first pump
// pass (or call) after one frees. At most
// KEST_SERVER_MAX_CLIENTS clients are held; a connection past them is
// closed at once.
#pragma once

#include "KestSocket.h"

inline constexpr u32 KEST_SOCKET_MESSAGE = 0x401;

struct KestAsyncClient {
    plat::Socket socket;
    u32 peerAddress;  // network order
    u16 peerPort;     // network order
    KestHostRecord host;
    char addressText[KEST_HOST_ADDRESS_SIZE];
    u32 addressLength;
    u8 writable;
    u8 readable;
    u32 sent;
    u32 size;
    u8* pending;
    KestAsyncClient* next;
    u32 lookup;       // the ticket of the reverse lookup still to come; 0: none
    u8 waitsForSlot;  // every lookup slot was taken: it is asked for again
};

// The data record of Send: the count in the second field, the bytes in the third.
struct KestSocketData {
    u32 unused;
    u32 count;
    const void* bytes;
};

using KestSocketCallback = void (*)(KestOsHandle window, plat::Socket socket);

struct KestSocketServerAsyncBlock {
    KestSocketHead head;
    u32 clientCount;
    KestAsyncClient* clients;
    KestAsyncClient accepted;
    KestAsyncClient closed;
    KestOsHandle window;
    u32 message;
    KestSocketCallback onAccept, onClose, onRead, onWrite;
    u8 full;  // a connection was refused since the list was last below the cap
};

class KestSocketServerAsync {
public:
    static bool Initialize(KestSocketServerAsyncBlock* block);
    static void Finalize();

    static bool Create();
    static bool Listen(u32 port);
    static void OnSocketMessage(KestOsHandle window, u64 socket, i64 event);
    static bool Accept();
    static bool Send(const KestSocketData* data, plat::Socket socket);
    static i32 SendPending(const u8* bytes, u32 count, plat::Socket socket);
    static i32 Recv(void* buffer, u32 count, plat::Socket socket);

    static void SetAcceptCallback(KestSocketCallback callback);
    static void SetCloseCallback(KestSocketCallback callback);
    static void SetReadCallback(KestSocketCallback callback);
    static void SetWriteCallback(KestSocketCallback callback);

    static u32 GetClientCount();
    static KestAsyncClient* GetClient(u32 index);
    static KestAsyncClient* FindClient(plat::Socket socket);
    static void GetClientInfo(u32 index, char* name, char* address);
    static void GetAcceptedClientInfo(KestHostRecord* host, char* address);
    static void GetClosedClientInfo(KestHostRecord* host, char* address);
    static void AddClient(const KestAsyncClient* record);
    static void RemoveClient(KestAsyncClient* record);

    static bool GetErrorText(char* out);
    static bool GetHostInfo(const char* host, KestHostRecord* out);
    static void GetHostName(char* out);
    static void SetError(u32 code);
};
