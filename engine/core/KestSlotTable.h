// The fixed slot table every manager keeps its objects in.
//
// A slot record is a plain structure whose first byte is its in-use flag
// (1 = used). The table is allocated zero-filled from the engine heap at
// boot; a handle is the index of a slot; 0xFFFFFFFF, or an index not below
// the count, names no object and every operation ignores it.
#pragma once

#include <cstring>
#include <type_traits>

#include "KestLog.h"
#include "KestMemory.h"
#include "KestTypes.h"

// The four log texts of a manager's Initialize, in the class's own words,
// e.g. "KestTextureクラスの初期化", "テクスチャ用メモリ確保",
// "　　　最大テクスチャ数 [ %u ]", "　　　テクスチャ用メモリの確保に失敗";
// a class without the bold allocation line has null there.
struct KestSlotTexts {
    const char* heading;
    const char* allocLine;
    const char* countFormat;
    const char* failLine;
};

// Logs the Initialize pattern and allocates count x recordSize zeroed bytes
// with the logging allocator; null (after the red line) when it fails.
void* KestSlotTable_Allocate(u32 count, std::size_t recordSize, const KestSlotTexts& texts, const char* file, i32 line);

template <class Slot>
bool KestSlots_Create(Slot*& table, u32 count, const KestSlotTexts& texts, const char* file = __builtin_FILE(),
                      i32 line = __builtin_LINE())
{
    static_assert(std::is_trivially_destructible_v<Slot>, "slot records live in zero-filled memory");
    table = static_cast<Slot*>(KestSlotTable_Allocate(count, sizeof(Slot), texts, file, line));
    return table != nullptr;
}

// A manager's SetMaxCount: sets the slot count its Initialize allocates.
// While the table exists the count is kept (false): the table cannot grow
// in place, and a larger count would hand out slots past its end.
template <class Slot>
bool KestSlots_SetCount(const Slot* table, u32& count, u32 wanted)
{
    if (table) return false;
    count = wanted;
    return true;
}

template <class Slot>
inline bool KestSlots_IsUsed(const Slot& slot)
{
    return *reinterpret_cast<const u8*>(&slot) != 0;
}

// The first free slot, marked used; KEST_NONE when all are used (the
// caller logs its own red line) or there is no table.
template <class Slot>
KestHandle KestSlots_Take(Slot* table, u32 count)
{
    if (!table) return KEST_NONE;
    for (u32 i = 0; i < count; ++i) {
        if (!KestSlots_IsUsed(table[i])) {
            *reinterpret_cast<u8*>(&table[i]) = 1;
            return i;
        }
    }
    return KEST_NONE;
}

// The slot of a valid handle, used or not; null for a bad handle.
template <class Slot>
Slot* KestSlots_At(Slot* table, u32 count, KestHandle handle)
{
    if (!table || handle >= count) return nullptr;
    return &table[handle];
}

// The slot of a handle that names a used slot; null otherwise.
template <class Slot>
Slot* KestSlots_Get(Slot* table, u32 count, KestHandle handle)
{
    Slot* slot = KestSlots_At(table, count, handle);
    return (slot && KestSlots_IsUsed(*slot)) ? slot : nullptr;
}

// Clears a slot so that its index can be handed out again.
template <class Slot>
void KestSlots_Clear(Slot* slot)
{
    std::memset(static_cast<void*>(slot), 0, sizeof(Slot));
}

// Finalize: calls release(index) for every used slot, then frees the table
// with the logging allocator.
template <class Slot, class Release>
void KestSlots_Destroy(Slot*& table, u32 count, Release release)
{
    if (!table) return;
    for (u32 i = 0; i < count; ++i) {
        if (KestSlots_IsUsed(table[i])) release(i);
    }
    KestMemory::Free(table);
    table = nullptr;
}
