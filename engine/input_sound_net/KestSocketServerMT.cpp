// The thread-per-client TCP server.
#include "KestSocketServerMT.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "KestLog.h"
#include "KestMemory.h"
#include "KestUtility.h"

namespace {

// Runs a server thread that accepts connections and gives each one a thread of its own, on which
// the client procedure serves the socket until it returns. The calls go Initialize, Create,
// SetClientProc, Start, then Stop or Finalize; Start refuses without a created socket and a
// procedure. The threads share one block, in which clientLock guards the client list and logLock
// the log lines, while liveThreads and stopping are atomic. A stop travels from Stop to the server
// thread, which shuts the client sockets, waits until no client thread is left and only then ends.
constexpr int kBacklog = 64;
constexpr u32 kWaitForever = 0xFFFFFFFFu;
constexpr int kAcceptBackOffMs = 50;

KestSocketServerMTBlock* s_block = nullptr;
// Kept outside the block, so Initialize does not reset it; null means the local clock.
void (*s_timeSource)(u32*, u32*, u32*, u32*) = nullptr;

void LocalTime(u32* day, u32* hour, u32* minute, u32* second)
{
    GetLocalTimeParts(nullptr, nullptr, nullptr, day, hour, minute, second, nullptr);
}

u32 SocketId(plat::Socket s)
{
    return static_cast<u32>(s);
}

// The caller holds clientLock. Following the links rather than the records lets the first entry go
// like any other, and a record not in the list changes nothing.
void Unlink(KestThreadClient* record)
{
    KestThreadClient** link = &s_block->clients;
    while (*link && *link != record) link = &(*link)->next;
    if (*link) *link = record->next;
}

unsigned ClientThread(void* argument)
{
    KestThreadClient* c = static_cast<KestThreadClient*>(argument);
    const plat::Socket socket = c->socket;
    KestSocketServerMT::Log("[0x%08x] クライアント処理開始", SocketId(socket));
    s_block->clientProc(socket);
    KestSocketServerMT::RemoveClient(c);
    // The socket is closed once its procedure returns, unless the procedure
    // closed it itself (its number may already serve another client). Out
    // of the list, the record's stopped flag no longer changes.
    if (plat::SocketIdentity(socket) == c->identity) {
        // CloseAllClients has already shut both directions of a stopped client, so there is
        // nothing left to end gracefully.
        if (c->stopped)
            plat::CloseSocket(socket);
        else
            plat::CloseGracefully(socket);
    }
    KestSocketServerMT::Log("[0x%08x] クライアント処理終了", SocketId(socket));
    KestMemory::FreeQuiet(c);
    // The last thing the thread does: the server waits for this before it
    // deletes the locks the thread used.
    __atomic_sub_fetch(&s_block->liveThreads, 1, __ATOMIC_SEQ_CST);
    return 0;
}

unsigned ServerThread(void*)
{
    KestSocketServerMTBlock& b = *s_block;
    KestSocketServerMT::InitClientList();
    KestSocketServerMT::Log("サーバー開始");
    bool failing = false;
    for (;;) {
        KestThreadClient record;
        std::memset(&record, 0, sizeof record);
        record.socket = plat::AcceptSocket(b.head.socket, &record.peerAddress, &record.peerPort);
        if (record.socket == plat::kInvalidSocket) {
            if (__atomic_load_n(&b.stopping, __ATOMIC_SEQ_CST)) break;
            // Only the stop ends the server: out of descriptors or memory, or
            // a connection gone before it was taken, it waits a moment and
            // accepts again. A run of failures is logged once.
            if (!failing) {
                char text[KEST_SOCKET_ERROR_SIZE] = {};
                GetWinSockErrorText(static_cast<u32>(plat::LastSocketError()), text);
                KestSocketServerMT::Log("%s", text);
            }
            failing = true;
            plat::BackOff(kAcceptBackOffMs);
            continue;
        }
        failing = false;
        KestSocketServerMT::Log("[0x%08x] クライアントからの接続を確認", SocketId(record.socket));
        // Counts threads rather than list entries, because a client leaves the list before its
        // socket is closed and its record freed: with 64 threads alive, 3 of them past
        // RemoveClient, the list holds 61 and a new connection is still refused.
        if (__atomic_load_n(&b.liveThreads, __ATOMIC_SEQ_CST) >= KEST_SERVER_MAX_CLIENTS) {
            KestSocketServerMT::Log("[0x%08x] クライアント数が上限に達しているため切断", SocketId(record.socket));
            plat::CloseSocket(record.socket);
            continue;
        }
        // Taken while the number surely belongs to this client, so ClientThread can later tell its
        // socket from a new one that got the same number.
        record.identity = plat::SocketIdentity(record.socket);
        KestThreadClient* copy = static_cast<KestThreadClient*>(KEST_ALLOC_QUIET_CLEAR(sizeof(KestThreadClient)));
        if (!copy) {
            plat::CloseGracefully(record.socket);
            continue;
        }
        *copy = record;
        // In the list before its thread runs, so a stop that comes at once
        // still reaches its socket.
        KestSocketServerMT::AddClient(copy);
        // Counted before the start, since a short-lived client could end and count itself down
        // before StartThread returns.
        __atomic_add_fetch(&b.liveThreads, 1, __ATOMIC_SEQ_CST);
        plat::Thread* thread = plat::StartThread(ClientThread, copy, 0);
        if (!thread) {
            KestSocketServerMT::Log("[0x%08x] クライアント用スレッドの生成に失敗", SocketId(record.socket));
            // No thread took the record over, so the socket, the record and the count, which
            // ClientThread would otherwise release, are given back here.
            KestSocketServerMT::RemoveClient(copy);
            plat::CloseGracefully(record.socket);
            KestMemory::FreeQuiet(copy);
            __atomic_sub_fetch(&b.liveThreads, 1, __ATOMIC_SEQ_CST);
            continue;
        }
        plat::CloseThread(thread);
    }
    KestSocketServerMT::Log("サーバー停止");
    // Only this thread adds clients, so none can join after the sockets are shut. The list's lock
    // is deleted last because each ending client still takes it in RemoveClient.
    KestSocketServerMT::CloseAllClients();
    while (__atomic_load_n(&b.liveThreads, __ATOMIC_SEQ_CST) != 0) plat::YieldThread();
    KestSocketServerMT::DeleteClientList();
    return 0;
}

}  // namespace

