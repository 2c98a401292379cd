// label: net
#include "KestSocketServerMT.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "KestManagerStart.h"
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

// Answers one byte with one byte and returns, leaving its socket to the server.
void AnswerOnce(plat::Socket s)
{
    char byte;
    if (KestSocketServerMT::Recv(&byte, 1, s) == 1) KestSocketServerMT::Send("!", 1, s);
}

void ReturnAtOnce(plat::Socket) {}

// The first client closes its own socket and returns only once a second
// client (which gets the freed descriptor number) is inside; the second
// answers when released.
std::atomic<int> g_arrivals{0};
void CloseEarlyThenHold(plat::Socket s)
{
    if (g_arrivals++ == 0) {
        plat::CloseSocket(s);
        for (int i = 0; i < 5000 && g_inside == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
    Hold(s);
}

// Whether the peer closes the connection within `ms` (what arrives before is dropped).
bool ClosedWithin(int fd, int ms)
{
    char buffer[256];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return true;
    }
}

bool LogHas(const std::string& text)
{
    for (const std::string& l : Lines()) {
        if (l.find(text) != std::string::npos) return true;
    }
    return false;
}

class SocketServerMTTest : public KestTestEnv {
protected:
    void SetUp() override
    {
        KestTestEnv::SetUp();
        g_inside = 0;
        g_release = false;
        g_recvResult = 1;
        g_arrivals = 0;
        KestSocketServerMT::SetTimeSource(FixedTime);
        ASSERT_TRUE(KestStartManager(KestSocketServerMT::Initialize));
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
    // Starts the server on a free port (see sockfix::ListenOnFreePort).
    bool StartOnFreePort()
    {
        port = sockfix::ListenOnFreePort([](std::uint16_t p) { return KestSocketServerMT::Start(p); });
        return port != 0;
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
    ASSERT_TRUE(StartOnFreePort());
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
    std::vector<std::string> lines = Lines();
    // A port another program took between its choice and the bind is tried
    // again with another (sockfix::ListenOnFreePort): each such try's line
    // comes before the start.
    while (!lines.empty() && lines.front() == "アドレスは既に使用中である") lines.erase(lines.begin());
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
    ASSERT_TRUE(StartOnFreePort());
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
    ASSERT_TRUE(StartOnFreePort());
}

TEST_F(SocketServerMTTest, FiftyClientsOfAHundredMessagesEachLoseNothing)
{
    KestSocketServerMT::SetClientProc(Echo);
    ASSERT_TRUE(StartOnFreePort());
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

// A procedure that returns leaves its socket to the server, which closes
// it then; one that closed its socket itself keeps the number's next owner
// untouched.
TEST_F(SocketServerMTTest, AProcedureThatReturnsHasItsSocketClosed)
{
    KestSocketServerMT::SetClientProc(ReturnAtOnce);
    ASSERT_TRUE(StartOnFreePort());
    const int a = sockfix::Connect(port);
    EXPECT_TRUE(ClosedWithin(a, sockfix::kWaitMs)) << "the server never closed the returned client's socket";
    ::close(a);
    KestSocketServerMT::Stop();

    ASSERT_TRUE(KestSocketServerMT::Create());
    KestSocketServerMT::SetClientProc(CloseEarlyThenHold);
    ASSERT_TRUE(StartOnFreePort());
    const int first = sockfix::Connect(port);
    ASSERT_TRUE(WaitFor([] { return g_arrivals == 1; })) << "the first client never reached its procedure";
    const int second = sockfix::Connect(port);
    ASSERT_TRUE(WaitFor([] { return g_inside == 1 && KestSocketServerMT::GetClientCount() == 1; }))
        << "the first procedure never returned";
    g_release = true;
    EXPECT_EQ(sockfix::Read(second, 1), "!");
    ::close(first);
    ::close(second);
}

// Past the cap a connection is closed at once; the clients inside go on,
// and a later client is served once there is room.
TEST_F(SocketServerMTTest, ClientsPastTheCapAreRefused)
{
    KestSocketServerMT::SetClientProc(Hold);
    ASSERT_TRUE(StartOnFreePort());
    std::vector<int> inside;
    for (u32 i = 0; i < KEST_SERVER_MAX_CLIENTS; ++i) inside.push_back(sockfix::Connect(port));
    ASSERT_TRUE(WaitFor([] { return g_inside == static_cast<int>(KEST_SERVER_MAX_CLIENTS); }))
        << "only " << g_inside << " clients reached their procedure";
    const int refused = sockfix::Connect(port);
    EXPECT_TRUE(ClosedWithin(refused, sockfix::kWaitMs)) << "the client past the cap was never closed";
    EXPECT_EQ(g_inside, static_cast<int>(KEST_SERVER_MAX_CLIENTS));
    EXPECT_TRUE(LogHas("クライアント数が上限に達しているため切断"));
    g_release = true;
    for (int fd : inside) {
        EXPECT_EQ(sockfix::Read(fd, 1), "!");
        ::close(fd);
    }
    ASSERT_TRUE(WaitFor([] { return __atomic_load_n(&g_workArea->socketServerMT.liveThreads, __ATOMIC_SEQ_CST) == 0; }))
        << "the client threads never ended";
    g_release = false;
    const int later = sockfix::Connect(port);
    EXPECT_TRUE(WaitFor([] { return g_inside == 1; })) << "the later client was never served";
    g_release = true;
    EXPECT_EQ(sockfix::Read(later, 1), "!");
    ::close(refused);
    ::close(later);
}

// The server in a child whose descriptor limit leaves room for a few
// clients: the accepts past them fail (the child tells the parent when its
// log shows it) until a client's socket is closed, and the server goes on
// taking clients after that. The child says when it listens; a port taken
// since it was found free is tried again with another.
const char* const kTooManySockets = "使用中のソケットの数が多すぎる";

int RunServerUnderALowLimit(u16 port, int go, int ready, int failed)
{
    KestSocketServerMT::SetClientProc(AnswerOnce);
    std::error_code error;
    const auto open = std::distance(std::filesystem::directory_iterator("/proc/self/fd", error),
                                    std::filesystem::directory_iterator());
    const rlimit low{static_cast<rlim_t>(open + 3), static_cast<rlim_t>(open + 3)};
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) return 3;
    if (!KestSocketServerMT::Start(port)) return 2;
    (void)!::write(ready, "!", 1);
    std::thread watch([failed] {
        // A minute at most: on a loaded machine the clients' connects and
        // the server's accepts can take seconds.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!LogHas(kTooManySockets) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (LogHas(kTooManySockets)) (void)!::write(failed, "!", 1);
    });
    char byte;
    // The parent says when its clients are done (or the wait ends).
    pollfd p{go, POLLIN, 0};
    ::poll(&p, 1, 60000);
    const bool told = ::read(go, &byte, 1) == 1;
    watch.join();
    KestSocketServerMT::Stop();
    return told ? 0 : 4;
}

TEST_F(SocketServerMTTest, AFailedAcceptIsRetriedUntilStop)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer runtime opens descriptors of its own (its maps, its
    // reports), which a limit of three above what is open leaves it without.
    GTEST_SKIP() << "no descriptor limit this low under the sanitizers";
#endif
    // A child that died early answers with a closed pipe: a failed step,
    // not a signal that ends the whole test program.
    ::signal(SIGPIPE, SIG_IGN);
    int go[2], ready[2], failed[2];
    pid_t child = -1;
    for (int attempt = 0; attempt < 5 && child < 0; ++attempt) {
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(failed), 0);
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(go[1]);
            ::close(ready[0]);
            ::close(failed[0]);
            ::_exit(RunServerUnderALowLimit(port, go[0], ready[1], failed[1]));
        }
        ::close(go[0]);
        ::close(ready[1]);
        ::close(failed[1]);
        // The child either says it listens or ends (a closed pipe).
        pollfd listening{ready[0], POLLIN, 0};
        char byte = 0;
        const bool listens = ::poll(&listening, 1, 60000) > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (listens) break;
        int status = -1;
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "the child's server never listened";
        ::close(go[1]);
        ::close(failed[0]);
        child = -1;
        port = sockfix::FreePort();
    }
    ASSERT_GE(child, 0) << "no free port could be listened on";
    constexpr int kClients = 12;
    std::vector<int> fds;
    for (int i = 0; i < kClients; ++i) {
        const int fd = sockfix::Connect(port);
        ASSERT_GE(fd, 0) << "client " << i << " could not connect to the child's server";
        fds.push_back(fd);
    }
    pollfd said{failed[0], POLLIN, 0};
    char mark = 0;
    EXPECT_TRUE(::poll(&said, 1, 60000) > 0 && ::read(failed[0], &mark, 1) == 1)
        << "the child's server never ran out of descriptors";
    int answered = 0;
    for (int i = 0; i < kClients; ++i) {
        if (!sockfix::WriteAll(fds[i], "?") || sockfix::Read(fds[i], 1, 30000) != "!") break;
        ++answered;
        ::close(fds[i]);
        fds[i] = -1;
    }
    EXPECT_EQ(answered, kClients) << "client " << answered << " was never answered";
    for (int fd : fds) {
        if (fd >= 0) ::close(fd);
    }
    ASSERT_EQ(::write(go[1], "x", 1), 1);
    ::close(go[1]);
    ::close(failed[0]);
    int status = -1;
    for (int i = 0; i < 10000 && ::waitpid(child, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!WIFEXITED(status)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the child's server did not stop";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2-4: the child's step that failed";
}

}  // namespace
