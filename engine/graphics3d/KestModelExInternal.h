// What the KestModelEx sources share: engine-memory records constructed in
// place, and the manager's block.
#pragma once

#include <new>

#include "Kest3DManager.h"
#include "KestMemory.h"
#include "KestModelEx.h"

namespace kest_modelex {

using Manager = Kest3DManager<KestModelExBlock>;

// A zero-filled record from engine memory, constructed in place; null when
// memory runs out.
template <class T>
T* NewRecord()
{
    void* p = KEST_ALLOC_QUIET_CLEAR(u32(sizeof(T)));
    return p ? new (p) T : nullptr;
}

// count zero-filled records, each constructed; null when memory runs out or
// the bytes do not fit the heap's sizes.
template <class T>
T* NewArray(u32 count)
{
    const u64 bytes = u64(sizeof(T)) * (count ? count : 1);
    if (bytes > 0x7FFFFFFFu) return nullptr;
    void* p = KEST_ALLOC_QUIET_CLEAR(u32(bytes));
    if (!p) return nullptr;
    T* out = static_cast<T*>(p);
    for (u32 i = 0; i < count; ++i) new (&out[i]) T;
    return out;
}

inline void FreeRecord(void* p)
{
    if (p) KestMemory::FreeQuiet(p);
}

// Copies a name into a record's field, cut to the field's room.
void CopyName(char* field, const char* name);

// The shorter-arc spherical blend of two unit quaternions (x, y, z, w);
// out may be either input.
void Slerp(const f32* a, const f32* b, f32 t, f32* out);

// The slot of a handle that holds a model (a root frame); null otherwise.
KestModelExSlot* LoadedSlot(KestHandle model);

}  // namespace kest_modelex
