// The TCP server of the main thread, driven by socket messages.
#include "KestSocketServerAsync.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "KestLog.h"
#include "KestMemory.h"
#include "KestSystemCore.h"

namespace {

constexpr u32 kEventRead = 1;
constexpr u32 kEventWrite = 2;
constexpr u32 kEventAccept = 8;
constexpr u32 kEventClose = 32;
constexpr u32 kEvents = plat::kSockAccept | plat::kSockRead | plat::kSockWrite | plat::kSockClose;
constexpr int kBacklog = 64;
const char* const kPeerClosed = "回線は切断されました";

KestSocketServerAsyncBlock* s_block = nullptr;

void FreeClient(KestAsyncClient* c)
{
    KestMemory::FreeQuiet(c->pending);
    KestMemory::FreeQuiet(c);
}

void Unlink(KestAsyncClient* record)
{
    KestAsyncClient** link = &s_block->clients;
    while (*link && *link != record) link = &(*link)->next;
    if (!*link) return;
    *link = record->next;
    if (s_block->clientCount) --s_block->clientCount;
}

void FillHost(const plat::HostEntry& entry, KestHostRecord* host)
{
    std::memset(host, 0, sizeof *host);
    std::snprintf(host->name, KEST_HOST_NAME_SIZE, "%s", entry.name);
    for (u32 i = 0; i < entry.aliasCount; ++i)
        std::snprintf(host->aliases[host->aliasCount++], KEST_HOST_NAME_SIZE, "%s", entry.aliases[i]);
    for (u32 i = 0; i < entry.addressCount; ++i)
        plat::FormatDotted(entry.addresses[i], host->addresses[host->addressCount++], KEST_HOST_ADDRESS_SIZE);
    host->addressType = entry.type;
    host->addressLength = entry.length;
}

// The same client in another record: the copy of the last accepted or
// last closed one.
bool SameClient(const KestAsyncClient& a, const KestAsyncClient& b)
{
    return a.socket == b.socket && a.peerAddress == b.peerAddress && a.peerPort == b.peerPort;
}

// A lookup that found every slot taken is started once one is free; the
// copy of the last accepted client that waits for it shares its ticket.
void AskAgain(KestAsyncClient* owner)
{
    owner->lookup = plat::StartLookupByAddress(owner->peerAddress);
    if (!owner->lookup) return;
    owner->waitsForSlot = 0;
    KestAsyncClient& a = s_block->accepted;
    if (&a == owner || !a.waitsForSlot || !SameClient(a, *owner)) return;
    a.lookup = owner->lookup;
    a.waitsForSlot = 0;
}

// The name of one record's lookup, when it has come; the copies of the
// last accepted and last closed client that wait for the same lookup get
// it too. A lookup that found none leaves the host record zero.
void DeliverName(KestAsyncClient* owner)
{
    if (owner->waitsForSlot) AskAgain(owner);
    if (!owner->lookup) return;
    plat::HostEntry entry;
    const int answer = plat::TakeLookup(owner->lookup, &entry);
    if (answer == 0) return;
    if (answer > 0) FillHost(entry, &owner->host);
    for (KestAsyncClient* copy : {&s_block->accepted, &s_block->closed}) {
        if (copy == owner || copy->lookup != owner->lookup) continue;
        copy->host = owner->host;
        copy->lookup = 0;
    }
    owner->lookup = 0;
}

// The lookup of a client is owned by its record in the list, and once it
// closed by the closed copy.
void DeliverNames()
{
    for (KestAsyncClient* c = s_block->clients; c; c = c->next) DeliverName(c);
    DeliverName(&s_block->closed);
}

void DeliverAtPump(plat::MessagePoster)
{
    if (s_block) DeliverNames();
}

// A lookup nobody will read: its ticket is given back.
void Forget(KestAsyncClient* owner)
{
    if (owner->waitsForSlot && SameClient(s_block->accepted, *owner)) s_block->accepted.waitsForSlot = 0;
    owner->waitsForSlot = 0;
    if (!owner->lookup) return;
    plat::DropLookup(owner->lookup);
    if (s_block->accepted.lookup == owner->lookup) s_block->accepted.lookup = 0;
    owner->lookup = 0;
}

void ClientInfo(const KestAsyncClient& c, KestHostRecord* host, char* address)
{
    if (host) *host = c.host;
    if (address) std::snprintf(address, KEST_HOST_ADDRESS_SIZE, "%s", c.addressText);
}

}  // namespace