bool KestSocketServerMT::Initialize(KestSocketServerMTBlock* block)
{
    KestLog::WriteHeading("KestSocketServerMTクラスの初期化");
    s_block = block;
    std::memset(s_block, 0, sizeof *s_block);
    KestSocketShared::Clear(&s_block->head);
    // logLock lives from here to Finalize because Log is also used while no server runs;
    // clientLock is made and deleted by the server thread.
    plat::InitCriticalSection(&s_block->logLock);
    KestLog::NewLine();
    return true;
}

void KestSocketServerMT::Finalize()
{
    KestLog::WriteHeading("KestSocketServerMTクラスの解放");
    if (s_block) {
        Stop();
        // Stop leaves a socket that was created but never listened on, so it is closed here.
        if (s_block->head.socket != plat::kInvalidSocket) plat::CloseSocket(s_block->head.socket);
        s_block->head.socket = plat::kInvalidSocket;
        plat::DeleteCriticalSection(&s_block->logLock);
    }
    s_block = nullptr;
    KestLog::NewLine();
}

bool KestSocketServerMT::Create()
{
    KestSocketHead& h = s_block->head;
    {
        plat::CriticalSectionGuard guard(&s_block->logLock);
        s_block->logCount = 0;
    }
    if (!KestSocketShared::OpenSocket(&h)) {
        Log("%s", h.errorText);
        return false;
    }
    h.created = 1;
    return true;
}

void KestSocketServerMT::SetClientProc(KestClientProc proc)
{
    s_block->clientProc = proc;
}

