// The blocking TCP server with a thread for accepting and one thread per
// client, which runs the application's client procedure; a locked client
// list and a locked ring of the last 256 time-stamped log lines.
#pragma once

#include "KestSocket.h"
#include "platform/os/PlatLock.h"
#include "platform/os/PlatThread.h"

inline constexpr u32 KEST_SERVER_LOG_LINES = 256;
inline constexpr u32 KEST_SERVER_LOG_SIZE = 1024;

struct KestThreadClient {
    plat::Socket socket;
    u32 peerAddress;  // network order
    u16 peerPort;
    KestHostRecord host;
    KestThreadClient* next;
    u8 stopped;    // the server's stop shut the socket; the client thread closes it
    u64 identity;  // what the socket was at the accept (see plat::SocketIdentity)
};

using KestClientProc = void (*)(plat::Socket socket);

struct KestSocketServerMTBlock {
    KestSocketHead head;
    plat::Thread* serverThread;
    u32 serverThreadId;
    u32 clientCount;
    plat::CriticalSection clientLock;
    char log[KEST_SERVER_LOG_LINES][KEST_SERVER_LOG_SIZE];
    u32 logCount;
    plat::CriticalSection logLock;
    KestClientProc clientProc;
    KestThreadClient* clients;
    u32 liveThreads;  // client threads not yet ended
    u32 stopping;     // set by Stop before it shuts the listening socket
};

class KestSocketServerMT {
public:
    static bool Initialize(KestSocketServerMTBlock* block);
    static void Finalize();

    static bool Create();
    static void SetClientProc(KestClientProc proc);
    static bool Start(u32 port);
    static void Stop();
    static i32 Send(const void* bytes, u32 count, plat::Socket socket);
    static i32 Recv(void* buffer, u32 count, plat::Socket socket);
    static u32 GetClientCount();
    static void GetClientAddress(u32 index, u32 unused, char* out);
    static void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static u32 GetLogCount();
    static void GetLogLine(u32 index, char* out);
    static void InitClientList();
    static void DeleteClientList();
    static void AddClient(KestThreadClient* record);
    static void RemoveClient(KestThreadClient* record);
    static void CloseAllClients();

    static bool GetErrorText(char* out);
    static bool GetHostInfo(const char* host, KestHostRecord* out);
    static void GetHostName(char* out);
    static void SetError(u32 code);

    // Test seam: where the log's day, hour, minute and second come from
    // (null: the local time).
    static void SetTimeSource(void (*source)(u32* day, u32* hour, u32* minute, u32* second));
};
