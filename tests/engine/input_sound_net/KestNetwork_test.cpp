// label: net
#include "KestNetwork.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "KestLog.h"
#include "KestManagerStart.h"
#include "KestManagers.h"
#include "KestSocketFixture.h"
#include "KestTestEnv.h"
#include "KestWorkArea.h"
#include "platform/os/PlatClock.h"

namespace {

// The application identity that joins, asks and answers carry in these tests. A join with a
// different value is one of the malformed cases the host must drop.
const plat::Guid kApplication = {0x12345678, 0x1234, 0x5678, {0x01, 0x12, 0x23, 0x34, 0x45, 0x56, 0x67, 0x78}};

// Polls about once a millisecond and stops at the first true result, so a predicate that takes a
// message from the queue takes only one. `ms` counts sleeps, so the real wait can run longer than
// that many milliseconds.
bool WaitFor(const std::function<bool()>& done, int ms = sockfix::kWaitMs)
{
    for (int i = 0; i < ms; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last look after the final sleep, so a condition met during that sleep still counts. With
    // `ms` of 0 this is the only check.
    return done();
}

std::string Status()
{
    // Zero-filled, so the result is an empty string if the call writes nothing.
    char text[KEST_NET_STATUS_SIZE] = {};
    KestNetwork::GetStatusText(text);
    return text;
}

// The returned name stops at the first NUL, while `length` passes on the call's own count, which
// includes the terminator: "Host" gives 5. An index with no player gives a row of dashes and a
// length of 0.
std::string PlayerName(u32 index, u32* length = nullptr)
{
    char name[KEST_NET_PLAYER_NAME_SIZE] = {};
    const u32 n = KestNetwork::GetPlayerName(name, index);
    if (length) *length = n;
    return name;
}

// Empties the queue from its oldest message on, turning each into "sender: text". The data is read
// as a C string, so this suits only messages sent with their terminating NUL.
std::vector<std::string> Drain()
{
    std::vector<std::string> got;
    KestNetMessage m;
    while (KestNetwork::GetMessage(&m))
        got.push_back(std::string(m.name) + ": " + reinterpret_cast<const char*>(m.data));
    return got;
}

// A well-formed frame of the session protocol.
std::string Frame(u8 type, const std::string& payload)
{
    std::string f;
    // The length covers the type byte and the payload but not its own four bytes. Frame(99, "?")
    // therefore holds length 2 and takes 6 bytes in all.
    const u32 length = static_cast<u32>(1 + payload.size());
    f.append(reinterpret_cast<const char*>(&length), 4);
    f.push_back(static_cast<char>(type));
    return f + payload;
}

// A join is frame type 1: the 16-byte application GUID, a 16-bit count of UTF-16 units, then the
// units without a terminator. For u"Guest" the payload is 16 + 2 + 10 = 28 bytes, so the length
// field says 29 and the frame is 33 bytes long.
std::string Join(const plat::Guid& app, const std::u16string& name)
{
    std::string p(reinterpret_cast<const char*>(&app), sizeof app);
    const u16 n = static_cast<u16>(name.size());
    p.append(reinterpret_cast<const char*>(&n), 2);
    p.append(reinterpret_cast<const char*>(name.data()), name.size() * 2);
    return Frame(1, p);
}

class NetworkTest : public KestTestEnv {
protected:
    void SetUp() override
    {
        KestTestEnv::SetUp();
        // The log has to be open before the network starts, because the first test reads back the
        // lines that Initialize writes.
        StartLog("net");
        ASSERT_TRUE(KestStartManager(KestNetwork::Initialize));
        port = sockfix::FreePort();
    }
    void TearDown() override
    {
        // The network goes down before the base class tears down the environment it was started
        // in. The clock is reset here because one test switches it to virtual time, which must not
        // leak into the next.
        KestNetwork::Finalize();
        plat::SetVirtualClock(false);
        KestTestEnv::TearDown();
    }
    // Hosts on a free port: a port found free may be taken (by another
    // test's connections) before the session listens, so a few are tried.
    void Host(const char* sessionName = "Arena")
    {
        // The session itself is the probe: each candidate port is tried by creating a session on
        // it, and 0 comes back if none worked.
        port = sockfix::ListenOnFreePort([&](u16 p) { return KestNetwork::CreateSession(sessionName, "Host", p); });
        ASSERT_NE(port, 0) << "no free port took the session";
        // The local player counts as player 0, so a hosted session settles at a count of 1. Tests
        // rely on that baseline when they later wait for 2 and then for 1 again.
        ASSERT_TRUE(WaitFor([] { return KestNetwork::GetPlayerCount() == 1; }));
    }
    // SetUp fills this with a free port and Host replaces it with the one the session listens on.
    // The two-engine test stores the child's port here instead.
    u16 port = 0;
};

TEST_F(NetworkTest, StartingLogsTheProviderAndHostingListsTheLocalPlayerAndAddresses)
{
    const std::string log = ReadLogBody();
    EXPECT_NE(log.find("IDirectPlay8Peerインターフェースを生成"), std::string::npos);
    EXPECT_NE(log.find("\"DirectPlay8 TCP/IP Service Provider\""), std::string::npos);
    EXPECT_EQ(Status(), "");
    // Starts at a value other than 0, so the check below proves that the call really wrote the
    // length.
    u32 length = 9;
    EXPECT_EQ(PlayerName(0, &length), "-------------");
    EXPECT_EQ(length, 0u);

    Host();
    EXPECT_TRUE(KestNetwork::IsHosting());
    EXPECT_EQ(PlayerName(0, &length), "Host");
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(PlayerName(1), "-------------");
    char host[KEST_NET_PLAYER_NAME_SIZE] = {};
    EXPECT_EQ(KestNetwork::GetHostPlayerName(host), 5u);
    EXPECT_STREQ(host, "Host");
    EXPECT_NE(KestNetwork::GetPlayerId(0), 0u);
    EXPECT_EQ(KestNetwork::GetPlayerId(3), 0u);
    const std::string status = Status();
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(status.rfind("Hosting via TCP/IP at ", 0), 0u) << status;
    const std::string loopback = "127.0.0.1 : " + std::to_string(port);
    EXPECT_NE(status.find(loopback), std::string::npos) << status;
    ASSERT_GE(KestNetwork::GetAddressCount(), 1u);
    // The machine may have several addresses in an unspecified order, so the loopback one is
    // looked for at any index.
    bool listed = false;
    for (u32 i = 0; i < KestNetwork::GetAddressCount(); ++i) {
        char address[KEST_NET_ADDRESS_SIZE] = {};
        KestNetwork::GetAddress(address, i);
        listed = listed || loopback == address;
    }
    EXPECT_TRUE(listed);
    EXPECT_NE(ReadLogBody().find("SESSION [ Arena ] : "), std::string::npos);
}

TEST_F(NetworkTest, APortInUseIsRefusedWithItsOwnLine)
{
    sockfix::Listener busy;
    EXPECT_FALSE(KestNetwork::CreateSession("Arena", "Host", busy.port));
    // The expected log line advises creating the game with a different port number, so the user
    // learns that the port was the problem.
    EXPECT_NE(ReadLogBody().find("異なるポート番号を使用してゲームを作成してみてください"), std::string::npos);
}

TEST_F(NetworkTest, TheQueueKeepsSixteenMessagesOfAtMost1024Bytes)
{
    Host();
    KestNetMessage untouched;
    // A recognisable fill pattern: reading from an empty queue must return false and leave the
    // caller's struct as it was.
    std::memset(&untouched, 0x5A, sizeof untouched);
    EXPECT_FALSE(KestNetwork::GetMessage(&untouched));
    EXPECT_EQ(untouched.sender, 0x5A5A5A5Au);

    // One message more than the queue holds, so message 1 must be pushed out and 2 to 17 remain.
    // The size sent includes the NUL, which lets the receiver read the data as a string.
    for (int i = 1; i <= 17; ++i) {
        const std::string text = "message " + std::to_string(i);
        ASSERT_EQ(KestNetwork::SendTo(text.c_str(), static_cast<u32>(text.size() + 1), -1), plat::kSessionOk);
    }
    // A message to everyone comes back to the sender too.
    std::vector<std::string> got;
    // Looks into the queue without draining it, under its lock because messages can arrive
    // meanwhile. The count alone would not do: it reaches 16 with message 16 already, so the
    // newest slot, index 15, must also hold message 17.
    ASSERT_TRUE(WaitFor([&] {
        plat::CriticalSectionGuard guard(&g_workArea->network.lock);
        const KestNetworkBlock& b = g_workArea->network;
        return b.messageCount == 16 &&
               std::strcmp(reinterpret_cast<const char*>(b.messages[15].data), "message 17") == 0;
    }));
    got = Drain();
    ASSERT_EQ(got.size(), 16u);
    EXPECT_EQ(got.front(), "Host: message 2");
    EXPECT_EQ(got.back(), "Host: message 17");

    std::string big(2000, 0);
    // Bytes run from 1 to 250 and repeat, so none is zero and a shifted or shortened copy shows up
    // in the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(1 + i % 250);
    // Index 7 has no player here, yet the send is expected to succeed and the message to come back
    // with the local player as its sender. Of the 2000 bytes only the first KEST_NET_DATA_SIZE are
    // compared, since the rest is cut off.
    ASSERT_EQ(KestNetwork::SendTo(big.data(), 2000, 7), plat::kSessionOk);
    KestNetMessage m{};
    ASSERT_TRUE(WaitFor([&] { return KestNetwork::GetMessage(&m); }));
    EXPECT_EQ(std::memcmp(m.data, big.data(), KEST_NET_DATA_SIZE), 0);
    EXPECT_EQ(m.sender, KestNetwork::GetPlayerId(0));
}

TEST_F(NetworkTest, AnsweringHostsRefreshOneEntryAndExpire)
{
    // With virtual time, entries age only when the test advances the clock, so expiry does not
    // depend on how fast the machine runs.
    plat::SetVirtualClock(true);
    ASSERT_TRUE(KestNetwork::SearchSession("127.0.0.1", sockfix::FreePort()));
    std::u16string name = u"Arena";
    // The answers are built by hand and passed straight to OnMessage, so no real host is needed.
    // `instance` tells one session from another, and the 32 and 3 appear in the list text as
    // "(3/32)".
    plat::ApplicationDesc desc{sizeof desc, 0, {0xAA, 1, 2, {3}}, kApplication, 32, 3, name.data(), nullptr};
    plat::Address* host = plat::CreateAddress();
    plat::Address* device = plat::CreateAddress();
    plat::EnumResponseMsg response{&desc, host, device, 12};
    KestNetwork::OnMessage(nullptr, plat::kSessionEnumResponse, &response);
    plat::AdvanceVirtualClock(2000 * 10000);
    // The second answer has the same instance, so it must update the existing entry: the count
    // stays 1 and the latency shown is 8, not the earlier 12.
    response.latencyMs = 8;
    KestNetwork::OnMessage(nullptr, plat::kSessionEnumResponse, &response);
    EXPECT_EQ(KestNetwork::GetHostCount(), 1u);
    char text[KEST_NET_HOST_TEXT_SIZE] = {};
    KestNetwork::GetHostName(text, 0);
    EXPECT_STREQ(text, "Arena (3/32) (8ms)");

    // A new instance makes a second entry, which takes index 0 ahead of the older one. A maximum
    // of 0 means no limit is shown, so the text reads "(3)" and not "(3/0)".
    desc.instance.data1 = 0xBB;
    desc.maxPlayers = 0;
    KestNetwork::OnMessage(nullptr, plat::kSessionEnumResponse, &response);
    EXPECT_EQ(KestNetwork::GetHostCount(), 2u);
    KestNetwork::GetHostName(text, 0);
    EXPECT_STREQ(text, "Arena (3) (8ms)");

    // Past the expiry of three retry intervals both drop out.
    plat::AdvanceVirtualClock(4501 * 10000);
    // Expiry is run by hand here, after the clock has been moved on. Both entries were last
    // answered at the same virtual time, so they go together.
    KestNetwork::UpdateHosts();
    EXPECT_EQ(KestNetwork::GetHostCount(), 0u);
    // An index past the end must leave the caller's buffer alone, which the old text proves. The
    // other calls on an empty list give null and false.
    std::strcpy(text, "kept");
    KestNetwork::GetHostName(text, 0);
    EXPECT_STREQ(text, "kept");
    EXPECT_EQ(KestNetwork::GetHost(0), nullptr);
    EXPECT_FALSE(KestNetwork::ConnectSession(0, "Guest"));
    // The test created both addresses, so it releases them once no further response uses them.
    plat::ReleaseAddress(host);
    plat::ReleaseAddress(device);
}

// Hostile connections to a hosting engine: each is dropped, the session goes on.
TEST_F(NetworkTest, MalformedPeersAreDroppedWithoutDisturbingTheSession)
{
    Host();
    const u32 huge = 0xFFFFFFFFu;
    const plat::Guid other = {1, 2, 3, {4}};
    std::string longName = Join(kApplication, u"x");
    // The offset skips the 4 length bytes, the type byte and the 16-byte GUID, landing on byte 21.
    // Setting bytes 21 and 22 to 0xFF claims 65535 characters where the frame holds just one.
    longName[4 + 1 + 16] = static_cast<char>(0xFF);  // the name length
    longName[4 + 1 + 17] = static_cast<char>(0xFF);
    // `bytes` is sent as it stands on a connection of its own, and `what` names the case in
    // failure messages.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"an early close", ""},
        {"a short frame head", std::string("\x05\x00\x00", 3)},
        {"a huge length", std::string(reinterpret_cast<const char*>(&huge), 4) + "x"},
        {"a zero length", std::string(4, '\0')},
        {"data before joining", Frame(5, std::string(4, '\0') + "hi")},
        {"another application", Join(other, u"Intruder")},
        {"a name longer than its frame", longName},
        {"an unknown frame", Frame(99, "?")},
        {"a join cut short", Join(kApplication, u"Half").substr(0, 12)},
        {"a join then a cut data frame", Join(kApplication, u"Mallory") + Frame(5, "abcdef").substr(0, 7)},
    };
    for (const auto& c : cases) {
        const int fd = sockfix::Connect(port);
        ASSERT_GE(fd, 0) << c.what;
        // Closing only the write side afterwards lets the host see the end of the stream while the
        // test can still read. The read then waits for the host to close, so the cases run one
        // after another.
        sockfix::WriteAll(fd, c.bytes);
        ::shutdown(fd, SHUT_WR);
        sockfix::Read(fd, 1 << 16, 1000);  // until the host lets go
        ::close(fd);
    }
    // Garbage to the search port is ignored too.
    const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    // Three bad asks: the magic alone, 600 bytes without the magic, and the magic with zeros where
    // the application and token belong.
    for (const std::string& d : {std::string("KNS?"), std::string(600, 'z'), std::string("KNS?") + std::string(20, 0)})
        ::sendto(udp, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(udp);
    // The last case joins properly before its data frame is cut, so the count may be 2 for a
    // moment. The wait lets it return to the host alone.
    EXPECT_TRUE(WaitFor([] { return KestNetwork::GetPlayerCount() == 1; }));

    // A well-formed player still joins and is answered.
    const int fd = sockfix::Connect(port);
    ASSERT_TRUE(sockfix::WriteAll(fd, Join(kApplication, u"Guest")));
    // The reply uses the same framing, so byte 4, right after the length, is its type, and 2 means
    // the join was accepted.
    const std::string accept = sockfix::Read(fd, 13);
    ASSERT_EQ(accept.size(), 13u);
    EXPECT_EQ(accept[4], 2);
    EXPECT_TRUE(WaitFor([] { return KestNetwork::GetPlayerCount() == 2; }));
    EXPECT_EQ(PlayerName(1), "Guest");
    ::close(fd);
    // Closing the socket is all the guest does to leave; the host must notice and free the
    // player's index.
    EXPECT_TRUE(WaitFor([] { return KestNetwork::GetPlayerCount() == 1; }));
    EXPECT_EQ(PlayerName(1), "-------------");
}

// A TCP connection to the loopback port from the loopback address `from`
// (any of 127/8), or -1.
int ConnectFrom(const char* from, u16 port)
{
    // Binding before connecting fixes the source address the host sees, and the zero source port
    // lets the system choose one. This lets one machine pose as many peers.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &sa.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the peer closes within `ms`.
bool ClosedWithin(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    char byte;
    // poll also reports a closed connection as readable, so recv decides: 0 or an error means
    // closed, while a byte means the peer is still there. That byte is consumed, and a timeout
    // gives false.
    return ::poll(&p, 1, ms) > 0 && ::recv(fd, &byte, 1, 0) <= 0;
}

// Idle connections that never join fill the host's table; a real join
// still gets in, whether the flood comes from one address or from many,
// and the oldest idle connection is the one that goes.
TEST_F(NetworkTest, AJoinGetsThroughAFloodOfIdleConnections)
{
    Host();
    // With one address the flood comes from the joiner's own. Otherwise it is spread over
    // addresses that the joiner does not share.
    const struct {
        const char* what;
        int addresses;
        const char* joiner;
    } cases[] = {
        {"64 from the joiner's address", 1, "127.0.0.2"},
        {"8 from each of 8 other addresses", 8, "127.0.1.1"},
    };
    for (const auto& c : cases) {
        std::vector<int> flood;
        for (int i = 0; i < 64; ++i) {
            const std::string from = c.addresses == 1 ? c.joiner : "127.0.0." + std::to_string(3 + i % c.addresses);
            flood.push_back(ConnectFrom(from.c_str(), port));
            ASSERT_GE(flood.back(), 0) << c.what;
        }
        const int fd = ConnectFrom(c.joiner, port);
        ASSERT_GE(fd, 0) << c.what;
        ASSERT_TRUE(sockfix::WriteAll(fd, Join(kApplication, u"Guest")));
        const std::string accept = sockfix::Read(fd, 13);
        ASSERT_EQ(accept.size(), 13u) << c.what << ": the join was never accepted";
        EXPECT_EQ(accept[4], 2) << c.what;
        // flood[0] was connected first, so it is the one expected to make room for the join.
        EXPECT_TRUE(ClosedWithin(flood[0], 1000)) << c.what << ": the oldest idle connection was kept";
        EXPECT_TRUE(WaitFor([] { return KestNetwork::GetPlayerCount() == 2; })) << c.what;
        // The flood goes first, so once the guest has left the table is empty.
        for (int f : flood) ::close(f);
        ::close(fd);
        EXPECT_TRUE(WaitFor([] { return KestNetwork::GetPlayerCount() == 1; })) << c.what;
    }
}

// One ask of the search protocol: magic, application, token, then zeros up
// to `size` bytes.
std::string Ask(u32 token, std::size_t size)
{
    // The magic takes bytes 0 to 3, the application 4 to 19 and the token 20 to 23, so 24 is the
    // smallest size that keeps the token whole. A smaller `size` would cut it.
    std::string a("KNS?");
    a.append(reinterpret_cast<const char*>(&kApplication), sizeof kApplication);
    a.append(reinterpret_cast<const char*>(&token), 4);
    a.resize(size, '\0');
    return a;
}

// A UDP socket on a free loopback port.
int UdpSocket(u16* port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    // Binding to port 0 lets the system pick, so the chosen port has to be read back. Callers that
    // do not need it pass null.
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    if (port) *port = ntohs(sa.sin_port);
    return fd;
}

// Sends the bytes as one datagram from a raw test socket, going around the engine, unlike
// KestNetwork::SendTo.
void SendTo(int fd, const std::string& bytes, u16 port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// The next datagram within the wait, or "" (with its sender's port).
std::string Receive(int fd, u16* from = nullptr)
{
    pollfd p{fd, POLLIN, 0};
    // On a timeout `from` is left unwritten, so callers must check for an empty result before
    // using the port.
    if (::poll(&p, 1, sockfix::kWaitMs) <= 0) return "";
    char buffer[2048];
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sa), &len);
    if (from) *from = ntohs(sa.sin_port);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
}

// No answer is larger than the ask that earned it: a short ask gets none,
// a middling one the session name cut to fit, a full one the whole name.
TEST_F(NetworkTest, AnAnswerIsNeverLargerThanItsAsk)
{
    const std::string name(255, 'N');
    Host(name.c_str());
    const int udp = UdpSocket(nullptr);
    // An answer takes 54 bytes plus 2 for each name character. An ask of 53 bytes is thus one too
    // short, 100 leaves room for (100 - 54) / 2 = 23 characters, and 564 fits all 255. At 1400 the
    // answer still stops at 564.
    const struct {
        u32 token;
        std::size_t size;
        std::size_t nameChars;  // in the answer; ~0: no answer
    } asks[] = {{1, 24, ~std::size_t{0}}, {2, 53, ~std::size_t{0}}, {3, 100, 23}, {4, 564, 255}, {5, 1400, 255}};
    // All asks go out before any answer is read. If a short ask were answered, its token would
    // turn up where token 3 is expected.
    for (const auto& a : asks) SendTo(udp, Ask(a.token, a.size), port);
    for (const auto& a : asks) {
        if (a.nameChars == ~std::size_t{0}) continue;
        const std::string answer = Receive(udp);
        ASSERT_GE(answer.size(), 54u) << "the answer to ask " << a.token << " never came";
        u32 token = 0;
        // The token follows the 4-byte magic and two 16-byte GUIDs, at offset 36. It is copied out
        // because the buffer promises no alignment for a u32.
        std::memcpy(&token, answer.data() + 36, 4);
        EXPECT_EQ(token, a.token) << "an ask too short to earn an answer was answered";
        EXPECT_LE(answer.size(), a.size) << "ask " << a.token;
        EXPECT_EQ(answer.size(), 54 + 2 * a.nameChars) << "ask " << a.token;
    }
    ::close(udp);
}

// A flood of forged answers, each a session of its own: the list keeps the
// newest 64 and lets the oldest go.
TEST_F(NetworkTest, AFloodOfForgedAnswersKeepsTheNewestSessions)
{
    // This socket plays the host: the search is aimed at its port, and the ask it receives reveals
    // the port to send the forged answers to.
    u16 fakePort = 0;
    const int fake = UdpSocket(&fakePort);
    ASSERT_TRUE(KestNetwork::SearchSession("127.0.0.1", fakePort));
    u16 searcher = 0;
    const std::string ask = Receive(fake, &searcher);
    ASSERT_FALSE(ask.empty()) << "the searcher's ask never came";
    // 564 is 54 + 2 * 255, the size of an answer with the longest name tested. A smaller ask would
    // make hosts shorten such names.
    EXPECT_GE(ask.size(), 564u) << "the ask is not padded to the largest answer";
    u32 token = 0;
    // The token sits at offset 20 of the ask. The forged answers repeat it, as a real host's
    // answer would.
    std::memcpy(&token, ask.data() + 20, 4);
    constexpr int kForged = 300;
    for (int i = 0; i < kForged; ++i) {
        std::string a("KNS!");
        a.append(reinterpret_cast<const char*>(&kApplication), sizeof kApplication);
        // A different first field makes each answer a separate session; with equal instances they
        // would all refresh a single entry.
        const plat::Guid instance = {static_cast<u32>(i + 1), 7, 7, {7}};
        a.append(reinterpret_cast<const char*>(&instance), sizeof instance);
        // The name spells the loop index in three digits, so i = 236 becomes "F236" and the list
        // can be checked by name.
        const std::u16string name = u"F" + std::u16string(1, static_cast<char16_t>(u'0' + i / 100)) +
                                    std::u16string(1, static_cast<char16_t>(u'0' + i / 10 % 10)) +
                                    std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
        // These four values fill bytes 36 to 51, token first. The name length follows at 52 and
        // the characters at 54.
        const u32 fields[] = {token, 32, 1, 2302};
        a.append(reinterpret_cast<const char*>(fields), sizeof fields);
        const u16 n = static_cast<u16>(name.size());
        a.append(reinterpret_cast<const char*>(&n), 2);
        a.append(reinterpret_cast<const char*>(name.data()), name.size() * 2);
        SendTo(fake, a, searcher);
        // Paced so that the searcher's socket buffer drops none.
        if (i % 50 == 49) {
            char want[16];
            // The newest session is listed at index 0, so seeing "F049 " there means the batch up
            // to 49 has been handled. The trailing space, the fifth character compared, marks the
            // end of the name.
            std::snprintf(want, sizeof want, "F%03d ", i);
            ASSERT_TRUE(WaitFor([&] {
                char text[KEST_NET_HOST_TEXT_SIZE] = {};
                KestNetwork::GetHostName(text, 0);
                return std::strncmp(text, want, 5) == 0;
            })) << "answer "
                << i << " never reached the list";
        }
    }
    EXPECT_EQ(KestNetwork::GetHostCount(), KEST_NET_MAX_HOSTS);
    std::vector<std::string> listed;
    for (u32 i = 0; i < KestNetwork::GetHostCount(); ++i) {
        char text[KEST_NET_HOST_TEXT_SIZE] = {};
        KestNetwork::GetHostName(text, i);
        // Keeps just the name, dropping the player counts and latency that follow it.
        listed.push_back(std::string(text).substr(0, 4));
    }
    // Of sessions 0 to 299 the newest 64 remain, and 300 - 64 = 236 is the oldest of them, listed
    // last.
    EXPECT_EQ(listed.front(), "F299");
    EXPECT_EQ(listed.back(), "F236");
    ::close(fake);
}

// The other engine: hosts on a free port, which it writes to `portPipe`
// (0 when none took the session), waits for the guest's greeting and
// answers it.
int RunHostEngine(int portPipe)
{
    // The result becomes the child's exit status. Codes 1, 2 and 4 end the run at once because
    // later steps depend on them; 8, 16 and 32 are bits that can add up, so 24 means a wrong
    // greeting and a failed reply.
    int failures = 0;
    const u16 port = sockfix::ListenOnFreePort([](u16 p) { return KestNetwork::CreateSession("Arena", "Host", p); });
    // The port is written even when it is 0, so the parent hears of the failure without waiting
    // for its timeout.
    const bool told = ::write(portPipe, &port, sizeof port) == sizeof port;
    ::close(portPipe);
    if (!port || !told) return 1;
    if (!WaitFor([] { return KestNetwork::GetPlayerCount() == 2; }, 10000)) return 2;
    KestNetMessage m{};
    if (!WaitFor([&] { return KestNetwork::GetMessage(&m); }, 10000)) return 4;
    if (std::string(m.name) != "Guest" || std::string(reinterpret_cast<char*>(m.data)) != "hello") failures |= 8;
    if (KestNetwork::SendTo("welcome", 8, 1) != plat::kSessionOk) failures |= 16;
    // The host stays up until the guest has left, so the session does not end before the guest has
    // read the reply.
    if (!WaitFor([] { return KestNetwork::GetPlayerCount() == 1; }, 10000)) failures |= 32;
    KestNetwork::Finalize();
    return failures;
}

TEST_F(NetworkTest, TwoEnginesHostFindJoinAndTalkBothWays)
{
    // The host runs in a process of its own, an engine of its own.
    KestNetwork::Finalize();
    int portPipe[2];
    ASSERT_EQ(::pipe(portPipe), 0);
    // fork copies only the calling thread, so the network is shut down beforehand and each process
    // then starts its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(portPipe[0]);
        // The child leaves through _exit, so the test framework and the fixture's teardown do not
        // run a second time in it.
        KestLog::Close();
        KestStartManager(KestNetwork::Initialize);
        ::_exit(RunHostEngine(portPipe[1]));
    }
    ::close(portPipe[1]);
    // The parent has closed its own write end, so if the child dies early the read sees the end of
    // the pipe and the port becomes 0. On a timeout it keeps the 0 set here.
    pollfd told{portPipe[0], POLLIN, 0};
    port = 0;
    if (::poll(&told, 1, 10000) > 0 && ::read(portPipe[0], &port, sizeof port) != sizeof port) port = 0;
    ::close(portPipe[0]);
    // The child is killed and reaped before failing, because FAIL returns from the test at once.
    if (!port) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        FAIL() << "the host engine took no port";
    }
    ASSERT_TRUE(KestStartManager(KestNetwork::Initialize));
    ASSERT_TRUE(KestNetwork::SearchSession("127.0.0.1", port));
    // The host may not be up yet: the search asks again until it answers.
    EXPECT_TRUE(WaitFor([] { return KestNetwork::GetHostCount() == 1; }, 10000));
    char text[KEST_NET_HOST_TEXT_SIZE] = {};
    KestNetwork::GetHostName(text, 0);
    // Only the start is compared, since the latency after it varies from run to run.
    EXPECT_EQ(std::string(text).rfind("Arena (1/32) (", 0), 0u) << text;
    ASSERT_TRUE(KestNetwork::ConnectSession(0, "Guest"));
    // Connecting empties the list of found hosts, so index 0 cannot be used for a second attempt.
    EXPECT_EQ(KestNetwork::GetHostCount(), 0u);
    EXPECT_TRUE(WaitFor([] { return KestNetwork::GetPlayerCount() == 2; }));
    EXPECT_EQ(Status(), "Connect via TCP/IP to 127.0.0.1 : " + std::to_string(port));
    EXPECT_FALSE(KestNetwork::IsHosting());
    char host[KEST_NET_PLAYER_NAME_SIZE] = {};
    KestNetwork::GetHostPlayerName(host);
    EXPECT_STREQ(host, "Host");
    // Index 0 is the host in the guest's list too. The 6 bytes are "hello" and its NUL, and the
    // first message to come back must be the host's reply.
    EXPECT_EQ(KestNetwork::SendTo("hello", 6, 0), plat::kSessionOk);
    KestNetMessage m{};
    EXPECT_TRUE(WaitFor([&] { return KestNetwork::GetMessage(&m); }, 10000));
    EXPECT_STREQ(m.name, "Host");
    EXPECT_STREQ(reinterpret_cast<char*>(m.data), "welcome");
    // Shutting down makes the guest leave, which ends the child's last wait. The network is then
    // started again so that TearDown finds the state it expects.
    KestNetwork::Finalize();
    ASSERT_TRUE(KestStartManager(KestNetwork::Initialize));

