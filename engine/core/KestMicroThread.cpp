// The micro-thread ring. Everything runs on the main thread; fibers
// interleave only where one of them passes control on, so nothing is locked.
#include "KestMicroThread.h"

#include <cstring>

#include "KestLog.h"
#include "KestMemory.h"
#include "KestSystemCore.h"
#include "platform/os/PlatFiber.h"

namespace {

// Slots 0 to 31 hold the fibers and slot 32 the main thread, so the table and the ring have 33
// places.
constexpr u32 kSlots = KEST_MICROTHREAD_FIBERS + 1;

KestMicroThreadBlock* s_block = nullptr;
bool (*s_pump)() = nullptr;

// A fiber that ended itself cannot free its own stack; it is freed once
// another fiber runs (the next Create of its slot, or the end of the class).
plat::Fiber* s_ended[KEST_MICROTHREAD_FIBERS] = {};

// Null before Initialize, after Finalize and when the table could not be allocated; the methods
// that go through it then do nothing.
KestMicroThreadSlot* Table()
{
    return s_block ? s_block->table : nullptr;
}

bool IsFiberSlot(i32 n)
{
    return n >= 0 && n < static_cast<i32>(KEST_MICROTHREAD_FIBERS);
}

// A running fiber still stands on its own stack, so it is left for a later call. One pointer per
// slot is enough because Create calls this before it reuses the slot.
void FreeEnded(u32 n)
{
    if (s_ended[n] && s_ended[n] != plat::CurrentFiber()) {
        plat::DeleteFiber(s_ended[n]);
        s_ended[n] = nullptr;
    }
}

// Every fiber starts here with its slot number. A procedure that returns
// (against the contract) ends its fiber as an exit would.
void FiberEntry(void* argument)
{
    // The slot number travels in the pointer value itself, as Create packed it, so no argument has
    // to be kept alive until the fiber first runs.
    const i32 n = static_cast<i32>(reinterpret_cast<intptr_t>(argument));
    KestMicroThreadSlot& slot = s_block->table[n];
    // Starts the clock of the first turn, which the slot's first Switch closes.
    slot.runStart = KestSystemCore::GetSystemTime();
    slot.procedure();
    KestMicroThread::Exit(n);
    // Exit passes control on and nothing switches back to an ended fiber.
    for (;;) plat::SwitchToFiber(s_block->table[KEST_MICROTHREAD_MAIN].fiber);
}

bool DefaultPump()
{
    return KestSystemCore::PumpMessages(false);
}

}  // namespace

bool KestMicroThread::Initialize(KestMicroThreadBlock* block)
{
    s_block = block;
    KestLog::WriteHeading("KestMicroThreadクラスの初期化");
    KestLog::NewLine();
    KestLog::WriteBold("マイクロスレッドクラス用メモリ確保");
    KestLog::NewLine();
    KestLog::Write("　　　最大マイクロスレッドクラス数 [ %u ]", KEST_MICROTHREAD_FIBERS);
    KestLog::NewLine();
    // Zeroed memory marks each slot as not existing, which is what Create looks for.
    block->table = static_cast<KestMicroThreadSlot*>(KEST_ALLOC_CLEAR(kSlots * sizeof(KestMicroThreadSlot)));
    if (!block->table) {
        KestLog::WriteRed("　　　マイクロスレッドクラス用メモリの確保に失敗");
        KestLog::NewLine();
        return false;
    }
    return true;
}

void KestMicroThread::Finalize()
{
    KestLog::WriteHeading("KestMicroThreadクラスの解放");
    KestLog::NewLine();
    if (s_block && s_block->table) {
        // Stops short of the main slot: its fiber is the converted thread itself, not one made by
        // Create.
        for (u32 n = 0; n < KEST_MICROTHREAD_FIBERS; ++n) {
            FreeEnded(n);
            // Fibers still in their slots are never resumed again.
            plat::DeleteFiber(s_block->table[n].fiber);
        }
        KestMemory::Free(s_block->table);
        s_block->table = nullptr;
    }
    // The block goes with the work area at the engine's end: a call after
    // it finds no micro-thread class and does nothing.
    s_block = nullptr;
}

