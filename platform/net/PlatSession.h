// Peer-to-peer sessions for the engine's network class: a small protocol
// of our own over UDP (finding sessions) and TCP (the session itself).
//
// A peer hosts a session or searches for sessions and joins one. The host
// is the hub: every player's connection goes to it, it hands out player
// ids, tells everyone who is in the session and relays messages. Events
// (a player came or left, a message arrived, a session answered a search,
// a search ended, the session ended) reach the peer's handler on the
// peer's own worker thread, never under a lock of the layer, so the
// handler may call the peer again. Everything that comes from the wire is
// checked before use; a peer that sends something malformed is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

struct Guid {
    std::uint32_t data1;
    std::uint16_t data2, data3;
    std::uint8_t data4[8];
};
bool operator==(const Guid& a, const Guid& b);

// The service providers (only TCP/IP is offered here).
extern const Guid kProviderTcpIp;
extern const Guid kProviderIpx;
extern const Guid kProviderModem;
extern const Guid kProviderSerial;
extern const Guid kProviderBluetooth;

// Results.
inline constexpr std::int32_t kSessionOk = 0;
inline constexpr std::int32_t kSessionPending = static_cast<std::int32_t>(0x8000000A);
inline constexpr std::int32_t kSessionFailed = static_cast<std::int32_t>(0x80004005);
inline constexpr std::int32_t kSessionInvalidParam = static_cast<std::int32_t>(0x80070057);
inline constexpr std::int32_t kSessionBufferTooSmall = static_cast<std::int32_t>(0x80158060);
inline constexpr std::int32_t kSessionConnecting = static_cast<std::int32_t>(0x80158130);
inline constexpr std::int32_t kSessionInvalidPlayer = static_cast<std::int32_t>(0x80158310);
inline constexpr std::int32_t kSessionInvalidDeviceAddress = static_cast<std::int32_t>(0x80158320);
inline constexpr std::int32_t kSessionNotReady = static_cast<std::int32_t>(0x80158400);

// The port a session uses when none is given.
inline constexpr std::uint32_t kSessionDefaultPort = 2302;

// Handler messages and their records.
enum SessionMessage : std::uint32_t {
    kSessionCreatePlayer = 1,
    kSessionDestroyPlayer,
    kSessionHostMigrate,
    kSessionTerminate,
    kSessionReceive,
    kSessionEnumResponse,
    kSessionAsyncComplete,
};

// Player flags of GetPeerInfo.
inline constexpr std::uint32_t kPlayerLocal = 0x2;
inline constexpr std::uint32_t kPlayerHost = 0x4;
// The id that sends to everyone.
inline constexpr std::uint32_t kAllPlayers = 0;

struct Address;

struct ApplicationDesc {
    std::uint32_t size;
    std::uint32_t flags;
    Guid instance;
    Guid application;
    std::uint32_t maxPlayers;  // 0: no maximum
    std::uint32_t currentPlayers;
    char16_t* sessionName;
    char16_t* password;
};

struct CreatePlayerMsg {
    std::uint32_t id;
    void* context;  // set by the handler: the player's context from now on
};
struct DestroyPlayerMsg {
    std::uint32_t id;
    void* context;
};
struct HostMigrateMsg {
    std::uint32_t newHost;
};
struct TerminateMsg {
    std::int32_t result;
};
struct ReceiveMsg {
    std::uint32_t sender;
    void* senderContext;
    const std::uint8_t* data;  // valid while the handler runs
    std::uint32_t size;
};
struct EnumResponseMsg {
    const ApplicationDesc* desc;  // valid while the handler runs
    Address* host;
    Address* device;
    std::uint32_t latencyMs;
};
struct AsyncCompleteMsg {
    std::uint32_t handle;
    std::int32_t result;
};

using SessionHandler = std::int32_t (*)(void* context, std::uint32_t message, void* record);

struct ProviderInfo {
    Guid guid;
    const char16_t* name;
};

