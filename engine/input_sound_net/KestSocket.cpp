// The plain blocking TCP client and the machinery of the four socket classes.
#include "KestSocket.h"

#include <cstdio>
#include <cstring>

#include "KestLog.h"
#include "KestMemory.h"

namespace {

// Download uses this port when SetDownloadPort has set none, or has set 0.
constexpr u32 kWebPort = 80;
constexpr u32 kWorkSize = 4096;
const char* const kPeerClosed = "回線は切断されました";
const char* const kNoWorkMemory = "作業用メモリが確保できませんでした";

// Pairs a socket error code with the text shown for it. GetWinSockErrorText takes the first row
// whose code matches, so a second row for the same code would never be reached.
struct ErrorText {
    u32 code;
    const char* text;
};

// CopyText cuts a text longer than KEST_SOCKET_ERROR_SIZE by bytes, which can split a multi-byte
// character, so each row has to fit with its terminator.
const ErrorText kErrorTexts[] = {
    {10000, "エラーは発生していない"},
    {10004, "関数呼び出しが中断された"},
    {10009, "無効なファイルハンドル"},
    {10013, "アクセスが拒否された"},
    {10014, "無効なバッファアドレス"},
    {10022, "無効な引数が渡された"},
    {10024, "使用中のソケットの数が多すぎる"},
    {10035, "操作はブロッキングされる"},
    {10036, "すでにブロッキング手続きが実行されている"},
    {10037, "要求された操作は既に実行中、または実行済み"},
    {10038, "指定されたソケットが無効である"},
    {10039, "操作の実行に送信先アドレスが必要"},
    {10040, "メッセージサイズが大きすぎる"},
    {10041, "ソケットは要求されたプロトコルに適合していない"},
    {10042, "不正なプロトコルオプション"},
    {10043, "プロトコルがサポートされていない"},
    {10044, "指定されたソケットタイプはサポートされていない"},
    {10045, "要求された操作はサポートされていない"},
    {10046, "プロトコルファミリがサポートされていない"},
    {10047, "アドレスファミリがサポートされていない"},
    {10048, "アドレスは既に使用中である"},
    {10049, "無効なネットワークアドレス"},
    {10050, "ネットワークがダウンしている"},
    {10051, "指定されたネットワークホストに到達できない"},
    {10052, "ネットワーク接続が破棄された"},
    {10053, "ネットワーク接続が破棄された"},
    {10054, "ネットワーク接続が相手によって破棄された"},
    {10055, "バッファが不足している"},
    {10056, "ソケットは既に接続されている"},
    {10057, "ソケットは接続されていない"},
    {10058, "ソケットはシャットダウンされている"},
    {10059, "参照の数が多すぎる"},
    {10060, "接続要求がタイムアウトした"},
    {10061, "接続が拒否された"},
    {10062, "ループ"},
    {10063, "名前が長すぎる"},
    {10064, "ホストがダウンしている"},
    {10065, "ホストへの経路がない"},
    {10066, "ディレクトリが空ではない"},
    {10067, "プロセスの数が多すぎる"},
    {10068, "ユーザの数が多すぎる"},
    {10069, "ディスククォータ"},
    {10070, "実行しようとした操作は廃止されている"},
    {10071, "リモート"},
    {10091, "ネットワークサブシステムが利用できない"},
    {10092, "Winsock.dllのバージョンが範囲外である"},
    {10093, "WinSockシステムが初期化されていない"},
    {10101, "シャットダウン処理中"},
    {10102, "データはこれ以上存在しない"},
    {10103, "操作は取り消された"},
    {10104, "サービスプロバイダの関数テーブルが無効"},
    {10105, "サービスプロバイダが無効"},
    {10106, "サービスプロバイダの初期化に失敗した"},
    {10107, "システムコールに失敗した"},
    {10108, "サービスが見つからない"},
    {10109, "タイプが見つからない"},
    {10111, "検索がキャンセルされた"},
    {10112, "操作は拒否された"},
    {11001, "ホストが見つからない"},
    {11002, "指定されたホストが見つからない、またはサービスの異常"},
    {11003, "回復不能なエラーが発生した"},
    {11004, "要求されたタイプのデータレコードが見つからない"},
};

// Owned by the caller of Initialize and null again after Finalize. Finalize and Disconnect test
// it; the other methods that reach its head do not, and need Initialize to have run.
KestSocketBlock* s_block = nullptr;
u32 s_downloadPort = 0;

// Size counts the terminator, so at most size - 1 bytes of text are copied and the result is
// terminated. Passing the text through "%s" keeps a percent sign in it from being read as a
// format.
void CopyText(char* out, u32 size, const char* text)
{
    std::snprintf(out, size, "%s", text);
}

}  // namespace