bool KestSocketServerMT::Start(u32 port)
{
    KestSocketHead& h = s_block->head;
    if (!h.created || h.socket == plat::kInvalidSocket) return false;
    if (!s_block->clientProc) {
        Log("応答用コールバック関数が設定されていません");
        return false;
    }
    if (!plat::BindSocket(h.socket, static_cast<u16>(port)) || !plat::ListenSocket(h.socket, kBacklog)) {
        KestSocketShared::SetLastError(&h);
        Log("%s", h.errorText);
        return false;
    }
    h.connected = 1;
    // A flag left from an earlier stop would end the new server at its first failed accept.
    __atomic_store_n(&s_block->stopping, 0, __ATOMIC_SEQ_CST);
    s_block->serverThread = plat::StartThread(ServerThread, nullptr, 0);
    return s_block->serverThread != nullptr;
}

void KestSocketServerMT::Stop()
{
    // After the end (no block) there is no server left to stop.
    if (!s_block) return;
    KestSocketHead& h = s_block->head;
    // The listening socket is shut first, which ends the blocked accept;
    // it is closed once the server thread no longer uses it.
    const bool listening = h.connected != 0;
    if (listening) {
        // Set before the shutdown: in the other order the server thread could take the ended
        // accept for a passing failure, log it and back off.
        __atomic_store_n(&s_block->stopping, 1, __ATOMIC_SEQ_CST);
        plat::ShutdownSocket(h.socket, plat::kShutBoth);
        h.connected = 0;
    }
    if (s_block->serverThread) {
        // The server thread ends only after every client procedure has returned, so this can wait
        // long, and a client procedure that called Stop would wait for itself.
        plat::WaitThread(s_block->serverThread, kWaitForever);
        plat::CloseThread(s_block->serverThread);
        s_block->serverThread = nullptr;
    }
    if (listening) {
        plat::CloseSocket(h.socket);
        h.socket = plat::kInvalidSocket;
        h.created = 0;
    }
}

i32 KestSocketServerMT::Send(const void* bytes, u32 count, plat::Socket socket)
{
    if (socket == plat::kInvalidSocket) socket = s_block->head.socket;
    return KestSocketShared::SendAll(&s_block->head, socket, bytes, count);
}

i32 KestSocketServerMT::Recv(void* buffer, u32 count, plat::Socket socket)
{
    if (socket == plat::kInvalidSocket) socket = s_block->head.socket;
    return KestSocketShared::RecvAll(&s_block->head, socket, buffer, count);
}

// Read without the lock. It drops to 0 as soon as CloseAllClients runs, while client threads may
// still be ending.
u32 KestSocketServerMT::GetClientCount()
{
    return __atomic_load_n(&s_block->clientCount, __ATOMIC_SEQ_CST);
}

void KestSocketServerMT::GetClientAddress(u32 index, u32, char* out)
{
    // Holding the lock keeps the record alive through the lookup, since a client thread must take
    // it in RemoveClient before freeing the record; adding and removing clients wait meanwhile.
    plat::CriticalSectionGuard guard(&s_block->clientLock);
    KestThreadClient* c = s_block->clients;
    for (u32 i = 0; c && i < index; ++i) c = c->next;
    if (!c) return;
    // The dotted address is written first, so the caller has it even when the lookup finds no
    // name; an index past the end leaves out untouched.
    plat::FormatDotted(c->peerAddress, out, KEST_HOST_ADDRESS_SIZE);
    plat::HostEntry entry;
    std::memset(&c->host, 0, sizeof c->host);
    if (!plat::LookupHostByAddress(c->peerAddress, &entry)) return;
    KestHostRecord& r = c->host;
    std::snprintf(r.name, KEST_HOST_NAME_SIZE, "%s", entry.name);
    for (u32 i = 0; i < entry.aliasCount; ++i)
        std::snprintf(r.aliases[r.aliasCount++], KEST_HOST_NAME_SIZE, "%s", entry.aliases[i]);
    for (u32 i = 0; i < entry.addressCount; ++i)
        plat::FormatDotted(entry.addresses[i], r.addresses[r.addressCount++], KEST_HOST_ADDRESS_SIZE);
    r.addressType = entry.type;
    r.addressLength = entry.length;
}

