// label: net
#include "KestSocket.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KestLateCalls.h"
#include "KestManagerStart.h"
#include "KestMemory.h"
#include "KestNetwork.h"
#include "KestSocketAsyncIO.h"
#include "KestSocketFixture.h"
#include "KestSocketServerMT.h"
#include "KestTestEnv.h"
#include "KestWorkArea.h"
#include "platform/os/PlatClock.h"

namespace {

// The buffer starts as "unchanged", so a getter that returns true without writing shows up as that
// word. A false return is mapped to an empty string, which is why comparing with "" means that no
// error is held.
std::string ErrorText(bool (*get)(char*))
{
    char text[KEST_SOCKET_ERROR_SIZE] = "unchanged";
    return get(text) ? std::string(text) : std::string();
}

// The buffer is zeroed first, so a code for which nothing is written reads back as an empty string
// and never as leftover stack bytes.
std::string TableText(u32 code)
{
    char text[KEST_SOCKET_ERROR_SIZE] = {};
    GetWinSockErrorText(code, text);
    return text;
}

class SocketTest : public KestTestEnv {
protected:
    void SetUp() override
    {
        KestTestEnv::SetUp();
        // A failed assertion here skips the test body, but gtest still runs TearDown, so Finalize
        // is also reached after a start that failed.
        ASSERT_TRUE(KestStartManager(KestSocket::Initialize));
    }
    void TearDown() override
    {
        KestSocket::Finalize();
        // Tests point the download port at their own listener. It is put back to 0 here so that
        // the port of a closed listener is not carried into the next test.
        KestSocket::SetDownloadPort(0);
        KestTestEnv::TearDown();
    }
};

TEST(SocketErrorTexts, TheTableSharesOneTextForTwoCodesAndSkipsUnknownOnes)
{
    EXPECT_EQ(TableText(10052), TableText(10053));
    // Pins the shared text itself. The comparison above would also hold if both codes gave an
    // empty string.
    EXPECT_EQ(TableText(10053), "ネットワーク接続が破棄された");
    EXPECT_EQ(TableText(10061), "接続が拒否された");
    EXPECT_EQ(TableText(11004), "要求されたタイプのデータレコードが見つからない");
    EXPECT_EQ(TableText(10110), "");
    EXPECT_EQ(TableText(0), "");
}

TEST_F(SocketTest, ExactTransfersBothWaysAndAShortAnswerThenAClose)
{
    sockfix::Listener server;
    std::string got;
    // The peer runs on its own thread because the client calls block. It writes `got` without a
    // lock, so the test may read it only after the join.
    std::thread peer([&] {
        const int fd = server.Accept();
        got = sockfix::Read(fd, 5);
        sockfix::WriteAll(fd, std::string(60, 'x'));
        ::close(fd);
    });
    ASSERT_TRUE(KestSocket::Create());
    ASSERT_TRUE(KestSocket::Connect("127.0.0.1", server.port));
    EXPECT_EQ(ErrorText(KestSocket::GetErrorText), "");
    EXPECT_EQ(KestSocket::Send("hello", 5), 5);
    // An empty send counts as a success of 0 bytes, not as an error or a close.
    EXPECT_EQ(KestSocket::Send("", 0), 0);
    std::vector<char> buffer(100, 0);
    // Recv wants the exact count: 100 bytes are asked for, 60 come, then the peer closes. The
    // answer is -2 rather than 60, yet the 60 bytes that did arrive stay in the buffer, as checked
    // below.
    EXPECT_EQ(KestSocket::Recv(buffer.data(), 100), -2);
    EXPECT_EQ(ErrorText(KestSocket::GetErrorText), "回線は切断されました");
    EXPECT_EQ(std::string(buffer.data(), 60), std::string(60, 'x'));
    peer.join();
    EXPECT_EQ(got, "hello");
    KestSocket::Disconnect();
    // Disconnect clears the created mark, so another connection has to begin with Create.
    EXPECT_EQ(g_workArea->socket.head.created, 0);
}

TEST_F(SocketTest, AClosedPortIsRefusedAndASendToAGonePeerFailsWithoutASignal)
{
    const u16 closedPort = sockfix::FreePort();
    ASSERT_TRUE(KestSocket::Create());
    EXPECT_FALSE(KestSocket::Connect("127.0.0.1", closedPort));
    EXPECT_EQ(ErrorText(KestSocket::GetErrorText), "接続が拒否された");
    // The manager is ended and started afresh, so the second half does not inherit the refused
    // socket or its error text.
    KestSocket::Finalize();
    ASSERT_TRUE(KestStartManager(KestSocket::Initialize));

    sockfix::Listener server;
    ASSERT_TRUE(KestSocket::Create());
    ASSERT_TRUE(KestSocket::Connect("localhost", server.port));
    ::close(server.Accept());
    const std::string block(65536, 'y');
    i32 result = 0;
    // The first sends to a closed peer can succeed, because the kernel takes the bytes before the
    // peer's reset comes back. The loop therefore goes on to the first negative result, for at
    // most 200 x 65536 = 13,107,200 bytes. An unhandled SIGPIPE would end the process here, so
    // reaching the checks is itself part of the test.
    for (int i = 0; i < 200 && result >= 0; ++i) result = KestSocket::Send(block.data(), block.size());
    EXPECT_EQ(result, -1);
    EXPECT_NE(ErrorText(KestSocket::GetErrorText), "");
}

TEST_F(SocketTest, HostLookupsFillTheRecordByNameAndInReverse)
{
    KestHostRecord byAddress{};
    ASSERT_TRUE(KestSocket::GetHostInfo("127.0.0.1", &byAddress));
    EXPECT_STRNE(byAddress.name, "");
    EXPECT_EQ(byAddress.addressType, 2u);
    EXPECT_EQ(byAddress.addressLength, 4u);
    // Fatal, because the next line reads the first address and needs at least one to be there.
    ASSERT_GE(byAddress.addressCount, 1u);
    EXPECT_STREQ(byAddress.addresses[0], "127.0.0.1");

    KestHostRecord byName{};
    ASSERT_TRUE(KestSocket::GetHostInfo(byAddress.name, &byName));
    EXPECT_STREQ(byName.addresses[0], "127.0.0.1");
    // The record is optional: with a null pointer the call only answers whether the host can be
    // found.
    EXPECT_TRUE(KestSocket::GetHostInfo("localhost", nullptr));

    // The .invalid top-level domain is reserved and has no hosts, so this lookup fails on a
    // correctly set up network too.
    EXPECT_FALSE(KestSocket::GetHostInfo("no-such-host.invalid", nullptr));
    EXPECT_NE(ErrorText(KestSocket::GetErrorText), "");
    char name[KEST_HOST_NAME_SIZE] = {};
    KestSocket::GetHostName(name);
    EXPECT_STRNE(name, "");
}

// A document server that answers one request per connection and closes.
TEST_F(SocketTest, DownloadReadsTheFirstAnswerAndLaterRequestsComeBackEmpty)
{
    sockfix::Listener server;
    std::string request;
    std::thread peer([&] {
        const int fd = server.Accept();
        // Exactly the length of the first request: "GET " is 4 bytes, "/index.html" 11 and the
        // newline 1, together 16.
        request = sockfix::Read(fd, 16);
        sockfix::WriteAll(fd, "<html>first</html>");
        ::close(fd);
    });
    KestSocket::SetDownloadPort(server.port);
    ASSERT_TRUE(KestSocket::Create());
    const char* paths[] = {"/index.html", "/two.html"};
    // Junk pointers and sizes show that Download sets each output, even for the path that gets no
    // answer. The freeing loop below depends on it, since address 1 must not reach the allocator.
    u8* buffers[2] = {reinterpret_cast<u8*>(1), reinterpret_cast<u8*>(1)};
    u32 sizes[2] = {7, 7};
    // The peer accepts one connection and closes it after one answer. The call still returns true,
    // and the second path is reported only by its size of 0, so callers have to look at the sizes.
    EXPECT_TRUE(KestSocket::Download("127.0.0.1", paths, buffers, sizes, 2));
    peer.join();
    EXPECT_EQ(request, "GET /index.html\n");
    ASSERT_NE(buffers[0], nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffers[0]), sizes[0]), "<html>first</html>");
    EXPECT_EQ(sizes[1], 0u);
    for (u8* b : buffers) KestMemory::FreeQuiet(b);
    // Download closes the socket it used, with no Disconnect from the caller.
    EXPECT_EQ(g_workArea->socket.head.created, 0);
}

