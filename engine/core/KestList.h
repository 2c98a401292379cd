// Handle lists: doubly linked lists of variable-sized, reference-counted
// records. Released records stay linked until the next Collect, so code
// walking a list may release records as it goes.
#pragma once

#include "KestTypes.h"

struct KestListNode {
    i32 list;
    i32 references;
    KestListNode* previous;
    KestListNode* next;
    void (*destructor)(void* data);
};

struct KestListSlot {
    u8 used;
    u32 count;
    KestListNode* top;
    KestListNode* end;
};

struct KestListBlock {
    KestListSlot* slots;
    u32 slotCount;
};

class KestList {
public:
    static bool Initialize(KestListBlock* block);
    static void Finalize();

    static KestHandle Create();
    static bool Release(KestHandle handle);
    static bool Clear(KestHandle handle);
    static void Collect(KestHandle handle);

    // where: 0 = at the top, 1 = at the end.
    static void* AddData(KestHandle handle, u32 size, i32 where, void (*destructor)(void*));
    static void* AddDataZero(KestHandle handle, u32 size, i32 where, void (*destructor)(void*));

    static i32 GetCount(KestHandle handle);
    static void* GetTop(KestHandle handle);
    static void* GetEnd(KestHandle handle);
    static void* GetData(KestHandle handle, i32 index);
    static void* GetPrev(void* data);
    static void* GetNext(void* data);

    static void ReleaseData(void* data);
    static void AddRef(void* data);
    static i32 GetRefCount(void* data);
};