void KestSocketServerMT::Log(const char* format, ...)
{
    if (!s_block) return;
    u32 day = 0, hour = 0, minute = 0, second = 0;
    (s_timeSource ? s_timeSource : LocalTime)(&day, &hour, &minute, &second);
    plat::CriticalSectionGuard guard(&s_block->logLock);
    KestSocketServerMTBlock& b = *s_block;
    if (b.logCount == KEST_SERVER_LOG_LINES) {
        std::memmove(b.log[0], b.log[1], sizeof b.log - sizeof b.log[0]);
        --b.logCount;
    }
    char* line = b.log[b.logCount++];
    // A long message is cut at the line's end.
    const int head = std::snprintf(line, KEST_SERVER_LOG_SIZE, "%02u.%02u.%02u.%02u:", day, hour, minute, second);
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + head, KEST_SERVER_LOG_SIZE - static_cast<u32>(head), format, args);
    va_end(args);
}

u32 KestSocketServerMT::GetLogCount()
{
    plat::CriticalSectionGuard guard(&s_block->logLock);
    return s_block->logCount;
}

void KestSocketServerMT::GetLogLine(u32 index, char* out)
{
    plat::CriticalSectionGuard guard(&s_block->logLock);
    // Copies the whole row, so out must hold KEST_SERVER_LOG_SIZE bytes; an index past the end
    // writes nothing.
    if (index < s_block->logCount) std::memcpy(out, s_block->log[index], KEST_SERVER_LOG_SIZE);
}

void KestSocketServerMT::InitClientList()
{
    plat::InitCriticalSection(&s_block->clientLock);
    s_block->clients = nullptr;
    s_block->clientCount = 0;
}

void KestSocketServerMT::DeleteClientList()
{
    plat::DeleteCriticalSection(&s_block->clientLock);
}

void KestSocketServerMT::AddClient(KestThreadClient* record)
{
    plat::CriticalSectionGuard guard(&s_block->clientLock);
    record->next = nullptr;
    KestThreadClient** link = &s_block->clients;
    while (*link) link = &(*link)->next;
    *link = record;
    __atomic_add_fetch(&s_block->clientCount, 1, __ATOMIC_SEQ_CST);
}

void KestSocketServerMT::RemoveClient(KestThreadClient* record)
{
    plat::CriticalSectionGuard guard(&s_block->clientLock);
    Unlink(record);
    // CloseAllClients sets the count to 0 while its clients are still in the list, so their later
    // removals must not take it below that. The record itself is left for the caller to free.
    if (s_block->clientCount) __atomic_sub_fetch(&s_block->clientCount, 1, __ATOMIC_SEQ_CST);
}

void KestSocketServerMT::CloseAllClients()
{
    // The sockets are shut, which ends the client threads' blocked calls;
    // each client thread closes its own socket when its procedure returns,
    // so no descriptor is closed under a thread still using it.
    plat::CriticalSectionGuard guard(&s_block->clientLock);
    for (KestThreadClient* c = s_block->clients; c; c = c->next) {
        plat::ShutdownSocket(c->socket, plat::kShutBoth);
        // The lock orders this against RemoveClient: a client still in the list gets the flag
        // before its thread can go on to choose how to close.
        c->stopped = 1;
    }
    __atomic_store_n(&s_block->clientCount, 0, __ATOMIC_SEQ_CST);
}

bool KestSocketServerMT::GetErrorText(char* out)
{
    return KestSocketShared::GetErrorText(&s_block->head, out);
}

bool KestSocketServerMT::GetHostInfo(const char* host, KestHostRecord* out)
{
    return KestSocketShared::GetHostInfo(&s_block->head, host, out);
}

void KestSocketServerMT::GetHostName(char* out)
{
    KestSocketShared::GetHostName(out);
}

void KestSocketServerMT::SetError(u32 code)
{
    KestSocketShared::SetError(&s_block->head, code);
}

void KestSocketServerMT::SetTimeSource(void (*source)(u32* day, u32* hour, u32* minute, u32* second))
{
    s_timeSource = source;
}