// A code with no row leaves out untouched, so a caller that wants an empty text in that case must
// clear it first, as KestSocketShared::SetError does. The buffer must hold KEST_SOCKET_ERROR_SIZE
// bytes.
void GetWinSockErrorText(u32 code, char* out)
{
    for (const ErrorText& e : kErrorTexts) {
        if (e.code == code) {
            CopyText(out, KEST_SOCKET_ERROR_SIZE, e.text);
            return;
        }
    }
}

namespace KestSocketShared {

void Clear(KestSocketHead* head)
{
    std::memset(head, 0, sizeof *head);
    // Must follow the zeroing: an unused socket is recognised by this value, which Finalize
    // compares against to decide whether there is something to close.
    head->socket = plat::kInvalidSocket;
}

void SetError(KestSocketHead* head, u32 code)
{
    // Cleared first so that an unknown code ends as an empty text instead of keeping the message
    // of an earlier error. GetErrorText then returns false for it.
    head->errorText[0] = 0;
    GetWinSockErrorText(code, head->errorText);
}

void SetErrorText(KestSocketHead* head, const char* text)
{
    CopyText(head->errorText, KEST_SOCKET_ERROR_SIZE, text);
}

// Call it straight after the failed socket call, before another one can replace the layer's last
// error.
void SetLastError(KestSocketHead* head)
{
    SetError(head, static_cast<u32>(plat::LastSocketError()));
}

// Copies the text in either case, so out is empty when the result is false. A later success does
// not clear the text; it stays until another error is recorded or the head is cleared.
bool GetErrorText(const KestSocketHead* head, char* out)
{
    CopyText(out, KEST_SOCKET_ERROR_SIZE, head->errorText);
    return head->errorText[0] != 0;
}

bool OpenSocket(KestSocketHead* head)
{
    head->socket = plat::OpenTcpSocket();
    if (head->socket != plat::kInvalidSocket) return true;
    SetLastError(head);
    return false;
}

bool GetHostInfo(KestSocketHead* head, const char* host, KestHostRecord* out)
{
    u32 address = 0;
    plat::HostEntry entry;
    const bool found = plat::ParseDotted(host, &address) ? plat::LookupHostByAddress(address, &entry)
                                                         : plat::LookupHostByName(host, &entry);
    if (!found) {
        SetLastError(head);
        return false;
    }
    // The stored record is rewritten only once the lookup has succeeded, so a failed one leaves
    // the previous host in place. The zeroing also starts aliasCount and addressCount at 0 for the
    // loops below.
    KestHostRecord& r = head->host;
    std::memset(&r, 0, sizeof r);
    CopyText(r.name, KEST_HOST_NAME_SIZE, entry.name);
    for (u32 i = 0; i < entry.aliasCount && i < KEST_HOST_ROWS; ++i)
        CopyText(r.aliases[r.aliasCount++], KEST_HOST_NAME_SIZE, entry.aliases[i]);
    for (u32 i = 0; i < entry.addressCount && i < KEST_HOST_ROWS; ++i)
        plat::FormatDotted(entry.addresses[i], r.addresses[r.addressCount++], KEST_HOST_ADDRESS_SIZE);
    r.addressType = entry.type;
    r.addressLength = entry.length;
    if (out) *out = r;
    // Capped like the text rows above, so both address counts agree: with KEST_HOST_ROWS or more
    // addresses found, each is KEST_HOST_ROWS.
    head->hostEntry.addressCount = entry.addressCount < KEST_HOST_ROWS ? entry.addressCount : KEST_HOST_ROWS;
    std::memcpy(head->hostEntry.addresses, entry.addresses, sizeof head->hostEntry.addresses);
    return true;
}

void GetHostName(char* out)
{
    // Gives the caller a valid empty string to start from, since the result of the call below is
    // not checked and no error is recorded.
    out[0] = 0;
    plat::GetLocalHostName(out, static_cast<int>(KEST_HOST_NAME_SIZE));
}

namespace {

// Moves all `count` bytes through `move` (a send or a receive of some
// bytes): the count when done, -1 on an error, -2 when the peer closed.
template <typename Byte, typename Move>
i32 MoveAll(KestSocketHead* head, plat::Socket socket, Byte* bytes, u32 count, Move move)
{
    // One call may move less than was asked for, so the rest is requested again from bytes + done:
    // for 1000 bytes, a first move of 600 leaves 400 for the next. A count of 0 returns 0 without
    // calling move, and after -1 or -2 the caller is not told how much had already gone through.
    u32 done = 0;
    while (done < count) {
        const int n = move(socket, bytes + done, static_cast<int>(count - done));
        if (n < 0) {
            SetLastError(head);
            return -1;
        }
        if (n == 0) {
            SetErrorText(head, kPeerClosed);
            return -2;
        }
        done += static_cast<u32>(n);
    }
    return static_cast<i32>(count);
}

}  // namespace

i32 SendAll(KestSocketHead* head, plat::Socket socket, const void* bytes, u32 count)
{
    return MoveAll(head, socket, static_cast<const u8*>(bytes), count, plat::SendSome);
}

i32 RecvAll(KestSocketHead* head, plat::Socket socket, void* buffer, u32 count)
{
    return MoveAll(head, socket, static_cast<u8*>(buffer), count, plat::RecvSome);
}

namespace {

constexpr u32 kAddressTypeIPv4 = 2;
constexpr u32 kAddressLengthIPv4 = 4;

// The host record of a dotted address that was not looked up.
void KeepAddress(KestSocketHead* head, u32 address)
{
    KestHostRecord& r = head->host;
    std::memset(&r, 0, sizeof r);
    plat::FormatDotted(address, r.addresses[0], KEST_HOST_ADDRESS_SIZE);
    // No name is known without a lookup, so the dotted text serves as the name too.
    CopyText(r.name, KEST_HOST_NAME_SIZE, r.addresses[0]);
    r.addressCount = 1;
    r.addressType = kAddressTypeIPv4;
    r.addressLength = kAddressLengthIPv4;
    // Connect takes its target from hostEntry, not from the text record, so the address is kept
    // there in binary form as well.
    head->hostEntry = {};
    head->hostEntry.addresses[0] = address;
    head->hostEntry.addressCount = 1;
}

}  // namespace

bool Connect(KestSocketHead* head, const char* host, u32 port)
{
    u32 address = 0;
    if (plat::ParseDotted(host, &address))
        KeepAddress(head, address);
    else if (!GetHostInfo(head, host, nullptr))
        return false;
    // A lookup can succeed and still give no address. No socket call has failed at this point, so
    // the code is chosen here to give the error text.
    if (head->hostEntry.addressCount == 0) {
        SetError(head, 11004);
        return false;
    }
    // Only the first address is tried. On failure the socket stays open and remains the caller's
    // to close.
    if (!plat::ConnectSocket(head->socket, head->hostEntry.addresses[0], static_cast<u16>(port))) {
        SetLastError(head);
        return false;
    }
    head->connected = 1;
    return true;
}

// With client set, created is cleared as well, so Download refuses to run until Create has made
// another socket.
void Close(KestSocketHead* head, bool client)
{
    plat::CloseGracefully(head->socket);
    head->socket = plat::kInvalidSocket;
    head->connected = 0;
    if (client) head->created = 0;
}

// Collects an answer of unknown length until receive reports 0, which here is the normal end,
// unlike in RecvAll. A block passed in must hold at least one byte, and null makes the function
// allocate its own. On success the caller owns *buffer, to which no terminator is added; on
// failure it is freed, and pointer and size are reset.
bool ReadToClose(KestSocketHead* head, ReceiveSome receive, void* source, u8** buffer, u32* size)
{
    u8 chunk[kWorkSize];
    u32 capacity = 1;
    if (!*buffer) *buffer = static_cast<u8*>(KEST_ALLOC_QUIET(capacity));
    *size = 0;
    auto fail = [&](bool memory) {
        if (memory) SetErrorText(head, kNoWorkMemory);
        KestMemory::FreeQuiet(*buffer);
        *buffer = nullptr;
        *size = 0;
        return false;
    };
    if (!*buffer) return fail(true);
    for (;;) {
        const int n = receive(source, chunk, static_cast<int>(sizeof chunk));
        if (n == 0) return true;
        if (n < 0) {
            SetLastError(head);
            return fail(false);
        }
        const u32 need = *size + static_cast<u32>(n);
        // An answer above the limit is dropped whole and reported with the work memory text. The
        // check also lets the growing loop end, because grown can reach KEST_ANSWER_MAX and need
        // is never above it. From capacity 1, a first chunk of 1500 bytes doubles up to 2048.
        if (need > KEST_ANSWER_MAX) return fail(true);
        if (need > capacity) {
            // Doubling: a long answer costs a few copies, not one per chunk.
            u32 grown = capacity;
            while (grown < need) grown = grown < KEST_ANSWER_MAX / 2 ? grown * 2 : KEST_ANSWER_MAX;
            // Held apart until checked, so that on failure *buffer still names the old block for
            // fail to free.
            u8* block = static_cast<u8*>(KestMemory::ReallocQuiet(*buffer, grown, __FILE__, __LINE__));
            if (!block) return fail(true);
            *buffer = block;
            capacity = grown;
        }
        std::memcpy(*buffer + *size, chunk, static_cast<size_t>(n));
        *size = need;
    }
}

}  // namespace KestSocketShared

