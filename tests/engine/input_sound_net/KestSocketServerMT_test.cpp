// label: net
#include "KestSocketServerMT.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "KestSocketFixture.h"
#include "KestTestEnv.h"
#include "KestWorkArea.h"

namespace {

void FixedTime(u32* day, u32* hour, u32* minute, u32* second)
{
    *day = 3;
    *hour = 9;
    *minute = 5;
    *second = 7;
}

std::string Line(u32 index)
{
    char text[KEST_SERVER_LOG_SIZE] = {};
    KestSocketServerMT::GetLogLine(index, text);
    return text;
}

std::vector<std::string> Lines()
{
    std::vector<std::string> lines;
    for (u32 i = 0; i < KestSocketServerMT::GetLogCount(); ++i) lines.push_back(Line(i).substr(12));
    return lines;
}

// Echoes 16-byte messages until the peer closes.
void Echo(plat::Socket s)
{
    char message[16];
    while (KestSocketServerMT::Recv(message, sizeof message, s) == 16) {
        if (KestSocketServerMT::Send(message, sizeof message, s) != 16) break;
    }
}

std::atomic<int> g_inside{0};
std::atomic<int> g_recvResult{1};
std::atomic<bool> g_release{false};

// Waits (bounded) until released, then answers one byte.
void Hold(plat::Socket s)
{
    ++g_inside;
    for (int i = 0; i < 5000 && !g_release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    KestSocketServerMT::Send("!", 1, s);
    --g_inside;
}

void BlockInRecv(plat::Socket s)
{
    ++g_inside;
    char byte;
    g_recvResult = KestSocketServerMT::Recv(&byte, 1, s);
    --g_inside;
}

class SocketServerMTTest : public KestTestEnv {
protected:
    void SetUp() override
    {
        KestTestEnv::SetUp();
        g_inside = 0;
        g_release = false;
        g_recvResult = 1;
        KestSocketServerMT::SetTimeSource(FixedTime);
        ASSERT_TRUE(KestSocketServerMT::Initialize(&g_workArea->socketServerMT));
        ASSERT_TRUE(KestSocketServerMT::Create());
        port = sockfix::FreePort();
    }
    void TearDown() override
    {
        KestSocketServerMT::Finalize();
        KestSocketServerMT::SetTimeSource(nullptr);
        KestTestEnv::TearDown();
    }
    template <typename F>
    bool WaitFor(F done)
    {
        for (int i = 0; i < 5000; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    u16 port = 0;
};

TEST_F(SocketServerMTTest, TheLogRingKeepsTheLast256LinesWithTheirTimeAndCutsLongOnes)
{
    EXPECT_FALSE(KestSocketServerMT::Start(port));
    EXPECT_EQ(Line(0), "03.09.05.07:応答用コールバック関数が設定されていません");
    for (int i = 1; i <= 299; ++i) KestSocketServerMT::Log("message %d", i + 1);
    EXPECT_EQ(KestSocketServerMT::GetLogCount(), 256u);
    EXPECT_EQ(Line(0), "03.09.05.07:message 45");
    EXPECT_EQ(Line(255), "03.09.05.07:message 300");
    KestSocketServerMT::Log("%s", std::string(3000, 'L').c_str());
    EXPECT_EQ(Line(255).size(), KEST_SERVER_LOG_SIZE - 1);
    ASSERT_TRUE(KestSocketServerMT::Create());
    EXPECT_EQ(KestSocketServerMT::GetLogCount(), 0u);
}

TEST_F(SocketServerMTTest, TwoClientsAreServedInParallelAndLeaveTheList)
{
    KestSocketServerMT::SetClientProc(Hold);
    ASSERT_TRUE(KestSocketServerMT::Start(port));
    const int a = sockfix::Connect(port);
    const int b = sockfix::Connect(port);
    ASSERT_TRUE(WaitFor([] { return g_inside == 2; }));
    EXPECT_EQ(KestSocketServerMT::GetClientCount(), 2u);
    char address[KEST_HOST_ADDRESS_SIZE] = {};
    KestSocketServerMT::GetClientAddress(1, 0, address);
    EXPECT_STREQ(address, "127.0.0.1");
    g_release = true;
    EXPECT_EQ(sockfix::Read(a, 1), "!");
    EXPECT_EQ(sockfix::Read(b, 1), "!");
    EXPECT_TRUE(WaitFor([] { return KestSocketServerMT::GetClientCount() == 0 && g_inside == 0; }));
    ::close(a);
    ::close(b);
    KestSocketServerMT::Stop();
    const std::vector<std::string> lines = Lines();
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines.front(), "サーバー開始");
    // The threads' last lines may come after the server's stop line.
    int started = 0, ended = 0, stopped = 0;
    for (const std::string& l : lines) {
        stopped += l == "サーバー停止" ? 1 : 0;
        started += l.find("クライアント処理開始") != std::string::npos ? 1 : 0;
        ended += l.find("クライアント処理終了") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(started, 2);
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(stopped, 1);
}

TEST_F(SocketServerMTTest, StopEndsAProcedureBlockedInAReceive)
{
    KestSocketServerMT::SetClientProc(BlockInRecv);
    ASSERT_TRUE(KestSocketServerMT::Start(port));
    const int a = sockfix::Connect(port);
    ASSERT_TRUE(WaitFor([] { return g_inside == 1; }));
    KestSocketServerMT::Stop();  // returns: the test would hang otherwise
    EXPECT_EQ(g_inside, 0);
    EXPECT_LT(g_recvResult, 0);
    EXPECT_EQ(KestSocketServerMT::GetClientCount(), 0u);
    EXPECT_EQ(sockfix::Read(a, 1, 2000), "");
    ::close(a);
    // The class starts again on a fresh socket.
    ASSERT_TRUE(KestSocketServerMT::Create());
    ASSERT_TRUE(KestSocketServerMT::Start(port));
}

TEST_F(SocketServerMTTest, FiftyClientsOfAHundredMessagesEachLoseNothing)
{
    KestSocketServerMT::SetClientProc(Echo);
    ASSERT_TRUE(KestSocketServerMT::Start(port));
    constexpr int kClients = 50, kMessages = 100, kThreads = 10;
    std::atomic<int> echoed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<int> fds;
            for (int c = t; c < kClients; c += kThreads) fds.push_back(sockfix::Connect(port));
            for (int m = 0; m < kMessages; ++m) {
                for (size_t i = 0; i < fds.size(); ++i) {
                    char message[17];
                    std::snprintf(message, sizeof message, "c%03zu-m%03d-%05d", i * kThreads + t, m, m * 7);
                    const std::string sent(message, 16);
                    if (sockfix::WriteAll(fds[i], sent) && sockfix::Read(fds[i], 16) == sent) ++echoed;
                }
            }
            for (int fd : fds) ::close(fd);
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(echoed, kClients * kMessages);
    EXPECT_TRUE(WaitFor([] { return KestSocketServerMT::GetClientCount() == 0; }));
}

}  // namespace