bool KestSocketServerAsync::Initialize(KestSocketServerAsyncBlock* block)
{
    KestLog::WriteHeading("KestSocketServerAsyncクラスの初期化");
    s_block = block;
    std::memset(s_block, 0, sizeof *s_block);
    KestSocketShared::Clear(&s_block->head);
    KestLog::NewLine();
    return true;
}

void KestSocketServerAsync::Finalize()
{
    KestLog::WriteHeading("KestSocketServerAsyncクラスの解放");
    if (s_block) {
        Forget(&s_block->closed);
        // Closed together, so that clients which never close their side
        // hold the end for one drain, not for one each.
        while (KestAsyncClient* c = s_block->clients) {
            plat::Socket sockets[KEST_SERVER_MAX_CLIENTS];
            int count = 0;
            for (; c && count < static_cast<int>(KEST_SERVER_MAX_CLIENTS); ++count) {
                KestAsyncClient* next = c->next;
                sockets[count] = c->socket;
                Forget(c);
                FreeClient(c);
                c = next;
            }
            s_block->clients = c;
            plat::CloseGracefully(sockets, count);
        }
        s_block->clients = nullptr;
        s_block->clientCount = 0;
        if (s_block->head.connected) {
            KestSocketShared::Close(&s_block->head, false);
        } else if (s_block->head.socket != plat::kInvalidSocket) {
            plat::CloseSocket(s_block->head.socket);
            s_block->head.socket = plat::kInvalidSocket;
        }
        s_block->head.created = 0;
    }
    s_block = nullptr;
    KestLog::NewLine();
}

bool KestSocketServerAsync::Create()
{
    KestSocketHead& h = s_block->head;
    s_block->window = g_system ? g_system->mainWindow : nullptr;
    s_block->message = KEST_SOCKET_MESSAGE;
    if (!KestSocketShared::OpenSocket(&h)) return false;
    if (!plat::AsyncSelect(h.socket, s_block->window, s_block->message, kEvents)) {
        KestSocketShared::SetLastError(&h);
        plat::CloseSocket(h.socket);
        h.socket = plat::kInvalidSocket;
        return false;
    }
    h.created = 1;
    // Names that come from the lookups are filled in at every pump pass.
    plat::AddPumpHook(DeliverAtPump);
    return true;
}

bool KestSocketServerAsync::Listen(u32 port)
{
    KestSocketHead& h = s_block->head;
    if (!plat::BindSocket(h.socket, static_cast<u16>(port)) || !plat::ListenSocket(h.socket, kBacklog)) {
        KestSocketShared::SetLastError(&h);
        return false;
    }
    h.connected = 1;
    return true;
}

void KestSocketServerAsync::OnSocketMessage(KestOsHandle window, u64 socket, i64 event)
{
    // The window procedure forwards the message whether or not the class started.
    if (!s_block) return;
    DeliverNames();
    const plat::Socket s = static_cast<plat::Socket>(socket);
    KestAsyncClient* c = FindClient(s);
    const u32 word = static_cast<u32>(event);
    KestSocketShared::SetError(&s_block->head, word >> 16);
    switch (word & 0xFFFF) {
        case kEventRead:
            if (!c) break;
            c->readable = 1;
            if (s_block->onRead) s_block->onRead(window, s);
            break;
        case kEventWrite:
            if (!c) break;
            c->writable = 1;
            if (!c->pending) {
                if (s_block->onWrite) s_block->onWrite(window, s);
            } else {
                // A failed resume keeps the offset where it was, so the next
                // write event sends the right bytes.
                const i32 n = SendPending(c->pending + c->sent, c->size - c->sent, s);
                if (n > 0 && c->pending) c->sent += static_cast<u32>(n);
            }
            break;
        case kEventAccept:
            if (s != s_block->head.socket) break;
            if (Accept()) {
                if (s_block->onAccept) s_block->onAccept(window, s_block->accepted.socket);
            } else {
                KestSocketShared::SetError(&s_block->head, word >> 16);
            }
            break;
        case kEventClose:
            if (!c) break;
            Forget(&s_block->closed);
            s_block->closed = *c;
            s_block->closed.next = nullptr;
            s_block->closed.pending = nullptr;
            plat::CloseGracefully(c->socket);
            Unlink(c);
            FreeClient(c);
            if (s_block->onClose) s_block->onClose(window, s);
            break;
        default:
            break;
    }
}

