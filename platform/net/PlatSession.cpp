/*
 * Runs a peer that can host a session, join one over TCP or search for hosts by UDP datagrams. A
 * player holds one connection, to the host, which relays messages between players and announces
 * arrivals and departures. The public functions change a Peer under its mutex and wake its worker
 * thread, which does the reading, framing and sending in Run. What the application should learn is
 * queued as an event while the mutex is held and run after it is released, so a handler may call
 * back in, for instance to SendTo. PeerInitialize must come before Host, EnumHosts or Connect,
 * which refuse to work without a handler.
 */
#include "platform/net/PlatSession.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/net/PlatSocket.h"
#include "platform/os/PlatText.h"

namespace plat {

// Host, EnumProviders and GetProviderCaps accept or report only this provider; the four after it
// are values a caller can name and is refused for.
const Guid kProviderTcpIp = {0xEBFE7BA0, 0x628D, 0x11D2, {0xAE, 0x0F, 0x00, 0x60, 0x97, 0xB0, 0x14, 0x11}};
const Guid kProviderIpx = {0x53934290, 0x628D, 0x11D2, {0xAE, 0x0F, 0x00, 0x60, 0x97, 0xB0, 0x14, 0x11}};
const Guid kProviderModem = {0x6D4A3650, 0x628D, 0x11D2, {0xAE, 0x0F, 0x00, 0x60, 0x97, 0xB0, 0x14, 0x11}};
const Guid kProviderSerial = {0x743B5D60, 0x628D, 0x11D2, {0xAE, 0x0F, 0x00, 0x60, 0x97, 0xB0, 0x14, 0x11}};
const Guid kProviderBluetooth = {0x995513AF, 0x3027, 0x4B9A, {0x95, 0x6E, 0xC7, 0x72, 0xB3, 0xF7, 0x80, 0x06}};

// Compares raw bytes, which holds as long as Guid has no padding between its fields.
bool operator==(const Guid& a, const Guid& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Where a host or device is, as the caller describes it. A port that was never set is told apart
// from port 0 by hasPort, and an empty host makes EnumHosts broadcast.
struct Address {
    Guid provider{};
    bool hasPort = false;
    std::uint32_t port = 0;
    std::u16string host;
};

struct LobbiedApplication {
    bool ready = false;
};

namespace {

// Wire limits: a frame is a 32-bit length, then its body (a type byte and
// the payload); names and message data are bounded as below.
constexpr std::uint32_t kMaxName = 256;
// The largest message SendTo takes. With the type byte and the 4-byte player id it makes the
// largest frame, 4101 bytes; a join or player record with a full name of 256 characters stays far
// below that.
constexpr std::uint32_t kMaxData = 4096;
constexpr std::uint32_t kMaxFrame = 1 + 4 + kMaxData;
constexpr std::size_t kMaxQueued = 1u << 20;  // a peer that reads nothing is dropped past this
constexpr std::uint32_t kMaxConnections = 64;
// Connections of one address that have not joined yet; a newer one drops
// the oldest of them, as a newcomer drops the oldest of all when the table
// is full, so a flood of idle connections cannot keep a real join out.
constexpr std::uint32_t kPendingPerAddress = 8;
constexpr std::int64_t kAcceptPauseMs = 100;  // after an accept fails (out of descriptors)
// The pause between asks when EnumHosts is given 0, also reported by GetProviderCaps.
constexpr std::uint32_t kRetryMs = 1500;
constexpr std::int64_t kJoinWaitMs = 5000;  // a connection that has not joined by then is dropped
// Ids count up from here and so are not 0, which stands for everyone as a message's target and for
// "not joined yet" in a Connection.
constexpr std::uint32_t kFirstId = 0x00100001;
const char kEnumAsk[4] = {'K', 'N', 'S', '?'};
const char kEnumAnswer[4] = {'K', 'N', 'S', '!'};
// A search answer: its fixed part, then 2 bytes for each character of the
// session name (at most 255). An answer is never larger than the ask that
// earned it (no source can be flooded through a host by asks sent in its
// name), so a searcher pads its ask to the largest answer.
constexpr std::size_t kAnswerHead = 4 + 16 + 16 + 4 + 4 + 4 + 4 + 2;
// One less than kMaxName, so a name that Reader accepts can still be too long for a search answer;
// TakeAnswer checks this limit itself. The ask comes to 54 + 2 * 255 = 564 bytes.
constexpr std::size_t kMaxSessionName = 255;
constexpr std::size_t kAskSize = kAnswerHead + 2 * kMaxSessionName;

// These values travel on the wire, so both ends must agree on them. kJoin goes from player to
// host; kAccept, kPlayer and kGone from host to player; kData goes both ways, its leading id being
// the target towards the host and the sender on the way back.
enum Frame : std::uint8_t { kJoin = 1, kAccept, kPlayer, kGone, kData };

const char16_t kTcpIpName[] = u"DirectPlay8 TCP/IP Service Provider";

// Uses the monotonic clock, so setting the system's time neither expires pending connections nor
// disturbs the search timer.
std::int64_t NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Numbers are written low byte first whatever the machine's own order, to match Reader::U16 and
// U32.
void PutU16(std::string& s, std::uint32_t v)
{
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void PutU32(std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Copies the Guid as it lies in memory, so unlike the numbers its fields keep the machine's byte
// order. kAnswerHead counts 16 bytes for each one.
void PutGuid(std::string& s, const Guid& g)
{
    s.append(reinterpret_cast<const char*>(&g), sizeof g);
}
// A count of UTF-16 units, then the units. A longer name is cut to kMaxName, since Reader::Name
// would refuse the whole record otherwise.
void PutName(std::string& s, const std::u16string& name)
{
    const std::size_t n = name.size() < kMaxName ? name.size() : kMaxName;
    PutU16(s, static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i) PutU16(s, name[i]);
}

// Reads a record field by field; any read past the end makes it bad.
struct Reader {
    const std::uint8_t* p;
    std::size_t left;
    // Once false it stays false, so a caller can read several fields in a row and test it once at
    // the end.
    bool ok = true;
    bool Take(void* out, std::size_t n)
    {
        // A failed read leaves `out` as it was and consumes nothing; the number readers zero their
        // bytes first and so return 0.
        if (!ok || left < n) return ok = false;
        std::memcpy(out, p, n);
        p += n;
        left -= n;
        return true;
    }
    std::uint32_t U16()
    {
        std::uint8_t b[2] = {};
        Take(b, 2);
        return b[0] | (b[1] << 8);
    }
    std::uint32_t U32()
    {
        std::uint8_t b[4] = {};
        Take(b, 4);
        return b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24);
    }
    Guid G()
    {
        Guid g{};
        Take(&g, sizeof g);
        return g;
    }
    std::u16string Name()
    {
        const std::uint32_t n = U16();
        std::u16string s;
        // The announced length is compared with what is left before the loop, so a record that
        // claims more characters than it holds fails without building part of a name.
        if (n > kMaxName || left < 2 * std::size_t(n)) {
            ok = false;
            return s;
        }
        for (std::uint32_t i = 0; i < n; ++i) s.push_back(static_cast<char16_t>(U16()));
        return s;
    }
};

// The length counts the type byte and the payload but not itself: an accept's payload of 8 bytes
// gets the length 9 and takes 13 bytes on the wire.
std::string MakeFrame(Frame type, const std::string& payload)
{
    std::string f;
    PutU32(f, static_cast<std::uint32_t>(1 + payload.size()));
    f.push_back(static_cast<char>(type));
    return f + payload;
}

// One TCP stream with its unread and unsent bytes. It closes nothing when destroyed, so it can be
// copied into the vector; DropBad and ClosePeer close the descriptor. The address is in network
// byte order and the port in the host's.
struct Connection {
    Socket fd = kInvalidSocket;
    std::uint32_t id = 0;  // the player on it, once joined
    std::uint32_t address = 0;
    std::uint32_t port = 0;
    std::string in, out;
    // Set wherever the stream fails or breaks a rule. The connection stays in the vector until
    // DropBad, so references and loops over the vector are not upset in the middle of a pass.
    bool bad = false;
    // The time of the accept, from which Run counts the join deadline.
    std::int64_t opened = 0;
};

struct Player {
    std::uint32_t id;
    std::u16string name;
    void* context = nullptr;
    // Left the session; the record goes when the handler has been told,
    // so the context it set on arrival reaches its departure.
    bool gone = false;
};

// Turns a network-order address into dotted text, the form Connect parses again. The caller owns
// the result.
Address* NewAddress(const Guid& provider, std::uint32_t address, std::uint32_t port)
{
    Address* a = new Address;
    a->provider = provider;
    char text[32];
    FormatDotted(address, text, sizeof text);
    for (const char* c = text; *c; ++c) a->host.push_back(static_cast<char16_t>(*c));
    a->hasPort = true;
    a->port = port;
    return a;
}

}  // namespace

// The mutex guards the session's state. The methods below expect it to be held already and must
// not take it again, except for the lambdas they queue, which run without it and lock only around
// their own lookups. Run takes it itself.
struct Peer {
    std::mutex mutex;
    void* context = nullptr;
    SessionHandler handler = nullptr;
    std::u16string name;

    // Host moves kNone to kHosting. Connect moves it to kJoining, and the host's accept then makes
    // it kJoined. Losing the host's connection brings a player back to kNone, as ClosePeer does
    // for either side.
    enum Role { kNone, kHosting, kJoining, kJoined } role = kNone;
    Guid application{}, instance{};
    std::u16string sessionName;
    std::uint32_t maxPlayers = 0;
    std::uint32_t port = 0;
    Socket listener = kInvalidSocket, datagrams = kInvalidSocket;
    std::vector<Connection> connections;  // the host: its players; a player: the host
    std::vector<Player> players;
    // nextId is not reset by ClosePeer, so a peer that hosts again goes on with ids its earlier
    // session did not use.
    std::uint32_t localId = 0, hostId = 0, nextId = kFirstId;

    Socket search = kInvalidSocket;
    // Nonzero exactly while a search is running; handles start at 1 to keep 0 free for that.
    std::uint32_t searchHandle = 0;
    std::uint32_t searchAddress = 0, searchPort = 0, searchRetry = kRetryMs;
    Guid searchApplication{};
    // When the next ask is due. EnumHosts sets it to 0, which is always past, so the first ask
    // goes out on the worker's next pass.
    std::int64_t nextAsk = 0;
    std::uint32_t nextHandle = 1;

    // Until this time the listener is neither polled nor accepted from.
    std::int64_t acceptAfter = 0;

    std::thread worker;
    // A pipe: a byte written to the second end breaks the worker's poll. Both stay -1 in the peers
    // FeedStream and FeedDatagram build, where Wake then does nothing.
    int wake[2] = {-1, -1};
    bool stopping = false;
    std::vector<std::function<void()>> events;  // for the handler, in order

    // The result of the write is ignored on purpose: the pipe does not block, and when it is full
    // the bytes already in it wake the worker anyway.
    void Wake()
    {
        const char b = 1;
        if (wake[1] >= 0) (void)!::write(wake[1], &b, 1);
    }
    // Finds live players unless asked for departed ones, whose records stay in the vector until
    // their destroy event has run. The pointer holds only until `players` changes.
    Player* Find(std::uint32_t id, bool gone = false)
    {
        for (Player& p : players) {
            if (p.id == id && p.gone == gone) return &p;
        }
        return nullptr;
    }
    std::uint32_t PlayerCount() const
    {
        std::uint32_t n = 0;
        for (const Player& p : players) n += p.gone ? 0 : 1;
        return n;
    }
    Connection* Of(std::uint32_t id)
    {
        for (Connection& c : connections) {
            if (c.id == id) return &c;
        }
        return nullptr;
    }
    // Adds a frame whole or not at all, so the stream never carries half of one. Past the limit
    // the connection is condemned and the worker drops it; the sender is not told.
    void Queue(Connection& c, const std::string& frame)
    {
        if (c.out.size() + frame.size() > kMaxQueued) {
            c.bad = true;
            return;
        }
        c.out += frame;
    }

    void PostCreate(std::uint32_t id)
    {
        events.push_back([this, id] {
            CreatePlayerMsg m{id, nullptr};
            handler(context, kSessionCreatePlayer, &m);
            // The handler ran without the mutex, so the player may have moved in the vector or
            // left meanwhile. It is looked up again by id, and a departed record still takes the
            // context, because the destroy event queued after this one hands it back.
            std::lock_guard<std::mutex> lock(mutex);
            Player* p = Find(id);
            if (!p) p = Find(id, true);
            if (p) p->context = m.context;
        });
    }
    // Hides the player from Find and PlayerCount at once, but leaves the record to the event. The
    // id is copied because the reference may no longer be valid when the event runs.
    void PostDestroy(Player& p)
    {
        const std::uint32_t id = p.id;
        p.gone = true;
        events.push_back([this, id] {
            DestroyPlayerMsg m{id, nullptr};
            {
                // The record is erased under the mutex and the handler is called after it is
                // released, so the handler can call functions that lock.
                std::lock_guard<std::mutex> lock(mutex);
                for (std::size_t i = 0; i < players.size(); ++i) {
                    if (players[i].id != id || !players[i].gone) continue;
                    m.context = players[i].context;
                    players.erase(players.begin() + static_cast<long>(i));
                    break;
                }
            }
            handler(context, kSessionDestroyPlayer, &m);
        });
    }
    void PostReceive(std::uint32_t from, std::string data)
    {
        // The event keeps its own copy of the data, and the pointer in the message lasts only for
        // the handler's call.
        events.push_back([this, from, data] {
            void* ctx = nullptr;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // The context is looked up on delivery, not when the message is queued: the
                // sender's create event may stand earlier in the same batch and set it only then.
                // A sender already marked gone gives null.
                if (Player* p = Find(from)) ctx = p->context;
            }
            ReceiveMsg m{from, ctx, reinterpret_cast<const std::uint8_t*>(data.data()),
                         static_cast<std::uint32_t>(data.size())};
            handler(context, kSessionReceive, &m);
        });
    }
    void PostAsyncComplete(std::uint32_t handle, std::int32_t result)
    {
        events.push_back([this, handle, result] {
            AsyncCompleteMsg m{handle, result};
            handler(context, kSessionAsyncComplete, &m);
        });
    }

    void RemovePlayer(std::uint32_t id)
    {
        if (Player* p = Find(id)) PostDestroy(*p);
    }

    // Ends the running search and reports `result` for its handle; with no search it does nothing,
    // so callers need not check.
    void StopSearch(std::int32_t result)
    {
        if (!searchHandle) return;
        CloseSocket(search);
        search = kInvalidSocket;
        PostAsyncComplete(searchHandle, result);
        searchHandle = 0;
    }

    // The host's side of one frame from a player's connection.
    void HostFrame(Connection& c, std::uint8_t type, Reader& r)
    {
        // Until it has joined, a connection may send a join and nothing else.
        if (!c.id) {
            if (type != kJoin) {
                c.bad = true;
                return;
            }
            const Guid app = r.G();
            const std::u16string who = r.Name();
            // The record must be used up exactly. A maxPlayers of 0 sets no limit; otherwise the
            // host counts as a player too, so 4 leaves room for three others. A refused joiner
            // gets no reason, only a closed connection.
            if (!r.ok || r.left || !(app == application) || (maxPlayers && PlayerCount() >= maxPlayers)) {
                c.bad = true;
                return;
            }
            c.id = nextId++;
            // Added before the list is sent, so the newcomer finds itself in it and creates its
            // own local player from that record.
            players.push_back({c.id, who});
            std::string accept;
            PutU32(accept, c.id);
            PutU32(accept, hostId);
            // The accept must go first: a joining peer treats a player record that arrives before
            // it as an error.
            Queue(c, MakeFrame(kAccept, accept));
            for (const Player& p : players) {
                if (p.gone) continue;
                std::string rec;
                PutU32(rec, p.id);
                PutName(rec, p.name);
                Queue(c, MakeFrame(kPlayer, rec));
            }
            std::string added;
            PutU32(added, c.id);
            PutName(added, who);
            for (Connection& other : connections) {
                // Connections that have not joined are skipped, since they have had no accept yet.
                if (other.id && other.id != c.id) Queue(other, MakeFrame(kPlayer, added));
            }
            PostCreate(c.id);
            return;
        }
        if (type != kData) {
            c.bad = true;
            return;
        }
        // A data frame names only its target. The sender is taken from the connection, so a player
        // cannot send under another's id.
        const std::uint32_t to = r.U32();
        if (!r.ok) {
            c.bad = true;
            return;
        }
        const std::string data(reinterpret_cast<const char*>(r.p), r.left);
        Route(c.id, to, data);
    }

    // A message from `from` to `to` (0: everyone but the sender, who
    // already has its own copy), on the host.
    void Route(std::uint32_t from, std::uint32_t to, const std::string& data)
    {
        // The sender's id takes the place of the target's, so the relayed frame is as long as the
        // one received and stays within kMaxFrame.
        std::string relay;
        PutU32(relay, from);
        relay += data;
        const std::string frame = MakeFrame(kData, relay);
        if (to == kAllPlayers) {
            // The host's own message to everyone was already posted by SendTo, and a second copy
            // must not follow.
            if (from != localId) PostReceive(from, data);
            for (Connection& c : connections) {
                if (c.id && c.id != from) Queue(c, frame);
            }
        } else if (to == localId) {
            PostReceive(from, data);
        } else if (Connection* c = Of(to)) {
            Queue(*c, frame);
        }
    }

    // A player's side of one frame from the host.
    void PlayerFrame(Connection& c, std::uint8_t type, Reader& r)
    {
        // Valid once, as the first frame from the host. A second accept, or another frame before
        // the first, ends the connection.
        if (type == kAccept && role == kJoining) {
            localId = r.U32();
            hostId = r.U32();
            if (!r.ok || r.left || !localId || !hostId) {
                c.bad = true;
                return;
            }
            // Lets GetPeerAddress find the host's connection by the host's player id.
            c.id = hostId;
            role = kJoined;
        } else if (type == kPlayer && role == kJoined) {
            const std::uint32_t id = r.U32();
            const std::u16string who = r.Name();
            if (!r.ok || r.left || !id || Find(id)) {
                // A malformed record ends the connection, while a player already known is merely
                // ignored.
                c.bad = !r.ok || r.left || !id;
                return;
            }
            players.push_back({id, who});
            PostCreate(id);
        } else if (type == kGone && role == kJoined) {
            const std::uint32_t id = r.U32();
            if (!r.ok || r.left) {
                c.bad = true;
                return;
            }
            RemovePlayer(id);
        } else if (type == kData && role == kJoined) {
            const std::uint32_t from = r.U32();
            if (!r.ok) {
                c.bad = true;
                return;
            }
            // Data from a sender not on the list is dropped, but the connection stays.
            if (Find(from)) PostReceive(from, std::string(reinterpret_cast<const char*>(r.p), r.left));
        } else {
            c.bad = true;
        }
    }

    void ReadFrames(Connection& c)
    {
        std::uint8_t buffer[8192];
        // At most 16 reads of 8192 bytes, 128 KiB, in one pass, so that a busy connection cannot
        // keep the worker from the others. The poll reports the rest at once.
        for (int pass = 0; pass < 16 && !c.bad; ++pass) {
            const int n = RecvSome(c.fd, buffer, sizeof buffer);
            // Zero bytes means the other side closed the stream; an error other than "nothing to
            // read now" counts as a loss too.
            if (n == 0 || (n < 0 && LastSocketError() != kErrWouldBlock)) {
                c.bad = true;
                break;
            }
            if (n < 0) break;
            c.in.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
            // Taking frames after each read keeps `in` down to one unfinished frame at most
            // between reads.
            TakeFrames(c);
        }
    }

    // Every whole frame of what the connection delivered so far; what is
    // taken leaves the buffer at once at the end (many small frames cost no
    // copy each).
    void TakeFrames(Connection& c)
    {
        std::size_t at = 0;
        while (!c.bad && c.in.size() - at >= 4) {
            // Points into c.in, so whatever handles the frame must not touch that string or add
            // connections. The frame handlers only append to the `out` strings.
            const std::uint8_t* frame = reinterpret_cast<const std::uint8_t*>(c.in.data()) + at;
            Reader head{frame, 4};
            const std::uint32_t length = head.U32();
            // Checked before waiting for the body, so a huge announced length cannot make the
            // buffer grow.
            if (length < 1 || length > kMaxFrame) {
                c.bad = true;
                break;
            }
            if (c.in.size() - at < 4 + std::size_t(length)) break;
            // With a length of 9 the type is at byte 4, the body is the 8 bytes from byte 5, and
            // the next frame starts at 13.
            Reader body{frame + 5, length - 1};
            if (role == kHosting)
                HostFrame(c, frame[4], body);
            else
                PlayerFrame(c, frame[4], body);
            at += 4 + std::size_t(length);
        }
        c.in.erase(0, at);
    }

    // Sends until the queue is empty or the socket takes no more; what remains makes Run poll for
    // writing. A send may stop inside a frame, which does no harm as the rest follows in order.
    void Flush(Connection& c)
    {
        while (!c.bad && !c.out.empty()) {
            const int n = SendSome(c.fd, c.out.data(), static_cast<int>(c.out.size()));
            if (n < 0) {
                if (LastSocketError() != kErrWouldBlock) c.bad = true;
                return;
            }
            c.out.erase(0, static_cast<std::size_t>(n));
        }
    }

    // Room for a new connection from `address` on the host: the oldest of
    // the address's unjoined connections goes when it has its share, the
    // oldest unjoined of all when the table is full. False when there is
    // still no room (every connection a player).
    bool MakeRoomFor(std::uint32_t address)
    {
        Connection* oldestOfAddress = nullptr;
        Connection* oldest = nullptr;
        std::uint32_t live = 0, pending = 0;
        for (Connection& c : connections) {
            if (c.bad) continue;
            ++live;
            if (c.id) continue;
            // Connections are appended as they are accepted, so the first unjoined one met is the
            // oldest.
            if (!oldest) oldest = &c;
            if (c.address != address) continue;
            if (!oldestOfAddress) oldestOfAddress = &c;
            ++pending;
        }
        if (pending >= kPendingPerAddress) {
            // Marked here and erased by DropBad at the end of the pass. With 8 pending, the oldest
            // goes and the newcomer makes it 8 again; as one goes for one that comes, the table's
            // limit needs no check.
            oldestOfAddress->bad = true;
            return true;
        }
        if (live < kMaxConnections) return true;
        if (!oldest) return false;
        oldest->bad = true;
        return true;
    }

    // Closes and removes the connections marked bad and tells whoever is left. On the host a lost
    // player is announced to the others; on a player the session ends.
    void DropBad()
    {
        for (std::size_t i = 0; i < connections.size();) {
            Connection& c = connections[i];
            if (!c.bad) {
                ++i;
                continue;
            }
            // Copied first, since after the erase `c` refers to the next connection or to none.
            const std::uint32_t id = c.id;
            CloseSocket(c.fd);
            connections.erase(connections.begin() + static_cast<long>(i));
            if (role == kHosting) {
                // A connection that never joined goes unannounced.
                if (!id || !Find(id)) continue;
                RemovePlayer(id);
                std::string gone;
                PutU32(gone, id);
                for (Connection& other : connections) {
                    // This can push a connection over its queue limit; if the loop has already
                    // passed that one, it goes on the next pass.
                    if (other.id) Queue(other, MakeFrame(kGone, gone));
                }
            } else {
                // The host is gone: so is the session.
                for (Player& p : players) {
                    // Marks records without erasing them, so looping over `players` stays valid.
                    // The destroy events come before the terminate event, and the local player
                    // gets one too.
                    if (!p.gone) PostDestroy(p);
                }
                localId = hostId = 0;
                role = kNone;
                events.push_back([this] {
                    TerminateMsg m{kSessionOk};
                    handler(context, kSessionTerminate, &m);
                });
            }
        }
    }

    // The host's answer to one datagram on its search port; empty when it
    // is no ask of this application or too small to earn even a nameless
    // answer. The session name is cut to what the ask's size allows.
    std::string AnswerTo(const std::uint8_t* bytes, std::size_t size)
    {
        Reader r{bytes, size};
        char magic[4];
        r.Take(magic, 4);
        const Guid app = r.G();
        const std::uint32_t token = r.U32();
        // Testing r.ok first matters: after a short read `magic` was never filled in.
        if (!r.ok || size < kAnswerHead || std::memcmp(magic, kEnumAsk, 4) != 0 || !(app == application)) return {};
        // An ask of 60 bytes leaves (60 - 54) / 2 = 3 characters, and the full 564 leave 255.
        std::size_t room = (size - kAnswerHead) / 2;
        if (room > kMaxSessionName) room = kMaxSessionName;
        std::string answer(kEnumAnswer, 4);
        PutGuid(answer, application);
        PutGuid(answer, instance);
        // The asker's own time stamp goes back unchanged, so the two machines' clocks need not
        // agree.
        PutU32(answer, token);
        PutU32(answer, maxPlayers);
        PutU32(answer, PlayerCount());
        PutU32(answer, port);
        PutName(answer, sessionName.substr(0, room));
        return answer;
    }

    void AnswerSearches()
    {
        // Larger than any ask a searcher sends: a longer datagram is cut to
        // this, which only lowers what it earns.
        std::uint8_t buffer[1024];
        // A bounded number per pass, so a stream of asks cannot hold up the connections.
        for (int i = 0; i < 64; ++i) {
            std::uint32_t from = 0;
            std::uint16_t fromPort = 0;
            const int n = RecvDatagram(datagrams, buffer, sizeof buffer, &from, &fromPort);
            if (n < 0) break;
            const std::string answer = AnswerTo(buffer, static_cast<std::size_t>(n));
            if (!answer.empty())
                SendDatagram(datagrams, answer.data(), static_cast<int>(answer.size()), from, fromPort);
        }
    }

    // A searcher's side of one datagram from `from`: a well-formed answer
    // of the searched application becomes an event for the handler.
    void TakeAnswer(const std::uint8_t* bytes, std::size_t size, std::uint32_t from)
    {
        Reader r{bytes, size};
        char magic[4];
        r.Take(magic, 4);
        const Guid app = r.G();
        const Guid inst = r.G();
        const std::uint32_t token = r.U32();
        const std::uint32_t max = r.U32();
        const std::uint32_t current = r.U32();
        const std::uint32_t tcpPort = r.U32();
        const std::u16string session = r.Name();
        // The answer must end exactly after the name, and the port must be one TCP can use.
        if (!r.ok || r.left || std::memcmp(magic, kEnumAnswer, 4) != 0 || !(app == searchApplication) || tcpPort == 0 ||
            tcpPort > 0xFFFF || session.size() > kMaxSessionName)
            return;
        // The unsigned difference stays right when the 32-bit clock wraps: a token of 0xFFFFFFF0
        // answered at 0x10 gives 32 ms.
        const std::uint32_t latency = static_cast<std::uint32_t>(NowMs()) - token;
        events.push_back([this, app, inst, max, current, session, from, tcpPort, latency] {
            std::u16string nameCopy = session;
            ApplicationDesc desc{sizeof(ApplicationDesc), 0, inst, app, max, current, nameCopy.data(), nullptr};
            // The address is the datagram's real source; only the port comes from its content.
            // Both addresses and the name are released after the call, so a handler that wants to
            // keep an address must duplicate it.
            Address* host = NewAddress(kProviderTcpIp, from, tcpPort);
            Address* device = CreateAddress();
            AddressSetProvider(device, kProviderTcpIp);
            EnumResponseMsg m{&desc, host, device, latency};
            handler(context, kSessionEnumResponse, &m);
            ReleaseAddress(host);
            ReleaseAddress(device);
        });
    }

    void ReadAnswers()
    {
        std::uint8_t buffer[1024];
        for (int i = 0; i < 64; ++i) {
            std::uint32_t from = 0;
            std::uint16_t fromPort = 0;
            const int n = RecvDatagram(search, buffer, sizeof buffer, &from, &fromPort);
            if (n < 0) break;
            TakeAnswer(buffer, static_cast<std::size_t>(n), from);
        }
    }

    // The ask: magic, application, time stamp, then zeros up to the size of
    // the largest answer it may earn.
    void Ask()
    {
        std::string ask(kEnumAsk, 4);
        PutGuid(ask, searchApplication);
        PutU32(ask, static_cast<std::uint32_t>(NowMs()));
        ask.resize(kAskSize, '\0');
        SendDatagram(search, ask.data(), static_cast<int>(ask.size()), searchAddress,
                     static_cast<std::uint16_t>(searchPort));
    }

    // The worker's loop. It holds the mutex except while it waits in poll and while it runs
    // events, so state read before either must be read again after it.
    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            // Built anew on each pass because the sockets can change while the mutex is free. The
            // poll's results are not looked at: the sockets do not block, so each is simply tried.
            std::vector<pollfd> fds;
            fds.push_back({wake[0], POLLIN, 0});
            if (listener != kInvalidSocket && NowMs() >= acceptAfter) fds.push_back({listener, POLLIN, 0});
            if (datagrams != kInvalidSocket) fds.push_back({datagrams, POLLIN, 0});
            if (search != kInvalidSocket) fds.push_back({search, POLLIN, 0});
            // Asks for POLLOUT only with bytes waiting, as an idle socket is nearly always
            // writable and would make the loop spin.
            for (const Connection& c : connections)
                fds.push_back({c.fd, static_cast<short>(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
            // At least ten passes a second, so the accept pause and the join deadline are noticed
            // with no traffic at all.
            int timeout = 100;
            if (search != kInvalidSocket) {
                const std::int64_t wait = nextAsk - NowMs();
                // An ask due in 40 ms gives 40, one due in 1500 gives 100, and one overdue gives
                // 0.
                timeout = wait <= 0 ? 0 : wait < 100 ? static_cast<int>(wait) : 100;
            }
            // Events queued by handlers or public calls since the last batch should not wait out a
            // poll.
            if (!events.empty()) timeout = 0;
            lock.unlock();
            ::poll(fds.data(), fds.size(), timeout);
            lock.lock();
            if (stopping) break;
            char sink[64];
            // Empties the pipe; otherwise its old bytes would end every later poll at once.
            while (::read(wake[0], sink, sizeof sink) > 0) {
            }
            if (listener != kInvalidSocket && NowMs() >= acceptAfter) {
                for (int i = 0; i < 16; ++i) {
                    std::uint32_t address = 0;
                    std::uint16_t p = 0;
                    const Socket s = AcceptSocket(listener, &address, &p);
                    if (s == kInvalidSocket) {
                        // Out of descriptors the listener stays readable: it
                        // rests a moment instead of waking the loop at once.
                        if (LastSocketError() != kErrWouldBlock) acceptAfter = NowMs() + kAcceptPauseMs;
                        break;
                    }
                    if (!SetNonBlocking(s, true) || !MakeRoomFor(address)) {
                        CloseSocket(s);
                        continue;
                    }
                    Connection c;
                    c.fd = s;
                    c.address = address;
                    c.port = ntohs(p);
                    c.opened = NowMs();
                    connections.push_back(c);
                }
            }
            if (datagrams != kInvalidSocket) AnswerSearches();
            if (search != kInvalidSocket) {
                ReadAnswers();
                if (NowMs() >= nextAsk) {
                    Ask();
                    nextAsk = NowMs() + searchRetry;
                }
            }
            for (std::size_t i = 0; i < connections.size(); ++i) ReadFrames(connections[i]);
            // Flushed after the reading, so replies and relayed messages made in this pass leave
            // in this pass.
            for (Connection& c : connections) {
                Flush(c);
                if (role == kHosting && !c.id && NowMs() - c.opened > kJoinWaitMs) c.bad = true;
            }
            DropBad();
            std::vector<std::function<void()>> run;
            // The batch is taken out before the mutex is released, so a handler that queues new
            // events does not alter the vector being run; they go into the next batch.
            run.swap(events);
            lock.unlock();
            for (const std::function<void()>& e : run) e();
            lock.lock();
        }
    }

    // Runs the queued events (the seams' way; the worker runs them itself).
    void RunEvents()
    {
        // Repeats until nothing is left, as a handler may queue further events.
        while (!events.empty()) {
            std::vector<std::function<void()>> run;
            run.swap(events);
            for (const std::function<void()>& e : run) e();
        }
    }

    // Starts the thread once; later calls find it running. The caller holds the mutex, so the new
    // thread waits in Run until the caller has finished its changes.
    void StartWorker()
    {
        if (worker.joinable()) return;
        stopping = false;
        worker = std::thread([this] { Run(); });
    }
};

Address* CreateAddress()
{
    return new Address;
}

void ReleaseAddress(Address* address)
{
    delete address;
}

Address* DuplicateAddress(const Address* address)
{
    return address ? new Address(*address) : nullptr;
}

void AddressSetProvider(Address* address, const Guid& provider)
{
    address->provider = provider;
}

Guid AddressProvider(const Address* address)
{
    return address->provider;
}

void AddressSetPort(Address* address, std::uint32_t port)
{
    address->hasPort = true;
    address->port = port;
}

// A null name clears the host, the same as an empty one.
void AddressSetHostname(Address* address, const char16_t* name)
{
    address->host = name ? name : u"";
}

// False, with `port` untouched, when no port was set.
bool AddressPort(const Address* address, std::uint32_t* port)
{
    if (!address->hasPort) return false;
    *port = address->port;
    return true;
}

std::u16string AddressHostname(const Address* address)
{
    return address->host;
}

Peer* CreatePeer()
{
    Peer* peer = new Peer;
    // Neither end may block: Wake writes while holding the mutex, and the worker reads until the
    // pipe is empty.
    if (::pipe2(peer->wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        delete peer;
        return nullptr;
    }
    return peer;
}

void ReleasePeer(Peer* peer)
{
    if (!peer) return;
    // Joins the worker first, as it polls and reads the pipe until it ends.
    ClosePeer(peer);
    ::close(peer->wake[0]);
    ::close(peer->wake[1]);
    delete peer;
}

std::int32_t PeerInitialize(Peer* peer, void* context, SessionHandler handler, std::uint32_t)
{
    if (!handler) return kSessionInvalidParam;
    std::lock_guard<std::mutex> lock(peer->mutex);
    peer->context = context;
    peer->handler = handler;
    return kSessionOk;
}

// Called with a null `out` or too small a size it gives the size needed, so callers ask twice. The
// name returned is a constant and is not to be freed.
std::int32_t EnumProviders(Peer*, ProviderInfo* out, std::uint32_t* size, std::uint32_t* count)
{
    if (!out || *size < sizeof(ProviderInfo)) {
        *size = sizeof(ProviderInfo);
        return kSessionBufferTooSmall;
    }
    out[0] = {kProviderTcpIp, kTcpIpName};
    *count = 1;
    return kSessionOk;
}

std::int32_t GetProviderCaps(Peer*, const Guid& provider, ProviderCaps* caps)
{
    // The caller must fill in caps->size beforehand.
    if (!(provider == kProviderTcpIp) || caps->size != sizeof(ProviderCaps)) return kSessionInvalidParam;
    *caps = {sizeof(ProviderCaps), 0, 1, 5, kRetryMs, 6000, 983, 2, 8192};
    return kSessionOk;
}

// Changes the name kept here and in the local player's record, but sends nothing: players already
// in the session keep the old one. Set it before Host or Connect for others to see it.
std::int32_t SetPeerName(Peer* peer, const char16_t* name)
{
    std::lock_guard<std::mutex> lock(peer->mutex);
    peer->name = name ? std::u16string(name).substr(0, kMaxName) : std::u16string();
    if (Player* p = peer->Find(peer->localId)) p->name = peer->name;
    return kSessionOk;
}

std::int32_t Host(Peer* peer, const ApplicationDesc& desc, Address* device)
{
    std::lock_guard<std::mutex> lock(peer->mutex);
    if (!peer->handler || peer->role != Peer::kNone) return kSessionNotReady;
    if (!device || !(device->provider == kProviderTcpIp)) return kSessionInvalidDeviceAddress;
    // A missing port and port 0 both mean the default.
    const std::uint32_t port = device->hasPort && device->port ? device->port : kSessionDefaultPort;
    if (port > 0xFFFF) return kSessionInvalidDeviceAddress;
    const Socket listener = OpenTcpSocket();
    const Socket datagrams = OpenUdpSocket();
    // The TCP listener and the UDP search socket share one port number. Both are ready before the
    // peer is touched, so a failure leaves it as it was, with any search still running.
    if (listener == kInvalidSocket || datagrams == kInvalidSocket || !BindSocket(listener, port) ||
        !ListenSocket(listener, 16) || !BindSocket(datagrams, port) || !SetNonBlocking(listener, true) ||
        !SetNonBlocking(datagrams, true)) {
        CloseSocket(listener);
        CloseSocket(datagrams);
        return kSessionInvalidDeviceAddress;
    }
    peer->StopSearch(kSessionOk);
    peer->listener = listener;
    peer->datagrams = datagrams;
    peer->port = port;
    peer->application = desc.application;
    // A fresh instance id for the session, from the clock and the process.
    const std::uint64_t seed = static_cast<std::uint64_t>(NowMs()) * 6364136223846793005ull ^
                               (static_cast<std::uint64_t>(::getpid()) << 32) ^ port;
    std::memcpy(&peer->instance, &seed, 8);
    // The handle counter fills the next four bytes; the last four are left as they were.
    std::memcpy(reinterpret_cast<char*>(&peer->instance) + 8, &peer->nextHandle, 4);
    peer->sessionName = desc.sessionName ? std::u16string(desc.sessionName).substr(0, 255) : std::u16string();
    peer->maxPlayers = desc.maxPlayers;
    peer->role = Peer::kHosting;
    // The host takes its own id before the worker can accept anyone, so it comes ahead of its
    // players' ids.
    peer->localId = peer->hostId = peer->nextId++;
    peer->players.push_back({peer->localId, peer->name});
    peer->PostCreate(peer->localId);
    peer->StartWorker();
    peer->Wake();
    return kSessionOk;
}

// Starts asking for hosts and returns at once; answers come as events. The search has no end of
// its own: it repeats until another search, Host, Connect or ClosePeer stops it.
std::int32_t EnumHosts(Peer* peer, const ApplicationDesc& desc, Address* host, Address*, std::uint32_t retryMs,
                       std::uint32_t* handle)
{
    std::lock_guard<std::mutex> lock(peer->mutex);
    if (!peer->handler) return kSessionNotReady;
    std::uint32_t address = 0xFFFFFFFFu;  // no host name: the local broadcast
    const std::string name = host ? Utf16ToCp932(host->host.c_str()) : std::string();
    // Dotted text is taken as it is and other names are looked up, the first address found being
    // used.
    if (!name.empty() && !ParseDotted(name.c_str(), &address)) {
        HostEntry entry;
        if (!LookupHostByName(name.c_str(), &entry) || !entry.addressCount) return kSessionInvalidParam;
        address = entry.addresses[0];
    }
    const std::uint32_t port = host && host->hasPort && host->port ? host->port : kSessionDefaultPort;
    const Socket s = OpenUdpSocket();
    // A socket may send to the broadcast address only after this has been switched on for it.
    if (s == kInvalidSocket || !SetNonBlocking(s, true) || (address == 0xFFFFFFFFu && !SetBroadcast(s, true))) {
        CloseSocket(s);
        return kSessionFailed;
    }
    // One search at a time: the earlier one is reported complete before its fields are
    // overwritten.
    peer->StopSearch(kSessionOk);
    peer->search = s;
    peer->searchAddress = address;
    peer->searchPort = port;
    peer->searchRetry = retryMs ? retryMs : kRetryMs;
    peer->searchApplication = desc.application;
    peer->nextAsk = 0;
    peer->searchHandle = peer->nextHandle++;
    if (handle) *handle = peer->searchHandle;
    peer->StartWorker();
    peer->Wake();
    return kSessionPending;
}

// Returns once the join is queued, not when it is granted. The outcome comes as events: the
// players' creation after the accept, or a terminate when the connection is lost first.
std::int32_t Connect(Peer* peer, const ApplicationDesc& desc, Address* host, Address*, std::uint32_t* handle)
{
    std::lock_guard<std::mutex> lock(peer->mutex);
    if (!peer->handler || peer->role != Peer::kNone || !host) return kSessionNotReady;
    std::uint32_t address = 0, port = 0;
    // Stricter than EnumHosts: it needs a dotted address and a port that was set, with no lookup
    // and no default. The host address of a search answer has both.
    if (!ParseDotted(Utf16ToCp932(host->host.c_str()).c_str(), &address) || !AddressPort(host, &port) || port > 0xFFFF)
        return kSessionInvalidParam;
    const Socket s = OpenTcpSocket();
    if (s == kInvalidSocket) return kSessionFailed;
    // The connection is made first and the socket set non-blocking after it, as the worker's reads
    // and writes need. The mutex is held all the while.
    if (!ConnectSocket(s, address, static_cast<std::uint16_t>(port)) || !SetNonBlocking(s, true)) {
        CloseSocket(s);
        return kSessionFailed;
    }
    // Joining ends the search.
    peer->StopSearch(kSessionOk);
    peer->application = desc.application;
    peer->role = Peer::kJoining;
    Connection c;
    c.fd = s;
    c.address = address;
    c.port = port;
    std::string join;
    PutGuid(join, desc.application);
    PutName(join, peer->name);
    // Written straight into the queue, as the first bytes the host must see.
    c.out = MakeFrame(kJoin, join);
    peer->connections.push_back(c);
    const std::uint32_t h = peer->nextHandle++;
    if (handle) *handle = h;
    peer->StartWorker();
    peer->Wake();
    return kSessionPending;
}

// Queues a message and returns; kSessionOk does not mean it was delivered. The sender's own copy
// comes through the handler like any other message.
std::int32_t SendTo(Peer* peer, std::uint32_t player, const void* data, std::uint32_t size)
{
    std::lock_guard<std::mutex> lock(peer->mutex);
    if (peer->role != Peer::kHosting && peer->role != Peer::kJoined) return kSessionNotReady;
    if (size > kMaxData || (size && !data)) return kSessionInvalidParam;
    if (player != kAllPlayers && !peer->Find(player)) return kSessionInvalidPlayer;
    const std::string bytes(static_cast<const char*>(data), size);
    // Messages to everyone and to oneself come back to the sender too.
    if (player == kAllPlayers || player == peer->localId) peer->PostReceive(peer->localId, bytes);
    if (player != peer->localId) {
        if (peer->role == Peer::kHosting) {
            // The host delivers straight to the target's connection, while a player passes the
            // message to the host, which relays it.
            peer->Route(peer->localId, player, bytes);
        } else if (!peer->connections.empty()) {
            std::string rec;
            PutU32(rec, player);
            rec += bytes;
            peer->Queue(peer->connections[0], MakeFrame(kData, rec));
        }
    }
    peer->Wake();
    return kSessionOk;
}

std::int32_t GetPeerInfo(Peer* peer, std::uint32_t player, PlayerInfo* info, std::uint32_t* size)
{
    std::lock_guard<std::mutex> lock(peer->mutex);
    const Player* p = peer->Find(player);
    if (!p) return kSessionInvalidPlayer;
    // The name and its terminator lie right behind the struct in the caller's block: a name of 4
    // characters needs 10 bytes more.
    const std::uint32_t needed = static_cast<std::uint32_t>(sizeof(PlayerInfo) + (p->name.size() + 1) * 2);
    if (!info || *size < needed) {
        *size = needed;
        return kSessionBufferTooSmall;
    }
    char16_t* name = reinterpret_cast<char16_t*>(info + 1);
    std::memcpy(name, p->name.c_str(), (p->name.size() + 1) * 2);
    info->infoFlags = 0x1;
    // Points into the caller's own buffer, so it stays valid after the player leaves but not if
    // the block is moved.
    info->name = name;
    info->data = nullptr;
    info->dataSize = 0;
    info->playerFlags = (player == peer->localId ? kPlayerLocal : 0) | (player == peer->hostId ? kPlayerHost : 0);
    return kSessionOk;
}

// Gives what the handler stored when the player was created, null until that event has run. A
// departed player is refused even while its destroy event is waiting.
std::int32_t GetPlayerContext(Peer* peer, std::uint32_t player, void** context)
{
    std::lock_guard<std::mutex> lock(peer->mutex);
    const Player* p = peer->Find(player);
    if (!p) return kSessionInvalidPlayer;
    *context = p->context;
    return kSessionOk;
}

std::int32_t GetLocalHostAddresses(Peer* peer, Address** out, std::uint32_t* count)
{
    std::lock_guard<std::mutex> lock(peer->mutex);
    if (peer->role != Peer::kHosting) return kSessionNotReady;
    std::vector<std::uint32_t> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET)
                addresses.push_back(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        }
        freeifaddrs(list);
    }
    // With no IPv4 interface found the caller still gets one address, that of this machine itself.
    if (addresses.empty()) addresses.push_back(htonl(INADDR_LOOPBACK));
    // `count` is in entries, not bytes, and a call with too few returns the number needed. Each
    // address written out belongs to the caller.
    if (!out || *count < addresses.size()) {
        *count = static_cast<std::uint32_t>(addresses.size());
        return kSessionBufferTooSmall;
    }
    for (std::size_t i = 0; i < addresses.size(); ++i) out[i] = NewAddress(kProviderTcpIp, addresses[i], peer->port);
    *count = static_cast<std::uint32_t>(addresses.size());
    return kSessionOk;
}

std::int32_t GetPeerAddress(Peer* peer, std::uint32_t player, Address** out)
{
    std::lock_guard<std::mutex> lock(peer->mutex);
    // Works only for players at the other end of a connection: on the host the joined ones, on a
    // player the host alone. The local player has none.
    Connection* c = peer->Of(player);
    if (!c) return kSessionInvalidPlayer;
    *out = NewAddress(kProviderTcpIp, c->address, c->port);
    return kSessionOk;
}

// Stops the worker and returns the peer to its unused state, keeping the handler and the name so
// it can host or join again. It must not be called from the handler, which runs on the worker: a
// thread cannot join itself.
std::int32_t ClosePeer(Peer* peer)
{
    {
        // The mutex must be free again before the join, because the worker needs it to see
        // `stopping` and leave.
        std::lock_guard<std::mutex> lock(peer->mutex);
        peer->stopping = true;
        peer->Wake();
    }
    if (peer->worker.joinable()) peer->worker.join();
    std::lock_guard<std::mutex> lock(peer->mutex);
    for (Connection& c : peer->connections) CloseSocket(c.fd);
    peer->connections.clear();
    CloseSocket(peer->listener);
    CloseSocket(peer->datagrams);
    CloseSocket(peer->search);
    peer->listener = peer->datagrams = peer->search = kInvalidSocket;
    peer->searchHandle = 0;
    peer->players.clear();
    // Events not yet run are dropped: closing sends the handler no destroy, terminate or
    // search-complete message.
    peer->events.clear();
    peer->localId = peer->hostId = 0;
    peer->role = Peer::kNone;
    peer->stopping = false;
    return kSessionOk;
}

LobbiedApplication* CreateLobbiedApplication()
{
    return new LobbiedApplication;
}

// Only checks that there is a handler, without keeping it, and reports connection 0.
std::int32_t LobbiedInitialize(LobbiedApplication* app, void*, SessionHandler handler, std::uint32_t* connection,
                               std::uint32_t)
{
    if (!handler) return kSessionInvalidParam;
    app->ready = true;
    if (connection) *connection = 0;
    return kSessionOk;
}

void CloseLobbiedApplication(LobbiedApplication* app)
{
    delete app;
}

namespace {

// A peer in a role, for the seams: a host with itself and one joined player
// as its company, or a player whose join was sent.
void PlayRole(Peer& peer, SessionHandler handler, void* context, const Guid& application, bool host)
{
    peer.handler = handler;
    peer.context = context;
    peer.application = peer.searchApplication = application;
    peer.maxPlayers = 32;
    peer.port = kSessionDefaultPort;
    peer.sessionName = std::u16string(kMaxSessionName, u'S');
    peer.role = host ? Peer::kHosting : Peer::kJoining;
    if (!host) return;
    peer.localId = peer.hostId = peer.nextId++;
    peer.players.push_back({peer.localId, u"Host"});
    Connection other;
    other.id = peer.nextId++;
    peer.players.push_back({other.id, u"Other"});
    peer.connections.push_back(other);
}

}  // namespace

// Passes bytes through the frame parser as if one connection had delivered them, with the handler
// called on this thread. Returns whether they broke no rule; an unfinished frame at the end still
// counts as good.
bool FeedStream(SessionHandler handler, void* context, const Guid& application, bool host, const void* bytes,
                std::size_t size)
{
    Peer peer;
    PlayRole(peer, handler, context, application, host);
    Connection c;
    c.in.assign(static_cast<const char*>(bytes), size);
    peer.connections.push_back(c);
    // Taken after the push, which could move the vector's elements.
    Connection& fed = peer.connections.back();
    peer.TakeFrames(fed);
    const bool good = !fed.bad;
    // The result is saved first, then the connection is dropped on purpose so that the departure
    // and its events are run as well.
    fed.bad = true;
    peer.DropBad();
    peer.RunEvents();
    return good;
}

// Returns the size of the host's answer, 0 when the ask earned none. In the searcher's role it
// returns 0 and a valid answer shows only as a call to the handler.
std::size_t FeedDatagram(SessionHandler handler, void* context, const Guid& application, bool host, const void* bytes,
                         std::size_t size)
{
    Peer peer;
    PlayRole(peer, handler, context, application, host);
    const std::uint8_t* data = static_cast<const std::uint8_t*>(bytes);
    std::size_t answered = 0;
    if (host)
        answered = peer.AnswerTo(data, size).size();
    else
        peer.TakeAnswer(data, size, htonl(INADDR_LOOPBACK));
    peer.RunEvents();
    return answered;
}

}  // namespace plat
