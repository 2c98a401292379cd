// The cooperative thread ring and the load thread.
//
// Each ring thread owns a semaphore of maximum count 1, its baton: handing
// over releases the next thread's semaphore and waits on one's own. The
// slot table is changed only by the thread that holds the baton.
#include "KestThread.h"

#include <cstring>

#include "KestLog.h"
#include "KestMemory.h"
#include "KestSystemCore.h"
#include "platform/os/PlatThread.h"

namespace {

constexpr u32 kSlots = KEST_THREAD_WORKERS + 1;
constexpr u32 kExitHandOvers = 60;
// How long ExitAll waits for a worker that has left the ring to be gone.
constexpr u32 kExitWaitMs = 2000;

KestThreadBlock* s_block = nullptr;

// The system thread of every worker started, kept after its slot is
// cleared so that the main thread can wait for its end and close it.
plat::Thread* s_started[KEST_THREAD_WORKERS] = {};

KestThreadSlot* Table()
{
    return s_block ? s_block->table : nullptr;
}

bool IsWorker(i32 n)
{
    return n >= 0 && n < static_cast<i32>(KEST_THREAD_WORKERS);
}

// Closes the kept handle of worker n once its thread is gone.
void Reap(u32 n, u32 waitMs)
{
    if (!s_started[n]) return;
    if (!plat::WaitThread(s_started[n], waitMs)) return;
    plat::CloseThread(s_started[n]);
    s_started[n] = nullptr;
}

// Takes slot n out of the ring: exit callback, slot cleared, ring relinked.
// Returns the slot that followed it.
u32 RemoveFromRing(u32 n)
{
    KestThreadSlot& slot = s_block->table[n];
    const u32 next = slot.next;
    if (slot.exitCallback) slot.exitCallback(0);
    std::memset(&slot, 0, sizeof slot);
    KestThread::UpdateList();
    return next;
}

// A worker ends itself while it holds the baton: it leaves the ring, hands
// the baton to the thread that followed it, and its system thread ends.
[[noreturn]] void EndWorker(u32 n)
{
    KestLog::WriteBlue("KestThread::Terminate");
    KestLog::Write(" : [%02d] : {", n);
    plat::Semaphore* own = s_block->table[n].semaphore;
    const u32 next = RemoveFromRing(n);
    // Nobody else waits on this baton: its owner is the one running.
    plat::CloseSemaphore(own);
    if (next != n) plat::ReleaseSemaphore(s_block->table[next].semaphore);
    KestLog::Write("} : ");
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
    plat::ExitThread();
}

struct StubArgument {
    u32 slot;
    void* argument;
};

// The entry of every worker: wait for the first turn, then run. A body that
// returns (against the contract) ends its worker as an exit would.
unsigned EntryStub(void* p)
{
    const StubArgument start = *static_cast<StubArgument*>(p);
    delete static_cast<StubArgument*>(p);
    KestThreadSlot& slot = s_block->table[start.slot];
    slot.threadId = plat::CurrentThreadId();
    plat::WaitSemaphore(slot.semaphore);
    slot.runStart = KestSystemCore::GetSystemTime();
    slot.procedure(start.argument);
    EndWorker(start.slot);
}

unsigned LoadThreadProc(void* argument)
{
    s_block->loadThreadId = plat::CurrentThreadId();
    KestLog::WriteBlue("Start Load Thread [0x%08X]", KestAddress32(reinterpret_cast<void*>(s_block->loadProcedure)));
    const bool result = s_block->loadProcedure(argument);
    s_block->loadResult = result ? 1 : 0;
    KestLog::WriteBlue("Exit Load Thread [0x%08X]", KestAddress32(reinterpret_cast<void*>(s_block->loadProcedure)));
    return 0;
}

// Drops the load thread's handle once it has ended.
void PollLoadThread()
{
    if (s_block && s_block->loadThread && plat::HasThreadEnded(s_block->loadThread)) {
        plat::CloseThread(s_block->loadThread);
        s_block->loadThread = nullptr;
    }
}

}  // namespace