bool KestSocketServerAsync::Accept()
{
    KestSocketHead& h = s_block->head;
    u32 address = 0;
    u16 port = 0;
    const plat::Socket s = plat::AcceptSocket(h.socket, &address, &port);
    if (s == plat::kInvalidSocket) {
        KestSocketShared::SetLastError(&h);
        return false;
    }
    if (s_block->clientCount >= KEST_SERVER_MAX_CLIENTS) {
        // Said once for each time the server fills, so that a flood does
        // not fill the log either.
        if (!s_block->full) KestLog::WriteRed("[0x%08x] クライアント数が上限に達しているため切断", static_cast<u32>(s));
        s_block->full = 1;
        plat::CloseSocket(s);
        return false;
    }
    s_block->full = 0;
    if (!plat::AsyncSelect(s, s_block->window, s_block->message,
                           plat::kSockRead | plat::kSockWrite | plat::kSockClose)) {
        KestSocketShared::SetLastError(&h);
        plat::CloseSocket(s);
        return false;
    }
    KestAsyncClient& a = s_block->accepted;
    std::memset(&a, 0, sizeof a);
    a.socket = s;
    a.peerAddress = address;
    a.peerPort = port;
    a.addressLength = 16;
    plat::FormatDotted(address, a.addressText, KEST_HOST_ADDRESS_SIZE);
    // The reverse lookup runs on its own thread and its name comes later;
    // when it finds nothing the host record stays zero, and when no slot is
    // free it is started at a later pass.
    a.lookup = plat::StartLookupByAddress(address);
    a.waitsForSlot = a.lookup == 0;
    const u32 before = s_block->clientCount;
    AddClient(&a);
    if (s_block->clientCount == before) Forget(&a);  // no record took the lookup
    return true;
}

bool KestSocketServerAsync::Send(const KestSocketData* data, plat::Socket socket)
{
    KestAsyncClient* c = FindClient(socket);
    if (!c || c->pending || !data) return false;
    c->pending = static_cast<u8*>(KEST_ALLOC_QUIET(data->count ? data->count : 1));
    if (!c->pending) return false;
    std::memcpy(c->pending, data->bytes, data->count);
    c->size = data->count;
    c->sent = 0;
    const i32 n = SendPending(c->pending, data->count, socket);
    if (n > 0 && c->pending) c->sent += static_cast<u32>(n);
    return true;
}

namespace {

// Moves count bytes with step (a send or receive of what the socket takes
// now): the bytes moved when the socket would block (its ready flag then
// clears until its next event), -1 on an error, -2 when the peer closed.
template <class Step>
i32 Transfer(u8* bytes, u32 count, u8& ready, Step step)
{
    u32 done = 0;
    while (done < count) {
        const int n = step(bytes + done, static_cast<int>(count - done));
        if (n < 0) {
            if (plat::LastSocketError() == plat::kErrWouldBlock) {
                ready = 0;
                return static_cast<i32>(done);
            }
            KestSocketShared::SetLastError(&s_block->head);
            return -1;
        }
        if (n == 0) {
            KestSocketShared::SetErrorText(&s_block->head, kPeerClosed);
            return -2;
        }
        done += static_cast<u32>(n);
    }
    return static_cast<i32>(done);
}

}  // namespace