TEST_F(SocketTest, DownloadNeedsACreatedSocketAndRefusesARequestLongerThanItsBuffer)
{
    const char* paths[] = {"/a"};
    u8* buffers[1] = {reinterpret_cast<u8*>(1)};
    u32 sizes[1] = {9};
    // No Create has been called, so the download fails, but the outputs are cleared first and hold
    // no junk for the caller to free.
    EXPECT_FALSE(KestSocket::Download("127.0.0.1", paths, buffers, sizes, 1));
    EXPECT_EQ(buffers[0], nullptr);
    EXPECT_EQ(sizes[0], 0u);

    sockfix::Listener server;
    std::string request;
    std::thread peer([&] {
        const int fd = server.Accept();
        // Asks for more than the whole request would be (4 + 5001 + 1 = 5006 bytes), so that even
        // a truncated request would be caught in `request`.
        request = sockfix::Read(fd, 8192, 300);
        ::close(fd);
    });
    KestSocket::SetDownloadPort(server.port);
    ASSERT_TRUE(KestSocket::Create());
    const std::string longPath = "/" + std::string(5000, 'p');
    const char* longPaths[] = {longPath.c_str()};
    // A request that is too long is dropped, not cut: the server hears nothing, and the call still
    // returns true with a size of 0.
    EXPECT_TRUE(KestSocket::Download("127.0.0.1", longPaths, buffers, sizes, 1));
    peer.join();
    EXPECT_EQ(request, "");
    EXPECT_EQ(sizes[0], 0u);
    KestMemory::FreeQuiet(buffers[0]);
}

