// label: net
#include "KestSocketServerAsync.h"

#include <gtest/gtest.h>

#include <functional>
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
void OnRead(KestOsHandle, plat::Socket)
{
    g_calls.log.push_back("read");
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
        for (int fd : clients) ::close(fd);
        KestSocketServerAsync::Finalize();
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
    KestSocketServerAsync::GetClientInfo(1, name, address);
    EXPECT_STRNE(name, "");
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