// dwSize 0x24: nine 32-bit fields.
struct ProviderCaps {
    std::uint32_t size;
    std::uint32_t flags;
    std::uint32_t threads;
    std::uint32_t defaultEnumCount;
    std::uint32_t defaultEnumRetryInterval;
    std::uint32_t defaultEnumTimeout;
    std::uint32_t maxEnumPayload;
    std::uint32_t buffersPerThread;
    std::uint32_t systemBufferSize;
};

struct PlayerInfo {
    std::uint32_t size;
    std::uint32_t infoFlags;
    char16_t* name;
    void* data;
    std::uint32_t dataSize;
    std::uint32_t playerFlags;
};

// Addresses: a provider with "hostname" and "port" components.
Address* CreateAddress();
void ReleaseAddress(Address* address);
Address* DuplicateAddress(const Address* address);
void AddressSetProvider(Address* address, const Guid& provider);
Guid AddressProvider(const Address* address);
void AddressSetPort(Address* address, std::uint32_t port);
void AddressSetHostname(Address* address, const char16_t* name);
bool AddressPort(const Address* address, std::uint32_t* port);
// The host name component; empty when none.
std::u16string AddressHostname(const Address* address);

struct Peer;
Peer* CreatePeer();
void ReleasePeer(Peer* peer);
std::int32_t PeerInitialize(Peer* peer, void* context, SessionHandler handler, std::uint32_t flags);
// The providers into `out` (bytes in `*size`); too small: the size needed.
std::int32_t EnumProviders(Peer* peer, ProviderInfo* out, std::uint32_t* size, std::uint32_t* count);
std::int32_t GetProviderCaps(Peer* peer, const Guid& provider, ProviderCaps* caps);
std::int32_t SetPeerName(Peer* peer, const char16_t* name);
std::int32_t Host(Peer* peer, const ApplicationDesc& desc, Address* device);
std::int32_t EnumHosts(Peer* peer, const ApplicationDesc& desc, Address* host, Address* device, std::uint32_t retryMs,
                       std::uint32_t* handle);
std::int32_t Connect(Peer* peer, const ApplicationDesc& desc, Address* host, Address* device, std::uint32_t* handle);
std::int32_t SendTo(Peer* peer, std::uint32_t player, const void* data, std::uint32_t size);
// Size first: with `*size` too small, the size needed and kSessionBufferTooSmall.
std::int32_t GetPeerInfo(Peer* peer, std::uint32_t player, PlayerInfo* info, std::uint32_t* size);
std::int32_t GetPlayerContext(Peer* peer, std::uint32_t player, void** context);
// Count first, as GetPeerInfo; the caller releases the addresses.
std::int32_t GetLocalHostAddresses(Peer* peer, Address** out, std::uint32_t* count);
std::int32_t GetPeerAddress(Peer* peer, std::uint32_t player, Address** out);
std::int32_t ClosePeer(Peer* peer);

// The lobby side, which this layer has nothing behind: it initialises and
// hands out a handle.
struct LobbiedApplication;
LobbiedApplication* CreateLobbiedApplication();
std::int32_t LobbiedInitialize(LobbiedApplication* app, void* context, SessionHandler handler,
                               std::uint32_t* connection, std::uint32_t flags);
void CloseLobbiedApplication(LobbiedApplication* app);

// Fuzzing seams: what the layer makes of bytes from the wire, with no
// socket. FeedStream takes `bytes` as all one connection delivered to a
// host (`host`) or to a player whose join is under way, then drops the
// connection; whether it was still good before that. FeedDatagram takes
// them as an ask to a host and returns the answer's size (0: none), or as
// an answer to a searcher (0). The events reach `handler` before the call
// returns.
bool FeedStream(SessionHandler handler, void* context, const Guid& application, bool host, const void* bytes,
                std::size_t size);
std::size_t FeedDatagram(SessionHandler handler, void* context, const Guid& application, bool host, const void* bytes,
                         std::size_t size);

}  // namespace plat