// A name server that does not answer: each reverse lookup waits until the
// resolver is let go (five seconds at most), then finds no name.
class HangingResolver {
public:
    // The hook is a plain function pointer and carries no object, so its state is shared and
    // static. It is reset before the hook is installed, so a lookup never meets the previous
    // instance's open flag or count.
    HangingResolver()
    {
        State& s = Shared();
        const std::lock_guard<std::mutex> lock(s.mutex);
        s.open = false;
        s.calls = 0;
        plat::SetAddressLookup(Lookup);
    }
    ~HangingResolver()
    {
        State& s = Shared();
        {
            // The flag changes under the mutex, so a lookup that is between testing it and going
            // to sleep cannot miss the wake-up that follows.
            const std::lock_guard<std::mutex> lock(s.mutex);
            s.open = true;
        }
        s.released.notify_all();
        plat::SetAddressLookup(nullptr);
    }
    // A copy's destructor would remove the hook and release the waiters while the first instance
    // is still in use.
    HangingResolver(const HangingResolver&) = delete;
    HangingResolver& operator=(const HangingResolver&) = delete;
    int Calls() const
    {
        const std::lock_guard<std::mutex> lock(Shared().mutex);
        return Shared().calls;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable released;
        bool open = false;
        int calls = 0;
    };
    // Being a function-local static, the state outlives each resolver, so a lookup that wakes
    // after the destructor still has a valid mutex to lock.
    static State& Shared()
    {
        static State state;
        return state;
    }
    static bool Lookup(std::uint32_t, plat::HostEntry*)
    {
        State& s = Shared();
        std::unique_lock<std::mutex> lock(s.mutex);
        ++s.calls;
        // The wait gives up the mutex, so Calls and the destructor can take it meanwhile. The
        // predicate keeps a spurious wake-up from ending the wait early.
        s.released.wait_for(lock, std::chrono::seconds(5), [&] { return s.open; });
        plat::SetLastSocketError(11001);
        return false;
    }
};

