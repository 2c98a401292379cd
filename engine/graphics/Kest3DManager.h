// The start and end every slot-table manager of the device shares (the
// 2D points and lines here, the 3D classes above).
//
// A manager keeps its block (the work area's, or a test's), makes its slot
// table with the four start lines in its own words and, when it keeps
// device resources, installs its lost and reset hooks at its place in the
// device's order. Its end writes the heading, releases every used slot
// with one "<kind> Destroy [ No.%u ]" line and frees the table. The slot
// look-ups and the slot count before start come with it, so a class adds
// only what its objects do.
//
// Use, in the class's .cpp:
//
//   using Manager = Kest3DManager<KestPoint3DBlock>;
//   const Kest3DManagerTexts kTexts{{"KestPoint3Dクラスの初期化", ...}, "KestPoint3Dクラスの解放", "Point"};
//   bool KestPoint3D::Initialize(KestPoint3DBlock* block)
//   {
//       return Manager::Start(block, kTexts, {KEST3D_POINT3D, &OnLostDevice, &OnResetDevice});
//   }
//   void KestPoint3D::Finalize() { Manager::Stop(kTexts, [](KestPoint3DSlot& s, KestHandle) { ReleaseSlot(s); }); }
#pragma once

#include <type_traits>

#include "Kest3D.h"
#include "KestLog.h"
#include "KestMemory.h"
#include "KestSlotTable.h"
#include "KestSystemBlock.h"
#include "KestTypes.h"

// A manager's log texts: its four start lines, its end heading and the
// kind its destroy lines name.
struct Kest3DManagerTexts {
    KestSlotTexts start;
    const char* endHeading;   // e.g. "KestPoint3Dクラスの解放"
    const char* destroyKind;  // e.g. "Point" for "Point Destroy [ No.%u ]"
};

// The device hooks of a manager with device resources; client
// KEST3D_CLIENT_COUNT (the default) installs none.
struct Kest3DManagerHooks {
    u32 client = KEST3D_CLIENT_COUNT;
    void (*onLostDevice)() = nullptr;
    void (*onResetDevice)() = nullptr;
};

// The creators of the vertex-buffer managers (the 2D points and lines, the
// 3D points, lines and triangles) log alike. Take: the create line and a
// slot taken by take(), KEST_NONE after the class's table-full line.
// MakeStore: after the device buffer was asked for (made: its result), the
// kept copy of bytes zero-filled engine bytes; null after its red line,
// the caller freeing the slot. LogMade: the closing line.
template <class Take>
KestHandle KestVertexBuffers_Take(const char* createName, const char* tableFull, Take take)
{
    KestLog::WriteBlue("%s", createName);
    const KestHandle h = take();
    if (h == KEST_NONE) {
        KestLog::WriteRed("%s", tableFull);
        KestLog::NewLine();
        return KEST_NONE;
    }
    KestLog::Write("[ No.%u ] : ", h);
    KestLog::Write("描画用頂点バッファ生成 : ");
    return h;
}

inline u8* KestVertexBuffers_MakeStore(plat::GpuResult made, u32 bytes)
{
    if (plat::GpuFailed(made)) {
        KestLog::WriteRed("頂点バッファの生成に失敗 [ %s ]", Kest3D::GetErrorText(made));
        KestLog::NewLine();
        return nullptr;
    }
    KestLog::Write("頂点保存用バッファ生成 { ");
    KestLog::NewLine();
    KestLog::Write("　　");
    u8* store = static_cast<u8*>(KEST_ALLOC_CLEAR(bytes));
    KestLog::Write(" } ");
    if (!store) {
        KestLog::WriteRed("頂点用メモリの確保に失敗");
        KestLog::NewLine();
    }
    return store;
}

inline void KestVertexBuffers_LogMade(u32 vertexCount, u32 vertexSize)
{
    KestLog::Write(" VERTEX COUNT [ %u ] : VERTEX SIZE [ %uBYTE ] : ", vertexCount, vertexSize);
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
}

// Block: a manager block with `table` (slot records, first byte the used
// flag) and `count`. One instance per block type, so each manager has its
// own kept block.
template <class Block>
class Kest3DManager {
public:
    using Slot = std::remove_pointer_t<decltype(Block::table)>;