bool KestThread::Initialize(KestThreadBlock* block)
{
    s_block = block;
    KestLog::WriteHeading("KestThreadクラスの初期化");
    KestLog::NewLine();
    KestLog::WriteBold("スレッドクラス用メモリ確保");
    KestLog::NewLine();
    KestLog::Write("　　　最大スレッドクラス数 [ %u ]", KEST_THREAD_WORKERS);
    KestLog::NewLine();
    block->table = static_cast<KestThreadSlot*>(KEST_ALLOC_CLEAR(kSlots * sizeof(KestThreadSlot)));
    if (!block->table) {
        KestLog::WriteRed("　　　スレッドクラス用メモリの確保に失敗");
        KestLog::NewLine();
        return false;
    }
    return true;
}

void KestThread::Finalize()
{
    KestLog::WriteHeading("KestThreadクラスの解放");
    KestLog::NewLine();
    if (!s_block) return;
    for (u32 n = 0; n < KEST_THREAD_WORKERS; ++n) Reap(n, 0);
    if (s_block->table) {
        KestMemory::Free(s_block->table);
        s_block->table = nullptr;
    }
    // The block goes with the work area at the engine's end: a call after
    // it finds no thread class and does nothing.
    s_block = nullptr;
}

void KestThread::StartMainThread()
{
    KestThreadSlot* table = Table();
    if (!table) return;
    KestLog::WriteGreen("KestThread::メインスレッドの起動");
    KestLog::NewLine();
    KestThreadSlot& main = table[KEST_THREAD_MAIN];
    if (main.semaphore) plat::CloseSemaphore(main.semaphore);
    std::memset(&main, 0, sizeof main);
    // The main thread is never waited for or closed; any non-null handle
    // marks the slot live.
    main.thread = reinterpret_cast<plat::Thread*>(&main);
    main.threadId = plat::CurrentThreadId();
    main.alive = 1;
    main.semaphore = plat::CreateSemaphore(0, 1);
    main.runStart = KestSystemCore::GetSystemTime();
    UpdateList();
}

bool KestThread::Create(i32 n, void (*procedure)(void*), void (*exitCallback)(u32), void* argument, u32 stackSize)
{
    KestLog::WriteBlue("KestThread::Create");
    KestLog::Write(" : [%d] : {", n);
    KestThreadSlot* table = Table();
    if (!table || !IsWorker(n) || !procedure) {
        KestLog::WriteRed("Error");
        KestLog::NewLine();
        return false;
    }
    KestThreadSlot& slot = table[n];
    if (slot.alive) return false;
    // A thread that ended in this slot before is gone by now or very soon.
    Reap(static_cast<u32>(n), kExitWaitMs);

    std::memset(&slot, 0, sizeof slot);
    slot.procedure = procedure;
    slot.exitCallback = exitCallback;
    slot.stackSize = stackSize;
    slot.alive = 1;
    slot.semaphore = plat::CreateSemaphore(0, 1);
    plat::Thread* thread = plat::StartThread(EntryStub, new StubArgument{static_cast<u32>(n), argument}, stackSize);
    if (!thread || !slot.semaphore) {
        if (slot.semaphore) plat::CloseSemaphore(slot.semaphore);
        std::memset(&slot, 0, sizeof slot);
        KestLog::Write("} : ");
        KestLog::WriteRed("Error");
        KestLog::NewLine();
        return false;
    }
    s_started[n] = thread;
    slot.thread = thread;
    UpdateList();
    KestLog::Write("} : ");
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
    return true;
}

void KestThread::Switch(i32 n)
{
    KestThreadSlot* table = Table();
    if (!table || (n != -1 && !IsWorker(n))) return;
    const u32 i = n == -1 ? KEST_THREAD_MAIN : static_cast<u32>(n);
    KestThreadSlot& slot = table[i];
    if (!slot.semaphore) return;  // not in the ring (the main thread before StartMainThread)
    slot.switchTime = KestSystemCore::GetSystemTime();
    if (slot.next != i) {
        plat::ReleaseSemaphore(table[slot.next].semaphore);
        plat::WaitSemaphore(slot.semaphore);
        plat::YieldThread();
    }
    const i64 frequency = KestSystemCore::GetTimerFrequency();
    slot.share = frequency > 0 ? static_cast<f32>(static_cast<f64>(slot.switchTime - slot.runStart) /
                                                  static_cast<f64>(frequency) * KestSystemCore::GetTargetFrameRate())
                               : 0.0f;
    if (slot.alive || i == KEST_THREAD_MAIN) {
        slot.runStart = KestSystemCore::GetSystemTime();
        return;
    }
    EndWorker(i);
}