// A dotted address without a name (127.0.0.2) is connected to at once by
// every client path, whatever the name server does: the blocking and the
// overlapped client and the download.
TEST_F(SocketTest, AnAddressWithoutANameIsConnectedToWithoutWaitingForTheNameServer)
{
    // Declared first and so destroyed last: the hook stays in place until the listener and the
    // cases are gone.
    const HangingResolver resolver;
    sockfix::Listener server("127.0.0.2");
    ASSERT_NE(server.port, 0) << "nothing listens on 127.0.0.2";
    struct Case {
        const char* what;
        std::function<bool()> run;  // connects to the server, says what it says
        const char* said;           // what the server hears
    };
    const Case cases[] = {
        {"KestSocket::Connect",
         [&] {
             if (!KestSocket::Create() || !KestSocket::Connect("127.0.0.2", server.port)) return false;
             const bool sent = KestSocket::Send("ping", 4) == 4;
             char answer[3] = {};
             const bool answered = KestSocket::Recv(answer, 3) == 3 && std::string(answer, 3) == "doc";
             KestSocket::Disconnect();
             return sent && answered;
         },
         "ping"},
        {"KestSocketAsyncIO::Connect",
         [&] {
             // This case only connects. What the server should hear is therefore empty, and its
             // peer reads 0 bytes.
             if (!KestStartManager(KestSocketAsyncIO::Initialize)) return false;
             const bool connected = KestSocketAsyncIO::Create() && KestSocketAsyncIO::Connect("127.0.0.2", server.port);
             KestSocketAsyncIO::Finalize();
             return connected;
         },
         ""},
        {"KestSocket::Download",
         [&] {
             KestSocket::SetDownloadPort(server.port);
             const char* paths[] = {"/a"};
             // Null from the start, because a failed Create skips Download and the check and the
             // free below would otherwise use an unset pointer.
             u8* buffers[1] = {};
             u32 sizes[1] = {};
             const bool done = KestSocket::Create() && KestSocket::Download("127.0.0.2", paths, buffers, sizes, 1);
             const bool answered = buffers[0] && std::string(reinterpret_cast<char*>(buffers[0]), sizes[0]) == "doc";
             KestMemory::FreeQuiet(buffers[0]);
             return done && answered;
         },
         "GET /a\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string heard;
        std::thread peer([&] {
            const int fd = server.Accept();
            // A client that never connects leaves no descriptor to serve. The thread then just
            // ends and `heard` stays empty, which the checks after the join report.
            if (fd < 0) return;
            heard = sockfix::Read(fd, std::strlen(c.said));
            sockfix::WriteAll(fd, "doc");
            ::close(fd);
        });
        // The result is kept and checked only after the join, so a failed case does not leave the
        // thread running.
        const bool done = c.run();
        EXPECT_EQ(ErrorText(KestSocket::GetErrorText), "");
        peer.join();
        EXPECT_TRUE(done);
        EXPECT_EQ(heard, c.said);
    }
    // The count is what proves the point: a lookup that hung for its five seconds and then failed
    // could still be followed by a successful connect.
    EXPECT_EQ(resolver.Calls(), 0) << "a connect to a dotted address asked the name server";
}

class SocketAsyncIOTest : public KestTestEnv {
protected:
    void SetUp() override
    {
        KestTestEnv::SetUp();
        ASSERT_TRUE(KestStartManager(KestSocketAsyncIO::Initialize));
        ASSERT_TRUE(KestSocketAsyncIO::Create());
        ASSERT_TRUE(KestSocketAsyncIO::Connect("127.0.0.1", server.port));
        // Accept comes after Connect on the same thread. That works because the kernel completes a
        // connection to a listening socket before it is accepted.
        peer = server.Accept();
        ASSERT_GE(peer, 0);
    }
    void TearDown() override
    {
        // A test that closes the peer itself sets it to -1, so that a descriptor number already
        // reused elsewhere is not closed here.
        if (peer >= 0) ::close(peer);
        KestSocketAsyncIO::Finalize();
        KestTestEnv::TearDown();
    }
    // Polls once a millisecond, as a frame loop would, for up to five seconds.
    bool WaitDone()
    {
        for (int i = 0; i < 5000; ++i) {
            // The standard sleep below is no alertable wait, so it is the IsDone call that lets a
            // completion run on this thread.
            if (KestSocketAsyncIO::IsDone()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    sockfix::Listener server;
    int peer = -1;
};

TEST_F(SocketAsyncIOTest, AReceiveCompletesOnlyInsideAnAlertableWaitOfItsThread)
{
    EXPECT_TRUE(KestSocketAsyncIO::IsDone());
    char buffer[16] = {};
    EXPECT_EQ(KestSocketAsyncIO::Recv(buffer, sizeof buffer), 0);
    // 0 from Recv means started, and -3 means still pending. GetResult is used for this check
    // because IsDone can itself bring the transfer to its end.
    EXPECT_EQ(KestSocketAsyncIO::GetResult(), -3);
    // One transfer at a time, in either direction: a send is turned away while the receive is
    // pending.
    EXPECT_EQ(KestSocketAsyncIO::Send("no", 2), -3);
    ASSERT_TRUE(sockfix::WriteAll(peer, "ping"));
    // Waits on the raw socket until the bytes are there. Without this, the -3 checked below could
    // merely mean that the ping was still on its way.
    pollfd arrived{g_workArea->socketAsyncIO.head.socket, POLLIN, 0};
    ASSERT_EQ(::poll(&arrived, 1, sockfix::kWaitMs), 1) << "the ping never reached the client's socket";
    // Arrived, but no alertable wait has run yet; another thread's wait
    // does not count.
    std::thread([] { plat::RunCompletions(); }).join();
    EXPECT_EQ(KestSocketAsyncIO::GetResult(), -3);
    // Even a sleep of 0 is an alertable wait, and it runs on the thread that started the receive,
    // so the completion is delivered here.
    plat::Sleep(0);
    EXPECT_EQ(KestSocketAsyncIO::GetResult(), 0);
    EXPECT_TRUE(KestSocketAsyncIO::IsDone());
    // Four bytes complete a receive of 16: the overlapped receive ends with what has arrived,
    // unlike KestSocket::Recv, which holds out for the full count.
    EXPECT_EQ(std::string(buffer, 4), "ping");

    const std::string big(200000, 'b');
    EXPECT_EQ(KestSocketAsyncIO::Send(big.data(), big.size()), 0);
    std::string got;
    // The peer drains the socket on another thread while this one polls, since 200000 bytes may
    // not fit in the socket buffers and the send could then never finish.
    std::thread reader([&] { got = sockfix::Read(peer, big.size()); });
    EXPECT_TRUE(WaitDone());
    reader.join();
    EXPECT_EQ(KestSocketAsyncIO::GetResult(), 0);
    EXPECT_EQ(got, big);
}

TEST_F(SocketAsyncIOTest, AReceiveThatEndsInThePeersCloseGivesMinusTwo)
{
    char buffer[8];
    EXPECT_EQ(KestSocketAsyncIO::Recv(buffer, sizeof buffer), 0);
    ::close(peer);
    peer = -1;
    EXPECT_TRUE(WaitDone());
    // The same -2 that the blocking client gives for a connection the peer has closed.
    EXPECT_EQ(KestSocketAsyncIO::GetResult(), -2);
}

TEST_F(SocketAsyncIOTest, ATransferOnAClosedSocketIsRefusedAtOnce)
{
    ::close(peer);
    peer = -1;
    KestSocketAsyncIO::Disconnect();
    char buffer[8];
    EXPECT_EQ(KestSocketAsyncIO::Recv(buffer, sizeof buffer), -1);
    // A refused transfer leaves nothing pending, so a caller that polls IsDone does not wait
    // forever.
    EXPECT_TRUE(KestSocketAsyncIO::IsDone());
    char text[KEST_SOCKET_ERROR_SIZE];
    EXPECT_TRUE(KestSocketAsyncIO::GetErrorText(text));
}

// The sockets, the threaded server and the session layer, each ended: what
// a holder ends late finds nothing left to close.
TEST_F(SocketTest, CallsAfterTheEndDoNothing)
{
    // The fixture starts only KestSocket; the other three managers have to be running before they
    // can be ended.
    ASSERT_TRUE(KestStartManager(KestSocketAsyncIO::Initialize));
    ASSERT_TRUE(KestStartManager(KestSocketServerMT::Initialize));
    ASSERT_TRUE(KestStartManager(KestNetwork::Initialize));
    StartLog();
    // Each row holds the function that ends a manager, the manager's block in the work area with
    // its size, and the call that a holder might still make afterwards.
    const KestEndedClass classes[] = {
        {KestSocket::Finalize,
         &g_workArea->socket,
         sizeof g_workArea->socket,
         {{nullptr, [] { KestSocket::Disconnect(); }}}},
        {KestSocketAsyncIO::Finalize,
         &g_workArea->socketAsyncIO,
         sizeof g_workArea->socketAsyncIO,
         {{nullptr, [] { KestSocketAsyncIO::Disconnect(); }}}},
        {KestSocketServerMT::Finalize,
         &g_workArea->socketServerMT,
         sizeof g_workArea->socketServerMT,
         {{nullptr, [] { KestSocketServerMT::Stop(); }}}},
        {KestNetwork::Finalize,
         &g_workArea->network,
         sizeof g_workArea->network,
         {{nullptr, [] { KestNetwork::StopSearch(); }}}},
    };
    for (const KestEndedClass& c : classes) KestExpectLateCallsDoNothing(c, [this] { return ReadLogBody(); });
}

}  // namespace