    // Keeps the block, makes the table (false after the red line when it
    // cannot) and installs the hooks.
    static bool Start(Block* block, const Kest3DManagerTexts& texts, const Kest3DManagerHooks& hooks = {})
    {
        s_block = block;
        if (!KestSlots_Create(block->table, block->count, texts.start)) return false;
        if (hooks.client < KEST3D_CLIENT_COUNT) {
            Kest3DLinks& links = Kest3D::Links();
            links.onLostDevice[hooks.client] = hooks.onLostDevice;
            links.onResetDevice[hooks.client] = hooks.onResetDevice;
        }
        return true;
    }

    // The heading; then, when a block was kept and its table exists,
    // release(slot, index) for every used slot in index order with its
    // destroy line, and the table freed. A release that returns bool logs
    // the line only for true (the slot really held an object). The block
    // is let go: it lives in the work area, which the engine frees at its
    // end, so a call after the end (a holder releasing late) finds no
    // manager and does nothing.
    template <class Release>
    static void Stop(const Kest3DManagerTexts& texts, Release release)
    {
        KestLog::WriteHeading("%s", texts.endHeading);
        KestLog::NewLine();
        if (!s_block) return;
        const char* kind = texts.destroyKind;
        KestSlots_Destroy(s_block->table, s_block->count, [&release, kind](u32 i) {
            bool logged = true;
            if constexpr (std::is_void_v<std::invoke_result_t<Release&, Slot&, KestHandle>>) {
                release(s_block->table[i], i);
            } else {
                logged = release(s_block->table[i], i);
            }
            if (!logged) return;
            KestLog::Write("%s Destroy [ No.%u ]", kind, i);
            KestLog::NewLine();
        });
        s_block = nullptr;
    }

    // Device loss of slots that own one default-pool vertex buffer: every
    // buffer is released.
    static void ReleaseVertexBuffers()
    {
        if (!s_block || !s_block->table) return;
        for (u32 i = 0; i < s_block->count; ++i) {
            Slot& slot = s_block->table[i];
            if (!slot.vertexBuffer) continue;
            slot.vertexBuffer->Release();
            slot.vertexBuffer = nullptr;
        }
    }

    // Device reset of the same slots: each that keeps a copy of its vertices
    // (kept(slot)) and has no buffer gets one from make(slot), filled by
    // fill(slot); a buffer that cannot be made is logged and tried again at
    // the next reset.
    template <class Kept, class Make, class Fill>
    static void RestoreVertexBuffers(Kept kept, Make make, Fill fill)
    {
        if (!s_block || !s_block->table) return;
        for (u32 i = 0; i < s_block->count; ++i) {
            Slot& slot = s_block->table[i];
            if (!kept(slot) || slot.vertexBuffer) continue;
            const plat::GpuResult r = make(slot);
            if (plat::GpuFailed(r)) {
                KestLog::WriteRed("頂点バッファのリストアに失敗 [ %s ]", Kest3D::GetErrorText(r));
                KestLog::NewLine();
                continue;
            }
            fill(slot);
        }
    }

    // The kept block; null before Start and after Stop.
    static Block* GetBlock() { return s_block; }

    // The slot of a handle naming a used slot; null otherwise.
    static Slot* Used(KestHandle handle)
    {
        return s_block ? KestSlots_Get(s_block->table, s_block->count, handle) : nullptr;
    }

    // The slot of any handle below the count, used or not; null otherwise.
    static Slot* At(KestHandle handle)
    {
        return s_block ? KestSlots_At(s_block->table, s_block->count, handle) : nullptr;
    }

    // The first free slot, marked used; KEST_NONE when full or not started.
    static KestHandle Take() { return s_block ? KestSlots_Take(s_block->table, s_block->count) : KEST_NONE; }

    // Zeroes the slot of a handle below the count (none ignored).
    static void Clear(KestHandle handle)
    {
        if (Slot* slot = At(handle)) KestSlots_Clear(slot);
    }

    // The slot count the start allocates, set in the work area's block
    // before start; refused (false) once the table exists, which cannot
    // grow in place.
    static bool SetCount(u32 count)
    {
        Block* home = KestWorkAreaBlock<Block>();
        return home && KestSlots_SetCount(home->table, home->count, count);
    }

private:
    static inline Block* s_block = nullptr;
};