bool KestSocket::Initialize(KestSocketBlock* block)
{
    KestLog::WriteHeading("KestSocketクラスの初期化");
    s_block = block;
    KestSocketShared::Clear(&s_block->head);
    KestLog::NewLine();
    return true;
}

void KestSocket::Finalize()
{
    KestLog::WriteHeading("KestSocketクラスの解放");
    if (s_block) {
        // A socket that was made but never connected is released too.
        if (s_block->head.connected || s_block->head.socket != plat::kInvalidSocket)
            KestSocketShared::Close(&s_block->head, true);
    }
    s_block = nullptr;
    KestLog::NewLine();
}

// Comes before Connect, which uses the head's socket as it is, and before Download, which checks
// the created flag.
bool KestSocket::Create()
{
    KestSocketHead& h = s_block->head;
    if (!KestSocketShared::OpenSocket(&h)) return false;
    h.created = 1;
    return true;
}

bool KestSocket::GetHostInfo(const char* host, KestHostRecord* out)
{
    return KestSocketShared::GetHostInfo(&s_block->head, host, out);
}

void KestSocket::GetHostName(char* out)
{
    KestSocketShared::GetHostName(out);
}

bool KestSocket::Connect(const char* host, u32 port)
{
    return KestSocketShared::Connect(&s_block->head, host, port);
}