bool KestMicroThread::StartMainThread()
{
    KestMicroThreadSlot* table = Table();
    if (!table) return true;
    KestLog::WriteGreen("KestMicroThread::メインスレッドの起動");
    KestLog::NewLine();
    KestMicroThreadSlot& main = table[KEST_MICROTHREAD_MAIN];
    std::memset(&main, 0, sizeof main);
    main.fiber = plat::ConvertThreadToFiber();
    main.run = 1;
    main.exists = 1;
    main.runStart = KestSystemCore::GetSystemTime();
    // Fibers created before this point were linked while the main slot had no fiber yet; relinking
    // gives them a follower to return to.
    UpdateList();

    // Chosen once, so a SetPump during the loop has no effect on it. Each true answer sends
    // control round the ring once.
    bool (*pump)() = s_pump ? s_pump : DefaultPump;
    while (pump()) plat::SwitchToFiber(main.nextFiber);

    KestLog::WriteGreen("KestMicroThread::全スレッドの終了要求を発行");
    KestLog::NewLine();
    // With run cleared, a fiber's Switch returns false, its sign to leave the procedure. Suspended
    // fibers rejoin the ring, as they could not end without getting control. The loop below goes
    // round until main is its own follower, so a procedure that ignores the false keeps it going
    // forever.
    for (u32 n = 0; n < KEST_MICROTHREAD_FIBERS; ++n) {
        table[n].run = 0;
        table[n].suspended = 0;
    }
    UpdateList();
    KestLog::WriteGreen("KestMicroThread::全スレッドの終了を確認中");
    KestLog::NewLine();
    while (main.nextFiber != main.fiber) plat::SwitchToFiber(main.nextFiber);
    KestLog::WriteGreen("KestMicroThread::全スレッドの終了を確認");
    KestLog::NewLine();
    return true;
}

bool KestMicroThread::Create(i32 n, void (*procedure)(), u32 stackSize)
{
    KestMicroThreadSlot* table = Table();
    if (!table || !IsFiberSlot(n) || !procedure) return false;
    KestMicroThreadSlot& slot = table[n];
    if (slot.exists) return false;
    FreeEnded(static_cast<u32>(n));
    KestLog::WriteGreen("KestMicroThread::スレッド [%d] を生成", n);
    KestLog::NewLine();
    std::memset(&slot, 0, sizeof slot);
    slot.procedure = procedure;
    slot.stackSize = stackSize;
    slot.fiber = plat::CreateFiber(stackSize, FiberEntry, reinterpret_cast<void*>(static_cast<intptr_t>(n)));
    // The slot is cleared again so that a later Create can take it.
    if (!slot.fiber) {
        std::memset(&slot, 0, sizeof slot);
        return false;
    }
    slot.run = 1;
    slot.exists = 1;
    // Only links the fiber in; its procedure starts when the ring reaches it. With slot 3 already
    // there, creating 5 turns 3 -> 32 into 3 -> 5 -> 32.
    UpdateList();
    return true;
}

// The caller must pass its own slot, which is not checked. What follows the switch inside runs
// only when the ring comes back to this fiber.
bool KestMicroThread::Switch(i32 n)
{
    KestMicroThreadSlot* table = Table();
    if (!table || n < 0 || n > static_cast<i32>(KEST_MICROTHREAD_MAIN)) return false;
    KestMicroThreadSlot& slot = table[n];
    slot.switchTime = KestSystemCore::GetSystemTime();
    // Among existing slots only main can be its own follower, when no other fiber is ready.
    if (slot.nextFiber != slot.fiber) plat::SwitchToFiber(slot.nextFiber);
    const i64 frequency = KestSystemCore::GetTimerFrequency();
    // Both times were taken before the switch, so this is the turn just ended as a percentage of
    // one target frame: 40,000 ticks at 10,000,000 a second are 0.004 s, and at 60 frames a second
    // 0.004 * 60 * 100 = 24.
    slot.share = frequency > 0 ? static_cast<f32>(static_cast<f64>(slot.switchTime - slot.runStart) /
                                                  static_cast<f64>(frequency) * KestSystemCore::GetTargetFrameRate() * 100.0)
                               : 0.0f;
    // Taken after control is back, so the time the other fibers used is not counted.
    slot.runStart = KestSystemCore::GetSystemTime();
    return slot.run != 0;
}