i32 KestSocketServerAsync::SendPending(const u8* bytes, u32 count, plat::Socket socket)
{
    KestAsyncClient* c = FindClient(socket);
    if (!c || !c->writable) return 0;
    const i32 sent = Transfer(const_cast<u8*>(bytes), count, c->writable,
                              [socket](u8* p, int n) { return plat::SendSome(socket, p, n); });
    if (sent < 0 || static_cast<u32>(sent) < count) return sent;
    KestMemory::FreeQuiet(c->pending);
    c->pending = nullptr;
    c->size = c->sent = 0;
    return sent;
}

i32 KestSocketServerAsync::Recv(void* buffer, u32 count, plat::Socket socket)
{
    KestAsyncClient* c = FindClient(socket);
    if (!c || !c->readable || count == 0) return 0;
    return Transfer(static_cast<u8*>(buffer), count, c->readable,
                    [socket](u8* p, int n) { return plat::RecvSome(socket, p, n); });
}

void KestSocketServerAsync::SetAcceptCallback(KestSocketCallback callback)
{
    s_block->onAccept = callback;
}

void KestSocketServerAsync::SetCloseCallback(KestSocketCallback callback)
{
    s_block->onClose = callback;
}

void KestSocketServerAsync::SetReadCallback(KestSocketCallback callback)
{
    s_block->onRead = callback;
}

void KestSocketServerAsync::SetWriteCallback(KestSocketCallback callback)
{
    s_block->onWrite = callback;
}

u32 KestSocketServerAsync::GetClientCount()
{
    return s_block->clientCount;
}

KestAsyncClient* KestSocketServerAsync::GetClient(u32 index)
{
    DeliverNames();
    KestAsyncClient* c = s_block->clients;
    for (u32 i = 0; c && i < index; ++i) c = c->next;
    return c;
}

KestAsyncClient* KestSocketServerAsync::FindClient(plat::Socket socket)
{
    for (KestAsyncClient* c = s_block->clients; c; c = c->next) {
        if (c->socket == socket) return c;
    }
    return nullptr;
}

void KestSocketServerAsync::GetClientInfo(u32 index, char* name, char* address)
{
    const KestAsyncClient* c = GetClient(index);
    if (!c) return;
    std::snprintf(name, KEST_HOST_NAME_SIZE, "%s", c->host.name[0] ? c->host.name : "Unknown");
    std::snprintf(address, KEST_HOST_ADDRESS_SIZE, "%s", c->host.addressCount ? c->host.addresses[0] : c->addressText);
}

void KestSocketServerAsync::GetAcceptedClientInfo(KestHostRecord* host, char* address)
{
    DeliverNames();
    ClientInfo(s_block->accepted, host, address);
}

void KestSocketServerAsync::GetClosedClientInfo(KestHostRecord* host, char* address)
{
    DeliverNames();
    ClientInfo(s_block->closed, host, address);
}

void KestSocketServerAsync::AddClient(const KestAsyncClient* record)
{
    KestAsyncClient* copy = static_cast<KestAsyncClient*>(KEST_ALLOC_QUIET_CLEAR(sizeof(KestAsyncClient)));
    if (!copy) return;
    *copy = *record;
    copy->pending = nullptr;
    copy->sent = copy->size = 0;
    copy->next = nullptr;
    KestAsyncClient** link = &s_block->clients;
    while (*link) link = &(*link)->next;
    *link = copy;
    ++s_block->clientCount;
}

void KestSocketServerAsync::RemoveClient(KestAsyncClient* record)
{
    Forget(record);
    Unlink(record);
    FreeClient(record);
}

bool KestSocketServerAsync::GetErrorText(char* out)
{
    return KestSocketShared::GetErrorText(&s_block->head, out);
}

bool KestSocketServerAsync::GetHostInfo(const char* host, KestHostRecord* out)
{
    return KestSocketShared::GetHostInfo(&s_block->head, host, out);
}

void KestSocketServerAsync::GetHostName(char* out)
{
    KestSocketShared::GetHostName(out);
}

void KestSocketServerAsync::SetError(u32 code)
{
    KestSocketShared::SetError(&s_block->head, code);
}