    // -1 does not read as a normal exit, so a child still running after about ten seconds falls
    // into the kill branch below.
    int status = -1;
    for (int i = 0; i < 10000 && ::waitpid(child, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!WIFEXITED(status)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the host engine did not end";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The boot rows of the network classes: first-phase sockets after the list,
// the sessions last in the second phase, and the shutdown order.
TEST(NetworkRows, TheClassesBootInTheirPlacesAndShutDownInOrder)
{
    u32 count = 0;
    const KestManager* rows = KestManagers_Rows(&count);
    std::vector<std::string> first;
    std::string lastSecond;
    // Gives the stop rank of the first row with this flag, or -1 if no row has it.
    auto rank = [&](u32 flag) {
        for (u32 i = 0; i < count; ++i) {
            if (rows[i].useFlag == flag) return static_cast<int>(rows[i].stopRank);
        }
        return -1;
    };
    for (u32 i = 0; i < count; ++i) {
        // A row without a boot line counts as an empty string, so it would still take up a place
        // in the comparison.
        const std::string line = rows[i].bootLine ? rows[i].bootLine : "";
        if (rows[i].phase == KEST_BOOT_FIRST && first.size() < 6) first.push_back(line);
        // Overwritten by each second-phase row, so the last one in table order remains.
        if (rows[i].phase == KEST_BOOT_SECOND) lastSecond = line;
    }
    EXPECT_EQ(first, (std::vector<std::string>{"Initialize KestMemory", "Initialize KestList",
                                               "Initialize WindowsSocket", "Initialize WindowsSocket",
                                               "Initialize WindowsSocket", "Initialize WindowsSocketMT"}));
    EXPECT_EQ(lastSecond, "Initialize DirectPlay");
    const int order[] = {
        rank(KEST_USE_MICROTHREAD),    rank(KEST_USE_SOCKET_SERVER_MT), rank(KEST_USE_SOCKET_SERVER_ASYNC),
        rank(KEST_USE_SOCKET_ASYNCIO), rank(KEST_USE_SOCKET),           rank(KEST_USE_NETWORK),
        rank(KEST_USE_INPUT)};
    // Ranks must rise strictly from one class to the next; two equal ranks fail as well. The index
    // printed is that of the later class of the pair.
    for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i) EXPECT_LT(order[i - 1], order[i]) << i;
}

}  // namespace
