// label: net
#include "KestSocketServerAsync.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KestGame.h"
#include "KestManagerStart.h"
#include "KestSocketFixture.h"
#include "KestSpineEnv.h"
#include "KestSystem.h"
#include "KestWorkArea.h"
#include "platform/window/PlatWindow.h"

namespace {

bool PassAll(u32, u64, i64)
{
    return true;
}

const KestGameHooks kHooks{nullptr, nullptr, PassAll};

struct Calls {
    std::vector<std::string> log;
    std::vector<plat::Socket> accepted;
    bool echo = false;  // the read callback sends back what came
};
Calls g_calls;

void OnAccept(KestOsHandle, plat::Socket s)
{
    g_calls.log.push_back("accept");
    g_calls.accepted.push_back(s);
}
void OnClose(KestOsHandle, plat::Socket)
{
    g_calls.log.push_back("close");
}
void OnRead(KestOsHandle, plat::Socket s)
{
    g_calls.log.push_back("read");
    if (!g_calls.echo) return;
    char bytes[64];
    const i32 n = KestSocketServerAsync::Recv(bytes, sizeof bytes, s);
    const KestSocketData answer{0, static_cast<u32>(n > 0 ? n : 0), bytes};
    if (n > 0) KestSocketServerAsync::Send(&answer, s);
}
void OnWrite(KestOsHandle, plat::Socket)
{
    g_calls.log.push_back("write");
}

int Count(const std::string& what)
{
    int n = 0;
    for (const std::string& s : g_calls.log) n += s == what ? 1 : 0;
    return n;
}

// The server on its main window; the messages go through the engine's
// pump and window procedure.
class SocketServerAsyncTest : public KestSpineEnv {
protected:
    void SetUp() override
    {
        KestSpineEnv::SetUp();
        g_calls = {};
        KestSystem::SetGameHooks(&kHooks);
        KestSystem::SetScreenSize(640, 480, true);
        KestSystem::SetUseFlags(KEST_USE_DIRECT3D);
        StartLog();
        ASSERT_TRUE(KestSystem::CreateMainWindow());
        ASSERT_TRUE(KestStartManager(KestSocketServerAsync::Initialize));
        KestSocketServerAsync::SetAcceptCallback(OnAccept);
        KestSocketServerAsync::SetCloseCallback(OnClose);
        KestSocketServerAsync::SetReadCallback(OnRead);
        KestSocketServerAsync::SetWriteCallback(OnWrite);
        ASSERT_TRUE(KestSocketServerAsync::Create());
        port = sockfix::ListenOnFreePort([](std::uint16_t p) { return KestSocketServerAsync::Listen(p); });
        ASSERT_NE(port, 0) << "no free port could be listened on";
    }
    void TearDown() override
    {
        for (int fd : clients)
            if (fd >= 0) ::close(fd);
        KestSocketServerAsync::Finalize();
        plat::SetAddressLookup(nullptr);
        KestSpineEnv::TearDown();
    }
    // Pumps frame by frame until the condition holds (five seconds at most).
    bool PumpUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 5000; ++i) {
            KestSystem::PumpMessages(true);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    int Join()
    {
        const int fd = sockfix::Connect(port);
        clients.push_back(fd);
        const size_t before = g_calls.accepted.size();
        EXPECT_TRUE(PumpUntil([&] { return g_calls.accepted.size() > before; }));
        return fd;
    }
    std::string Error()
    {
        char text[KEST_SOCKET_ERROR_SIZE] = {};
        KestSocketServerAsync::GetErrorText(text);
        return text;
    }
    u16 port = 0;
    std::vector<int> clients;
};

TEST_F(SocketServerAsyncTest, ClientsAreAcceptedReadAndAnsweredThroughThePump)
{
    Join();
    const int b = Join();
    EXPECT_EQ(KestSocketServerAsync::GetClientCount(), 2u);
    EXPECT_TRUE(PumpUntil([] { return Count("write") == 2; }));
    char name[KEST_HOST_NAME_SIZE] = {};
    char address[KEST_HOST_ADDRESS_SIZE] = {};
    // The name comes from a lookup on another thread, at a later pass.
    EXPECT_TRUE(PumpUntil([&] {
        KestSocketServerAsync::GetClientInfo(1, name, address);
        return std::string(name) != "Unknown";
    })) << "no name came for 127.0.0.1";
    EXPECT_STREQ(address, "127.0.0.1");
    KestHostRecord host{};
    KestSocketServerAsync::GetAcceptedClientInfo(&host, address);
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_STREQ(host.name, name);

    // A read event, then a receive of more than arrived: what was there,
    // and the client is no longer readable.
    ASSERT_TRUE(sockfix::WriteAll(b, "abc"));
    ASSERT_TRUE(PumpUntil([] { return Count("read") == 1; }));
    const plat::Socket server = g_calls.accepted[1];
    char buffer[16] = {};
    EXPECT_EQ(KestSocketServerAsync::Recv(buffer, 10, server), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(KestSocketServerAsync::FindClient(server)->readable, 0);
    EXPECT_EQ(KestSocketServerAsync::Recv(buffer, 10, server), 0);

    const KestSocketData reply{0, 4, "pong"};
    EXPECT_TRUE(KestSocketServerAsync::Send(&reply, server));
    EXPECT_EQ(sockfix::Read(b, 4), "pong");
    EXPECT_FALSE(KestSocketServerAsync::Send(&reply, 12345));
}

TEST_F(SocketServerAsyncTest, ALargeSendToASlowClientGoesOutAcrossWriteEvents)
{
    const int fd = Join();
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_TRUE(PumpUntil([] { return Count("write") == 1; }));
    const plat::Socket server = g_calls.accepted[0];
    plat::SetSendBuffer(server, 4096);
    std::string data(100 * 1024, 0);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
    const std::string original = data;
    const KestSocketData record{0, static_cast<u32>(data.size()), data.data()};
    ASSERT_TRUE(KestSocketServerAsync::Send(&record, server));
    data.assign(data.size(), 'Z');  // the server sends its own copy
    KestAsyncClient* c = KestSocketServerAsync::FindClient(server);
    ASSERT_NE(c->pending, nullptr);
    EXPECT_LT(c->sent, data.size());
    EXPECT_FALSE(KestSocketServerAsync::Send(&record, server));

    std::string got;
    std::thread reader([&] {
        while (got.size() < data.size()) {
            const std::string part = sockfix::Read(fd, 2048, 2000);
            if (part.empty()) break;
            got += part;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    EXPECT_TRUE(PumpUntil([&] { return KestSocketServerAsync::FindClient(server)->pending == nullptr; }));
    reader.join();
    EXPECT_EQ(got.size(), original.size());
    EXPECT_TRUE(got == original);
    EXPECT_TRUE(KestSocketServerAsync::Send(&record, server));
}

TEST_F(SocketServerAsyncTest, ACloseFreesTheClientAndKeepsItsCopy)
{
    const int a = Join();
    Join();
    // A close that carries a reset still frees the client.
    const plat::Socket first = g_calls.accepted[0];
    KestSocketServerAsync::OnSocketMessage(g_system->mainWindow, static_cast<u64>(first), 32 | (10054 << 16));
    EXPECT_EQ(Error(), "ネットワーク接続が相手によって破棄された");
    EXPECT_EQ(KestSocketServerAsync::GetClientCount(), 1u);
    EXPECT_EQ(KestSocketServerAsync::FindClient(first), nullptr);
    KestHostRecord host{};
    char address[KEST_HOST_ADDRESS_SIZE] = {};
    KestSocketServerAsync::GetClosedClientInfo(&host, address);
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_EQ(Count("close"), 1);
    EXPECT_EQ(sockfix::Read(a, 1, 2000), "");  // its connection was closed

    // The peer's own close arrives as an event through the pump.
    ::close(clients[1]);
    clients.pop_back();
    EXPECT_TRUE(PumpUntil([] { return KestSocketServerAsync::GetClientCount() == 0; }));
    EXPECT_EQ(Count("close"), 2);
    EXPECT_EQ(Error(), "");
}

// The lookup of a name server that does not answer, for every address but
// 127.0.0.1: 300 ms, then no name.
bool SlowForUnnamed(std::uint32_t address, plat::HostEntry* out)
{
    if (address == htonl(INADDR_LOOPBACK)) return plat::SystemLookupByAddress(address, out);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    plat::SetLastSocketError(11001);
    return false;
}

// A flood from loopback addresses without a name, whose lookups are slow,
// neither holds up the pump nor grows the server past its cap: a client
// that comes after 60 of them is answered in the first frames, and past
// the cap connections are closed at once with a line in the log.
TEST_F(SocketServerAsyncTest, AFloodFromUnnamedAddressesHoldsNeitherThePumpNorMoreThanTheCap)
{
    plat::SetAddressLookup(SlowForUnnamed);
    g_calls.echo = true;
    const std::string hello = "0123456789abcdef";
    const auto from = [](int block, int i) { return "127." + std::to_string(block) + ".0." + std::to_string(i + 1); };
    for (int i = 0; i < 60; ++i) {
        clients.push_back(sockfix::Connect(port, from(1, i).c_str()));
        ASSERT_GE(clients.back(), 0) << from(1, i);
        ASSERT_TRUE(sockfix::WriteAll(clients.back(), hello));
    }
    const int legitimate = sockfix::Connect(port);
    clients.push_back(legitimate);
    ASSERT_TRUE(sockfix::WriteAll(legitimate, hello));

    // Frame by frame, as the game pumps: 6 frames are 100 ms at 60 frames
    // a second. Each pass is timed too (a generous bound, far below the
    // 18 s that 60 lookups of 300 ms one after another take).
    std::string answer;
    int frames = 0;
    long longestMs = 0;
    while (answer.size() < hello.size() && frames < 300) {
        const auto start = std::chrono::steady_clock::now();
        KestSystem::PumpMessages(true);
        const auto took = std::chrono::steady_clock::now() - start;
        longestMs = std::max<long>(longestMs, std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
        ++frames;
        answer += sockfix::Read(legitimate, hello.size() - answer.size(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    EXPECT_EQ(answer, hello) << "the client behind the flood had no answer after " << frames << " frames";
    EXPECT_LE(frames, 6) << "the client behind the flood was answered only after " << frames << " frames";
    EXPECT_LT(longestMs, 2000) << "one pump pass held the main thread for " << longestMs << " ms";
    EXPECT_EQ(KestSocketServerAsync::GetClientCount(), 61u);
    // The unnamed clients are their dotted addresses; the one name comes.
    char name[KEST_HOST_NAME_SIZE] = {};
    char address[KEST_HOST_ADDRESS_SIZE] = {};
    EXPECT_TRUE(PumpUntil([&] {
        KestSocketServerAsync::GetClientInfo(60, name, address);
        return std::string(name) != "Unknown";
    }));
    KestSocketServerAsync::GetClientInfo(7, name, address);
    EXPECT_STREQ(name, "Unknown");
    EXPECT_EQ(address, from(1, 7));

    // 100 more: three are taken, the rest closed at once, in batches so
    // that the listening queue never overflows.
    int refused = 0;
    u32 most = 0;
    for (int batch = 0; batch < 5; ++batch) {
        std::vector<int> waiting;
        for (int i = 0; i < 20; ++i) {
            clients.push_back(sockfix::Connect(port, from(2, batch * 20 + i).c_str(), false));
            ASSERT_GE(clients.back(), 0);
            waiting.push_back(clients.back());
        }
        const bool settled = PumpUntil([&] {
            most = std::max(most, KestSocketServerAsync::GetClientCount());
            for (auto w = waiting.begin(); w != waiting.end();) {
                char byte;
                pollfd p{*w, POLLIN, 0};
                if (::poll(&p, 1, 0) == 1 && ::recv(*w, &byte, 1, MSG_DONTWAIT) == 0) {
                    ++refused;
                    w = waiting.erase(w);
                } else {
                    ++w;
                }
            }
            return KestSocketServerAsync::GetClientCount() + static_cast<u32>(refused) ==
                   61u + 20u * static_cast<u32>(batch + 1);
        });
        ASSERT_TRUE(settled) << "batch " << batch << ": " << KestSocketServerAsync::GetClientCount() << " held, "
                             << refused << " refused";
    }
    EXPECT_EQ(most, KEST_SERVER_MAX_CLIENTS);
    EXPECT_EQ(KestSocketServerAsync::GetClientCount(), KEST_SERVER_MAX_CLIENTS);
    EXPECT_EQ(refused, 97);
    const std::string log = ReadLogBody();
    const std::string line = "クライアント数が上限に達しているため切断";
    ASSERT_NE(log.find(line), std::string::npos) << "the refusal is not in the log";
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "a flood writes one line, not one each";

    // One held client leaves; the next one is taken again.
    ::close(clients[0]);
    clients[0] = -1;
    ASSERT_TRUE(PumpUntil([] { return KestSocketServerAsync::GetClientCount() == KEST_SERVER_MAX_CLIENTS - 1; }));
    clients.push_back(sockfix::Connect(port, "127.3.0.1"));
    EXPECT_TRUE(PumpUntil([] { return KestSocketServerAsync::GetClientCount() == KEST_SERVER_MAX_CLIENTS; }));

    // The end closes all 64 together: clients that never close their side
    // hold it for one drain of a second, not for a second each.
    const auto start = std::chrono::steady_clock::now();
    KestSocketServerAsync::Finalize();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 10000) << "64 clients that never close held the end for " << ms << " ms";
    ASSERT_TRUE(KestStartManager(KestSocketServerAsync::Initialize));
}

// A name server that names 127.0.0.1 at once and holds every other lookup
// until it is let go (five seconds at most), then finds no name.
struct HeldResolver {
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
};
HeldResolver g_held;

bool HeldForOthers(std::uint32_t address, plat::HostEntry* out)
{
    if (address == htonl(INADDR_LOOPBACK)) {
        *out = {};
        std::snprintf(out->name, sizeof out->name, "named-peer");
        out->addresses[0] = address;
        out->addressCount = 1;
        out->type = 2;
        out->length = 4;
        return true;
    }
    std::unique_lock<std::mutex> lock(g_held.mutex);
    g_held.released.wait_for(lock, std::chrono::seconds(5), [] { return g_held.open; });
    plat::SetLastSocketError(11001);
    return false;
}

// A client that comes while every lookup slot waits on a slow name server
// is named once a slot frees.
TEST_F(SocketServerAsyncTest, AClientThatFoundNoLookupSlotIsNamedWhenOneFrees)
{
    {
        const std::lock_guard<std::mutex> lock(g_held.mutex);
        g_held.open = false;
    }
    plat::SetAddressLookup(HeldForOthers);
    std::uint32_t unnamed = 0;
    ASSERT_TRUE(plat::ParseDotted("127.9.0.1", &unnamed));
    std::vector<std::uint32_t> tickets;
    for (int i = 0; i <= plat::kMaxRunningLookups; ++i) {
        const std::uint32_t ticket = plat::StartLookupByAddress(unnamed);
        if (!ticket) break;
        tickets.push_back(ticket);
    }
    ASSERT_EQ(plat::StartLookupByAddress(unnamed), 0u) << "the lookup slots never filled";

    Join();
    char name[KEST_HOST_NAME_SIZE] = {};
    char address[KEST_HOST_ADDRESS_SIZE] = {};
    for (int frame = 0; frame < 10; ++frame) KestSystem::PumpMessages(true);
    KestSocketServerAsync::GetClientInfo(0, name, address);
    EXPECT_STREQ(name, "Unknown");
    EXPECT_STREQ(address, "127.0.0.1");

    {
        const std::lock_guard<std::mutex> lock(g_held.mutex);
        g_held.open = true;
    }
    g_held.released.notify_all();
    for (std::uint32_t ticket : tickets) plat::DropLookup(ticket);
    EXPECT_TRUE(PumpUntil([&] {
        KestSocketServerAsync::GetClientInfo(0, name, address);
        return std::string(name) == "named-peer";
    })) << "the client is still "
        << name << " after the slots freed";
    KestHostRecord accepted{};
    KestSocketServerAsync::GetAcceptedClientInfo(&accepted, address);
    EXPECT_STREQ(accepted.name, "named-peer");
}

TEST_F(SocketServerAsyncTest, ASocketMessageAfterTheClassEndedIsIgnored)
{
    Join();
    KestSocketServerAsync::Finalize();
    plat::PostMessage(g_system->mainWindow, KEST_SOCKET_MESSAGE, 0, 8);
    plat::PostMessage(g_system->mainWindow, KEST_SOCKET_MESSAGE, 1, 1);
    KestSystem::PumpMessages(true);
    ASSERT_TRUE(KestStartManager(KestSocketServerAsync::Initialize));
}

}  // namespace
