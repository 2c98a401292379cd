// Peer-to-peer sessions: host a session or find one and join it, the list
// of players and of found sessions, a queue of received messages for the
// caller to poll, sends to one player or to all, and a one-line status
// with the session's addresses. The session layer's events arrive on its
// own thread; one lock guards the queue and both lists against it.
#pragma once

#include "KestTypes.h"
#include "platform/net/PlatSession.h"
#include "platform/os/PlatLock.h"

inline constexpr u32 KEST_NET_MESSAGES = 16;
inline constexpr u32 KEST_NET_DATA_SIZE = 1024;
inline constexpr u32 KEST_NET_SENDER_NAME_SIZE = 64;
inline constexpr u32 KEST_NET_PLAYER_NAME_SIZE = 32;
inline constexpr u32 KEST_NET_ADDRESSES = 32;
inline constexpr u32 KEST_NET_ADDRESS_SIZE = 256;
inline constexpr u32 KEST_NET_STATUS_SIZE = 512;
inline constexpr u32 KEST_NET_HOST_TEXT_SIZE = 260;
inline constexpr u32 KEST_NET_NAME_SIZE = 256;
inline constexpr u32 KEST_NET_MAX_PLAYERS = 32;
// Sessions a search lists at most; a new one then takes the place of the
// one heard from longest ago.
inline constexpr u32 KEST_NET_MAX_HOSTS = 64;

struct KestNetPlayer {
    i32 refs;
    u32 id;
    char name[KEST_NET_PLAYER_NAME_SIZE];
    KestNetPlayer* prev;
    KestNetPlayer* next;
};

struct KestNetHost {
    plat::ApplicationDesc* desc;  // its own copy, with its own copy of the session name
    plat::Address* hostAddress;
    plat::Address* deviceAddress;
    char display[KEST_NET_HOST_TEXT_SIZE];
    u32 lastHeard;  // milliseconds
    u8 active;
    KestNetHost* next;
};

struct KestNetMessage {
    u32 sender;
    char name[KEST_NET_SENDER_NAME_SIZE];
    u8 data[KEST_NET_DATA_SIZE];
};

struct KestNetworkBlock {
    plat::Peer* peer;
    plat::LobbiedApplication* lobbiedApplication;
    u32 lobbyConnection;
    plat::ProviderInfo* providers;
    plat::Guid provider;
    u32 hostExpiry;
    u32 searchHandle;
    u32 connectHandle;
    u8 searching;
    KestNetHost* hosts;
    u32 localPlayer;
    u32 hostPlayer;
    i32 playerCount;
    u8 hosting;
    char playerName[KEST_NET_NAME_SIZE];
    char sessionName[KEST_NET_NAME_SIZE];
    KestNetPlayer* players;
    u32 connectionState;  // 0 not connected, 1 hosting, 2 connected to a host
    u32 addressCount;
    char statusText[KEST_NET_STATUS_SIZE];
    char addressTexts[KEST_NET_ADDRESSES][KEST_NET_ADDRESS_SIZE];
    u32 messageCount;
    KestNetMessage messages[KEST_NET_MESSAGES];
    plat::CriticalSection lock;
};

class KestNetwork {
public:
    static bool Initialize(KestNetworkBlock* block);
    static void Finalize();

    static bool CreateSession(const char* sessionName, const char* playerName, u32 port);
    static bool SearchSession(const char* hostName, u32 port);
    static void UpdateHosts();
    static u32 GetHostCount();
    static KestNetHost* GetHost(u32 index);
    static void GetHostName(char* out, u32 index);
    static bool ConnectSession(u32 index, const char* playerName);
    static void StopSearch();
    static i32 SendTo(const void* data, u32 count, i32 index);
    static bool GetMessage(KestNetMessage* out);
    static i32 GetPlayerCount();
    static u32 GetPlayerId(u32 index);
    static u32 GetPlayerName(char* out, u32 index);
    static u32 GetHostPlayerName(char* out);
    static bool IsHosting();
    static void GetStatusText(char* out);
    static u32 GetAddressCount();
    static void GetAddress(char* out, u32 index);
    static bool IsNetworkProvider(const plat::Guid* provider);

    // The session layer's events (public for tests that play the layer).
    static i32 OnMessage(void* context, u32 message, void* record);
};
