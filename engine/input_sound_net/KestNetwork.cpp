// Peer-to-peer sessions over the platform's session layer.
#include "KestNetwork.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "KestLog.h"
#include "KestMemory.h"
#include "platform/os/PlatClock.h"
#include "platform/os/PlatText.h"

namespace {

// CreateSession and SearchSession both put this id in their descriptions. It has to be the same in
// both, since a search looks for sessions of its own application.
const plat::Guid kApplication = {0x12345678, 0x1234, 0x5678, {0x01, 0x12, 0x23, 0x34, 0x45, 0x56, 0x67, 0x78}};
constexpr u32 kSessionFlags = 0x204;
// Initialize compares this with each provider's whole name after conversion to code page 932; the
// match decides which provider the sessions use.
const char* const kTcpIpProvider = "DirectPlay8 TCP/IP Service Provider";
const char* const kNoPlayer = "-------------";
// Bounds the repeated GetPeerInfo calls in CreatePlayer, which run with the lock held.
constexpr u32 kConnectingTries = 1000;

// Set by Initialize and null again after Finalize. OnMessage and StopSearch test it; the other
// calls need it set.
KestNetworkBlock* s_block = nullptr;

// Holds the block's lock for a scope. Both ends go through s_block, so the pointer must stay set
// until the last Locked has gone. Session events and the game's own calls share the lists, the
// message queue and the status texts under this lock.
class Locked {
public:
    Locked() { plat::EnterCriticalSection(&s_block->lock); }
    ~Locked() { plat::LeaveCriticalSection(&s_block->lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

void CopyText(char* out, u32 size, const char* text)
{
    // Cuts the text to size - 1 bytes and terminates it.
    std::snprintf(out, size, "%s", text);
}

// Appends to the status line, cutting what does not fit.
void Append(const char* text)
{
    const size_t used = std::strlen(s_block->statusText);
    // With just the terminator's byte left the text is full and nothing more is added. The status
    // text must already be terminated, which UpdateStatus sees to by starting with an empty one.
    if (used + 1 < KEST_NET_STATUS_SIZE)
        CopyText(s_block->statusText + used, static_cast<u32>(KEST_NET_STATUS_SIZE - used), text);
}

// Gives a copy the caller frees with FreeQuiet, or null when memory runs out. A null text becomes
// an empty one; "abc" takes (3 + 1) * 2 = 8 bytes.
char16_t* CopyWide(const char16_t* text)
{
    const std::u16string s = text ? text : u"";
    char16_t* copy = static_cast<char16_t*>(KEST_ALLOC_QUIET_CLEAR(static_cast<u32>((s.size() + 1) * 2)));
    if (copy) std::memcpy(copy, s.c_str(), (s.size() + 1) * 2);
    return copy;
}

// Empties an entry but leaves it in the list, ready to be filled again by HostResponse.
void FreeHostParts(KestNetHost* h)
{
    // The name is reached through the description, so it goes first.
    if (h->desc) KestMemory::FreeQuiet(h->desc->sessionName);
    KestMemory::FreeQuiet(h->desc);
    plat::ReleaseAddress(h->hostAddress);
    plat::ReleaseAddress(h->deviceAddress);
    h->desc = nullptr;
    // Cleared so that a second pass over a reused entry does not release the same addresses again.
    h->hostAddress = h->deviceAddress = nullptr;
}

// Counts active entries alone, so indexes match GetHostCount. With A active, B expired and C
// active, index 1 skips B and gives C. Call it under the lock.
KestNetHost* ActiveHost(u32 index)
{
    for (KestNetHost* h = s_block->hosts; h; h = h->next) {
        if (!h->active) continue;
        if (index-- == 0) return h;
    }
    return nullptr;
}

// Index 0 is the player listed longest, since CreatePlayer appends at the tail. An index past the
// end gives null. When a player leaves, those behind move down by one.
KestNetPlayer* PlayerAt(u32 index)
{
    KestNetPlayer* p = s_block->players;
    for (u32 i = 0; p && i < index; ++i) p = p->next;
    return p;
}

KestNetPlayer* PlayerById(u32 id)
{
    for (KestNetPlayer* p = s_block->players; p; p = p->next) {
        if (p->id == id) return p;
    }
    return nullptr;
}

// Returns the bytes used with the terminator, 5 for "Anna". Without a player it writes the dashes
// and returns 0, so the result tells the two apart. The buffer must hold KEST_NET_PLAYER_NAME_SIZE
// bytes.
u32 CopyPlayerName(char* out, const KestNetPlayer* p)
{
    if (!p) {
        CopyText(out, KEST_NET_PLAYER_NAME_SIZE, kNoPlayer);
        return 0;
    }
    CopyText(out, KEST_NET_PLAYER_NAME_SIZE, p->name);
    return static_cast<u32>(std::strlen(p->name) + 1);
}

// The list holds one reference from CreatePlayer and Receive takes another while it reads the
// record; the last one to go frees it.
void ReleasePlayer(KestNetPlayer* p)
{
    if (--p->refs <= 0) KestMemory::FreeQuiet(p);
}

// Rebuilds the status line and the address texts (under the lock).
bool UpdateStatus()
{
    KestNetworkBlock& b = *s_block;
    b.statusText[0] = 0;
    b.addressCount = 0;
    // Both ids are needed: until the local player and the host are known, or after a terminate has
    // zeroed them, the state is 0.
    if (!b.localPlayer || !b.hostPlayer) {
        b.connectionState = 0;
        Append("Not Connect");
        return true;
    }
    bool ok = true;
    plat::Address* addresses[KEST_NET_ADDRESSES] = {};
    u32 count = 0;
    // The same id for both means this machine is the host, also after a migration has made it so.
    const bool host = b.localPlayer == b.hostPlayer;
    if (host) {
        b.hosting = 1;
        b.connectionState = 1;
        Append("Hosting");
        u32 total = 0;
        // Called without an array, this just reports how many addresses there are.
        plat::GetLocalHostAddresses(b.peer, nullptr, &total);
        if (total) {
            // More addresses than the texts hold: the first ones are kept.
            plat::Address** all = new plat::Address*[total]();
            if (plat::GetLocalHostAddresses(b.peer, all, &total) == plat::kSessionOk) {
                for (u32 i = 0; i < total; ++i) {
                    if (count < KEST_NET_ADDRESSES)
                        addresses[count++] = all[i];
                    else
                        plat::ReleaseAddress(all[i]);
                }
            } else {
                ok = false;
            }
            delete[] all;
        }
    } else {
        b.connectionState = 2;
        Append("Connect");
        // A guest shows a single address, that of the host.
        if (plat::GetPeerAddress(b.peer, b.hostPlayer, &addresses[0]) == plat::kSessionOk)
            count = 1;
        else
            ok = false;
    }
    if (count) {
        // The first address stands for the whole connection when the provider is named.
        const plat::Guid sp = plat::AddressProvider(addresses[0]);
        if (sp == plat::kProviderIpx) Append(" via IPX");
        if (sp == plat::kProviderTcpIp) Append(" via TCP/IP");
        if (sp == plat::kProviderModem) Append(" via Modem");
        if (sp == plat::kProviderSerial) Append(" via Serial");
        if (sp == plat::kProviderBluetooth) Append(" via Bluetooth");
        // The other providers have no host name and port to show, so their line ends with the
        // provider and addressCount stays 0.
        if (sp == plat::kProviderIpx || sp == plat::kProviderTcpIp) {
            for (u32 i = 0; i < count; ++i) {
                u32 port = 0;
                if (!plat::AddressPort(addresses[i], &port)) ok = false;
                const std::string name = plat::Utf16ToCp932(plat::AddressHostname(addresses[i]).c_str());
                // The index stays in range because count is at most KEST_NET_ADDRESSES.
                char* text = b.addressTexts[b.addressCount++];
                std::snprintf(text, KEST_NET_ADDRESS_SIZE, "%s : %d", name.c_str(), static_cast<int>(port));
                // Joins the parts: a host with two addresses reads "Hosting via TCP/IP at a :
                // 2300, b : 2300", a guest "Connect via TCP/IP to a : 2300".
                Append(i > 0 ? ", " : host ? " at " : " to ");
                Append(text);
            }
        }
    }
    for (u32 i = 0; i < count; ++i) plat::ReleaseAddress(addresses[i]);
    return ok;
}

// Adds the player to the end of the list, reads its name and role from the session layer, and
// leaves the record with that layer as the player's context, through which DestroyPlayer and
// Receive find it again.
void CreatePlayer(plat::CreatePlayerMsg* m)
{
    KestNetworkBlock& b = *s_block;
    KestNetPlayer* p = static_cast<KestNetPlayer*>(KEST_ALLOC_QUIET_CLEAR(sizeof(KestNetPlayer)));
    // Without a record the player stays unlisted: nothing refers to it.
    if (!p) return;
    p->refs = 1;
    p->id = m->id;
    // Walks the links rather than the records, so an empty list needs no case of its own: the link
    // is then b.players itself and prev stays null.
    KestNetPlayer** link = &b.players;
    while (*link) {
        p->prev = *link;
        link = &(*link)->next;
    }
    *link = p;
    u32 size = 0;
    // The first call has no buffer and asks for the size. While the layer answers that it is still
    // connecting, the question is repeated, up to kConnectingTries times.
    i32 result = plat::GetPeerInfo(b.peer, m->id, nullptr, &size);
    for (u32 i = 0; result == plat::kSessionConnecting && i < kConnectingTries; ++i)
        result = plat::GetPeerInfo(b.peer, m->id, nullptr, &size);
    // Allocated at the reported size, not that of the structure, because the texts it points to
    // lie in the same buffer. Size 0 means no answer came, and the player stays listed with an
    // empty name.
    plat::PlayerInfo* info = size ? static_cast<plat::PlayerInfo*>(KEST_ALLOC_QUIET_CLEAR(size)) : nullptr;
    if (info) {
        // The session layer expects the structure's size to be filled in before the call.
        info->size = sizeof(plat::PlayerInfo);
        if (plat::GetPeerInfo(b.peer, m->id, info, &size) == plat::kSessionOk) {
            CopyText(p->name, KEST_NET_PLAYER_NAME_SIZE, plat::Utf16ToCp932(info->name).c_str());
            // One player can carry both flags: on the hosting machine the local player is the
            // host, and both ids become the same.
            if (info->playerFlags & plat::kPlayerLocal) b.localPlayer = m->id;
            if (info->playerFlags & plat::kPlayerHost) b.hostPlayer = m->id;
        }
        KestMemory::FreeQuiet(info);
    }
    m->context = p;
    __atomic_add_fetch(&b.playerCount, 1, __ATOMIC_SEQ_CST);
    // Last, since it reads the ids set above.
    UpdateStatus();
}

void DestroyPlayer(plat::DestroyPlayerMsg* m)
{
    KestNetworkBlock& b = *s_block;
    KestNetPlayer* p = static_cast<KestNetPlayer*>(m->context);
    // A player whose record could not be allocated has no context and was never counted, so
    // nothing is taken back.
    if (!p) return;
    if (p->prev) p->prev->next = p->next;
    if (p->next) p->next->prev = p->prev;
    // The head has no predecessor to relink, so the list's start moves on instead.
    if (b.players == p) b.players = p->next;
    ReleasePlayer(p);
    __atomic_sub_fetch(&b.playerCount, 1, __ATOMIC_SEQ_CST);
    UpdateStatus();
}

// Queues the message with the sender's name copied in, so it can still be read after that player
// has left. Messages from a sender without a record are dropped.
void Receive(plat::ReceiveMsg* m)
{
    KestNetworkBlock& b = *s_block;
    void* context = nullptr;
    if (plat::GetPlayerContext(b.peer, m->sender, &context) != plat::kSessionOk || !context) return;
    KestNetPlayer* p = static_cast<KestNetPlayer*>(context);
    ++p->refs;
    // A full queue loses its oldest message: the rest move down one place and the new one takes
    // the last.
    if (b.messageCount == KEST_NET_MESSAGES) {
        std::memmove(&b.messages[0], &b.messages[1], sizeof b.messages - sizeof b.messages[0]);
        --b.messageCount;
    }
    KestNetMessage& q = b.messages[b.messageCount++];
    // Clears what an earlier message left, so data shorter than the buffer is followed by zeros.
    std::memset(&q, 0, sizeof q);
    q.sender = m->sender;
    CopyText(q.name, KEST_NET_SENDER_NAME_SIZE, p->name);
    // Longer data is cut to KEST_NET_DATA_SIZE bytes.
    std::memcpy(q.data, m->data, m->size < KEST_NET_DATA_SIZE ? m->size : KEST_NET_DATA_SIZE);
    ReleasePlayer(p);
}

// With the list full, the entry heard from longest ago (of equals, the one
// listed last, which came first) leaves its place for the head, where a new
// entry goes; null while there is room.
KestNetHost* TakeStalestHost()
{
    KestNetworkBlock& b = *s_block;
    const u32 now = plat::MilliClock();
    u32 count = 0;
    KestNetHost** stalest = nullptr;
    for (KestNetHost** link = &b.hosts; *link; link = &(*link)->next) {
        ++count;
        // Ages are compared, not times, so the clock may wrap: heard at 0xFFFFFFF0 with now at
        // 0x10 gives an age of 0x20, or 32 ms. The >= lets a later entry win among equals.
        if (!stalest || now - (*link)->lastHeard >= now - (*stalest)->lastHeard) stalest = link;
    }
    if (count < KEST_NET_MAX_HOSTS) return nullptr;
    // The entry is taken out before it is put at the head. This holds for the head itself too: it
    // is unlinked and linked again in the same place.
    KestNetHost* h = *stalest;
    *stalest = h->next;
    h->next = b.hosts;
    b.hosts = h;
    return h;
}

// Files a host's answer. The entry is chosen in this order: the one with the same session
// instance, an inactive one, the stalest of a full list, a new one. A host that answers repeatedly
// thus keeps a single entry.
void HostResponse(plat::EnumResponseMsg* m)
{
    KestNetworkBlock& b = *s_block;
    KestNetHost* h = nullptr;
    for (KestNetHost* e = b.hosts; e && !h; e = e->next) {
        // Inactive entries match as well, so a host that fell silent gets its old entry back.
        if (e->desc && e->desc->instance == m->desc->instance) h = e;
    }
    for (KestNetHost* e = b.hosts; e && !h; e = e->next) {
        if (!e->active) h = e;
    }
    if (!h) h = TakeStalestHost();
    if (!h) {
        h = static_cast<KestNetHost*>(KEST_ALLOC_QUIET_CLEAR(sizeof(KestNetHost)));
        if (!h) return;
        h->next = b.hosts;
        b.hosts = h;
    }
    // Both copies are made before the old parts are freed. If one fails, the entry keeps what it
    // had; a brand-new one stays inactive and is passed over by ActiveHost.
    plat::ApplicationDesc* desc =
        static_cast<plat::ApplicationDesc*>(KEST_ALLOC_QUIET_CLEAR(sizeof(plat::ApplicationDesc)));
    char16_t* name = CopyWide(m->desc->sessionName);
    if (!desc || !name) {
        KestMemory::FreeQuiet(desc);
        KestMemory::FreeQuiet(name);
        return;
    }
    FreeHostParts(h);
    *desc = *m->desc;
    // The copied description still points at the message's texts. The name is replaced by the
    // entry's own copy and the password dropped, so the entry holds no pointer into the message.
    desc->sessionName = name;
    desc->password = nullptr;
    h->desc = desc;
    h->hostAddress = plat::DuplicateAddress(m->host);
    h->deviceAddress = plat::DuplicateAddress(m->device);
    // UpdateHosts measures the silence from here.
    h->lastHeard = plat::MilliClock();
    const std::string session = plat::Utf16ToCp932(name);
    // A limit of 0 means none, so just the current number is shown: "Room (3) (20ms)" against
    // "Room (3/8) (20ms)".
    if (desc->maxPlayers == 0)
        std::snprintf(h->display, KEST_NET_HOST_TEXT_SIZE, "%s (%d) (%dms)", session.c_str(),
                      static_cast<int>(desc->currentPlayers), static_cast<int>(m->latencyMs));
    else
        std::snprintf(h->display, KEST_NET_HOST_TEXT_SIZE, "%s (%d/%d) (%dms)", session.c_str(),
                      static_cast<int>(desc->currentPlayers), static_cast<int>(desc->maxPlayers),
                      static_cast<int>(m->latencyMs));
    // Set last, once every part of the entry is filled in.
    h->active = 1;
}

// Frees the host list and forgets the search. The caller holds the lock. Without a running search
// it leaves the list alone; ClearHosts is the way round that.
void StopSearchLocked()
{
    KestNetworkBlock& b = *s_block;
    if (!b.searching) return;
    for (KestNetHost* h = b.hosts; h;) {
        // Read before the entry is freed.
        KestNetHost* next = h->next;
        FreeHostParts(h);
        KestMemory::FreeQuiet(h);
        h = next;
    }
    b.hosts = nullptr;
    b.searchHandle = 0;
    b.searching = 0;
}

// Empties the list whether or not a search runs: the flag is raised to get past the early return,
// then put back. The search handle becomes 0 as well.
void ClearHosts()
{
    const u8 searching = s_block->searching;
    s_block->searching = 1;
    StopSearchLocked();
    s_block->searching = searching;
}

}  // namespace

// Receives the session layer's events for both the peer and the lobby object, and handles each
// under the lock. The calls into the session layer that start, join or close a session are made
// without the lock, so an event arriving meanwhile can be handled.
i32 KestNetwork::OnMessage(void*, u32 message, void* record)
{
    // Tested before Locked, which needs the block.
    if (!s_block) return plat::kSessionOk;
    Locked lock;
    KestNetworkBlock& b = *s_block;
    switch (message) {
        case plat::kSessionCreatePlayer:
            CreatePlayer(static_cast<plat::CreatePlayerMsg*>(record));
            break;
        case plat::kSessionDestroyPlayer:
            DestroyPlayer(static_cast<plat::DestroyPlayerMsg*>(record));
            break;
        case plat::kSessionHostMigrate:
            b.hostPlayer = static_cast<plat::HostMigrateMsg*>(record)->newHost;
            UpdateStatus();
            break;
        case plat::kSessionTerminate:
            // Zero ids make UpdateStatus report "Not Connect". The player records stay until their
            // own destroy events.
            b.localPlayer = b.hostPlayer = 0;
            UpdateStatus();
            break;
        case plat::kSessionReceive:
            Receive(static_cast<plat::ReceiveMsg*>(record));
            break;
        case plat::kSessionEnumResponse:
            HostResponse(static_cast<plat::EnumResponseMsg*>(record));
            break;
        case plat::kSessionAsyncComplete:
            // Other operations complete through this event too, so the handle must be that of the
            // current search. Zero means there is none.
            if (b.searchHandle && static_cast<plat::AsyncCompleteMsg*>(record)->handle == b.searchHandle)
                StopSearchLocked();
            break;
        default:
            break;
    }
    return plat::kSessionOk;
}

// Creates the peer and lobby objects, picks the TCP/IP provider from the list and reads its
// timing. It returns false when either object cannot be made or the provider's capabilities cannot
// be read.
bool KestNetwork::Initialize(KestNetworkBlock* block)
{
    KestLog::WriteHeading("KestNetworkクラスの初期化");
    KestLog::NewLine();
    s_block = block;
    KestNetworkBlock& b = *s_block;
    // The lock must exist before OnMessage is registered below, since the first event already
    // takes it.
    plat::InitCriticalSection(&b.lock);
    b.peer = plat::CreatePeer();
    if (!b.peer) {
        KestLog::WriteRed("　　　IDirectPlay8Peerインターフェース生成に失敗");
        KestLog::NewLine();
        return false;
    }
    KestLog::Write("IDirectPlay8Peerインターフェースを生成");
    KestLog::NewLine();
    b.lobbiedApplication = plat::CreateLobbiedApplication();
    if (!b.lobbiedApplication) {
        KestLog::WriteRed("　　　IDirectPlay8LobbiedApplicationインターフェース生成に失敗");
        KestLog::NewLine();
        return false;
    }
    KestLog::Write("IDirectPlay8LobbiedApplicationインターフェース生成");
    KestLog::NewLine();
    if (plat::PeerInitialize(b.peer, nullptr, OnMessage, 0x1) != plat::kSessionOk) {
        KestLog::WriteRed("　　　IDirectPlay8Peerの初期化に失敗");
        KestLog::NewLine();
    }
    KestLog::Write("IDirectPlay8Peerの初期化");
    KestLog::NewLine();
    if (plat::LobbiedInitialize(b.lobbiedApplication, nullptr, OnMessage, &b.lobbyConnection, 0x1) !=
        plat::kSessionOk) {
        KestLog::WriteRed("　　　IDirectPlay8LobbiedApplicationの初期化に失敗");
        KestLog::NewLine();
    }
    KestLog::Write("IDirectPlay8LobbiedApplicationの初期化");
    KestLog::NewLine();

    u32 size = 0, count = 0;
    // "Buffer too small" is the expected answer here: the call has no buffer and is made to learn
    // the size.
    if (plat::EnumProviders(b.peer, nullptr, &size, &count) != plat::kSessionBufferTooSmall) {
        KestLog::WriteRed("　　　サービスプロバイダの列挙に失敗");
        KestLog::NewLine();
    }
    KestLog::Write("サービスプロバイダの列挙");
    KestLog::NewLine();
    b.providers = size ? static_cast<plat::ProviderInfo*>(KEST_ALLOC_QUIET_CLEAR(size)) : nullptr;
    count = 0;
    if (!b.providers || plat::EnumProviders(b.peer, b.providers, &size, &count) != plat::kSessionOk) {
        KestLog::WriteRed("　　　サービスプロバイダの列挙に失敗");
        KestLog::NewLine();
        // Keeps the loop below from reading entries that were not filled in.
        count = 0;
    }
    for (u32 i = 0; i < count; ++i) {
        char name[256];
        CopyText(name, sizeof name, plat::Utf16ToCp932(b.providers[i].name).c_str());
        KestLog::Write("　　\"%s\"", name);
        KestLog::NewLine();
        if (std::strcmp(name, kTcpIpProvider) == 0) b.provider = b.providers[i].guid;
    }
    plat::ProviderCaps caps{};
    caps.size = 0x24;
    if (plat::GetProviderCaps(b.peer, b.provider, &caps) != plat::kSessionOk) {
        KestLog::WriteRed("　　　サービスプロバイダの性能の取得に失敗");
        KestLog::NewLine();
        return false;
    }
    // A host is given three retry intervals to answer: with an interval of 1500 ms it expires
    // after 4500 ms of silence.
    b.hostExpiry = 3 * caps.defaultEnumRetryInterval;
    b.hosts = nullptr;
    KestLog::NewLine();
    return true;
}

void KestNetwork::Finalize()
{
    KestLog::WriteHeading("KestNetworkクラスの解放");
    KestLog::NewLine();
    if (s_block) {
        KestNetworkBlock& b = *s_block;
        {
            // A scope of its own, so the lock is free again when the peer is closed. Events still
            // under way need it to finish.
            Locked lock;
            StopSearchLocked();
        }
        // The session layer's thread ends first, so no event comes after
        // the lists are gone.
        if (b.peer) plat::ClosePeer(b.peer);
        // Held to the end of this block and thus released before the lock is deleted and s_block
        // cleared.
        Locked lock;
        KestMemory::FreeQuiet(b.providers);
        b.providers = nullptr;
        if (b.lobbiedApplication) plat::CloseLobbiedApplication(b.lobbiedApplication);
        b.lobbiedApplication = nullptr;
        plat::ReleasePeer(b.peer);
        b.peer = nullptr;
        for (KestNetPlayer* p = b.players; p;) {
            KestNetPlayer* next = p->next;
            // Freed without regard to the reference count, as the peer is closed and no event can
            // hold a record now.
            KestMemory::FreeQuiet(p);
            p = next;
        }
        b.players = nullptr;
        ClearHosts();
    }
    if (s_block) plat::DeleteCriticalSection(&s_block->lock);
    s_block = nullptr;
    KestLog::NewLine();
}

// Decides whether a port and host name belong in an address. It excludes modem, serial and
// Bluetooth, so IPX, TCP/IP and any other provider count as networks.
bool KestNetwork::IsNetworkProvider(const plat::Guid* provider)
{
    return !(*provider == plat::kProviderModem || *provider == plat::kProviderSerial ||
             *provider == plat::kProviderBluetooth);
}

// Hosts a session under the given names. True means the session layer accepted it; the local and
// host ids arrive later through OnMessage, and the status text changes with them.
bool KestNetwork::CreateSession(const char* sessionName, const char* playerName, u32 port)
{
    KestNetworkBlock& b = *s_block;
    KestLog::WriteBlue("KestNetwork::CreateSession");
    {
        Locked lock;
        CopyText(b.sessionName, KEST_NET_NAME_SIZE, sessionName);
        CopyText(b.playerName, KEST_NET_NAME_SIZE, playerName);
        b.connectionState = 0;
        // The records of a session that is still running stay listed: the
        // session layer holds them as its players' contexts.
        if (!b.players) __atomic_store_n(&b.playerCount, 0, __ATOMIC_SEQ_CST);
    }
    // At most 259 UTF-16 units, 260 with the terminator. The string is not const because the
    // description takes a writable pointer, and it must outlive the Host call.
    std::u16string session = plat::Cp932ToUtf16(sessionName).substr(0, 259);
    const std::u16string player = plat::Cp932ToUtf16(playerName).substr(0, 259);
    plat::Address* device = plat::CreateAddress();
    if (!device) {
        KestLog::WriteRed("IDirectPlay8Addressの初期化に失敗");
        KestLog::NewLine();
        return false;
    }
    KestLog::Write(" : IDirectPlay8Addressの初期化 : ");
    plat::AddressSetProvider(device, b.provider);
    if (IsNetworkProvider(&b.provider)) {
        plat::AddressSetPort(device, port);
        KestLog::Write("PORT [ %d ] : ", static_cast<int>(port));
    }
    // The name is set before Host, so that the player created with the session already carries it.
    if (plat::SetPeerName(b.peer, player.c_str()) != plat::kSessionOk) {
        plat::ReleaseAddress(device);
        KestLog::WriteRed("ユーザー名の設定に失敗");
        KestLog::NewLine();
        return false;
    }
    KestLog::Write("USER [ %s ] : ", playerName);
    plat::ApplicationDesc desc{};
    desc.size = 0x48;
    desc.flags = kSessionFlags;
    desc.application = kApplication;
    desc.maxPlayers = KEST_NET_MAX_PLAYERS;
    desc.sessionName = session.data();
    const i32 result = plat::Host(b.peer, desc, device);
    // Released on success and failure alike; nothing below uses the address.
    plat::ReleaseAddress(device);
    if (result == plat::kSessionOk) {
        KestLog::Write("SESSION [ %s ] : ", sessionName);
        KestLog::WriteGreen("Success");
        KestLog::NewLine();
        return true;
    }
    // A refused device address on a network provider mostly means the port is taken, so the
    // message suggests another one.
    if (result == plat::kSessionInvalidDeviceAddress && IsNetworkProvider(&b.provider))
        KestLog::WriteRed(
            "別の適用が指定したポートを既に使用している場合は、異なるポート番号を使用してゲームを作成してみてください");
    else
        KestLog::WriteRed("アプリケーション情報の設定に失敗");
    KestLog::NewLine();
    return false;
}

// Starts looking for hosts; their answers come through HostResponse. An empty or null host name
// and a port of 0 are left out of the address, leaving those parts to the provider.
bool KestNetwork::SearchSession(const char* hostName, u32 port)
{
    KestNetworkBlock& b = *s_block;
    KestLog::WriteBlue("KestNetwork::SearchSession");
    {
        Locked lock;
        // Entries of an earlier search would otherwise be listed among the new answers.
        ClearHosts();
    }
    KestLog::Write(" : ");
    plat::Address* host = plat::CreateAddress();
    plat::Address* device = plat::CreateAddress();
    bool started = false;
    if (!host || !device) {
        KestLog::WriteRed("アドレスオブジェクトの生成に失敗");
    } else {
        plat::AddressSetProvider(host, b.provider);
        plat::AddressSetProvider(device, b.provider);
        if (IsNetworkProvider(&b.provider)) {
            if (hostName && hostName[0]) plat::AddressSetHostname(host, plat::Cp932ToUtf16(hostName).c_str());
            if (port) plat::AddressSetPort(host, port);
        }
        plat::ApplicationDesc desc{};
        desc.size = 0x48;
        desc.application = kApplication;
        u32 handle = 0;
        const i32 result = plat::EnumHosts(b.peer, desc, host, device, 0, &handle);
        // Pending is the normal answer of a search that goes on in the background.
        if (result != plat::kSessionOk && result != plat::kSessionPending) {
            KestLog::WriteRed("ホストの列挙に失敗");
        } else {
            KestLog::WriteGreen("Success");
            // Taken after EnumHosts has returned, so the events it sets off are not held up by
            // this thread.
            Locked lock;
            b.searchHandle = handle;
            b.searching = 1;
            started = true;
        }
    }
    plat::ReleaseAddress(host);
    plat::ReleaseAddress(device);
    KestLog::NewLine();
    return started;
}

void KestNetwork::UpdateHosts()
{
    Locked lock;
    // Read under the lock, so no entry can have been heard later than now; the unsigned difference
    // would then wrap to a huge age.
    const u32 now = plat::MilliClock();
    for (KestNetHost* h = s_block->hosts; h; h = h->next) {
        // Exactly hostExpiry still counts as alive. The entry stays in the list with its parts,
        // for HostResponse to revive or reuse.
        if (h->active && now - h->lastHeard > s_block->hostExpiry) h->active = 0;
    }
}

u32 KestNetwork::GetHostCount()
{
    Locked lock;
    u32 n = 0;
    for (KestNetHost* h = s_block->hosts; h; h = h->next) n += h->active ? 1 : 0;
    return n;
}

KestNetHost* KestNetwork::GetHost(u32 index)
{
    Locked lock;
    return ActiveHost(index);
}

void KestNetwork::GetHostName(char* out, u32 index)
{
    Locked lock;
    // Without such a host the buffer is left as it was, so the caller should fill it beforehand.
    if (const KestNetHost* h = ActiveHost(index)) CopyText(out, KEST_NET_HOST_TEXT_SIZE, h->display);
}

// Joins the active host at this index. True means the attempt was accepted, possibly still
// pending; success shows in the status once the players are created.
bool KestNetwork::ConnectSession(u32 index, const char* playerName)
{
    KestNetworkBlock& b = *s_block;
    plat::ApplicationDesc desc{};
    plat::Address* host = nullptr;
    plat::Address* device = nullptr;
    std::u16string session;
    {
        Locked lock;
        const KestNetHost* h = ActiveHost(index);
        if (!h) return false;
        // Everything needed is copied under the lock, because an event may free or refill the
        // entry as soon as it is released. The description's name pointer is turned to the local
        // copy, which lives until Connect returns.
        desc = *h->desc;
        session = h->desc->sessionName ? h->desc->sessionName : u"";
        desc.sessionName = session.data();
        host = plat::DuplicateAddress(h->hostAddress);
        device = plat::DuplicateAddress(h->deviceAddress);
        CopyText(b.playerName, KEST_NET_NAME_SIZE, playerName);
    }
    plat::SetPeerName(b.peer, plat::Cp932ToUtf16(playerName).substr(0, 259).c_str());
    u32 handle = 0;
    const i32 result = plat::Connect(b.peer, desc, host, device, &handle);
    plat::ReleaseAddress(host);
    plat::ReleaseAddress(device);
    if (result != plat::kSessionOk && result != plat::kSessionPending) return false;
    {
        Locked lock;
        b.connectHandle = handle;
    }
    // Outside the scope above. It frees the host list of a running search, so the indexes are void
    // after a successful call.
    StopSearch();
    return true;
}

void KestNetwork::StopSearch()
{
    // After the end (no block) there is no search left to stop.
    if (!s_block) return;
    Locked lock;
    StopSearchLocked();
}

// Sends to one player by place in the list, or to everyone with a negative index. The id is looked
// up under the lock and the send made after its release.
i32 KestNetwork::SendTo(const void* data, u32 count, i32 index)
{
    u32 id = plat::kAllPlayers;
    {
        Locked lock;
        if (index >= 0) {
            if (const KestNetPlayer* p = PlayerAt(static_cast<u32>(index))) id = p->id;
        }
    }
    return plat::SendTo(s_block->peer, id, data, count);
}

bool KestNetwork::GetMessage(KestNetMessage* out)
{
    Locked lock;
    KestNetworkBlock& b = *s_block;
    if (b.messageCount == 0) return false;
    *out = b.messages[0];
    // Messages leave in the order they came. With one message in the queue the size is 0 and
    // nothing moves.
    std::memmove(&b.messages[0], &b.messages[1], sizeof b.messages[0] * (b.messageCount - 1));
    --b.messageCount;
    return true;
}

i32 KestNetwork::GetPlayerCount()
{
    // Read atomically without the lock, so it can be asked at any moment without waiting for an
    // event to finish.
    return __atomic_load_n(&s_block->playerCount, __ATOMIC_SEQ_CST);
}

u32 KestNetwork::GetPlayerId(u32 index)
{
    Locked lock;
    const KestNetPlayer* p = PlayerAt(index);
    // 0 stands for no such player.
    return p ? p->id : 0;
}

u32 KestNetwork::GetPlayerName(char* out, u32 index)
{
    Locked lock;
    return CopyPlayerName(out, PlayerAt(index));
}

u32 KestNetwork::GetHostPlayerName(char* out)
{
    Locked lock;
    // A host id of 0 means there is no session, and the dashes are written.
    return CopyPlayerName(out, s_block->hostPlayer ? PlayerById(s_block->hostPlayer) : nullptr);
}

bool KestNetwork::IsHosting()
{
    Locked lock;
    return s_block->hosting != 0;
}

void KestNetwork::GetStatusText(char* out)
{
    Locked lock;
    // The buffer must hold KEST_NET_STATUS_SIZE bytes. The copy is made under the lock because
    // UpdateStatus rebuilds the text piece by piece.
    CopyText(out, KEST_NET_STATUS_SIZE, s_block->statusText);
}

u32 KestNetwork::GetAddressCount()
{
    Locked lock;
    return s_block->addressCount;
}

void KestNetwork::GetAddress(char* out, u32 index)
{
    Locked lock;
    // An index outside the table leaves the buffer untouched.
    if (index < KEST_NET_ADDRESSES) CopyText(out, KEST_NET_ADDRESS_SIZE, s_block->addressTexts[index]);
}