void KestThread::Exit(i32 n)
{
    KestThreadSlot* table = Table();
    if (!table || !IsWorker(n)) {
        KestLog::WriteRed("Error");
        KestLog::NewLine();
        return;
    }
    table[n].alive = 0;
}

void KestThread::ExitAll()
{
    KestThreadSlot* table = Table();
    if (!table) return;
    for (u32 n = 0; n < KEST_THREAD_WORKERS; ++n) {
        if (!table[n].thread) continue;
        KestLog::WriteBlue("KestThread::Exit");
        KestLog::Write(" : [%02d] : ", n);
        table[n].alive = 0;
        KestLog::WriteGreen("Success");
        KestLog::NewLine();
        // Hand over until the worker has taken its turn and left the ring.
        for (u32 turn = 0; turn < kExitHandOvers && table[n].thread; ++turn) Switch(-1);
        if (table[n].thread) {
            // It never came round: take it out of the ring. Its baton stays,
            // since its thread may still wait on it; the thread is not killed.
            KestLog::WriteBlue("KestThread::Terminate");
            KestLog::Write(" : [%02d] : {", n);
            RemoveFromRing(n);
            KestLog::Write("} : ");
            KestLog::WriteGreen("Success");
            KestLog::WriteRed(" < スレッド終了エラー [%02d]>", n);
            KestLog::NewLine();
            plat::CloseThread(s_started[n]);
            s_started[n] = nullptr;
        } else {
            Reap(n, kExitWaitMs);
        }
    }
    KestThreadSlot& main = table[KEST_THREAD_MAIN];
    if (main.semaphore) {
        plat::CloseSemaphore(main.semaphore);
        main.semaphore = nullptr;
    }
    KestLog::WriteGreen("KestThread::全スレッドの終了");
    KestLog::NewLine();
}

void KestThread::Terminate(i32 n)
{
    KestThreadSlot* table = Table();
    if (!table || !IsWorker(n)) {
        KestLog::WriteRed("Error");
        KestLog::NewLine();
        return;
    }
    if (!table[n].thread) return;
    KestLog::WriteBlue("KestThread::Terminate");
    KestLog::Write(" : [%02d] : {", n);
    // The caller holds the baton, so the slot's thread waits on its own
    // semaphore (or never started): it stays parked there, and neither its
    // baton is closed nor the follower woken, which would make two runners.
    RemoveFromRing(static_cast<u32>(n));
    KestLog::Write("} : ");
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
}

void KestThread::UpdateList()
{
    KestThreadSlot* table = Table();
    if (!table) return;
    KestLog::WriteBlue("KestThread::UpdateList");
    KestLog::NewLine();
    u32 previous = KEST_THREAD_MAIN;
    for (u32 i = 0; i < kSlots; ++i) {
        if (!table[i].thread) continue;
        u32 next = i;
        for (u32 step = 1; step <= kSlots; ++step) {
            const u32 candidate = (i + step) % kSlots;
            if (table[candidate].thread) {
                next = candidate;
                break;
            }
        }
        KestLog::Write("　[%02d] -> [%02d]", i, next);
        KestLog::NewLine();
        table[i].next = next;
        table[i].previous = previous;
        previous = i;
    }
}

f32 KestThread::GetCPULoad(i32 n)
{
    KestThreadSlot* table = Table();
    if (!table || (n != -1 && !IsWorker(n))) return 0.0f;
    return table[n == -1 ? KEST_THREAD_MAIN : n].share * 100.0f;
}

bool KestThread::StartLoadThread(bool (*procedure)(void*), void* argument, u32 stackSize)
{
    if (!s_block || !procedure) return false;
    s_block->loadResult = 0;
    PollLoadThread();
    if (!s_block->loadThread) {
        s_block->loadProcedure = procedure;
        s_block->loadThread = plat::StartThread(LoadThreadProc, argument, stackSize);
        plat::SetThreadLowestPriority(s_block->loadThread);
    }
    return s_block->loadThread != nullptr;
}

bool KestThread::IsLoadEnd()
{
    PollLoadThread();
    return !s_block || !s_block->loadThread;
}

bool KestThread::GetLoadResult()
{
    PollLoadThread();
    return s_block && !s_block->loadThread && s_block->loadResult != 0;
}
