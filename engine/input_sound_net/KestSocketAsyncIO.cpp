// The TCP client with overlapped transfers.
#include "KestSocketAsyncIO.h"

#include <cstring>

#include "KestLog.h"

namespace {

// A transfer starts in one call and ends in a later one: Send and Recv go through Start, which
// marks the block pending, and Completed clears the mark when the caller polls IsDone; GetResult
// then tells how it ended. All calls share the one block given to Initialize, and Create must
// supply the socket before Connect. Closing and error texts are left to KestSocketShared.
constexpr i32 kDone = 0;
constexpr i32 kFailed = -1;
constexpr i32 kPeerClosed = -2;
constexpr i32 kOutstanding = -3;

KestSocketAsyncIOBlock* s_block = nullptr;

// The completion routine of both directions; the bytes moved are not kept.
void Completed(int error, u32 bytes, void* context)
{
    KestSocketAsyncIOBlock* b = static_cast<KestSocketAsyncIOBlock*>(context);
    b->pending = 0;
    if (error != 0) {
        KestSocketShared::SetError(&b->head, static_cast<u32>(error));
        b->result = kFailed;
    } else {
        // A short transfer still counts as done: 5 bytes moved of 100 asked for give kDone, and
        // only a count of zero reads as the peer having closed.
        b->result = bytes > 0 ? kDone : kPeerClosed;
    }
}

i32 Start(bool send, void* bytes, u32 count)
{
    KestSocketAsyncIOBlock& b = *s_block;
    // Both directions share one overlapped record and one pending mark, so clearing the record
    // under a running transfer would break it.
    if (b.pending) return kOutstanding;
    std::memset(b.overlapped, 0, sizeof b.overlapped);
    KestBufferDesc& desc = send ? b.sendBuffer : b.recvBuffer;
    desc = {count, bytes};
    const bool started = send ? plat::StartOverlappedSend(b.head.socket, bytes, count, Completed, &b)
                              : plat::StartOverlappedRecv(b.head.socket, bytes, count, Completed, &b);
    // An I/O-pending error also means started; any other leaves pending at 0 and the result as the
    // last transfer left it.
    if (!started && plat::LastSocketError() != plat::kErrIoPending) {
        KestSocketShared::SetLastError(&b.head);
        return kFailed;
    }
    // Setting these after the start is in time, because the routine runs only inside an alertable
    // wait of this thread.
    b.result = kOutstanding;
    b.pending = 1;
    return kDone;
}

}  // namespace

bool KestSocketAsyncIO::Initialize(KestSocketAsyncIOBlock* block)
{
    KestLog::WriteHeading("KestSocketAsyncIOクラスの初期化");
    s_block = block;
    std::memset(s_block, 0, sizeof *s_block);
    KestSocketShared::Clear(&s_block->head);
    KestLog::NewLine();
    return true;
}

void KestSocketAsyncIO::Finalize()
{
    KestLog::WriteHeading("KestSocketAsyncIOクラスの解放");
    // A socket that was created but never connected is closed here too; Disconnect passes over it.
    if (s_block && (s_block->head.connected || s_block->head.socket != plat::kInvalidSocket)) {
        KestSocketShared::Close(&s_block->head, true);
        s_block->pending = 0;
    }
    s_block = nullptr;
    KestLog::NewLine();
}

bool KestSocketAsyncIO::Create()
{
    KestSocketHead& h = s_block->head;
    if (!KestSocketShared::OpenSocket(&h)) return false;
    h.created = 1;
    return true;
}

bool KestSocketAsyncIO::GetHostInfo(const char* host, KestHostRecord* out)
{
    return KestSocketShared::GetHostInfo(&s_block->head, host, out);
}

void KestSocketAsyncIO::GetHostName(char* out)
{
    KestSocketShared::GetHostName(out);
}

bool KestSocketAsyncIO::Connect(const char* host, u32 port)
{
    return KestSocketShared::Connect(&s_block->head, host, port);
}

i32 KestSocketAsyncIO::Send(const void* bytes, u32 count)
{
    return Start(true, const_cast<void*>(bytes), count);
}

i32 KestSocketAsyncIO::Recv(void* buffer, u32 count)
{
    return Start(false, buffer, count);
}

bool KestSocketAsyncIO::IsDone()
{
    // The zero-length alertable wait lets a finished transfer's routine run.
    if (s_block->pending) plat::RunCompletions();
    return s_block->pending == 0;
}

// Runs no completions itself, so it stays at -3 until IsDone lets the routine run; before the
// first transfer it is the 0 left by Initialize.
i32 KestSocketAsyncIO::GetResult()
{
    return s_block->result;
}

void KestSocketAsyncIO::Disconnect()
{
    // After the end (no block) there is no connection left to close.
    if (!s_block || !s_block->head.connected) return;
    KestSocketShared::Close(&s_block->head, true);
    s_block->pending = 0;
}

bool KestSocketAsyncIO::GetErrorText(char* out)
{
    return KestSocketShared::GetErrorText(&s_block->head, out);
}

void KestSocketAsyncIO::SetError(u32 code)
{
    KestSocketShared::SetError(&s_block->head, code);
}