// Returns count when all bytes went out, -1 on an error and -2 when the peer closed; Recv answers
// the same way.
i32 KestSocket::Send(const void* bytes, u32 count)
{
    return KestSocketShared::SendAll(&s_block->head, s_block->head.socket, bytes, count);
}

i32 KestSocket::Recv(void* buffer, u32 count)
{
    return KestSocketShared::RecvAll(&s_block->head, s_block->head.socket, buffer, count);
}

// A socket that was created but not connected is left open here; Finalize closes it.
void KestSocket::Disconnect()
{
    // After the end (no block) there is no connection left to close.
    if (s_block && s_block->head.connected) KestSocketShared::Close(&s_block->head, true);
}

bool KestSocket::GetErrorText(char* out)
{
    return KestSocketShared::GetErrorText(&s_block->head, out);
}

void KestSocket::SetError(u32 code)
{
    KestSocketShared::SetError(&s_block->head, code);
}

// Kept outside the block, so Initialize and Finalize do not reset it.
void KestSocket::SetDownloadPort(u32 port)
{
    s_downloadPort = port;
}

// Needs a Create before each call, since the socket is used up once the transfer starts. True
// means the connection was made, not that each path arrived: a failed read leaves its buffer null
// and its size 0. The caller frees the buffers.
bool KestSocket::Download(const char* host, const char* const* paths, u8** buffers, u32* sizes, u32 count)
{
    KestSocketHead& h = s_block->head;
    // Every output is set before anything can fail, so the caller's frees
    // never meet a stale pointer.
    for (u32 i = 0; i < count; ++i) {
        buffers[i] = nullptr;
        sizes[i] = 0;
    }
    char* work = static_cast<char*>(KEST_ALLOC_QUIET(kWorkSize));
    if (!work) {
        KestSocketShared::SetErrorText(&h, kNoWorkMemory);
        return false;
    }
    if (!h.created) {
        KestMemory::FreeQuiet(work);
        return false;
    }
    // The transfer gets a fresh socket; the one made by Create is released.
    plat::CloseSocket(h.socket);
    if (!KestSocketShared::OpenSocket(&h)) {
        h.created = 0;
        KestMemory::FreeQuiet(work);
        return false;
    }
    if (!KestSocketShared::Connect(&h, host, s_downloadPort ? s_downloadPort : kWebPort)) {
        plat::CloseSocket(h.socket);
        h.socket = plat::kInvalidSocket;
        h.created = 0;
        KestMemory::FreeQuiet(work);
        return false;
    }
    // Fits RecvSome to the reader ReadToClose expects; the socket is passed by address through the
    // untyped source pointer.
    auto receive = [](void* socket, void* into, int n) {
        return plat::RecvSome(*static_cast<plat::Socket*>(socket), into, n);
    };
    for (u32 i = 0; i < count; ++i) {
        // One byte matches the capacity ReadToClose assumes at its start. If this allocation
        // fails, the null pointer makes ReadToClose try again. A path that stops before its read
        // keeps this block with size 0.
        buffers[i] = static_cast<u8*>(KEST_ALLOC_QUIET(1));
        // The length excludes the terminator, so 4095 still fits the 4096-byte buffer, which
        // leaves 4090 characters for the path. "/a.txt" gives a request of 11 bytes, newline
        // included and terminator not sent.
        const int length = std::snprintf(work, kWorkSize, "GET %s\n", paths[i]);
        // A request that does not fit the work buffer is not sent cut short.
        if (length < 0 || static_cast<u32>(length) >= kWorkSize) {
            KestSocketShared::SetError(&h, 10040);
            break;
        }
        if (KestSocketShared::SendAll(&h, h.socket, work, static_cast<u32>(length)) < 0) break;
        KestSocketShared::ReadToClose(&h, receive, &h.socket, &buffers[i], &sizes[i]);
    }
    KestSocketShared::Close(&h, true);
    KestMemory::FreeQuiet(work);
    return true;
}