bool KestMicroThread::Exit(i32 n)
{
    KestMicroThreadSlot* table = Table();
    if (!table || !IsFiberSlot(n) || !table[n].exists) return false;
    KestLog::WriteGreen("KestMicroThread::スレッド [%d] を停止", n);
    KestLog::NewLine();
    // The follower is read before the slot goes.
    plat::Fiber* next = table[n].nextFiber;
    plat::Fiber* own = table[n].fiber;
    // The slot is emptied before the relinking so that no other slot keeps pointing at this fiber.
    std::memset(&table[n], 0, sizeof table[n]);
    UpdateList();
    // A fiber ending itself is parked for FreeEnded and never gets past the switch below; one
    // ended by another fiber can be deleted at once.
    if (own == plat::CurrentFiber()) {
        s_ended[n] = own;
    } else {
        plat::DeleteFiber(own);
    }
    plat::SwitchToFiber(next);
    return true;
}

void KestMicroThread::Suspend(i32 n)
{
    KestMicroThreadSlot* table = Table();
    if (!table || !IsFiberSlot(n) || !table[n].exists || table[n].suspended) return;
    table[n].suspended = 1;
    // Control goes to the follower of slot n, whichever fiber made the call. A suspended slot
    // still gets a follower from UpdateList, but no other slot leads to it.
    plat::Fiber* next = table[n].nextFiber;
    UpdateList();
    plat::SwitchToFiber(next);
}

void KestMicroThread::Resume(i32 n)
{
    KestMicroThreadSlot* table = Table();
    if (!table || !IsFiberSlot(n) || !table[n].exists || !table[n].suspended) return;
    table[n].suspended = 0;
    // Passes no control on: the fiber continues inside its Suspend when the ring next reaches it.
    UpdateList();
}

f32 KestMicroThread::GetCPULoad(i32 n)
{
    KestMicroThreadSlot* table = Table();
    if (!table || n < 0 || n > static_cast<i32>(KEST_MICROTHREAD_MAIN)) return 0.0f;
    return table[n].run ? table[n].share : 0.0f;
}

void KestMicroThread::UpdateList()
{
    KestMicroThreadSlot* table = Table();
    if (!table) return;
    KestLog::WriteGreen("KestMicroThread::UpdateList");
    KestLog::NewLine();
    for (u32 i = 0; i < kSlots; ++i) {
        if (!table[i].exists) continue;
        u32 next = KEST_MICROTHREAD_MAIN;
        // Looks forward from slot i, wrapping at 33, for the first ready slot; main always counts
        // as ready and ends the search. With fibers 2 and 7: 2 -> 7, 7 -> 32, and 32 reaches 2 at
        // step 3, as 35 % 33 = 2.
        for (u32 step = 1; step <= kSlots; ++step) {
            const u32 j = (i + step) % kSlots;
            if (j == KEST_MICROTHREAD_MAIN || (table[j].exists && !table[j].suspended)) {
                next = j;
                break;
            }
        }
        KestLog::Write("　[%d:%02d] -> [%d:%02d]", table[i].run, i, table[next].run, next);
        KestLog::NewLine();
        table[i].nextFiber = table[next].fiber;
    }
}

// Must be called before StartMainThread, which reads the pointer once; null restores the default.
void KestMicroThread::SetPump(bool (*pump)())
{
    s_pump = pump;
}
